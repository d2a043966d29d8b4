// The script half of the leaf display objects and the button: SimpleButton's constructor with its states,
// Bitmap's and FrameLabel's constructors handing their arguments to the native ctor, and Shape's, which
// calls no native.
#include "tests/scripts/platform/container_world.h"

namespace scripts_platform::testing {
namespace {

class LeafDisplayTest : public ContainerWorld {};

constexpr const char* kStates[] = {"upState", "overState", "downState", "hitTestState"};

TEST_F(LeafDisplayTest, AButtonAssignsTheStatesItIsGivenInOrderThenShowsItsUpState) {
  run([&] {
    Atom shapes[4];
    for (int i = 0; i < 4; i++) {
      shapes[i] = make("Shape");
      keep[3 + i] = object(shapes[i]);
    }
    Atom n = null();
    struct Case {
      const char* what;
      std::vector<Atom> args;
      std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no states", {}, {"_updateButton"}},
        {"the hit-test state alone", {n, n, n, shapes[3]}, {"hitTestState", "_updateButton"}},
        {"up and down", {shapes[0], n, shapes[2]}, {"upState", "downState", "_updateButton"}},
        {"all four",
         {shapes[0], shapes[1], shapes[2], shapes[3]},
         {"upState", "overState", "downState", "hitTestState", "_updateButton"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      fakes::clearContainerCalls();
      Atom button = korvex::kUndefinedAtom;
      switch (c.args.size()) {
        case 0:
          button = make("SimpleButton");
          break;
        case 3:
          button = make("SimpleButton", {c.args[0], c.args[1], c.args[2]});
          break;
        default:
          button = make("SimpleButton", {c.args[0], c.args[1], c.args[2], c.args[3]});
      }
      keep[7] = object(button);
      // The native constructor's state objects (empty Sprites for a button without records) run Sprite's
      // constructor first; the compiled constructor's own calls follow.
      std::vector<std::string> own = calls();
      std::erase(own, std::string("constructChildren"));
      EXPECT_EQ(own, c.calls);
      for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(get(button, kStates[i]), i < c.args.size() ? c.args[i] : n) << kStates[i];
    }
    // A state that is no display object is refused by the parameter's type before anything runs.
    fakes::clearContainerCalls();
    EXPECT_EQ(errorOf([&] { make("SimpleButton", {str("up")}); }), 1034);
    std::vector<std::string> own = calls();
    std::erase(own, std::string("constructChildren"));
    EXPECT_TRUE(own.empty());
  });
}

TEST_F(LeafDisplayTest, ABitmapHandsItsThreeArgumentsUnchangedToTheNative) {
  run([&] {
    fakes::clearContainerCalls();
    make("Bitmap");
    EXPECT_EQ(calls(), (std::vector<std::string>{"Bitmap.ctor"}));
    EXPECT_EQ(fakes::lastBitmapCtor().bitmapData, nullptr);
    EXPECT_EQ(fakes::lastBitmapCtor().snapping, std::optional<std::string>("auto"));
    EXPECT_FALSE(fakes::lastBitmapCtor().smoothing);

    Atom data = make("BitmapData", {integer(2), integer(3)});
    keep[3] = object(data);
    make("Bitmap", {data, str("never"), korvex::kTrueAtom});
    EXPECT_EQ(fakes::lastBitmapCtor().bitmapData, object(data));
    EXPECT_EQ(fakes::lastBitmapCtor().snapping, std::optional<std::string>("never"));
    EXPECT_TRUE(fakes::lastBitmapCtor().smoothing);
    // A mode the native will refuse, and null, reach it as they are.
    make("Bitmap", {null(), str("sideways")});
    EXPECT_EQ(fakes::lastBitmapCtor().snapping, std::optional<std::string>("sideways"));
    make("Bitmap", {null(), null()});
    EXPECT_EQ(fakes::lastBitmapCtor().snapping, std::nullopt);
  });
}

TEST_F(LeafDisplayTest, AFrameLabelKeepsItsNameAndFrameThroughTheNative) {
  run([&] {
    fakes::clearContainerCalls();
    Atom label = make("FrameLabel", {str("intro"), integer(4)});
    keep[3] = object(label);
    EXPECT_EQ(calls(), (std::vector<std::string>{"FrameLabel.ctor"}));
    EXPECT_EQ(text(get(label, "name")), "intro");
    EXPECT_EQ(get(label, "frame"), integer(4));
    EXPECT_TRUE(classNamed("vexil.events::EventDispatcher")->isType(label));
  });
}

TEST_F(LeafDisplayTest, AShapeRunsOnlyTheDisplayObjectConstructor) {
  run([&] {
    fakes::clearContainerCalls();
    Atom shape = make("Shape");
    EXPECT_TRUE(display("DisplayObject")->isType(shape));
    EXPECT_TRUE(calls().empty());
  });
}

}  // namespace
}  // namespace scripts_platform::testing
