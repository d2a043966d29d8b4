// The main timeline's placement and fitting check: checkAllPoints decides whether a released piece lies on
// the board (every corner within 152.4 of (160, 420)), snaps it to the 20-pixel grid or flies it home with
// the board's warning; every placement ends in checkAnswer, which rebuilds the pattern grid from all pieces
// (cell masks combined by exclusive or at the script's unclamped index), writes its pattern string (the hex
// digits cut to the span between the first and the last filled cell) and completes the level when it is the
// answer. Cells the writes skipped over read as 0, so the pattern never holds "NaN".
#include <string>

#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using namespace timeline_support;
using korvex::Atom;
using korvex::MethodFrame;

namespace {

constexpr double kBoardX = 160, kBoardY = 420, kBoardRadius = 152.4;
constexpr int32_t kGridColumns = 14, kGridRows = 14;

// Math.round(v) and Math.floor(v) of the script (halves up; NaN and infinities as the script has them).
double scriptRound(MethodFrame* frame, double v) {
  return kit::number(
      kit::call(frame, kit::global(frame, ids::kName_Math), ids::kName_round, {kit::numberAtom(frame, v)}));
}
double scriptFloor(MethodFrame* frame, double v) {
  return kit::number(
      kit::call(frame, kit::global(frame, ids::kName_Math), ids::kName_floor, {kit::numberAtom(frame, v)}));
}

// The tween vars of a placement: to (x, y) with the exponential ease-out, checking the grid at the end.
Atom placementVars(MethodFrame* frame, Atom timeline, Atom clip) {
  Atom vars = newObject(frame);
  kit::set(frame, vars, ids::kName_x, kit::get(frame, clip, ids::kName_currentX));
  kit::set(frame, vars, ids::kName_y, kit::get(frame, clip, ids::kName_currentY));
  kit::set(frame, vars, ids::kName_ease,
           kit::get(frame, kit::blockClass(frame, ids::kClass_Expo)->toAtom(), ids::kName_easeOut));
  kit::set(frame, vars, ids::kName_onComplete, kit::get(frame, timeline, ids::kName_checkAnswer));
  return vars;
}

// The pattern string of the grid: each entry's Number in lowercase hex, joined, cut from the first to the
// last character that is not "0"; an all-zero string keeps its first 195 characters.
std::string patternOf(MethodFrame* frame, Atom grid) {
  std::string digits;
  const uint32_t n = kit::lengthOf(frame, grid);
  for (uint32_t i = 0; i < n; i++) {
    Atom value = kit::numberAtom(frame, kit::number(kit::at(frame, grid, i)));
    korvex::StringUtf8Buffer hex(
        korvex::aotToString(frame, kit::call(frame, value, ids::kName_toString, {korvex::intToAtom(16)})));
    digits.append(hex.c_str(), size_t(hex.length()));
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return digits.substr(0, 195);
  return digits.substr(first, digits.find_last_not_of('0') - first + 1);
}

}  // namespace

Atom MainTimeline_checkAllPoints(korvex::MovieClipObject* self, double index, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom n = kit::numberAtom(&frame, index);
  auto clip = [&] { return kit::getKey(&frame, kit::get(&frame, timeline, ids::kName_itemsArray), n); };
  auto corners = [&] {
    return kit::getKey(&frame, kit::get(&frame, timeline, ids::kName_itemCoordinateArray), n);
  };
  bool onBoard = true;
  for (uint32_t i = 0; i < kit::number(kit::get(&frame, corners(), ids::kName_length)); i++) {
    Atom point = kit::at(&frame, corners(), i);
    const double px = kit::number(korvex::aotAdd(env->core(), kit::get(&frame, point, ids::kName_x),
                                                 kit::get(&frame, clip(), ids::kName_x)));
    const double py = kit::number(korvex::aotAdd(env->core(), kit::get(&frame, point, ids::kName_y),
                                                 kit::get(&frame, clip(), ids::kName_y)));
    const double distance =
        kit::number(kit::call(&frame, timeline, ids::kName_DistanceTwoPoints,
                              {kit::numberAtom(&frame, kBoardX), kit::numberAtom(&frame, px),
                               kit::numberAtom(&frame, kBoardY), kit::numberAtom(&frame, py)}));
    if (distance > kBoardRadius) onBoard = false;
  }
  if (onBoard) {
    const double step = kit::number(kit::get(&frame, timeline, ids::kName_snipDistance));
    for (auto [from, to] :
         {std::pair{ids::kName_x, ids::kName_currentX}, {ids::kName_y, ids::kName_currentY}}) {
      const double v = kit::number(kit::get(&frame, clip(), from));
      kit::set(&frame, clip(), to, kit::numberAtom(&frame, scriptRound(&frame, v / step) * step));
    }
    tween(&frame, clip(), 0.3, placementVars(&frame, timeline, clip()));
    return korvex::kUndefinedAtom;
  }
  Atom warning = newObject(&frame);
  kit::set(&frame, warning, ids::kName_frame, korvex::intToAtom(90));
  kit::set(&frame, warning, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_backToNormalBg));
  tween(&frame, kit::get(&frame, timeline, ids::kName_circleBg), 0.3, warning);
  tween(&frame, clip(), 1, placementVars(&frame, timeline, clip()));
  if (korvex::aotEquals(&frame, kit::get(&frame, timeline, ids::kName_fxSituation),
                        kit::poolText(&frame, ids::kString_trueText)))
    kit::call(&frame, kit::get(&frame, timeline, ids::kName_warningSnd), ids::kName_play,
              {korvex::intToAtom(0), korvex::intToAtom(0)});
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_backToNormalBg(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_frame, korvex::intToAtom(60));
  tween(&frame, kit::get(&frame, timeline, ids::kName_circleBg), 0.3, vars);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_eraseGridArray(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_gridArray)); i++)
    kit::setAt(&frame, kit::get(&frame, timeline, ids::kName_gridArray), i, korvex::intToAtom(0));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_checkAnswer(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::call(&frame, timeline, ids::kName_eraseGridArray, {});
  auto grid = [&] { return kit::get(&frame, timeline, ids::kName_gridArray); };
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_itemsArray)); i++) {
    Atom clip = kit::at(&frame, kit::get(&frame, timeline, ids::kName_itemsArray), i);
    Atom mask = kit::at(&frame, kit::get(&frame, timeline, ids::kName_pieceArray), i);
    const double columns = scriptFloor(&frame, kit::number(kit::get(&frame, clip, ids::kName_width)) / 20);
    const double c0 = scriptRound(&frame, (kit::number(kit::get(&frame, clip, ids::kName_x)) - 20) / 20);
    const double r0 = scriptRound(&frame, (kit::number(kit::get(&frame, clip, ids::kName_y)) - 240) / 20);
    for (uint32_t j = 0; j < kit::number(kit::get(&frame, mask, ids::kName_length)); j++) {
      const double k =
          c0 + r0 * kGridColumns + j + (kGridColumns - columns) * scriptFloor(&frame, j / columns);
      const Atom key = kit::numberAtom(&frame, k);
      const int32_t cell = kit::toInt(kit::number(kit::getKey(&frame, grid(), key)));
      const int32_t bits = kit::toInt(kit::number(kit::at(&frame, mask, j)));
      kit::setKey(&frame, grid(), key, korvex::intToAtom(cell ^ bits));
    }
  }
  // Indexes a write skipped over (the grid grew past its length) hold no value yet: they are empty cells.
  for (uint32_t i = 0; i < kit::lengthOf(&frame, grid()); i++)
    if (kit::at(&frame, grid(), i) == korvex::kUndefinedAtom)
      kit::setAt(&frame, grid(), i, korvex::intToAtom(0));
  const std::string pattern = patternOf(&frame, grid());
  Atom line = korvex::aotAdd(env->core(), kit::poolText(&frame, ids::kString_userAnswer),
                             text(&frame, pattern.c_str()));
  trace(&frame, line);
  if (korvex::aotEquals(&frame, text(&frame, pattern.c_str()), kit::get(&frame, timeline, ids::kName_answer)))
    kit::call(&frame, timeline, ids::kName_levelCompleted, {});
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_traceGrid(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  for (int32_t r = 0; r < kGridRows; r++) {
    Atom line = kit::poolText(&frame, ids::kString_emptyText);
    for (int32_t c = 0; c < kGridColumns; c++) {
      Atom v =
          kit::at(&frame, kit::get(&frame, timeline, ids::kName_gridArray), uint32_t(r * kGridColumns + c));
      Atom digits = korvex::aotToString(&frame, v)->toAtom();
      if (kit::number(kit::get(&frame, digits, ids::kName_length)) == 1)
        line = korvex::aotAdd(env->core(), line, kit::poolText(&frame, ids::kString_zeroDigit));
      line = korvex::aotAdd(env->core(), line, digits);
      line = korvex::aotAdd(env->core(), line, kit::poolText(&frame, ids::kString_comma));
    }
    trace(&frame, line);
  }
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
