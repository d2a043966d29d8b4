// Objects of what a timeline places (version 8, one frame a second): on the second frame the timeline
// places a sprite whose export name is registered to a class, a named button and a sprite without a
// registered class. The registered class constructs the sprite's object once, with the clip as `this` and
// the class's prototype; the global "Button" constructs the button's object the same way; the other sprite
// runs no constructor.
#include <gtest/gtest.h>

#include <vector>

#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class TimelineConstructionTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter w = movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 1, 2);
    movie_tags::square(w, 1, 400, 0x808080);
    SwfWriter inner;
    movie_tags::place(inner, 1, 1, 0, 0);
    movie_tags::showFrame(inner);
    movie_tags::sprite(w, 2, 1, inner);
    movie_tags::sprite(w, 4, 1, inner);
    movie_tags::exportNames(w, {{2, "box"}});
    movie_tags::legacyButton(w, 3, {{movie_tags::kRecordUp | movie_tags::kRecordHitTest, 1}});
    movie_tags::showFrame(w);
    movie_tags::placeNamed(w, 2, 1, 0, 0, "late");
    movie_tags::placeNamed(w, 3, 2, 1000, 0, "btn");
    movie_tags::placeNamed(w, 4, 3, 2000, 0, "plain");
    movie_tags::doAction(w, {0x07});  // stop
    movie_tags::showFrame(w);
    startWorld("legacy-timeline-construction", movie_tags::finish(w));
  }
};

TEST_F(TimelineConstructionTest, TheTimelinesClipsAndButtonsAreConstructedByTheirClasses) {
  ASSERT_EQ(named("late"), nullptr) << "the first frame places nothing";
  struct Made {
    const char* by;
    ScriptAtom self;
  };
  std::vector<Made> made;
  ScriptObject* boxPrototype = nullptr;
  ScriptObject* buttonPrototype = nullptr;
  const ScriptAtom box = w().recorder("Box", kUndefinedValue, [&](NativeCallInfo& call) {
    made.push_back({"Box", call.thisValue});
  });
  const ScriptAtom button = w().recorder("Button", kUndefinedValue, [&](NativeCallInfo& call) {
    made.push_back({"Button", call.thisValue});
  });
  w().run([&] {
    boxPrototype = w().keep(w().bridge().createScriptObject());
    buttonPrototype = w().keep(w().bridge().createScriptObject());
    atomObject(box)->setSlot(w().name16("prototype"), objectAtom(boxPrototype), 0);
    atomObject(button)->setSlot(w().name16("prototype"), objectAtom(buttonPrototype), 0);
    w().global()->setSlot(w().name16("Button"), button, 0);
  });
  const ScriptAtom objectClass = objectAtom(w().globalObjectNamed("Object"));
  ASSERT_EQ(w().call(101, 8, objectClass, {w().text16("box"), box}), kTrueValue);

  w().playing().runFor(1100, 40);
  ASSERT_NE(named("late"), nullptr);
  ASSERT_NE(named("btn"), nullptr);
  ASSERT_NE(named("plain"), nullptr);
  ScriptObject* late = nullptr;
  ScriptObject* btn = nullptr;
  w().run([&] {
    late = w().bridge().host().nodeObject(named("late"));
    btn = w().bridge().host().nodeObject(named("btn"));
  });
  ASSERT_NE(late, nullptr);
  ASSERT_NE(btn, nullptr);
  ASSERT_EQ(made.size(), 2u) << "one construction each, none for the unregistered sprite";
  EXPECT_STREQ(made[0].by, "Box");
  EXPECT_EQ(atomObject(made[0].self), late) << "the clip is `this`";
  EXPECT_EQ(late->getPrototype(), boxPrototype);
  EXPECT_STREQ(made[1].by, "Button");
  EXPECT_EQ(atomObject(made[1].self), btn);
  EXPECT_EQ(btn->getPrototype(), buttonPrototype);
  w().call(101, 8, objectClass, {w().text16("box"), kNullValue});
}

}  // namespace
}  // namespace tarro::testing
