// Spine runtime: skeleton data and its readers (JSON, binary, atlas), poses,
// attachments, constraints, timelines, the animation state, clipping, bounds
// and vertex effects.
// Needs: the C library and, through the replaceable spine::SpineExtension,
// every allocation and file read (DefaultSpineExtension until another is
// installed). Nothing of the engine but the header-only checked handles of
// base/LiveSet.h (the ownership rule is in Attachment.h): the runtime is the
// static library tarvo_spine and links alone. The engine glue (extension, renderer,
// animation node, caches) lives in engine/ and installs its extension when
// the engine starts the Spine module.
// Thread: main thread only; nothing here is synchronised.
#pragma once

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/Constraint.h"
#include "editor-support/spine/HashMap.h"
#include "editor-support/spine/Json.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Pool.h"
#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"
#include "editor-support/spine/VertexEffect.h"
