// The events the View raises for the platform on the display list's stage and focus: the orientation
// events (built only while the Stage listens, the changing one cancelable with its prevention answered) and
// the soft keyboard's activation and deactivation, with their trigger, related object and the keyboard's
// area on the display list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/natives/events/view/input_world.h"

namespace natives_testing {
namespace {

using coreplayer::EventObject;
using coreplayer::SRECT;

class ViewStageEventsTest : public InputWorld {
 protected:
  // What a listener of `type` on the node saw: type, bubbles, cancelable and the other named fields, as
  // text; a listener named in `prevent` prevents the default.
  void note(SObject* node, const char* type, size_t slot, std::vector<std::string> fields,
            bool prevent = false) {
    const std::string name = std::string("note ") + type + std::to_string(slot);
    actions[name] = [this, fields, prevent](EventObject* e) {
      Atom event = e->toAtom();
      std::string line = text(get(event, "type"));
      for (const char* flag : {"bubbles", "cancelable"})
        line += get(event, flag) == korvex::kTrueAtom ? std::string(" ") + flag : "";
      for (const std::string& f : fields) {
        Atom value = get(event, f.c_str());
        line += " " + f + "=" + (value == korvex::kNullObjectAtom ? "null" : describe(value));
      }
      seen.push_back(line);
      if (prevent) e->preventDefault();
    };
    // On the dispatcher's own record: Stage's override asks for owner permissions, which this world's
    // stage does not grant.
    run([&] {
      Atom l = newListener(name.c_str());
      keep[slot] = object(l);
      withCode([&] {
        dispatcherOf(atomOf(node))
            ->addEventListener(core->internStringLatin1(type), object(handlerOf(l)), false, 0, false);
      });
    });
  }
  // A display object by the node it stands for, else the atom's text.
  std::string describe(Atom value) {
    for (auto [node, label] : {std::pair{c, "C"}, std::pair{d, "D"}})
      if (value == atomOf(node)) return label;
    return text(value);
  }
  std::vector<std::string> seen;
};

TEST_F(ViewStageEventsTest, NoOrientationEventIsBuiltWhileTheStageDoesNotListen) {
  run([&] { countAllocations(); });
  EXPECT_FALSE(view->dispatchOrientationChanging("default", "rotatedLeft"));
  EXPECT_FALSE(view->dispatchOrientationChange("default", "rotatedLeft"));
  run([&] { EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_StageOrientationEvent)), 0); });
}

TEST_F(ViewStageEventsTest, TheStageHearsTheChangingEventCancelableAndItsPreventionIsTheAnswer) {
  note(windowRoot(), "orientationChanging", 10, {"beforeOrientation", "afterOrientation"}, true);
  note(windowRoot(), "orientationChange", 11, {"beforeOrientation", "afterOrientation"}, true);
  EXPECT_TRUE(view->dispatchOrientationChanging("default", "rotatedLeft"));
  EXPECT_FALSE(view->dispatchOrientationChange("default", "rotatedLeft")) << "not cancelable";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "orientationChanging cancelable beforeOrientation=default afterOrientation=rotatedLeft",
                      "orientationChange beforeOrientation=default afterOrientation=rotatedLeft"}));
}

TEST_F(ViewStageEventsTest, SoftKeyboardEventsNeedAFocusObjectAndAKnownKind) {
  run([&] { countAllocations(); });
  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(1, coreplayer::SRECT{}, true)) << "no focus";
  EXPECT_FALSE(view->dispatchSoftKeyboardDeactivate());
  run([&] { list->moveKeyboardFocus(c, coreplayer::kFocusByPointer, nullptr); });
  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(3, coreplayer::SRECT{}, false)) << "no such kind";
  run([&] { EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_SoftKeyboardEvent)), 0); });
}

// Kinds 1 and 2 go to the focus (C) with the object that last got focus (D) as related object; kind 0 goes
// to that object, while it needs the keyboard, with the focus as related object, and forgets it. The
// keyboard's area is the given rectangle while it is up.
TEST_F(ViewStageEventsTest, EachKindOfKeyboardChangeReachesItsObjectWithItsTriggerAndRelatedObject) {
  const std::vector<std::string> fields = {"triggerType", "relatedObject"};
  note(c, "softKeyboardActivate", 10, fields);
  note(c, "softKeyboardActivating", 11, fields, true);
  note(c, "softKeyboardDeactivate", 12, fields);
  note(d, "softKeyboardDeactivate", 13, fields);
  run([&] { list->moveKeyboardFocus(c, coreplayer::kFocusByPointer, nullptr); });
  view->setSoftKeyboardFocus(d);
  const SRECT keyboard{0, 550, 250, 400};

  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(1, keyboard, true));
  EXPECT_EQ(list->softKeyboardRect, keyboard);
  EXPECT_TRUE(view->dispatchSoftKeyboardEvent(2, keyboard, false)) << "activating is cancelable";
  EXPECT_TRUE(list->softKeyboardRect.isEmpty());
  // D does not need the keyboard: kind 0 is nobody's.
  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(0, keyboard, true));
  EXPECT_EQ(list->softKeyboardFocus, d);
  run([&] { set(atomOf(d), "needsSoftKeyboard", korvex::kTrueAtom); });
  list->softKeyboardRect = keyboard;
  EXPECT_FALSE(view->dispatchSoftKeyboardEvent(0, keyboard, false));
  EXPECT_EQ(list->softKeyboardFocus, nullptr);
  EXPECT_TRUE(list->softKeyboardRect.isEmpty());
  // The user hid the keyboard: the focus hears it, as its own related object.
  EXPECT_FALSE(view->dispatchSoftKeyboardDeactivate());
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "softKeyboardActivate bubbles triggerType=userTriggered relatedObject=D",
                "softKeyboardActivating bubbles cancelable triggerType=contentTriggered relatedObject=D",
                "softKeyboardDeactivate bubbles triggerType=contentTriggered relatedObject=C",
                "softKeyboardDeactivate bubbles triggerType=userTriggered relatedObject=C"}));
}

}  // namespace
}  // namespace natives_testing
