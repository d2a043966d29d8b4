// The geometry objects that player natives hand back to scripts (rectangles, points, colour transforms and
// matrices), constructed from the player's records through the platform library's classes with numeric
// arguments, as a script would construct them.
#include <initializer_list>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"

namespace coreplayer {

namespace {

// An instance of the platform class with the given numbers as its constructor's arguments; null when the
// platform library has no such class.
korvex::ScriptObject* constructWithNumbers(PlayerToplevel* toplevel, int32_t classIndex,
                                           std::initializer_list<double> numbers) {
  korvex::ClassClosure* cls = toplevel->platformClass(classIndex);
  if (!cls) return nullptr;
  PlayerAvmCore* core = toplevel->playerCore();
  korvex::Atom argv[9] = {cls->toAtom()};
  int32_t argc = 0;
  for (double n : numbers) argv[++argc] = core->doubleToAtom(n);
  korvex::Atom made = cls->construct(argc, argv);
  return korvex::isObject(made) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made))
                                : nullptr;
}

}  // namespace

korvex::ScriptObject* PlayerToplevel::newObjectFromFourInts(int32_t x, int32_t y, int32_t width,
                                                            int32_t height) {
  return constructWithNumbers(this, kRectangleClass, {double(x), double(y), double(width), double(height)});
}

korvex::ScriptObject* PlayerToplevel::newRectangleFromBounds(const SRECT& b) {
  return constructWithNumbers(
      this, kRectangleClass,
      {double(b.xmin), double(b.ymin), double(b.xmax) - b.xmin, double(b.ymax) - b.ymin});
}

korvex::ScriptObject* PlayerToplevel::newRectangle(double x, double y, double width, double height) {
  return constructWithNumbers(this, kRectangleClass, {x, y, width, height});
}

korvex::ScriptObject* PlayerToplevel::newPoint(double x, double y) {
  return constructWithNumbers(this, kPointClass, {x, y});
}

korvex::ScriptObject* PlayerToplevel::newColorTransform(const ColorTransform& cx) {
  return constructWithNumbers(
      this, kColorTransformClass,
      {cx.redMul / 256.0, cx.greenMul / 256.0, cx.blueMul / 256.0, cx.alphaMul / 256.0, double(cx.redAdd),
       double(cx.greenAdd), double(cx.blueAdd), double(cx.alphaAdd)});
}

korvex::ScriptObject* PlayerToplevel::newMatrix(const MATRIX& m) {
  return constructWithNumbers(this, kMatrixClass,
                              {m.getA(), m.getB(), m.getC(), m.getD(), m.tx / 20.0, m.ty / 20.0});
}

}  // namespace coreplayer
