// The menu's level list: the per-frame selection and layout of the strip (sss), the finger-down and finger-up
// handlers (stageDowned, stageUpped) with the snap to the selected item once the controller's speed is 0,
// opening the selected level (levelSelected, nextToSelectedLevel) and the list's tear-down (removeScrll).
// Opening a level stops the title letters' own tween chains and takes the list's container down before the
// level's frame is entered, so nothing of a menu outlives it; touches are ignored while a dialog is shown.
#include <cmath>

#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;
using namespace timeline_support;

namespace {

constexpr double kItemSpacing = 50;
constexpr double kTapDistance = 10;
constexpr double kBubbleRadius = 75;
constexpr double kSlowRelease = 0.3;

Atom slotOf(MethodFrame* frame, Atom timeline, uint32_t name) {
  return kit::get(frame, timeline, name);
}

int32_t intSlot(MethodFrame* frame, Atom timeline, uint32_t name) {
  return kit::toInt(kit::number(kit::get(frame, timeline, name)));
}

Atom newPoint(MethodFrame* frame, double x, double y) {
  return kit::construct(frame, kit::global(frame, ids::kName_vexil_geom_Point),
                        {kit::numberAtom(frame, x), kit::numberAtom(frame, y)});
}

// The stage's listener of type (a pool text) with the timeline's method, added or removed.
void stageListener(MethodFrame* frame, Atom timeline, uint32_t method, uint32_t type, bool add) {
  kit::call(frame, slotOf(frame, timeline, ids::kName_stage),
            add ? ids::kName_addEventListener : ids::kName_removeEventListener,
            {kit::poolText(frame, type), slotOf(frame, timeline, method)});
}

// Places list item k at strip position p: the button's frame, its x, shown, its completion marks for a
// solved level.
void placeItem(MethodFrame* frame, Atom timeline, Atom buttons, int32_t p, int32_t k) {
  Atom button = kit::at(frame, buttons, uint32_t(p));
  kit::call(frame, button, ids::kName_gotoAndStop, {korvex::intToAtom(k + 1)});
  const double centre = kit::number(slotOf(frame, timeline, ids::kName_metaballCenterX));
  kit::set(frame, button, ids::kName_x, kit::numberAtom(frame, p * kItemSpacing + centre + kItemSpacing));
  kit::set(frame, button, ids::kName_visible, korvex::kTrueAtom);
  if (k >= 5 && levelSolved(frame, timeline, k - 5))
    for (uint32_t mark : {ids::kName_r1, ids::kName_r2})
      kit::call(frame, kit::get(frame, button, mark), ids::kName_gotoAndStop, {korvex::intToAtom(2)});
}

void hideButton(MethodFrame* frame, Atom buttons, uint32_t index) {
  kit::set(frame, kit::at(frame, buttons, index), ids::kName_visible, korvex::kFalseAtom);
}

// The speed record of the list's controller.
Atom controllerSpeed(MethodFrame* frame, Atom timeline) {
  return kit::get(frame, slotOf(frame, timeline, ids::kName__scroll), ids::kName_speed);
}

double speedX(MethodFrame* frame, Atom timeline) {
  return std::fabs(kit::number(kit::get(frame, controllerSpeed(frame, timeline), ids::kName_x)));
}

// A dialog slot whose clip stands on the display list: the dialog is shown.
bool dialogShown(MethodFrame* frame, Atom timeline, uint32_t slot) {
  Atom dialog = slotOf(frame, timeline, slot);
  return kit::truthy(dialog) && kit::truthy(kit::get(frame, dialog, ids::kName_parent));
}

// The Euclidean distance of the pointer's position on the timeline from (x, y).
double pointerDistance(MethodFrame* frame, Atom timeline, Atom x, Atom y) {
  return kit::number(kit::call(
      frame, timeline, ids::kName_DistanceTwoPoints,
      {slotOf(frame, timeline, ids::kName_mouseX), x, slotOf(frame, timeline, ids::kName_mouseY), y}));
}

// The list waits for the next finger again, settling on an item.
void settle(MethodFrame* frame, Atom timeline) {
  stageListener(frame, timeline, ids::kName_stageDowned, ids::kString_mouseDown, true);
  stageListener(frame, timeline, ids::kName_stageUpped, ids::kString_mouseUp, false);
}

}  // namespace

double MainTimeline_DistanceTwoPoints(korvex::MovieClipObject*, double x1, double x2, double y1, double y2,
                                      korvex::MethodEnv*) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

Atom MainTimeline_sss(korvex::MovieClipObject* self, korvex::EventObject*, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom scroll = slotOf(&frame, timeline, ids::kName__scroll);
  const double scrollX =
      kit::number(kit::get(&frame, kit::get(&frame, scroll, ids::kName_scrollPosition), ids::kName_x));
  Atom rounded = kit::call(&frame, kit::global(&frame, ids::kName_Math), ids::kName_round,
                           {kit::numberAtom(&frame, scrollX / kItemSpacing)});
  kit::set(&frame, timeline, ids::kName_selectedItem, korvex::intToAtom(kit::toInt(kit::number(rounded))));
  kit::set(
      &frame,
      kit::get(&frame, slotOf(&frame, timeline, ids::kName_fakeDisplayer), ids::kName_fakeDisplayerInner),
      ids::kName_x, kit::numberAtom(&frame, scrollX * -3));
  kit::set(&frame, timeline, ids::kName_k, korvex::intToAtom(0));

  Atom buttons = slotOf(&frame, timeline, ids::kName_hArray);
  const int32_t selected = intSlot(&frame, timeline, ids::kName_selectedItem);
  const int32_t levels = intSlot(&frame, timeline, ids::kName_totalLevel);
  if (selected < 0) {
    kit::set(&frame, timeline, ids::kName_selectedItem, korvex::intToAtom(0));
    hideButton(&frame, buttons, 0);
    hideButton(&frame, buttons, 1);
  } else if (selected >= levels + 6) {
    kit::set(&frame, timeline, ids::kName_selectedItem, korvex::intToAtom(levels + 5));
    const uint32_t length = kit::lengthOf(&frame, buttons);
    hideButton(&frame, buttons, length - 1);
    hideButton(&frame, buttons, length - 2);
  } else {
    const int32_t length = int32_t(kit::lengthOf(&frame, buttons));
    for (int32_t i = 0; i < length; i++) {
      const int32_t k = intSlot(&frame, timeline, ids::kName_k);
      placeItem(&frame, timeline, buttons, i, k);
      if (i == selected) {
        // The link element, then the same item again.
        Atom link = kit::at(&frame, buttons, uint32_t(i + 1));
        kit::call(&frame, link, ids::kName_gotoAndStop, {korvex::intToAtom(length + 1)});
        const double centre = kit::number(slotOf(&frame, timeline, ids::kName_metaballCenterX));
        kit::set(&frame, link, ids::kName_x,
                 kit::numberAtom(&frame, (i + 1) * kItemSpacing + centre + kItemSpacing));
        kit::set(&frame, link, ids::kName_visible, korvex::kTrueAtom);
        placeItem(&frame, timeline, buttons, i + 2, k);
        i += 2;
      }
      kit::set(&frame, timeline, ids::kName_k, korvex::intToAtom(k + 1));
    }
  }

  if (speedX(&frame, timeline) == 0 && kit::truthy(slotOf(&frame, timeline, ids::kName_autoScrolling))) {
    kit::set(&frame, timeline, ids::kName_autoScrolling, korvex::kFalseAtom);
    const double item = kit::number(slotOf(&frame, timeline, ids::kName_selectedItem));
    kit::call(&frame, slotOf(&frame, timeline, ids::kName__scroll), ids::kName_scrollTo,
              {newPoint(&frame, item * kItemSpacing, 0), korvex::kTrueAtom});
    kit::call(&frame, timeline, ids::kName_showLevelThumb, {});
  }
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_stageDowned(korvex::MovieClipObject* self, korvex::MouseEventObject* event,
                              korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  // A touch that answers a dialog is the dialog's alone.
  if (dialogShown(&frame, timeline, ids::kName_warningMc) ||
      dialogShown(&frame, timeline, ids::kName_rateMeMc))
    return korvex::kUndefinedAtom;
  const Atom pointer = event ? kit::atomOf(event) : korvex::kNullObjectAtom;
  const Atom touched = kit::get(&frame, kit::get(&frame, pointer, ids::kName_target), ids::kName_name);
  if (runSettingsButton(&frame, timeline, touched)) return korvex::kUndefinedAtom;

  stageListener(&frame, timeline, ids::kName_stageDowned, ids::kString_mouseDown, false);
  stageListener(&frame, timeline, ids::kName_stageUpped, ids::kString_mouseUp, true);
  kit::set(&frame, timeline, ids::kName_autoScrolling, korvex::kFalseAtom);
  kit::set(&frame, slotOf(&frame, timeline, ids::kName__scroll), ids::kName__forcedAnimatedScrolling,
           korvex::kFalseAtom);
  kit::call(&frame, timeline, ids::kName_hideLevelThumb, {});
  kit::set(&frame, timeline, ids::kName_clickX, slotOf(&frame, timeline, ids::kName_mouseX));
  kit::set(&frame, timeline, ids::kName_clickY, slotOf(&frame, timeline, ids::kName_mouseY));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_stageUpped(korvex::MovieClipObject* self, korvex::MouseEventObject*,
                             korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const double moved = pointerDistance(&frame, timeline, slotOf(&frame, timeline, ids::kName_clickX),
                                       slotOf(&frame, timeline, ids::kName_clickY));
  const int32_t selected = intSlot(&frame, timeline, ids::kName_selectedItem);
  if (moved < kTapDistance && selected > 4) {
    const double fromBubble =
        pointerDistance(&frame, timeline, slotOf(&frame, timeline, ids::kName_metaballCenterX),
                        slotOf(&frame, timeline, ids::kName_metaballCenterY));
    const int32_t levels = intSlot(&frame, timeline, ids::kName_totalLevel);
    if (fromBubble < kBubbleRadius && kit::truthy(slotOf(&frame, timeline, ids::kName_thumbAvaialble)) &&
        selected < levels + 5 &&
        (selected == 5 || levelSolved(&frame, timeline, selected - 6) ||
         levelSolved(&frame, timeline, selected - 5))) {
      kit::call(&frame, timeline, ids::kName_levelSelected, {});
      return korvex::kUndefinedAtom;
    }
    settle(&frame, timeline);
    kit::set(&frame, timeline, ids::kName_autoScrolling, korvex::kTrueAtom);
    return korvex::kUndefinedAtom;
  }
  settle(&frame, timeline);
  if (speedX(&frame, timeline) < kSlowRelease)
    kit::set(&frame, controllerSpeed(&frame, timeline), ids::kName_x, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_autoScrolling, korvex::kTrueAtom);
  return korvex::kUndefinedAtom;
}

// The menu fades and slides away, the panel and its thumbnail move to the level's place, the title's
// letters stop drifting; the level's frame follows when the panel's slide ends.
Atom MainTimeline_levelSelected(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  auto clip = [&](uint32_t name) { return slotOf(&frame, timeline, name); };
  auto num = [&](double d) { return kit::numberAtom(&frame, d); };
  Atom easeOut = kit::get(&frame, kit::blockClass(&frame, ids::kClass_Expo)->toAtom(), ids::kName_easeOut);
  playEffect(&frame, timeline, ids::kName_selectedSnd);
  killTweensOf(&frame, clip(ids::kName_infoPanel));
  tween(&frame, clip(ids::kName_infoPanel), 0.5, tweenVars(&frame, {{ids::kName_alpha, num(1)}}));
  killTweensOf(&frame, clip(ids::kName_fakeDisplayer));
  tween(&frame, clip(ids::kName_fakeDisplayer), 0.3, tweenVars(&frame, {{ids::kName_alpha, num(0)}}));
  tween(&frame, clip(ids::kName_modeList), 0.5,
        tweenVars(&frame, {{ids::kName_alpha, num(0)}, {ids::kName_ease, easeOut}}));
  kit::set(&frame, clip(ids::kName__scroll), ids::kName_horizontalScrollingEnabled, korvex::kFalseAtom);
  const int32_t selected = intSlot(&frame, timeline, ids::kName_selectedItem);
  kit::call(&frame, clip(ids::kName_infoPanel), ids::kName_gotoAndStop, {korvex::intToAtom(selected + 1)});
  if (selected == 5)
    tween(&frame, kit::get(&frame, clip(ids::kName_infoPanel), ids::kName_welcomeTxt), 0.2,
          tweenVars(&frame, {{ids::kName_alpha, num(0)}}));
  killTweensOf(&frame, clip(ids::kName_fakeDisplayer));
  kit::set(&frame, clip(ids::kName_fakeDisplayer), ids::kName_alpha, num(0));
  kit::call(&frame, timeline, ids::kName_removeChild, {clip(ids::kName_fakeDisplayer)});
  kit::call(&frame, timeline, ids::kName_removeChild, {clip(ids::kName_infoPanel2)});
  tween(&frame, clip(ids::kName_bg), 2, tweenVars(&frame, {{ids::kName_frame, num(1)}}));
  tween(&frame, clip(ids::kName_infoPanel), 1,
        tweenVars(&frame, {{ids::kName_y, num(125)},
                           {ids::kName_delay, num(1.5)},
                           {ids::kName_ease, easeOut},
                           {ids::kName_onComplete, clip(ids::kName_nextToSelectedLevel)}}));
  Atom thumb = kit::get(&frame, clip(ids::kName_infoPanel), ids::kName_thumb);
  kit::set(&frame, timeline, ids::kName_thumbStartX, kit::get(&frame, thumb, ids::kName_x));
  kit::set(&frame, timeline, ids::kName_thumbStartY, kit::get(&frame, thumb, ids::kName_y));
  tween(&frame, kit::get(&frame, clip(ids::kName_infoPanel), ids::kName_thumb), 1,
        tweenVars(&frame, {{ids::kName_y, num(0)}, {ids::kName_x, num(0)}, {ids::kName_delay, num(1.5)}}));
  tween(&frame, clip(ids::kName_kettoLogo), 0.5, tweenVars(&frame, {{ids::kName_alpha, num(0)}}));
  // The letters' drift chains end with the menu: each move's completion would start the next for ever.
  for (uint32_t letter : {ids::kName_letter_k, ids::kName_letter_e, ids::kName_letter_t, ids::kName_k_letter,
                          ids::kName_e_letter, ids::kName_t_letter})
    killTweensOf(&frame, kit::get(&frame, clip(ids::kName_kettoLogo), letter));
  stageListener(&frame, timeline, ids::kName_sss, ids::kString_enterFrame, false);
  stageListener(&frame, timeline, ids::kName_stageDowned, ids::kString_mouseDown, false);
  stageListener(&frame, timeline, ids::kName_stageUpped, ids::kString_mouseUp, false);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_nextToSelectedLevel(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  trace(&frame, korvex::aotAdd(frame.core(), kit::poolText(&frame, ids::kString_openedLevelPrefix),
                               slotOf(&frame, timeline, ids::kName_selectedItem)));
  // The list's container leaves with the menu; frame 2 makes a new one.
  kit::call(&frame, timeline, ids::kName_removeScrll, {});
  const int32_t selected = intSlot(&frame, timeline, ids::kName_selectedItem);
  kit::call(&frame, timeline, ids::kName_gotoAndStop, {korvex::intToAtom(selected - 2)});
  Atom quit = slotOf(&frame, timeline, ids::kName_quitBtn);
  const double x = kit::number(kit::get(&frame, quit, ids::kName_x));
  kit::set(&frame, quit, ids::kName_x,
           kit::numberAtom(&frame, x - kit::number(slotOf(&frame, timeline, ids::kName_extraWidth))));
  tween(&frame, kit::get(&frame, slotOf(&frame, timeline, ids::kName_infoPanel), ids::kName_thumbGrid), 0.5,
        tweenVars(&frame, {{ids::kName_alpha, korvex::intToAtom(1)}}));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_removeScrll(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::call(&frame, slotOf(&frame, timeline, ids::kName__scroll), ids::kName_removeScrollControll, {});
  kit::call(&frame, timeline, ids::kName_removeChild, {slotOf(&frame, timeline, ids::kName_container)});
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
