// Fuzzes ExternalInterface's reader of the XML value format with arbitrary text, as a host's reply would be:
// the first byte picks XML.ignoreWhitespace and marshallExceptions, the rest (taken as UTF-8) is parsed as
// XML and read by _toAS as a reply value and by _argumentsToAS as an argument list. Each either answers a
// value or throws a script Error (a reader's TypeError, a ReferenceError for an unknown class, an "exception"
// element's Error, StackOverflowError for deep nesting); nothing may crash, hang, throw a value that is not
// an Error or leave the core's frame chains changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/platform_core_world.h"
#include "fuzz/script_outcome.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"

namespace {

namespace ids = scripts_platform_ids;
using tarro::fuzzing::outcome;

tarro::fuzzing::PlatformCoreWorld& world() {
  static auto* w = new tarro::fuzzing::PlatformCoreWorld(ids::kClass_ExternalInterface);
  return *w;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  tarro::fuzzing::PlatformCoreWorld& w = world();
  w.player->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::Toplevel* toplevel = w.core->toplevel();
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    korvex::ClassClosure* external = w.cls;
    korvex::ClassClosure* xml = toplevel->builtinClass(scripts_core_ids::kClass_XML);
    auto* settings = static_cast<korvex::XMLClass*>(xml);
    scripts_core::natives::XML_static_set_ignoreWhitespace(settings, (data[0] & 1) != 0);
    external->coerceAndSetSlot(ids::kSlot_ExternalInterface_static_marshallExceptions,
                               (data[0] & 2) ? korvex::kTrueAtom : korvex::kFalseAtom);
    korvex::String* source = core->newStringUTF8(data + 1, int32_t(size - 1));
    w.keep[1] = source;
    korvex::Atom reply = 0;
    korvex::Atom parseArgs[2] = {xml->toAtom(), source->toAtom()};
    const int parsed = outcome(core, toplevel, [&] { reply = xml->construct(1, parseArgs); });
    if (parsed == 2) std::abort();
    if (parsed == 0) {
      w.keep[2] = reinterpret_cast<void*>(korvex::atomPointer(reply));
      for (uint32_t member : {ids::kDisp_ExternalInterface_static_private__toAS,
                              ids::kDisp_ExternalInterface_static_private__argumentsToAS}) {
        korvex::Atom argv[2] = {external->toAtom(), reply};
        if (outcome(core, toplevel, [&] { external->vtable()->method(member)->coerceEnter(1, argv); }) == 2)
          std::abort();
      }
    }
    scripts_core::natives::XML_static_set_ignoreWhitespace(settings, true);
    w.keep[1] = w.keep[2] = nullptr;
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
