// The main timeline's settings and music: savePlayerPref detects the device's language while none is chosen
// and stores the four settings joined by "_" in the user data, a failed write noted in anyWraning; SoundLoop
// plays the music again from its start each time it completes; stopSound ends the music's fade-out.
#include <iterator>

#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;

namespace {

// The language table: languageNumber n has the two-letter code at index n - 1.
constexpr const char* kLanguageCodes[] = {"en", "de", "fr", "es", "it", "ru", "pt", "tr", "ja", "zh", "ko"};

Atom concat(MethodFrame* frame, Atom left, Atom right) {
  return korvex::aotAdd(frame->core(), left, right);
}

// text.charAt(i).toLowerCase()
Atom lowerCharAt(MethodFrame* frame, Atom text, int32_t i) {
  return kit::call(frame, kit::call(frame, text, ids::kName_charAt, {korvex::intToAtom(i)}),
                   ids::kName_toLowerCase, {});
}

// The first language of the device's list gives the language when its two letters are a code of the table;
// an empty list gives English.
void detectLanguage(MethodFrame* frame, Atom timeline) {
  timeline_support::trace(frame, kit::poolText(frame, ids::kString_languageDetection));
  Atom languages =
      kit::get(frame, kit::global(frame, ids::kName_vexil_system_Capabilities), ids::kName_languages);
  if (!(kit::number(kit::get(frame, languages, ids::kName_length)) >= 1)) {
    kit::set(frame, timeline, ids::kName_languageNumber, korvex::intToAtom(1));
    return;
  }
  Atom first = kit::call(frame, kit::at(frame, languages, 0), ids::kName_toString, {});
  Atom local = concat(frame, lowerCharAt(frame, first, 0), lowerCharAt(frame, first, 1));
  for (int32_t n = 1; n <= int32_t(std::size(kLanguageCodes)); n++) {
    if (!korvex::aotEquals(frame, local, timeline_support::text(frame, kLanguageCodes[n - 1]))) continue;
    kit::set(frame, timeline, ids::kName_languageNumber, korvex::intToAtom(n));
    return;
  }
}

}  // namespace

Atom MainTimeline_savePlayerPref(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (korvex::aotEquals(&frame, kit::get(&frame, timeline, ids::kName_languageNumber), korvex::intToAtom(-1)))
    detectLanguage(&frame, timeline);
  const Atom separator = kit::poolText(&frame, ids::kString_fieldSeparator);
  // A null text field is written "null", as the script's concatenation writes it.
  Atom info = concat(&frame, kit::get(&frame, timeline, ids::kName_sndSituation), separator);
  info = concat(&frame, concat(&frame, info, kit::get(&frame, timeline, ids::kName_fxSituation)), separator);
  info =
      concat(&frame, concat(&frame, info, kit::get(&frame, timeline, ids::kName_languageNumber)), separator);
  info = concat(&frame, info, kit::get(&frame, timeline, ids::kName_rateSituation));
  Atom userData = kit::get(&frame, timeline, ids::kName_userDataSharingObject);
  kit::set(&frame, kit::get(&frame, userData, ids::kName_data), ids::kName_playerInfo, info);
  timeline_support::flushNotingFailure(&frame, timeline, userData);
  return korvex::kUndefinedAtom;
}

void MainTimeline_SoundLoop(korvex::MovieClipObject* self, korvex::EventObject*, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  timeline_support::trace(&frame, kit::poolText(&frame, ids::kString_soundPlayAgain));
  kit::set(&frame, timeline, ids::kName_pausePosition, korvex::intToAtom(0));
  Atom channel = kit::call(&frame, kit::get(&frame, timeline, ids::kName_bgSnd), ids::kName_play,
                           {korvex::intToAtom(0), korvex::intToAtom(0)});
  kit::set(&frame, timeline, ids::kName_sndChannel, channel);
  kit::call(
      &frame, kit::get(&frame, timeline, ids::kName_sndChannel), ids::kName_addEventListener,
      {kit::poolText(&frame, ids::kString_soundComplete), kit::get(&frame, timeline, ids::kName_SoundLoop)});
}

Atom MainTimeline_stopSound(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (korvex::aotEquals(&frame, kit::get(&frame, timeline, ids::kName_sndSituation),
                        kit::poolText(&frame, ids::kString_falseText)))
    kit::call(&frame, kit::get(&frame, timeline, ids::kName_sndChannel), ids::kName_stop, {});
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
