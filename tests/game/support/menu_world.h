// The game's menu with a finger (TouchWorld): the menu's frame entered through its frame script from the
// start-up with chosen level results, list item and language, the splash's chain stopped (so it never moves
// the playhead on) and the background on its rest frame, where the splash leaves it; reads of tweens, frames
// and the stage's listeners.
#pragma once

#include <string>
#include <vector>

#include "tests/game/support/touch_input.h"

namespace tarro::testing {

class MenuWorld : public TouchWorld {
 protected:
  void SetUp() override {
    TouchWorld::SetUp();
    loadKetto();
  }
  korvex::Atom mirlet() { return gameClass("com.quillmoss.Mirlet")->toAtom(); }
  double tweenCount(korvex::Atom target) {
    return number(get(call(mirlet(), "getTweensOf", {target}), "length"));
  }
  // results[i] is level i + 1's; a failed save noted before (`warning`) shows the warning dialog.
  void enterMenu(const std::vector<int>& results, int item, int language = 3, bool warning = false) {
    run([&] {
      for (const char* splash : {"logo", "loadingSign", "bg"}) call(mirlet(), "killTweensOf", {slot(splash)});
      call(slot("bg"), "gotoAndStop", {integer(75)});
      korvex::Atom scores = slot("scoreArray");
      for (size_t i = 0; i < results.size(); i++) set(scores, std::to_string(i).c_str(), integer(results[i]));
      set(timeline(), "selectedItem", integer(item));
      set(timeline(), "languageNumber", integer(language));
      if (warning) set(timeline(), "anyWraning", korvex::kTrueAtom);
      ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(2)}); }), -1) << text(thrown);
    });
    lookForSounds();
  }
  double frameOf(const std::string& names) { return number(get(path(names), "currentFrame")); }
  bool stageListens(const char* type) {
    return call(get(timeline(), "stage"), "hasEventListener", {str(type)}) == korvex::kTrueAtom;
  }
  // The middle of a display object on the stage, found by a name path.
  std::pair<double, double> middleOf(const std::string& names) {
    std::pair<double, double> at;
    run([&] {
      korvex::Atom bounds = call(path(names), "getBounds", {get(timeline(), "stage")});
      at = {number(get(bounds, "x")) + number(get(bounds, "width")) / 2,
            number(get(bounds, "y")) + number(get(bounds, "height")) / 2};
    });
    return at;
  }
};

}  // namespace tarro::testing
