// Script bindings of the native renderer: the namespace `renderer` with 27
// classes, registered in this order (each parent before its subclasses):
// ProgramLib, EffectBase, Camera, AssemblerBase, Assembler, AssemblerSprite,
// SimpleSprite3D, MemPool, NodeProxy, SimpleSprite2D, SlicedSprite3D,
// EffectNative, CustomAssembler, MeshAssembler, MaskAssembler, Light,
// NodeMemPool, TiledMapAssembler, Particle3DAssembler, Base, ForwardRenderer,
// View, RenderFlow, SlicedSprite2D, EffectVariant, Scene, RenderDataList.
// The twelve assembler classes have `ctor` and receive `extend`.
//
// Table-driven like the gfx module (one row per member; see
// manual/jsb_binding.h). What the rows do not express lives in named glue
// here: the NodeProxy and RenderFlow constructors check the scene side
// before making anything (a current node pool and render flow, the unit's
// arrays long enough for the index), updateNodeData takes only typed
// arrays, objects an operation would use without a test are Required (null
// refused), a variant keeps its effect's script object alive, a program
// library's wrapper its renderer's, and a render flow its scene, device and
// renderer. The hand-written additions (effect description, stages,
// camera and light nodes, views) are in manual/jsb_renderer_manual.
//
// Needs: the gfx module registered first (device, textures, buffers, vertex
// formats), the script engine started. Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class records (the prototype object is the record's getProto()).
#define JSB_RENDERER_CLASS_(Name) extern se::ScriptClass* jsb_renderer_##Name##_class;

JSB_RENDERER_CLASS_(ProgramLib)
JSB_RENDERER_CLASS_(EffectBase)
JSB_RENDERER_CLASS_(Camera)
JSB_RENDERER_CLASS_(AssemblerBase)
JSB_RENDERER_CLASS_(Assembler)
JSB_RENDERER_CLASS_(AssemblerSprite)
JSB_RENDERER_CLASS_(SimpleSprite3D)
JSB_RENDERER_CLASS_(MemPool)
JSB_RENDERER_CLASS_(NodeProxy)
JSB_RENDERER_CLASS_(SimpleSprite2D)
JSB_RENDERER_CLASS_(SlicedSprite3D)
JSB_RENDERER_CLASS_(Effect)
JSB_RENDERER_CLASS_(CustomAssembler)
JSB_RENDERER_CLASS_(MeshAssembler)
JSB_RENDERER_CLASS_(MaskAssembler)
JSB_RENDERER_CLASS_(Light)
JSB_RENDERER_CLASS_(NodeMemPool)
JSB_RENDERER_CLASS_(TiledMapAssembler)
JSB_RENDERER_CLASS_(Particle3DAssembler)
JSB_RENDERER_CLASS_(BaseRenderer)
JSB_RENDERER_CLASS_(ForwardRenderer)
JSB_RENDERER_CLASS_(View)
JSB_RENDERER_CLASS_(RenderFlow)
JSB_RENDERER_CLASS_(SlicedSprite2D)
JSB_RENDERER_CLASS_(EffectVariant)
JSB_RENDERER_CLASS_(Scene)
JSB_RENDERER_CLASS_(RenderDataList)
#undef JSB_RENDERER_CLASS_

// The register callback of the module (global object); true.
bool register_all_renderer(se::Object* global);
