// Fuzzes TextField's rich-text paste with arbitrary bytes as the clipboard text: the first two bytes give
// the field's maxChars (0 to 31) and its starting text, the third its selection, the rest (as UTF-8) is
// the rich text. pasteRichText reads it with the core library's real XML class and answers true or false,
// never throws; a field that started within a positive maxChars stays within it. The field natives are
// the classic-text fakes. Nothing may crash, hang or leave the core's frame chains changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/script_outcome.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/scripts/platform/fakes_text/text_fakes.h"
#include "tests/support/platform_movie.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace {

using tarro::fuzzing::outcome;

struct World {
  World() {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(4 * sizeof(void*)));
      pins = new QZgc::GCRoot(player->gc, scripts_platform::fakes::textFakes().pinned,
                              sizeof scripts_platform::fakes::textFakes().pinned);
      field = core->toplevel()->platformClass(scripts_platform_ids::kClass_TextField);
      keep[0] = field;
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                      core->scriptHooks()->securityContextOf(movie));
      keep[1] = context;
    });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  QZgc::GCRoot* pins = nullptr;
  korvex::ClassClosure* field = nullptr;
  coreplayer::PlayerCodeContext* context = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  World& w = world();
  w.player->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::Toplevel* toplevel = w.core->toplevel();
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    scripts_platform::fakes::resetTextFakes();
    {
      korvex::MethodFrame code(core, static_cast<korvex::CodeContext*>(w.context));
      korvex::Atom argv[1] = {w.field->toAtom()};
      korvex::Atom made = 0;
      if (outcome(core, toplevel, [&] { made = w.field->construct(0, argv); }) != 0) std::abort();
      auto* field = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made));
      w.keep[2] = field;
      scripts_platform::fakes::FieldState& state = scripts_platform::fakes::textFakes().fields[field];
      state.maxChars = data[0] & 31;
      state.text = std::u16string(data[1] & 31, u'x');
      state.formats.assign(state.text.size(), scripts_platform::fakes::FormatState{});
      int32_t length = int32_t(state.text.size());
      state.selectionBegin = length ? (data[2] & 15) % (length + 1) : 0;
      state.selectionEnd = length ? (data[2] >> 4) % (length + 1) : 0;
      if (state.selectionBegin > state.selectionEnd) std::swap(state.selectionBegin, state.selectionEnd);
      bool within = state.maxChars > 0 && length <= state.maxChars;

      korvex::String* rich = core->newStringUTF8(data + 3, int32_t(size - 3));
      w.keep[3] = rich;
      korvex::Multiname paste(core->findPublicNamespace(), core->internStringLatin1("pasteRichText"));
      korvex::Atom args[2] = {field->toAtom(), rich->toAtom()};
      korvex::Atom result = 0;
      if (outcome(core, toplevel,
                  [&] { result = toplevel->callProperty(field->toAtom(), paste, 1, args); }) != 0)
        std::abort();
      if (result != korvex::kTrueAtom && result != korvex::kFalseAtom) std::abort();
      const scripts_platform::fakes::FieldState& after = scripts_platform::fakes::textFakes().fields[field];
      if (within && int32_t(after.text.size()) > after.maxChars) std::abort();
    }
    scripts_platform::fakes::resetTextFakes();
    w.keep[2] = w.keep[3] = nullptr;
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
