// The constructors of the stage's movie-clip classes with a frame script: the clip's base is constructed,
// then its one frame script (a shared body that stops the clip) is registered for its frame.
#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"

namespace game_block {

namespace ids = game_block_ids;

namespace {

// addFrameScript(frameIndex, this.<script>) on a clip that has just been constructed.
void registerFrameScript(korvex::ScriptObject* self, int32_t frameIndex, uint32_t scriptName,
                         korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  korvex::Atom script = game::kit::get(&frame, self->toAtom(), scriptName);
  game::kit::call(&frame, self->toAtom(), ids::kName_addFrameScript, {korvex::intToAtom(frameIndex), script});
}

}  // namespace

namespace compiled {

#define TARRO_FRAME1_CLIP(C)                                                                                \
  void C##_construct(korvex::MovieClipObject* self, korvex::MethodEnv* env) {                               \
    registerFrameScript(reinterpret_cast<korvex::ScriptObject*>(self), 0, ids::kName_##C##_internal_frame1, \
                        env);                                                                               \
  }
TARRO_FRAME1_CLIP(aboutUsTxt_5)
TARRO_FRAME1_CLIP(bg_1)
TARRO_FRAME1_CLIP(followUsTxt_9)
TARRO_FRAME1_CLIP(fxBtn_123)
TARRO_FRAME1_CLIP(gcTxt_8)
TARRO_FRAME1_CLIP(infoPanel2_121)
TARRO_FRAME1_CLIP(languageBtn_124)
TARRO_FRAME1_CLIP(languageTxt_7)
TARRO_FRAME1_CLIP(levelBtn_104)
TARRO_FRAME1_CLIP(n0_115)
TARRO_FRAME1_CLIP(n1_105)
TARRO_FRAME1_CLIP(n2_107)
TARRO_FRAME1_CLIP(n3_108)
TARRO_FRAME1_CLIP(n4_109)
TARRO_FRAME1_CLIP(n5_110)
TARRO_FRAME1_CLIP(n6_111)
TARRO_FRAME1_CLIP(n7_112)
TARRO_FRAME1_CLIP(n8_113)
TARRO_FRAME1_CLIP(n9_114)
TARRO_FRAME1_CLIP(soonTxt_101)
TARRO_FRAME1_CLIP(soundBtn_122)
TARRO_FRAME1_CLIP(soundsTxt_6)
TARRO_FRAME1_CLIP(welcomeTxt_12)
#undef TARRO_FRAME1_CLIP

void lockAnimation_102_construct(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  registerFrameScript(reinterpret_cast<korvex::ScriptObject*>(self), 29,
                      ids::kName_lockAnimation_102_internal_frame30, env);
}

}  // namespace compiled

}  // namespace game_block
