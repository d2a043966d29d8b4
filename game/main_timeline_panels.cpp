// The menu's panels: the information panel's page and the settings panel's page of the selected item
// (showLevelThumb, with a level open when it or the level before it is solved, and the locked look
// otherwise), the overview strip shown while the list is dragged (hideLevelThumb, arrangeFakeDisplayer),
// and the settings buttons' actions: music, effects, language, game center and the two pages. Switching the
// music on while its fade-out still runs ends that fade and its channel first, so the fade's stop never
// reaches the new channel.
#include <utility>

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

constexpr double kStripSpacing = 75;
constexpr double kRestFrame = 75;
constexpr double kLockedFrame = 100;
constexpr int32_t kLockedPage = 101;
constexpr int32_t kLanguages = 11;

Atom member(MethodFrame* frame, Atom timeline, uint32_t clip, uint32_t child) {
  return kit::get(frame, kit::get(frame, timeline, clip), child);
}

void goTo(MethodFrame* frame, Atom clip, Atom frameNumber) {
  kit::call(frame, clip, ids::kName_gotoAndStop, {frameNumber});
}

// A child text of the information panel to the page of the current language.
void showText(MethodFrame* frame, Atom timeline, uint32_t text) {
  goTo(frame, member(frame, timeline, ids::kName_infoPanel, text),
       kit::get(frame, timeline, ids::kName_languageNumber));
}

// Kills a clip's tweens, then tweens it over seconds to alpha, after delay.
void fadeTo(MethodFrame* frame, Atom clip, double seconds, double alpha, double delay = 0) {
  killTweensOf(frame, clip);
  Atom vars = delay > 0 ? tweenVars(frame, {{ids::kName_delay, kit::numberAtom(frame, delay)},
                                            {ids::kName_alpha, kit::numberAtom(frame, alpha)}})
                        : tweenVars(frame, {{ids::kName_alpha, kit::numberAtom(frame, alpha)}});
  tween(frame, clip, seconds, vars);
}

void backgroundTo(MethodFrame* frame, Atom timeline, double bgFrame) {
  Atom bg = kit::get(frame, timeline, ids::kName_bg);
  killTweensOf(frame, bg);
  tween(frame, bg, 0.3, tweenVars(frame, {{ids::kName_frame, kit::numberAtom(frame, bgFrame)}}));
}

bool textIs(MethodFrame* frame, Atom value, uint32_t text) {
  return korvex::aotEquals(frame, value, kit::poolText(frame, text));
}

int32_t selectedItem(MethodFrame* frame, Atom timeline) {
  return kit::toInt(kit::number(kit::get(frame, timeline, ids::kName_selectedItem)));
}

double buttonFrame(MethodFrame* frame, Atom timeline, uint32_t button) {
  return kit::number(
      kit::get(frame, member(frame, timeline, ids::kName_infoPanel2, button), ids::kName_currentFrame));
}

void switchMusic(MethodFrame* frame, Atom timeline) {
  Atom button = member(frame, timeline, ids::kName_infoPanel2, ids::kName_soundBtn);
  auto channel = [&] { return kit::get(frame, timeline, ids::kName_sndChannel); };
  if (buttonFrame(frame, timeline, ids::kName_soundBtn) == 1) {
    goTo(frame, button, korvex::intToAtom(2));
    kit::set(frame, timeline, ids::kName_sndSituation, kit::poolText(frame, ids::kString_falseText));
    kit::set(frame, timeline, ids::kName_pausePosition, kit::get(frame, channel(), ids::kName_position));
    kit::call(
        frame, channel(), ids::kName_removeEventListener,
        {kit::poolText(frame, ids::kString_soundComplete), kit::get(frame, timeline, ids::kName_SoundLoop)});
    tween(frame, channel(), 2,
          tweenVars(frame, {{ids::kName_volume, korvex::intToAtom(0)},
                            {ids::kName_onComplete, kit::get(frame, timeline, ids::kName_stopSound)}}));
  } else {
    // A fade-out still running ends here with its channel: its stopSound would stop the new one.
    killTweensOf(frame, channel());
    kit::call(frame, channel(), ids::kName_stop, {});
    goTo(frame, button, korvex::intToAtom(1));
    kit::set(frame, timeline, ids::kName_sndSituation, kit::poolText(frame, ids::kString_trueText));
    kit::set(frame, timeline, ids::kName_sndChannel,
             kit::call(frame, kit::get(frame, timeline, ids::kName_bgSnd), ids::kName_play,
                       {kit::get(frame, timeline, ids::kName_pausePosition)}));
    kit::call(
        frame, channel(), ids::kName_addEventListener,
        {kit::poolText(frame, ids::kString_soundComplete), kit::get(frame, timeline, ids::kName_SoundLoop)});
    Atom transform = kit::get(frame, timeline, ids::kName_volumeAdjust);
    kit::set(frame, transform, ids::kName_volume, korvex::intToAtom(0));
    kit::set(frame, channel(), ids::kName_soundTransform, transform);
    tween(frame, channel(), 2, tweenVars(frame, {{ids::kName_volume, korvex::intToAtom(1)}}));
  }
  playEffect(frame, timeline, ids::kName_clickSnd);
  kit::call(frame, timeline, ids::kName_savePlayerPref, {});
}

void switchEffects(MethodFrame* frame, Atom timeline) {
  Atom button = member(frame, timeline, ids::kName_infoPanel2, ids::kName_fxBtn);
  const bool on = buttonFrame(frame, timeline, ids::kName_fxBtn) == 1;
  goTo(frame, button, korvex::intToAtom(on ? 2 : 1));
  kit::set(frame, timeline, ids::kName_fxSituation,
           kit::poolText(frame, on ? ids::kString_falseText : ids::kString_trueText));
  playEffect(frame, timeline, ids::kName_clickSnd);
  kit::call(frame, timeline, ids::kName_savePlayerPref, {});
}

void nextLanguage(MethodFrame* frame, Atom timeline) {
  const double language = kit::number(kit::get(frame, timeline, ids::kName_languageNumber));
  kit::set(frame, timeline, ids::kName_languageNumber,
           language == kLanguages ? korvex::intToAtom(1) : kit::numberAtom(frame, language + 1));
  goTo(frame, member(frame, timeline, ids::kName_infoPanel2, ids::kName_languageBtn),
       kit::get(frame, timeline, ids::kName_languageNumber));
  showText(frame, timeline, ids::kName_languageTxt);
  kit::call(frame, timeline, ids::kName_savePlayerPref, {});
  playEffect(frame, timeline, ids::kName_clickSnd);
}

void openPage(MethodFrame* frame, Atom timeline, uint32_t key) {
  playEffect(frame, timeline, ids::kName_clickSnd);
  kit::call(frame, timeline, ids::kName_openURL, {kit::poolText(frame, key)});
}

}  // namespace

bool timeline_support::runSettingsButton(MethodFrame* frame, Atom timeline, Atom touchedName) {
  const int32_t item = selectedItem(frame, timeline);
  if (textIs(frame, touchedName, ids::kString_soundBtn) && item == 1) {
    switchMusic(frame, timeline);
  } else if (textIs(frame, touchedName, ids::kString_fxBtn) && item == 1) {
    switchEffects(frame, timeline);
  } else if (textIs(frame, touchedName, ids::kString_gameCenterBtn) && item == 3) {
    kit::call(frame, timeline, ids::kName_openGameCenter, {});
    playEffect(frame, timeline, ids::kName_clickSnd);
  } else if (textIs(frame, touchedName, ids::kString_fbBtn) && item == 4) {
    openPage(frame, timeline, ids::kString_firstPageKey);
  } else if (textIs(frame, touchedName, ids::kString_twBtn) && item == 4) {
    openPage(frame, timeline, ids::kString_secondPageKey);
  } else if (textIs(frame, touchedName, ids::kString_languageBtn) && item == 2) {
    nextLanguage(frame, timeline);
  } else {
    return false;
  }
  return true;
}

Atom MainTimeline_showLevelThumb(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const int32_t s = selectedItem(&frame, timeline);
  const int32_t levels = kit::toInt(kit::number(kit::get(&frame, timeline, ids::kName_totalLevel)));
  Atom panel = kit::get(&frame, timeline, ids::kName_infoPanel);
  goTo(&frame, kit::get(&frame, timeline, ids::kName_infoPanel2), korvex::intToAtom(s + 1));
  if (s == levels + 5) {
    goTo(&frame, panel, korvex::intToAtom(s + 1));
    kit::set(&frame, kit::get(&frame, panel, ids::kName_thumbGrid), ids::kName_alpha, korvex::intToAtom(0));
    showText(&frame, timeline, ids::kName_soonTxt);
  } else if (s > 4) {
    if (s == 5) {
      kit::set(&frame, timeline, ids::kName_thumbAvaialble, korvex::kTrueAtom);
      goTo(&frame, panel, korvex::intToAtom(6));
      showText(&frame, timeline, ids::kName_welcomeTxt);
      if (levelSolved(&frame, timeline, 0))
        kit::set(&frame,
                 kit::get(&frame, member(&frame, timeline, ids::kName_infoPanel, ids::kName_welcomeTxt),
                          ids::kName_handSign),
                 ids::kName_visible, korvex::kFalseAtom);
    } else {
      kit::set(
          &frame, timeline, ids::kName_thumbAvaialble,
          korvex::booleanAtom(levelSolved(&frame, timeline, s - 6) || levelSolved(&frame, timeline, s - 5)));
    }
    if (kit::truthy(kit::get(&frame, timeline, ids::kName_thumbAvaialble))) {
      goTo(&frame, panel, korvex::intToAtom(s + 1));
    } else {
      goTo(&frame, panel, korvex::intToAtom(kLockedPage));
      kit::call(&frame, kit::get(&frame, panel, ids::kName_lockSign), ids::kName_gotoAndPlay,
                {korvex::intToAtom(2)});
      backgroundTo(&frame, timeline, kLockedFrame);
    }
    kit::set(&frame, kit::get(&frame, panel, ids::kName_thumbGrid), ids::kName_alpha, korvex::intToAtom(0));
  } else {
    goTo(&frame, panel, korvex::intToAtom(s + 1));
    fadeTo(&frame, kit::get(&frame, timeline, ids::kName_infoPanel2), 0.5, 1, 0.2);
    constexpr uint32_t kTexts[] = {ids::kName_aboutUsTxt, ids::kName_soundsTxt, ids::kName_languageTxt,
                                   ids::kName_gcTxt, ids::kName_followUsTxt};
    if (s == 1) {
      for (auto [button, setting] : {std::pair{ids::kName_soundBtn, ids::kName_sndSituation},
                                     std::pair{ids::kName_fxBtn, ids::kName_fxSituation}})
        goTo(&frame, member(&frame, timeline, ids::kName_infoPanel2, button),
             korvex::intToAtom(
                 textIs(&frame, kit::get(&frame, timeline, setting), ids::kString_trueText) ? 1 : 2));
    }
    if (s >= 0) showText(&frame, timeline, kTexts[s]);
    if (s == 2)
      goTo(&frame, member(&frame, timeline, ids::kName_infoPanel2, ids::kName_languageBtn),
           kit::get(&frame, timeline, ids::kName_languageNumber));
  }
  fadeTo(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), 0.5, 1, 0.2);
  fadeTo(&frame, kit::get(&frame, timeline, ids::kName_fakeDisplayer), 0.3, 0);
  playEffect(&frame, timeline, ids::kName_droppedSnd);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_hideLevelThumb(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (kit::truthy(kit::get(&frame, timeline, ids::kName_thumbAdded)))
    kit::set(&frame, timeline, ids::kName_thumbAdded, korvex::kFalseAtom);
  fadeTo(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), 0.3, 0);
  fadeTo(&frame, kit::get(&frame, timeline, ids::kName_infoPanel2), 0.3, 0);
  fadeTo(&frame, kit::get(&frame, timeline, ids::kName_fakeDisplayer), 0.4, 1, 0.1);
  if (kit::number(kit::get(&frame, kit::get(&frame, timeline, ids::kName_bg), ids::kName_currentFrame)) >
      kRestFrame)
    backgroundTo(&frame, timeline, kRestFrame);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_arrangeFakeDisplayer(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom strip = kit::get(&frame, timeline, ids::kName_hArray2);
  const uint32_t length = kit::lengthOf(&frame, strip);
  kit::set(&frame, kit::at(&frame, strip, length - 1), ids::kName_visible, korvex::kFalseAtom);
  kit::set(&frame, kit::at(&frame, strip, length - 2), ids::kName_visible, korvex::kFalseAtom);
  const int32_t levels = kit::toInt(kit::number(kit::get(&frame, timeline, ids::kName_totalLevel)));
  for (uint32_t i = 0; i < kit::lengthOf(&frame, strip); i++) {
    Atom button = kit::at(&frame, strip, i);
    kit::set(&frame, button, ids::kName_x, kit::numberAtom(&frame, i * kStripSpacing));
    goTo(&frame, button, korvex::intToAtom(int32_t(i) + 1));
    if (int32_t(i) >= 5 && int32_t(i) < levels + 5 && levelSolved(&frame, timeline, int32_t(i) - 5))
      for (uint32_t mark : {ids::kName_r1, ids::kName_r2})
        goTo(&frame, kit::get(&frame, button, mark), korvex::intToAtom(2));
  }
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
