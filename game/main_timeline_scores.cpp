// The main timeline's scoring: the total score counts the levels solved one after another from level 1,
// reading the results through the script's own index and comparison operations.
#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;

// totalScore = 0; for (i = 0; i < totalLevel; i++) { if (0 < scoreArray[i]) totalScore++; else break; }
Atom MainTimeline_calculateScore(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::set(&frame, timeline, ids::kName_totalScore, korvex::intToAtom(0));
  for (int32_t i = 0; i < kit::toInt(kit::number(kit::get(&frame, timeline, ids::kName_totalLevel))); i++) {
    const Atom result = kit::at(&frame, kit::get(&frame, timeline, ids::kName_scoreArray), uint32_t(i));
    // 0 < result: the result as a primitive, then as a Number (NaN compares false).
    if (!(kit::number(korvex::aotToPrimitive(nullptr, result)) > 0)) break;
    const int32_t total = kit::toInt(kit::number(kit::get(&frame, timeline, ids::kName_totalScore)));
    kit::set(&frame, timeline, ids::kName_totalScore, korvex::intToAtom(total + 1));
  }
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
