// The geometry value builders that the display natives share: script objects of the content's geometry
// classes ("vexil.geom.Rectangle", "vexil.geom.Matrix", "vexil.geom.ColorTransform") built from native
// values by calling the content's own constructors, matrices read back from objects, number arrays, and the
// scale-9 grid setter of the drawing and button natives.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"

namespace coreplayer {

class CorePlayer;
class SObject;

// Pushes a number onto the interpreter's action stack.
void pushNumber(CorePlayer* player, double value);
// `new C(values...)` of the class at the dotted variable path, looked up from the calling clip's object:
// the constructed value becomes the call's result. A missing class, or one that is not an object, leaves
// the result untouched.
void constructGeomObject(NativeCallInfo& call, const char* className, const double* values, int32_t count);
void makeRectangle(NativeCallInfo& call, int32_t x, int32_t y, int32_t width, int32_t height);
// a, b, c, d and the translation in pixels.
void makeMatrix(NativeCallInfo& call, const MATRIX& matrix);
// The red, green, blue and alpha multipliers as fractions of 256, then the four offsets.
void makeColorTransform(NativeCallInfo& call, const ColorTransform& transform);
// A colour-transform object (kind 37) in the node's fixed form: multipliers x 256 and offsets, truncated to
// 16 bits; false, out unchanged, for any other value.
bool objectToColorTransform(ScriptAtom value, ColorTransform* out);
// An object with "a", "b", "c", "d", "tx", "ty" (the translation in pixels) stored into target; false,
// target unchanged, when the value is no such object.
bool readMatrixArgument(CorePlayer* player, ScriptAtom value, MATRIX* target);
// A new array of the values as numbers.
ScriptObject* numberArrayFromFloats(CorePlayer* player, const float* values, int32_t count);
// The node's scale-9 grid as a new rectangle in pixels; nothing when the node has no grid.
void makeScale9GridRectangle(NativeCallInfo& call, const SObject* node);
// The node's scale-9 grid from the call's one rectangle argument (pixels); any other argument clears it.
// The result is whether the grid applies to the node's bounds.
void setScale9Grid(SObject* node, NativeCallInfo& call);

}  // namespace coreplayer
