// The transform properties of timeline sprites: what a script value stores on the node (twips, 8.8 alpha,
// the stored rotation) and reads back, the saturation of values outside the node's range, the switch to 3D
// form, the property indices, script ownership, and a flat setter that allocates nothing.
#include <cmath>
#include <limits>

#include "player/movie/geom3d/node3d.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

namespace sp = scripts_platform::natives;

class DisplayTransformTest : public DisplayWorld {};

// A write of one property and what the node and the getter show after it.
struct TransformCase {
  const char* property;
  double value;
  double reads;
  int32_t twips;  // the node's x translation, for x (else unchecked)
};

TEST_F(DisplayTransformTest, FlatValuesAreStoredInTheNodesUnitsAndReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const TransformCase cases[] = {
      {"x", 10.07, 10.05, 201},
      {"x", -10.07, -10.05, -201},
      {"x", std::nan(""), 0, 0},
      {"x", 1e300, INT32_MAX / 20.0, INT32_MAX},
      {"x", -inf, INT32_MIN / 20.0, INT32_MIN},
      {"alpha", 0.5, 0.5, 0},
      {"alpha", 0.3, 0.296875, 0},
      {"alpha", std::nan(""), 0, 0},
      {"rotation", 270, -90, 0},
      {"rotation", -540, -180, 0},
      {"rotation", 360, 0, 0},
      {"scaleX", 2, 2, 0},
  };
  run([&] {
    for (const TransformCase& t : cases) {
      write(b, t.property, num(t.value));
      EXPECT_EQ(readNumber(b, t.property), t.reads) << t.property << " = " << t.value;
      if (std::string(t.property) == "x") {
        EXPECT_EQ(b->matrix().tx, t.twips) << t.value;
      }
    }
  });
}

TEST_F(DisplayTransformTest, HugeAndMissingValuesOfEveryPropertyStayDefined) {
  // Each runs under the sanitizers: no value may reach an undefined conversion.
  const double inf = std::numeric_limits<double>::infinity();
  run([&] {
    for (const char* property :
         {"x", "y", "scaleX", "scaleY", "alpha", "rotation", "width", "height", "z", "rotationX", "scaleZ"}) {
      for (double v : {1e300, -1e300, inf, -inf, std::nan("")}) {
        write(c, property, num(v));
        (void)readNumber(c, property);
      }
    }
  });
}

TEST_F(DisplayTransformTest, ZSwitchesToThreeDFormWhereXYAndRotationFollowTheRecord) {
  run([&] {
    EXPECT_EQ(coreplayer::NodeRenderer3D::of(b), nullptr);
    EXPECT_EQ(readNumber(b, "scaleZ"), 1) << "a flat object";
    write(b, "z", num(5));
    coreplayer::NodeRenderer3D* record = coreplayer::NodeRenderer3D::of(b);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readNumber(b, "z"), 5);
    EXPECT_EQ(readNumber(b, "x"), 10) << "the flat translation moved into the record";
    write(b, "x", num(10.07));
    EXPECT_EQ(record->renderer.local.m[12], float(10.07 * 20));
    EXPECT_EQ(readNumber(b, "x"), double(float(10.07 * 20) / 20.0f));
    write(b, "rotationZ", num(30));
    EXPECT_NEAR(readNumber(b, "rotation"), 30, 1e-4);
    write(b, "rotation", num(45));
    EXPECT_NEAR(readNumber(b, "rotationZ"), 45, 1e-4);
    write(b, "scaleZ", num(0));
    EXPECT_EQ(readNumber(b, "scaleZ"), 1.175494351e-36);
    EXPECT_TRUE(b->flags & SObject::kScriptControlled);
  });
}

TEST_F(DisplayTransformTest, WidthIgnoresNegativesAndAnEmptyNodeScalesToZero) {
  run([&] {
    EXPECT_EQ(readNumber(c, "width"), 10);
    write(c, "width", num(-5));
    EXPECT_EQ(readNumber(c, "width"), 10);
    write(c, "width", num(25));
    EXPECT_EQ(readNumber(c, "width"), 25);
    EXPECT_EQ(readNumber(c, "scaleX"), 2.5);
    write(empty, "width", num(25));
    EXPECT_EQ(readNumber(empty, "scaleX"), 0);
  });
}

TEST_F(DisplayTransformTest, AnUnchangedXStillMakesATimelineObjectScriptOwned) {
  run([&] {
    ASSERT_FALSE(a->flags & SObject::kScriptControlled);
    write(a, "x", read(a, "x"));
    EXPECT_TRUE(a->flags & SObject::kScriptControlled);
    EXPECT_EQ(a->matrix().tx, 400);
    // The next frame's placement moves D, which no script touched, and leaves A.
    movie->seekFrame(1, false);
    EXPECT_EQ(d->matrix().tx, 0);
    EXPECT_EQ(a->matrix().tx, 400);
  });
}

TEST_F(DisplayTransformTest, VisibleAndScaleZGoThroughTheirIndices) {
  run([&] {
    DisplayObject* object = objectOf(c);
    EXPECT_TRUE(DisplayObject::getFlagProperty(object, 7));
    write(c, "visible", korvex::kFalseAtom);
    EXPECT_FALSE(DisplayObject::getFlagProperty(object, 7));
    EXPECT_FALSE(c->flags & SObject::kVisible);
    DisplayObject::setFlagProperty(object, 7, true);
    EXPECT_EQ(read(c, "visible"), korvex::kTrueAtom);
    DisplayObject::setScaleProperty(object, 26, 3);
    EXPECT_EQ(readNumber(c, "scaleZ"), 3);
    EXPECT_EQ(DisplayObject::getScaleProperty(object, 26), 3);
  });
}

TEST_F(DisplayTransformTest, TheFlatSettersAllocateNothing) {
  run([&] {
    DisplayObject* object = objectOf(c);
    // The first change of each kind gives the node its own records.
    sp::DisplayObject_set_alpha(object, 0.25);
    sp::DisplayObject_set_rotation(object, 10);
    countAllocations();
    for (int i = 0; i < 100; i++) {
      sp::DisplayObject_set_x(object, i * 1.5);
      sp::DisplayObject_set_y(object, -i * 2.5);
      sp::DisplayObject_set_rotation(object, i * 7.0);
      sp::DisplayObject_set_alpha(object, (i % 10) / 10.0);
    }
    player->gc->allocationObserver = nullptr;
    EXPECT_EQ(counter.allocations, 0);
    EXPECT_EQ(sp::DisplayObject_get_x(object), 148.5);
  });
}

}  // namespace
}  // namespace natives_testing
