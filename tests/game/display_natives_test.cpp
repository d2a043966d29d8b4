// The display natives as the game's scripts reach them, in the game's player fed through the load road and
// ticked on the virtual clock: a container hands out the children a script added, a display object's
// `transform` is a Transform over its node, and a display object on no stage gets the frame pass's
// "enterFrame" through the main window's registries.
#include <string>
#include <vector>

#include "tests/game/support/game_world.h"

namespace tarro::testing {
namespace {

class DisplayNatives : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
  korvex::Atom make(const char* className, std::initializer_list<korvex::Atom> args = {}) {
    return construct(gameClass(className), args);
  }
  korvex::Atom matrix(double a, double b, double c, double d, double tx, double ty) {
    return make("vexil.geom.Matrix", {num(a), num(b), num(c), num(d), num(tx), num(ty)});
  }
  std::vector<double> fields(korvex::Atom value, std::initializer_list<const char*> names) {
    std::vector<double> out;
    for (const char* n : names) out.push_back(number(get(value, n)));
    return out;
  }
};

TEST_F(DisplayNatives, AContainerHandsOutTheChildrenAScriptAdded) {
  korvex::Atom rectangle = 0, sprite = 0, first = 0, second = 0;
  run([&] {
    rectangle = make("com.dovecrest.lib.ui.example.util.RectangleSprite",
                     {num(0x1DBED0), integer(0), integer(0), integer(520), integer(568)});
    sprite = make("vexil.display.Sprite");
    first = make("vexil.display.Shape");
    second = make("vexil.display.Sprite");
    call(sprite, "addChild", {first});
    call(sprite, "addChildAt", {second, integer(0)});
    keep[4] = object(rectangle);
    keep[5] = object(sprite);
    keep[6] = object(first);
    keep[7] = object(second);
  });
  tick(34);
  movie.p->gc->collect(false, false);
  run([&] {
    korvex::Atom drawn = call(rectangle, "getChildAt", {integer(0)});
    ASSERT_FALSE(korvex::isNullOrUndefined(drawn)) << "the game's own child";
    EXPECT_EQ(get(drawn, "parent"), rectangle);
    EXPECT_EQ(fields(call(drawn, "getBounds", {rectangle}), {"x", "y", "width", "height"}),
              (std::vector<double>{0, 0, 520, 568}));
    EXPECT_EQ(call(sprite, "getChildAt", {integer(0)}), second) << "addChildAt 0 goes first";
    EXPECT_EQ(call(sprite, "getChildAt", {integer(1)}), first);
    EXPECT_EQ(errorOf([&] { call(sprite, "getChildAt", {integer(2)}); }), 2006);
    EXPECT_EQ(errorOf([&] { call(sprite, "getChildAt", {integer(-1)}); }), 2006);
  });
  // Code that runs under no code context has no security context: it is handed no child.
  korvex::Atom outside = 0;
  movie.p->enter([&] { outside = call(sprite, "getChildAt", {integer(0)}); });
  EXPECT_EQ(outside, korvex::kNullObjectAtom);
}

TEST_F(DisplayNatives, TransformIsANewViewOfTheNodeOnEveryRead) {
  run([&] {
    korvex::Atom parent = make("vexil.display.Sprite");
    korvex::Atom child = make("com.dovecrest.lib.ui.example.util.RectangleSprite",
                              {num(0xFF), integer(12), integer(-7), integer(10), integer(10)});
    call(parent, "addChild", {child});
    set(parent, "x", integer(100));
    korvex::Atom t = get(child, "transform");
    EXPECT_NE(get(child, "transform"), t) << "a new Transform on each read";
    EXPECT_EQ(fields(get(t, "matrix"), {"a", "b", "c", "d", "tx", "ty"}),
              (std::vector<double>{1, 0, 0, 1, 12, -7}));
    EXPECT_EQ(fields(get(t, "concatenatedMatrix"), {"tx", "ty"}), (std::vector<double>{112, -7}));

    set(t, "matrix", matrix(2, 0, 0, 2, 5.5, 6));
    EXPECT_EQ(number(get(child, "scaleX")), 2);
    EXPECT_EQ(number(get(child, "x")), 5.5) << "tx in whole twips";
    set(get(child, "transform"), "matrix", matrix(1, 0, 0, 1, 0, 0));

    korvex::Atom cx =
        make("vexil.geom.ColorTransform", {num(0.5), num(0.3), integer(1), num(0.25), integer(10)});
    set(t, "colorTransform", cx);
    EXPECT_EQ(fields(get(get(child, "transform"), "colorTransform"),
                     {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset"}),
              (std::vector<double>{0.5, 76 / 256.0, 1, 0.25, 10}))
        << "multipliers kept in steps of 1/256";
    EXPECT_EQ(number(get(child, "alpha")), 0.25);
    set(get(parent, "transform"), "colorTransform", make("vexil.geom.ColorTransform", {num(0.5)}));
    EXPECT_EQ(number(get(get(get(child, "transform"), "concatenatedColorTransform"), "redMultiplier")), 0.25);

    // The output forms write into the given object.
    korvex::Atom out = matrix(0, 0, 0, 0, 0, 0);
    call(t, "copyConcatenatedMatrixToOutput", {out});
    EXPECT_EQ(fields(out, {"a", "tx"}), (std::vector<double>{1, 100}));
    korvex::Atom bounds = make("vexil.geom.Rectangle");
    call(t, "copyPixelBoundsToOutput", {bounds});
    EXPECT_EQ(fields(bounds, {"width", "height"}), fields(get(t, "pixelBounds"), {"width", "height"}));
    EXPECT_GT(number(get(bounds, "width")), 0);
    EXPECT_EQ(number(get(bounds, "width")), number(get(bounds, "height"))) << "the square in display pixels";

    EXPECT_EQ(errorOf([&] { set(t, "colorTransform", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { call(t, "copyPixelBoundsToOutput", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { make("vexil.geom.Transform", {korvex::kNullObjectAtom}); }), 2007);
  });
}

TEST_F(DisplayNatives, ANullMatrixSwitchesTo3DFormAndAMatrixBringsTheObjectBack) {
  run([&] {
    korvex::Atom shape = make("vexil.display.Shape");
    korvex::Atom t = get(shape, "transform");
    set(t, "matrix", korvex::kNullObjectAtom);
    EXPECT_EQ(get(t, "matrix"), korvex::kNullObjectAtom) << "a version-10 movie: the object is 3D";
    EXPECT_EQ(get(t, "concatenatedMatrix"), korvex::kNullObjectAtom);
    EXPECT_EQ(errorOf([&] { call(t, "copyConcatenatedMatrixToOutput", {matrix(1, 0, 0, 1, 0, 0)}); }), 2007);
    set(t, "matrix", matrix(1, 0, 0, 1, 3, 4));
    EXPECT_EQ(fields(get(t, "matrix"), {"tx", "ty"}), (std::vector<double>{3, 4})) << "back in 2D form";
    set(shape, "z", integer(5));
    EXPECT_EQ(get(t, "matrix"), korvex::kNullObjectAtom) << "z makes it 3D again";
  });
}

TEST_F(DisplayNatives, AssigningATransformCopiesTheOtherObjectsPlacement) {
  run([&] {
    korvex::Atom from = make("vexil.display.Sprite"), to = make("vexil.display.Shape");
    set(from, "x", integer(30));
    set(from, "rotation", integer(90));
    set(get(from, "transform"), "colorTransform", make("vexil.geom.ColorTransform", {num(0.5)}));
    set(to, "transform", get(from, "transform"));
    EXPECT_EQ(number(get(to, "x")), 30);
    EXPECT_EQ(number(get(to, "rotation")), 90);
    EXPECT_EQ(number(get(get(get(to, "transform"), "colorTransform"), "redMultiplier")), 0.5);
    EXPECT_EQ(errorOf([&] { set(to, "transform", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(DisplayNatives, AnObjectOnNoStageGetsEnterFrameFromEveryFrame) {
  korvex::Atom shape = 0, log = 0, listener = 0;
  run([&] {
    shape = make("vexil.display.Shape");
    log = make("Array");
    listener = get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin"));
    keep[4] = object(shape);
    keep[5] = object(log);
    keep[6] = object(listener);
    EXPECT_EQ(get(shape, "stage"), korvex::kNullObjectAtom);
    call(shape, "addEventListener", {str("enterFrame"), listener});
  });
  for (int i = 0; i < 3; i++) tick(34);
  double seen = 0;
  run([&] {
    seen = number(get(log, "length"));
    EXPECT_EQ(seen, 3) << "one event a frame";
    korvex::Atom event = call(log, "pop");
    EXPECT_EQ(text(get(event, "type")), "enterFrame");
    EXPECT_EQ(get(event, "target"), shape);
    call(shape, "removeEventListener", {str("enterFrame"), listener});
  });
  tick(34);
  run([&] { EXPECT_EQ(number(get(log, "length")), seen - 1) << "nothing after the removal"; });
}

TEST_F(DisplayNatives, TheTweenEnginesTickerOnNoStageDrivesTweensFromTheFramePass) {
  korvex::Atom target = 0;
  run([&] {
    target = make("Object");
    set(target, "x", integer(0));
    keep[4] = object(target);
    korvex::Atom vars = make("Object");
    set(vars, "x", integer(100));
    set(vars, "useFrames", korvex::kTrueAtom);
    call(gameClass("com.quillmoss.Mirlet")->toAtom(), "to", {target, integer(4), vars});
  });
  for (int i = 0; i < 6; i++) tick(34);
  run([&] { EXPECT_EQ(number(get(target, "x")), 100) << "the frames alone ran the tween to its end"; });
}

}  // namespace
}  // namespace tarro::testing
