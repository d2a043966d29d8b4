// The main timeline's construction (the 90 frame scripts registered at once, each stopping the playhead),
// frame 1's start-up with the stored settings and level results read and checked, frame 2's menu set-up,
// and the splash chain and the title letters: L1 fades the logo and the loading sign out together
// after the same random delay, lunchTheGame runs the background to its frame 75, openLevelFrame starts the
// music (when it is on) and moves to the menu's frame; updateLetter drifts a title letter for ever from one
// random point of the square from -25 to 25 to the next. Random numbers come from Math.random, in the
// script's order.
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;
using namespace timeline_support;

namespace {

// The timeline's Number slots, NaN until frame 1 gives them their values.
constexpr uint32_t kNumberSlots[] = {ids::kName_gameScreenWidth, ids::kName_extraWidth,
                                     ids::kName_pausePosition,   ids::kName_languageNumber,
                                     ids::kName_rateSituation,   ids::kName_draggedItemIndex,
                                     ids::kName_thumbStartX,     ids::kName_thumbStartY,
                                     ids::kName_clickX,          ids::kName_clickY};

// The frame scripts in frame order: frameN for frame index N - 1.
constexpr uint32_t kFrameScripts[] = {
    ids::kName_MainTimeline_internal_frame1,  ids::kName_MainTimeline_internal_frame2,
    ids::kName_MainTimeline_internal_frame3,  ids::kName_MainTimeline_internal_frame4,
    ids::kName_MainTimeline_internal_frame5,  ids::kName_MainTimeline_internal_frame6,
    ids::kName_MainTimeline_internal_frame7,  ids::kName_MainTimeline_internal_frame8,
    ids::kName_MainTimeline_internal_frame9,  ids::kName_MainTimeline_internal_frame10,
    ids::kName_MainTimeline_internal_frame11, ids::kName_MainTimeline_internal_frame12,
    ids::kName_MainTimeline_internal_frame13, ids::kName_MainTimeline_internal_frame14,
    ids::kName_MainTimeline_internal_frame15, ids::kName_MainTimeline_internal_frame16,
    ids::kName_MainTimeline_internal_frame17, ids::kName_MainTimeline_internal_frame18,
    ids::kName_MainTimeline_internal_frame19, ids::kName_MainTimeline_internal_frame20,
    ids::kName_MainTimeline_internal_frame21, ids::kName_MainTimeline_internal_frame22,
    ids::kName_MainTimeline_internal_frame23, ids::kName_MainTimeline_internal_frame24,
    ids::kName_MainTimeline_internal_frame25, ids::kName_MainTimeline_internal_frame26,
    ids::kName_MainTimeline_internal_frame27, ids::kName_MainTimeline_internal_frame28,
    ids::kName_MainTimeline_internal_frame29, ids::kName_MainTimeline_internal_frame30,
    ids::kName_MainTimeline_internal_frame31, ids::kName_MainTimeline_internal_frame32,
    ids::kName_MainTimeline_internal_frame33, ids::kName_MainTimeline_internal_frame34,
    ids::kName_MainTimeline_internal_frame35, ids::kName_MainTimeline_internal_frame36,
    ids::kName_MainTimeline_internal_frame37, ids::kName_MainTimeline_internal_frame38,
    ids::kName_MainTimeline_internal_frame39, ids::kName_MainTimeline_internal_frame40,
    ids::kName_MainTimeline_internal_frame41, ids::kName_MainTimeline_internal_frame42,
    ids::kName_MainTimeline_internal_frame43, ids::kName_MainTimeline_internal_frame44,
    ids::kName_MainTimeline_internal_frame45, ids::kName_MainTimeline_internal_frame46,
    ids::kName_MainTimeline_internal_frame47, ids::kName_MainTimeline_internal_frame48,
    ids::kName_MainTimeline_internal_frame49, ids::kName_MainTimeline_internal_frame50,
    ids::kName_MainTimeline_internal_frame51, ids::kName_MainTimeline_internal_frame52,
    ids::kName_MainTimeline_internal_frame53, ids::kName_MainTimeline_internal_frame54,
    ids::kName_MainTimeline_internal_frame55, ids::kName_MainTimeline_internal_frame56,
    ids::kName_MainTimeline_internal_frame57, ids::kName_MainTimeline_internal_frame58,
    ids::kName_MainTimeline_internal_frame59, ids::kName_MainTimeline_internal_frame60,
    ids::kName_MainTimeline_internal_frame61, ids::kName_MainTimeline_internal_frame62,
    ids::kName_MainTimeline_internal_frame63, ids::kName_MainTimeline_internal_frame64,
    ids::kName_MainTimeline_internal_frame65, ids::kName_MainTimeline_internal_frame66,
    ids::kName_MainTimeline_internal_frame67, ids::kName_MainTimeline_internal_frame68,
    ids::kName_MainTimeline_internal_frame69, ids::kName_MainTimeline_internal_frame70,
    ids::kName_MainTimeline_internal_frame71, ids::kName_MainTimeline_internal_frame72,
    ids::kName_MainTimeline_internal_frame73, ids::kName_MainTimeline_internal_frame74,
    ids::kName_MainTimeline_internal_frame75, ids::kName_MainTimeline_internal_frame76,
    ids::kName_MainTimeline_internal_frame77, ids::kName_MainTimeline_internal_frame78,
    ids::kName_MainTimeline_internal_frame79, ids::kName_MainTimeline_internal_frame80,
    ids::kName_MainTimeline_internal_frame81, ids::kName_MainTimeline_internal_frame82,
    ids::kName_MainTimeline_internal_frame83, ids::kName_MainTimeline_internal_frame84,
    ids::kName_MainTimeline_internal_frame85, ids::kName_MainTimeline_internal_frame86,
    ids::kName_MainTimeline_internal_frame87, ids::kName_MainTimeline_internal_frame88,
    ids::kName_MainTimeline_internal_frame89, ids::kName_MainTimeline_internal_frame90};

constexpr int32_t kLevelButtons = 96;
constexpr int32_t kStoredResults = 200;
constexpr int32_t kGridCells = 196;

// new Array(0, 0, ..., 0) with n arguments.
Atom zeros(MethodFrame* frame, int32_t n) {
  return kit::constructWith(frame, kit::global(frame, ids::kName_Array),
                            std::vector<Atom>(size_t(n), korvex::intToAtom(0)));
}

Atom construct0(MethodFrame* frame, int32_t classIndex) {
  return kit::construct(frame, kit::blockClass(frame, classIndex)->toAtom(), {});
}

// The stored settings "music_effects_language_rate", read field by field (each field split anew at "_"),
// each field checked: a flag other than "true" or "false" is "true", a language other than -1 or an integer
// from 1 to 11 is -1 (detected again at the next save), a rate that is no finite number is 5. A value that is
// no text is read as its text.
void readStoredSettings(MethodFrame* frame, Atom timeline, Atom userData) {
  auto field = [&](uint32_t i) {
    Atom info = kit::get(frame, kit::get(frame, userData, ids::kName_data), ids::kName_playerInfo);
    if (!kit::typeIs(frame, info, ids::kString_stringType))
      info = korvex::aotAdd(frame->core(), kit::poolText(frame, ids::kString_emptyText), info);
    return kit::at(
        frame, kit::call(frame, info, ids::kName_split, {kit::poolText(frame, ids::kString_fieldSeparator)}),
        i);
  };
  auto flag = [&](Atom value) {
    const bool known = kit::typeIs(frame, value, ids::kString_stringType) &&
                       (korvex::aotEquals(frame, value, kit::poolText(frame, ids::kString_trueText)) ||
                        korvex::aotEquals(frame, value, kit::poolText(frame, ids::kString_falseText)));
    return known ? value : kit::poolText(frame, ids::kString_trueText);
  };
  kit::set(frame, timeline, ids::kName_sndSituation, flag(field(0)));
  kit::set(frame, timeline, ids::kName_fxSituation, flag(field(1)));
  const double language = kit::number(field(2));
  const bool chosen = language >= 1 && language <= 11 && language == std::floor(language);
  kit::set(frame, timeline, ids::kName_languageNumber,
           chosen ? kit::numberAtom(frame, language) : korvex::intToAtom(-1));
  const double rate = kit::number(field(3));
  kit::set(frame, timeline, ids::kName_rateSituation,
           std::isfinite(rate) ? kit::numberAtom(frame, rate) : korvex::intToAtom(5));
}

// The stored level results: an Array is taken as scoreArray with each entry that is no number set to 0 and
// zeros added up to 200 entries; anything else is replaced by scoreArray's zeros, stored and written.
void readStoredResults(MethodFrame* frame, Atom timeline, Atom levelData) {
  Atom data = kit::get(frame, levelData, ids::kName_data);
  Atom stored = kit::get(frame, data, ids::kName_storage);
  if (kit::truthy(stored) && kit::asArray(frame, stored)) {
    for (uint32_t i = 0; i < kit::lengthOf(frame, stored); i++)
      if (!kit::typeIs(frame, kit::at(frame, stored, i), ids::kString_numberType))
        kit::setAt(frame, stored, i, korvex::intToAtom(0));
    while (kit::lengthOf(frame, stored) < uint32_t(kStoredResults))
      kit::call(frame, stored, ids::kName_push, {korvex::intToAtom(0)});
    kit::set(frame, timeline, ids::kName_scoreArray, stored);
    return;
  }
  kit::set(frame, data, ids::kName_storage, kit::get(frame, timeline, ids::kName_scoreArray));
  flushNotingFailure(frame, timeline, levelData);
}

// The children lvlBtn_1 ... lvlBtn_96 of a list, read by name, in a new Array.
Atom levelButtons(MethodFrame* frame, Atom list) {
  Atom buttons = newArray(frame);
  for (int32_t i = 1; i <= kLevelButtons; i++) {
    Atom name = korvex::aotAdd(frame->core(), kit::poolText(frame, ids::kString_levelButtonPrefix),
                               korvex::intToAtom(i));
    kit::call(frame, buttons, ids::kName_push, {kit::getKey(frame, list, name)});
  }
  return buttons;
}

// The warning of a failed save over the menu, its message in the current language; its ok button closes it.
void showWarning(MethodFrame* frame, Atom timeline) {
  kit::set(frame, timeline, ids::kName_warningMc, construct0(frame, ids::kClass_warningMovieClip));
  Atom dialog = kit::get(frame, timeline, ids::kName_warningMc);
  kit::call(frame, timeline, ids::kName_addChild, {dialog});
  kit::call(frame, kit::get(frame, dialog, ids::kName_warningMassage), ids::kName_gotoAndStop,
            {kit::get(frame, timeline, ids::kName_languageNumber)});
  kit::set(frame, dialog, ids::kName_x, korvex::intToAtom(160));
  kit::set(frame, dialog, ids::kName_y, korvex::intToAtom(344));
  kit::call(frame, kit::get(frame, dialog, ids::kName_okBtn), ids::kName_addEventListener,
            {kit::poolText(frame, ids::kString_click), kit::get(frame, timeline, ids::kName_closeWarning)});
}

double random(MethodFrame* frame) {
  return kit::number(kit::call(frame, kit::global(frame, ids::kName_Math), ids::kName_random, {}));
}

}  // namespace

void MainTimeline_L1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const double r = random(&frame);
  Atom logoVars = newObject(&frame);
  kit::set(&frame, logoVars, ids::kName_alpha, korvex::intToAtom(0));
  kit::set(&frame, logoVars, ids::kName_delay, kit::numberAtom(&frame, r + 2.5));
  kit::set(&frame, logoVars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_lunchTheGame));
  tween(&frame, kit::get(&frame, timeline, ids::kName_logo), 1, logoVars);
  Atom signVars = newObject(&frame);
  kit::set(&frame, signVars, ids::kName_alpha, korvex::intToAtom(0));
  kit::set(&frame, signVars, ids::kName_delay, kit::numberAtom(&frame, r + 2.5));
  tween(&frame, kit::get(&frame, timeline, ids::kName_loadingSign), 1, signVars);
}

void MainTimeline_lunchTheGame(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_frame, korvex::intToAtom(75));
  kit::set(&frame, vars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_openLevelFrame));
  tween(&frame, kit::get(&frame, timeline, ids::kName_bg), 2, vars);
}

void MainTimeline_openLevelFrame(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (korvex::aotEquals(&frame, kit::get(&frame, timeline, ids::kName_sndSituation),
                        kit::poolText(&frame, ids::kString_trueText))) {
    Atom channel = kit::call(&frame, kit::get(&frame, timeline, ids::kName_bgSnd), ids::kName_play,
                             {korvex::intToAtom(0), korvex::intToAtom(0)});
    kit::set(&frame, timeline, ids::kName_sndChannel, channel);
    Atom music = kit::get(&frame, timeline, ids::kName_sndChannel);
    kit::call(&frame, music, ids::kName_addEventListener,
              {kit::poolText(&frame, ids::kString_soundComplete),
               kit::get(&frame, timeline, ids::kName_SoundLoop)});
    kit::set(&frame, music, ids::kName_soundTransform, kit::get(&frame, timeline, ids::kName_volumeAdjust));
    Atom vars = newObject(&frame);
    kit::set(&frame, vars, ids::kName_volume, korvex::intToAtom(1));
    kit::set(&frame, vars, ids::kName_ease,
             kit::get(&frame, kit::blockClass(&frame, ids::kClass_Expo)->toAtom(), ids::kName_easeIn));
    tween(&frame, kit::get(&frame, timeline, ids::kName_sndChannel), 2, vars);
  }
  kit::call(&frame, timeline, ids::kName_nextFrame, {});
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), ids::kName_alpha, korvex::intToAtom(0));
}

Atom MainTimeline_updateLetter(korvex::MovieClipObject* self, korvex::MovieClipObject* letter, double delay,
                               korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom clip = letter ? kit::atomOf(letter) : korvex::kNullObjectAtom;
  const double r1 = random(&frame), r2 = random(&frame), r3 = random(&frame), r4 = random(&frame);
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_x, kit::numberAtom(&frame, r2 * 50 - 25));
  kit::set(&frame, vars, ids::kName_y, kit::numberAtom(&frame, r3 * 50 - 25));
  kit::set(&frame, vars, ids::kName_delay, kit::numberAtom(&frame, r4 * 0.5 + delay));
  kit::set(&frame, vars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_updateLetter));
  Atom params = newArray(&frame);
  kit::call(&frame, params, ids::kName_push, {clip, korvex::intToAtom(0)});
  kit::set(&frame, vars, ids::kName_onCompleteParams, params);
  tween(&frame, clip, r1 + 2, vars);
  return korvex::kUndefinedAtom;
}

void MainTimeline_construct(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  for (uint32_t slot : kNumberSlots) kit::set(&frame, timeline, slot, kit::numberAtom(&frame, std::nan("")));
  kit::set(&frame, timeline, ids::kName_isThumb, korvex::kUndefinedAtom);
  scripts_core::constructBase(env, timeline);
  // The pairs gather in a script Array: the closures made on the way must stay reachable for the collector
  // until the call has them (a C++ vector's storage is not scanned).
  Atom scripts = newArray(&frame);
  for (uint32_t i = 0; i < std::size(kFrameScripts); i++)
    kit::call(&frame, scripts, ids::kName_push,
              {korvex::intToAtom(int32_t(i)), kit::get(&frame, timeline, kFrameScripts[i])});
  kit::applyNull(&frame, kit::get(&frame, timeline, ids::kName_addFrameScript), scripts);
}

// Start-up: the tween plugins, the stage and audio settings, the screen's width at the design height, the
// sounds, the state, the stored settings and level results (or the first start's, stored), the total and
// the list's item in focus, then the logo's fade-in into the splash chain.
Atom MainTimeline_internal_frame1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom plugin = kit::blockClass(&frame, ids::kClass_TweenPlugin)->toAtom();
  for (int32_t activated : {ids::kClass_VolumePlugin, ids::kClass_FramePlugin, ids::kClass_TintPlugin}) {
    Atom list = newArray(&frame);
    kit::call(&frame, list, ids::kName_push, {kit::blockClass(&frame, activated)->toAtom()});
    kit::call(&frame, plugin, ids::kName_activate, {list});
  }
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_scaleMode,
           kit::poolText(&frame, ids::kString_showAll));
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_quality,
           kit::poolText(&frame, ids::kString_best));
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_align,
           kit::poolText(&frame, ids::kString_emptyText));
  kit::set(&frame, kit::global(&frame, ids::kName_vexil_media_SoundMixer), ids::kName_audioPlaybackMode,
           kit::poolText(&frame, ids::kString_ambient));
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), ids::kName_alpha, korvex::intToAtom(0));

  const double height = kit::number(
      kit::get(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_fullScreenHeight));
  const double width =
      kit::number(kit::get(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_fullScreenWidth));
  kit::set(&frame, timeline, ids::kName_gameScreenWidth, kit::numberAtom(&frame, 692.8 / (height / width)));
  const double shown = kit::number(kit::get(&frame, timeline, ids::kName_gameScreenWidth));
  kit::set(&frame, timeline, ids::kName_extraWidth, kit::numberAtom(&frame, (shown - 320) * 0.5));

  kit::set(&frame, timeline, ids::kName_leaderboardName, kit::poolText(&frame, ids::kString_leaderboardId));
  kit::set(&frame, timeline, ids::kName_gcController,
           kit::construct(
               &frame, kit::global(&frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterController), {}));
  const std::pair<uint32_t, int32_t> sounds[] = {{ids::kName_bgSnd, ids::kClass_bgSound},
                                                 {ids::kName_clickSnd, ids::kClass_clickSound},
                                                 {ids::kName_droppedSnd, ids::kClass_droppedSound},
                                                 {ids::kName_warningSnd, ids::kClass_warningSound},
                                                 {ids::kName_selectedSnd, ids::kClass_selectedSound},
                                                 {ids::kName_congrSnd, ids::kClass_congrSound}};
  for (const auto& [slot, cls] : sounds) kit::set(&frame, timeline, slot, construct0(&frame, cls));
  kit::set(&frame, timeline, ids::kName_pausePosition, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_sndChannel,
           kit::construct(&frame, kit::global(&frame, ids::kName_vexil_media_SoundChannel), {}));
  kit::set(&frame, timeline, ids::kName_volumeAdjust,
           kit::construct(&frame, kit::global(&frame, ids::kName_vexil_media_SoundTransform),
                          {korvex::intToAtom(1), korvex::intToAtom(0)}));

  kit::set(&frame, timeline, ids::kName_isThumb, korvex::kTrueAtom);
  kit::set(&frame, timeline, ids::kName_totalScore, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_sndSituation, kit::poolText(&frame, ids::kString_trueText));
  kit::set(&frame, timeline, ids::kName_fxSituation, kit::poolText(&frame, ids::kString_trueText));
  kit::set(&frame, timeline, ids::kName_languageNumber, korvex::intToAtom(-1));
  kit::set(&frame, timeline, ids::kName_rateSituation, korvex::intToAtom(5));
  kit::set(&frame, timeline, ids::kName_anyWraning, korvex::kFalseAtom);
  kit::set(&frame, timeline, ids::kName_lastPlayedLevel, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_snipDistance, korvex::intToAtom(20));
  kit::set(&frame, timeline, ids::kName_draggedItemIndex, korvex::intToAtom(-1));
  kit::set(&frame, timeline, ids::kName_selectedItem, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_lastScrollPosition,
           kit::construct(&frame, kit::global(&frame, ids::kName_vexil_geom_Point),
                          {korvex::intToAtom(0), korvex::intToAtom(0)}));
  kit::set(&frame, timeline, ids::kName_thumbStartY, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_thumbStartX, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_gridArray, zeros(&frame, kGridCells));
  kit::set(&frame, timeline, ids::kName_itemCoordinateArray, newArray(&frame));
  kit::set(&frame, timeline, ids::kName_pieceArray, newArray(&frame));
  kit::set(&frame, timeline, ids::kName_answer, kit::poolText(&frame, ids::kString_emptyText));
  kit::set(&frame, timeline, ids::kName_totalLevel, korvex::intToAtom(88));
  kit::set(&frame, timeline, ids::kName_particleArray, newArray(&frame));

  Atom sharedObject = kit::global(&frame, ids::kName_vexil_net_SharedObject);
  kit::set(&frame, timeline, ids::kName_userDataSharingObject,
           kit::call(&frame, sharedObject, ids::kName_getLocal,
                     {kit::poolText(&frame, ids::kString_userDataName)}));
  Atom userData = kit::get(&frame, timeline, ids::kName_userDataSharingObject);
  if (!kit::truthy(kit::get(&frame, kit::get(&frame, userData, ids::kName_data), ids::kName_playerInfo)))
    kit::call(&frame, timeline, ids::kName_savePlayerPref, {});
  else
    readStoredSettings(&frame, timeline, userData);

  kit::set(&frame, timeline, ids::kName_scoreArray, zeros(&frame, kStoredResults));
  kit::set(&frame, timeline, ids::kName_playerDataSharingObject,
           kit::call(&frame, sharedObject, ids::kName_getLocal,
                     {kit::poolText(&frame, ids::kString_levelDataName)}));
  readStoredResults(&frame, timeline, kit::get(&frame, timeline, ids::kName_playerDataSharingObject));
  trace(&frame, kit::get(&frame, timeline, ids::kName_scoreArray));
  kit::call(&frame, timeline, ids::kName_calculateScore, {});
  const double item = kit::number(kit::get(&frame, timeline, ids::kName_totalScore)) + 5;
  const double last = kit::number(kit::get(&frame, timeline, ids::kName_totalLevel)) + 4;
  kit::set(&frame, timeline, ids::kName_selectedItem, kit::numberAtom(&frame, item > last ? last : item));

  Atom logo = kit::get(&frame, timeline, ids::kName_logo);
  kit::call(&frame, logo, ids::kName_gotoAndStop, {korvex::intToAtom(1)});
  kit::set(&frame, logo, ids::kName_alpha, korvex::intToAtom(0));
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_alpha, korvex::intToAtom(1));
  kit::set(&frame, vars, ids::kName_delay, korvex::intToAtom(1));
  kit::set(&frame, vars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_L1));
  tween(&frame, kit::get(&frame, timeline, ids::kName_logo), 1, vars);
  kit::call(&frame, timeline, ids::kName_stop, {});
  return korvex::kUndefinedAtom;
}

// The menu: both lists' buttons, the list's container and horizontal scroll controller, the list hidden for
// its fade-in, the total and the title letters' drift, the overview strip, the list on the item in focus
// with its listeners and panels, the warning of a failed save, the rate-me probe above its threshold, the
// delayed game-center sign-in, the panels on top and out of the touches' way, then the total traced.
Atom MainTimeline_internal_frame2(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::set(&frame, timeline, ids::kName_hArray,
           levelButtons(&frame, kit::get(&frame, timeline, ids::kName_modeList)));
  kit::set(&frame, timeline, ids::kName_hArray2,
           levelButtons(&frame, kit::get(&frame, kit::get(&frame, timeline, ids::kName_fakeDisplayer),
                                         ids::kName_fakeDisplayerInner)));
  kit::set(&frame, timeline, ids::kName_autoScrolling, korvex::kFalseAtom);
  kit::set(&frame, timeline, ids::kName_thumbAdded, korvex::kFalseAtom);
  kit::set(&frame, timeline, ids::kName_k, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_clickX, korvex::intToAtom(0));
  kit::set(&frame, timeline, ids::kName_clickY, korvex::intToAtom(0));

  kit::set(&frame, timeline, ids::kName_container,
           kit::construct(&frame, kit::blockClass(&frame, ids::kClass_RectangleSprite)->toAtom(),
                          {korvex::intToAtom(1949392), korvex::intToAtom(0), korvex::intToAtom(0),
                           korvex::intToAtom(520), korvex::intToAtom(568)}));
  kit::call(&frame, timeline, ids::kName_addChild, {kit::get(&frame, timeline, ids::kName_container)});
  kit::call(&frame, kit::get(&frame, timeline, ids::kName_container), ids::kName_addChild,
            {kit::get(&frame, timeline, ids::kName_modeList)});
  kit::set(&frame, timeline, ids::kName_containerViewport,
           kit::construct(
               &frame, kit::global(&frame, ids::kName_vexil_geom_Rectangle),
               {korvex::intToAtom(0), korvex::intToAtom(0), korvex::intToAtom(520), korvex::intToAtom(568)}));
  kit::set(&frame, timeline, ids::kName__scroll, construct0(&frame, ids::kClass_ScrollController));
  kit::call(
      &frame, kit::get(&frame, timeline, ids::kName__scroll), ids::kName_addScrollControll,
      {kit::get(&frame, timeline, ids::kName_modeList), kit::get(&frame, timeline, ids::kName_container),
       kit::get(&frame, timeline, ids::kName_containerViewport), korvex::kNullObjectAtom,
       korvex::intToAtom(1)});
  const std::pair<uint32_t, Atom> scrolling[] = {{ids::kName_displayVerticalScrollbar, korvex::kFalseAtom},
                                                 {ids::kName_displayHorizontalScrollbar, korvex::kFalseAtom},
                                                 {ids::kName_verticalScrollingEnabled, korvex::kFalseAtom},
                                                 {ids::kName_horizontalScrollingEnabled, korvex::kTrueAtom}};
  for (const auto& [setting, value] : scrolling)
    kit::set(&frame, kit::get(&frame, timeline, ids::kName__scroll), setting, value);
  kit::set(&frame, timeline, ids::kName_metaballCenterY, korvex::intToAtom(344));
  kit::set(&frame, timeline, ids::kName_metaballCenterX, korvex::intToAtom(160));
  kit::set(&frame, timeline, ids::kName_thumbAvaialble, korvex::kTrueAtom);
  for (uint32_t hidden : {ids::kName_fakeDisplayer, ids::kName_modeList, ids::kName_infoPanel2})
    kit::set(&frame, kit::get(&frame, timeline, hidden), ids::kName_alpha, korvex::intToAtom(0));
  kit::call(&frame, timeline, ids::kName_calculateScore, {});
  for (uint32_t letter : {ids::kName_k_letter, ids::kName_e_letter, ids::kName_t_letter})
    kit::call(
        &frame, timeline, ids::kName_updateLetter,
        {kit::get(&frame, kit::get(&frame, timeline, ids::kName_kettoLogo), letter), korvex::intToAtom(1)});
  kit::call(&frame, timeline, ids::kName_arrangeFakeDisplayer, {});
  const double item = kit::number(kit::get(&frame, timeline, ids::kName_selectedItem));
  kit::call(&frame, kit::get(&frame, timeline, ids::kName__scroll), ids::kName_scrollTo,
            {kit::construct(&frame, kit::global(&frame, ids::kName_vexil_geom_Point),
                            {kit::numberAtom(&frame, item * 50), korvex::intToAtom(0)}),
             korvex::kFalseAtom});
  const std::pair<uint32_t, uint32_t> listeners[] = {{ids::kString_enterFrame, ids::kName_sss},
                                                     {ids::kString_mouseDown, ids::kName_stageDowned}};
  for (const auto& [type, method] : listeners)
    kit::call(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_addEventListener,
              {kit::poolText(&frame, type), kit::get(&frame, timeline, method)});
  kit::call(&frame, timeline, ids::kName_showLevelThumb, {});
  tween(&frame, kit::get(&frame, timeline, ids::kName_modeList), 0.5,
        tweenVars(&frame, {{ids::kName_alpha, korvex::intToAtom(1)}}));
  if (kit::truthy(kit::get(&frame, timeline, ids::kName_anyWraning))) showWarning(&frame, timeline);
  kit::set(&frame, timeline, ids::kName_monitor,
           kit::construct(&frame, kit::blockClass(&frame, ids::kClass_URLMonitor)->toAtom(),
                          {kit::construct(&frame, kit::global(&frame, ids::kName_vexil_net_URLRequest),
                                          {kit::poolText(&frame, ids::kString_probeAddress)})}));
  // totalScore > rateSituation + 5 as Numbers: false while the threshold is NaN.
  if (kit::number(kit::get(&frame, timeline, ids::kName_totalScore)) >
      kit::number(kit::get(&frame, timeline, ids::kName_rateSituation)) + 5) {
    Atom monitor = kit::get(&frame, timeline, ids::kName_monitor);
    kit::call(&frame, monitor, ids::kName_addEventListener,
              {kit::poolText(&frame, ids::kString_status), kit::get(&frame, timeline, ids::kName_checkHTTP)});
    kit::call(&frame, monitor, ids::kName_start, {});
  }
  kit::set(&frame, timeline, ids::kName_gcInterval,
           kit::callGlobal(&frame, ids::kName_vexil_utils_setInterval,
                           {kit::get(&frame, timeline, ids::kName_gcLogin), korvex::intToAtom(3000)}));
  for (uint32_t clip : {ids::kName_infoPanel, ids::kName_fakeDisplayer, ids::kName_infoPanel2})
    bringToTop(&frame, timeline, kit::get(&frame, timeline, clip));
  for (uint32_t clip : {ids::kName_fakeDisplayer, ids::kName_infoPanel}) {
    kit::set(&frame, kit::get(&frame, timeline, clip), ids::kName_mouseChildren, korvex::kFalseAtom);
    kit::set(&frame, kit::get(&frame, timeline, clip), ids::kName_mouseEnabled, korvex::kFalseAtom);
  }
  trace(&frame, korvex::aotAdd(frame.core(), kit::poolText(&frame, ids::kString_totalScorePrefix),
                               kit::get(&frame, timeline, ids::kName_totalScore)));
  kit::call(&frame, timeline, ids::kName_stop, {});
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
