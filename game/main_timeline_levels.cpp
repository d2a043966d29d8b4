// The main timeline's level frames and the play set-up: every level frame stores its answer and hands its
// pieces to addListeners (one body, the level as its operand, over the level table written from game/data);
// addListeners recognises each piece's kind by the part of its name before the first "x" and fades the
// pieces in; youCanInteract opens the input; startDragging and stopDragging drag one piece with the finger.
// Values go through the script's own operations (String.split, script equality, Number arithmetic in
// doubles, Array growth through push), as the script's code does.
#include <iterator>

#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "game_play/play_tables.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
namespace tables = game::play_tables;
using namespace timeline_support;
using korvex::Atom;
using korvex::MethodFrame;

namespace {

// A level frame: its answer, a new Array of its pieces (the timeline's slots of those names, in the table's
// order) handed to addListeners, then the playhead stops. A level outside the table changes nothing.
void playLevel(MethodFrame* frame, Atom timeline, int32_t level) {
  if (level < 1 || level > int32_t(std::size(tables::kLevels))) return;
  const tables::Level& row = tables::kLevels[level - 1];
  kit::set(frame, timeline, ids::kName_answer, text(frame, row.answer));
  Atom pieces = newArray(frame);
  for (uint32_t i = 0; i < row.pieceCount; i++)
    kit::call(frame, pieces, ids::kName_push, {kit::getKey(frame, timeline, text(frame, row.pieces[i]))});
  kit::call(frame, timeline, ids::kName_addListeners, {pieces});
  kit::call(frame, timeline, ids::kName_stop, {});
}

// The kind's corner points and cell mask appended to the two per-piece tables; a kind in no row of the
// table gets empty entries (so later pieces keep their own rows) and one trace line naming the piece.
void appendKindEntries(MethodFrame* frame, Atom timeline, Atom clip, Atom kind) {
  Atom corners = newArray(frame);
  Atom mask = newArray(frame);
  bool known = false;
  for (const tables::PieceKind& row : tables::kKinds) {
    if (!korvex::aotEquals(frame, kind, text(frame, row.name))) continue;
    Atom point = kit::global(frame, ids::kName_vexil_geom_Point);
    for (uint32_t c = 0; c < row.cornerCount; c++) {
      kit::call(frame, corners, ids::kName_push,
                {kit::construct(frame, point,
                                {korvex::intToAtom(row.corners[c].x), korvex::intToAtom(row.corners[c].y)})});
    }
    for (uint32_t c = 0; c < row.maskCount; c++)
      kit::call(frame, mask, ids::kName_push, {korvex::intToAtom(row.mask[c])});
    known = true;
    break;
  }
  if (!known) {
    Atom line = korvex::aotAdd(frame->core(), text(frame, "no piece kind for "),
                               kit::get(frame, clip, ids::kName_name));
    trace(frame, line);
  }
  kit::call(frame, kit::get(frame, timeline, ids::kName_itemCoordinateArray), ids::kName_push, {corners});
  kit::call(frame, kit::get(frame, timeline, ids::kName_pieceArray), ids::kName_push, {mask});
}

}  // namespace

Atom MainTimeline_private_levelFrame(korvex::MovieClipObject* self, int32_t level, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  playLevel(&frame, kit::atomOf(self), level);
  return korvex::kUndefinedAtom;
}

// Level 1: the tutorial's hand on top, never taking touches, and the tutorial armed a second later.
Atom MainTimeline_internal_frame3(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom hand = kit::get(&frame, timeline, ids::kName_hand);
  kit::set(&frame, hand, ids::kName_mouseChildren, korvex::kFalseAtom);
  kit::set(&frame, hand, ids::kName_mouseEnabled, korvex::kFalseAtom);
  bringToTop(&frame, timeline, hand);
  Atom interval = kit::callGlobal(&frame, ids::kName_vexil_utils_setInterval,
                                  {kit::get(&frame, timeline, ids::kName_startTut), korvex::intToAtom(1000)});
  kit::set(&frame, timeline, ids::kName_tutInterval, interval);
  playLevel(&frame, timeline, 1);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_addListeners(korvex::MovieClipObject* self, korvex::ArrayObject* pieces,
                               korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom given = pieces ? kit::atomOf(pieces) : korvex::kNullObjectAtom;
  Atom items = newArray(&frame);
  kit::set(&frame, timeline, ids::kName_itemsArray, items);
  for (uint32_t i = 0; i < kit::lengthOf(&frame, given); i++)
    kit::call(&frame, items, ids::kName_push, {kit::at(&frame, given, i)});
  const uint32_t count = kit::lengthOf(&frame, items);
  trace(&frame, korvex::aotAdd(frame.core(), kit::poolText(&frame, ids::kString_itemsArrayLength),
                               korvex::uintToAtom(count)));
  kit::set(&frame, timeline, ids::kName_draggedItemIndex, korvex::intToAtom(-1));
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_quitBtn), ids::kName_alpha, korvex::intToAtom(0));
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_itemsArray)); i++) {
    Atom clip = kit::at(&frame, kit::get(&frame, timeline, ids::kName_itemsArray), i);
    Atom parts = kit::call(&frame, kit::get(&frame, clip, ids::kName_name), ids::kName_split,
                           {kit::poolText(&frame, ids::kString_x)});
    appendKindEntries(&frame, timeline, clip, kit::at(&frame, parts, 0));
    kit::set(&frame, clip, ids::kName_alpha, korvex::intToAtom(0));
    Atom vars = newObject(&frame);
    kit::set(&frame, vars, ids::kName_delay, kit::numberAtom(&frame, double(i) * 0.1 + 0.5));
    kit::set(&frame, vars, ids::kName_alpha, korvex::intToAtom(1));
    tween(&frame, clip, 0.3, vars);
    kit::set(&frame, clip, ids::kName_currentX, kit::get(&frame, clip, ids::kName_x));
    kit::set(&frame, clip, ids::kName_currentY, kit::get(&frame, clip, ids::kName_y));
  }
  Atom board = kit::get(&frame, timeline, ids::kName_circleBg);
  kit::set(&frame, board, ids::kName_alpha, korvex::intToAtom(1));
  kit::call(&frame, board, ids::kName_gotoAndStop, {korvex::intToAtom(1)});
  Atom boardVars = newObject(&frame);
  kit::set(&frame, boardVars, ids::kName_frame, korvex::intToAtom(60));
  tween(&frame, board, 0.3, boardVars);
  Atom quitVars = newObject(&frame);
  kit::set(&frame, quitVars, ids::kName_alpha, korvex::intToAtom(1));
  tween(&frame, kit::get(&frame, timeline, ids::kName_quitBtn), 0.5, quitVars);
  const double delay = double(count) * 100 + 800;
  Atom interval = kit::callGlobal(
      &frame, ids::kName_vexil_utils_setInterval,
      {kit::get(&frame, timeline, ids::kName_youCanInteract), kit::numberAtom(&frame, delay)});
  kit::set(&frame, timeline, ids::kName_myInterval, interval);
  return korvex::kUndefinedAtom;
}

void MainTimeline_youCanInteract(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::callGlobal(&frame, ids::kName_vexil_utils_clearInterval,
                  {kit::get(&frame, timeline, ids::kName_myInterval)});
  kit::call(
      &frame, kit::get(&frame, timeline, ids::kName_stage), ids::kName_addEventListener,
      {kit::poolText(&frame, ids::kString_mouseUp), kit::get(&frame, timeline, ids::kName_stopDragging)});
  kit::call(&frame, kit::get(&frame, timeline, ids::kName_quitBtn), ids::kName_addEventListener,
            {kit::poolText(&frame, ids::kString_click), kit::get(&frame, timeline, ids::kName_quitLevel)});
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_itemsArray)); i++) {
    Atom clip = kit::at(&frame, kit::get(&frame, timeline, ids::kName_itemsArray), i);
    kit::call(&frame, clip, ids::kName_addEventListener,
              {kit::poolText(&frame, ids::kString_mouseDown),
               kit::get(&frame, timeline, ids::kName_startDragging)});
  }
}

Atom MainTimeline_startDragging(korvex::MovieClipObject* self, korvex::MouseEventObject* event,
                                korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom pointer = event ? kit::atomOf(event) : korvex::kNullObjectAtom;
  Atom items = kit::get(&frame, timeline, ids::kName_itemsArray);
  Atom index = kit::call(&frame, items, ids::kName_indexOf,
                         {kit::get(&frame, pointer, ids::kName_currentTarget), korvex::intToAtom(0)});
  kit::set(&frame, timeline, ids::kName_draggedItemIndex, index);
  killTweensOf(&frame, kit::getKey(&frame, kit::get(&frame, timeline, ids::kName_itemsArray),
                                   kit::get(&frame, timeline, ids::kName_draggedItemIndex)));
  kit::call(&frame, kit::get(&frame, pointer, ids::kName_currentTarget), ids::kName_startDrag,
            {korvex::kFalseAtom});
  // The piece rises until its bottom edge is at the finger: y - (y + height - mouseY).
  Atom piece = kit::get(&frame, pointer, ids::kName_currentTarget);
  const double y = kit::number(kit::get(&frame, piece, ids::kName_y));
  const double height = kit::number(kit::get(&frame, piece, ids::kName_height));
  const double mouseY = kit::number(kit::get(&frame, timeline, ids::kName_mouseY));
  Atom lift = newObject(&frame);
  kit::set(&frame, lift, ids::kName_y, kit::numberAtom(&frame, y - (y + height - mouseY)));
  tween(&frame, piece, 0.1, lift);
  playEffect(&frame, timeline, ids::kName_droppedSnd);
  bringToTop(&frame, timeline, kit::get(&frame, pointer, ids::kName_currentTarget));
  bringToTop(&frame, timeline, kit::get(&frame, timeline, ids::kName_circleBg));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_stopDragging(korvex::MovieClipObject* self, korvex::MouseEventObject*,
                               korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (!(kit::number(kit::get(&frame, timeline, ids::kName_draggedItemIndex)) > -1))
    return korvex::kUndefinedAtom;
  playEffect(&frame, timeline, ids::kName_droppedSnd);
  auto piece = [&] {
    return kit::getKey(&frame, kit::get(&frame, timeline, ids::kName_itemsArray),
                       kit::get(&frame, timeline, ids::kName_draggedItemIndex));
  };
  kit::call(&frame, piece(), ids::kName_stopDrag, {});
  killTweensOf(&frame, piece());
  kit::call(&frame, timeline, ids::kName_checkAllPoints,
            {kit::get(&frame, timeline, ids::kName_draggedItemIndex)});
  kit::set(&frame, timeline, ids::kName_draggedItemIndex, korvex::intToAtom(-1));
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
