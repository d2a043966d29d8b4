// The links and the geometry of timeline sprites: parent across security contexts (and never checked for
// the stage), root and stage on and off the movies, bounds in other spaces, the object hit test at shared
// edges, points through global space and back, and the abstract classes that a script cannot construct.
#include "natives/display/display_geometry.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/sprite_object.h"
#include "natives/events/event_hooks.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class DisplayLinksTest : public DisplayWorld {
 protected:
  // A script-made display object (a Shape: Sprite's constructor is not written yet) bound to a node that lies
  // on no display list.
  SObject* detachedSprite() {
    SObject* made = nullptr;
    withCode([&] {
      Atom sprite = construct(platformClass(ids::kClass_Shape), {});
      keep[6] = object(sprite);
      made = core->createNodeForScriptObject(object(sprite), movie->findCharacter(kSpriteC), nullptr);
      static_cast<DisplayObject*>(object(sprite))->setSObject(made);
    });
    keep[7] = made;
    return made;
  }
  std::vector<double> bounds(SObject* node, Atom space, const char* method = "getBounds") {
    return numbers(invoke(node, method, {space}), {"x", "y", "width", "height"});
  }
};

TEST_F(DisplayLinksTest, ParentIsCheckedAgainstTheCallersContextExceptForTheStage) {
  run([&] {
    EXPECT_EQ(read(b, "parent"), atomOf(a));
    EXPECT_EQ(read(rootNode, "parent"), stage->toAtom());
    // Contexts are opaque collected objects: two dispatchers stand in for two other movies' contexts.
    Atom foreign = newDispatcher();
    keep[8] = object(foreign);
    objectOf(a)->setSecurityContext(object(foreign));
    stage->setSecurityContext(object(foreign));
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { get(atomOf(b), "parent"); }); });
    EXPECT_EQ(id, 2047);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
    EXPECT_EQ(read(rootNode, "parent"), stage->toAtom()) << "the stage's node is never checked";
  });
}

TEST_F(DisplayLinksTest, RootAndStageAreNullOffTheMoviesAndTheStage) {
  run([&] {
    EXPECT_EQ(read(c, "root"), atomOf(rootNode));
    EXPECT_EQ(read(c, "stage"), stage->toAtom());
    SObject* loose = detachedSprite();
    EXPECT_EQ(read(loose, "root"), korvex::kNullObjectAtom);
    EXPECT_EQ(read(loose, "stage"), korvex::kNullObjectAtom);
    EXPECT_EQ(read(loose, "parent"), korvex::kNullObjectAtom);
  });
}

TEST_F(DisplayLinksTest, BoundsAreTakenInTheGivenSpace) {
  run([&] {
    EXPECT_EQ(bounds(c, korvex::kNullObjectAtom), (std::vector<double>{0, 0, 10, 10}));
    EXPECT_EQ(bounds(c, atomOf(c)), bounds(c, korvex::kNullObjectAtom));
    EXPECT_EQ(bounds(c, atomOf(a)), (std::vector<double>{15, 0, 10, 10}));
    EXPECT_EQ(bounds(c, atomOf(rootNode)), (std::vector<double>{35, 20, 10, 10}));
    EXPECT_EQ(bounds(d, atomOf(c)), (std::vector<double>{65, 80, 10, 10}));
    EXPECT_EQ(bounds(empty, korvex::kNullObjectAtom), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(bounds(c, korvex::kNullObjectAtom, "getRect"), (std::vector<double>{0, 0, 10, 10}));
  });
}

TEST_F(DisplayLinksTest, ObjectsThatOnlyShareAnEdgeHitEachOther) {
  // The natives behind hitTestObject and hitTestPoint (their script bodies are compiled members of a later
  // step).
  auto hitTest = [&](SObject* x, bool point, double px, double py, bool shape, DisplayObject* other) {
    bool hit = false;
    withCode([&] {
      hit =
          scripts_platform::natives::DisplayObject_private__hitTest(objectOf(x), point, px, py, shape, other);
    });
    return hit;
  };
  auto hits = [&](SObject* x, SObject* y) { return hitTest(x, false, 0, 0, false, objectOf(y)); };
  run([&] {
    // C covers 35..45 x 20..30 on the stage; D starts at 100, 100.
    EXPECT_FALSE(hits(c, d));
    write(d, "x", num(45));
    write(d, "y", num(30));
    EXPECT_TRUE(hits(c, d)) << "the corner (45, 30) is shared";
    EXPECT_TRUE(hits(d, c));
    write(d, "x", num(45.05));
    EXPECT_FALSE(hits(c, d));
    EXPECT_FALSE(hits(empty, c)) << "an empty object hits nothing";
    int32_t id = -1;
    withCode([&] {
      id = errorOf([&] {
        scripts_platform::natives::DisplayObject_private__hitTest(objectOf(c), false, 0, 0, false, nullptr);
      });
    });
    EXPECT_EQ(id, 2007);
    EXPECT_TRUE(hitTest(c, true, 40, 25, false, nullptr));
    EXPECT_TRUE(hitTest(c, true, 45, 30, false, nullptr)) << "edges included";
    EXPECT_FALSE(hitTest(c, true, 46, 25, false, nullptr));
    EXPECT_TRUE(hitTest(c, true, 40, 25, true, nullptr)) << "inside the square";
    EXPECT_FALSE(hitTest(c, true, 46, 25, true, nullptr));
    EXPECT_FALSE(hitTest(empty, true, 0, 0, true, nullptr)) << "no fill under the point";
  });
}

TEST_F(DisplayLinksTest, PointsGoThroughGlobalSpaceInWholeTwips) {
  run([&] {
    Atom global = invoke(c, "localToGlobal", {point(1.07, 2.03)});
    EXPECT_EQ(numbers(global, {"x", "y"}), (std::vector<double>{36.05, 22}));
    Atom back = invoke(c, "globalToLocal", {global});
    EXPECT_EQ(numbers(back, {"x", "y"}), (std::vector<double>{1.05, 2}));
    EXPECT_EQ(callError(c, "localToGlobal", {korvex::kNullObjectAtom}), 2007);
    EXPECT_EQ(callError(c, "globalToLocal3D", {point(1, 1)}), 2004) << "a flat object";
  });
}

TEST_F(DisplayLinksTest, TheSoftKeyboardAreaIsTheStoredRectangleElseTheBoundsInWholePixels) {
  run([&] {
    // C lies at 5, 0 in B and is 10 pixels square; moved by 0.5 pixels it still truncates.
    write(c, "x", num(5.5));
    EXPECT_EQ(coreplayer::softKeyboardAreaInPixels(objectOf(c)), (coreplayer::SRECT{5, 15, 0, 10}));
    write(c, "softKeyboardInputAreaOfInterest", rectangle(0.5, 1.5, 10.4, 10.6));
    EXPECT_EQ(coreplayer::softKeyboardAreaInPixels(objectOf(c)), (coreplayer::SRECT{0, 11, 2, 12}));
    EXPECT_TRUE(coreplayer::softKeyboardAreaInPixels(objectOf(empty)).isEmpty());
  });
}

TEST_F(DisplayLinksTest, TheAbstractDisplayClassesCannotBeConstructed) {
  run([&] {
    for (int32_t cls :
         {ids::kClass_DisplayObject, ids::kClass_InteractiveObject, ids::kClass_DisplayObjectContainer}) {
      int32_t id = -1;
      withCode([&] { id = errorOf([&] { construct(platformClass(cls), {}); }); });
      EXPECT_EQ(id, 2012) << cls;
      EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    }
    // The concrete ones give their own native types.
    Atom shape = korvex::kUndefinedAtom;
    withCode([&] { shape = construct(platformClass(ids::kClass_Shape), {}); });
    EXPECT_NE(dynamic_cast<coreplayer::ShapeObject*>(object(shape)), nullptr);
    EXPECT_NE(dynamic_cast<coreplayer::MovieClipObject*>(objectOf(c)), nullptr);
    EXPECT_TRUE(objectOf(c)->hasFlag(DisplayObject::kIsMovieClip));
    EXPECT_TRUE(objectOf(c)->hasFlag(DisplayObject::kTimelinePlaced));
    EXPECT_FALSE(dynamic_cast<DisplayObject*>(object(shape))->hasFlag(DisplayObject::kTimelinePlaced));
  });
}

}  // namespace
}  // namespace natives_testing
