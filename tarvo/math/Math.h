// Math types: every geometry and colour value type of the engine in one
// include. Plain values with no dependencies beyond the C math library; safe
// on any thread.
#pragma once

#include "math/Color.h"
#include "math/Geometry.h"
#include "math/Mat4.h"
#include "math/MathBase.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
