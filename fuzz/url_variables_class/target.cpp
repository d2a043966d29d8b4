// Fuzzes URLVariables with arbitrary text: `decode` of the input (taken as UTF-8) either stores variables
// or throws a script Error (2101 for a pair without "=", a ReferenceError for a name that stands for one of
// the class's methods), and `toString` of what was stored never fails; its text decodes again. Nothing may
// crash, hang or leave the core's frame chains changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/platform_core_world.h"
#include "fuzz/script_outcome.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace {

using tarro::fuzzing::outcome;

tarro::fuzzing::PlatformCoreWorld& world() {
  static auto* w = new tarro::fuzzing::PlatformCoreWorld(scripts_platform_ids::kClass_URLVariables);
  return *w;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  tarro::fuzzing::PlatformCoreWorld& w = world();
  w.player->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::Toplevel* toplevel = w.core->toplevel();
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    korvex::ClassClosure* cls = w.cls;
    korvex::Atom argv[1] = {cls->toAtom()};
    korvex::ScriptObject* object =
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
    w.keep[1] = object;
    korvex::String* source = core->newStringUTF8(data, int32_t(size));
    w.keep[2] = source;
    korvex::Multiname decode(core->findPublicNamespace(), core->internStringLatin1("decode"));
    korvex::Multiname toString(core->findPublicNamespace(), core->internStringLatin1("toString"));
    korvex::Atom decodeArgs[2] = {object->toAtom(), source->toAtom()};
    if (outcome(core, toplevel, [&] { toplevel->callProperty(object->toAtom(), decode, 1, decodeArgs); }) ==
        2)
      std::abort();
    korvex::Atom text = 0;
    korvex::Atom self[1] = {object->toAtom()};
    if (outcome(core, toplevel,
                [&] { text = toplevel->callProperty(object->toAtom(), toString, 0, self); }) != 0)
      std::abort();
    // What toString wrote is pairs again (or nothing): decoding it stores them or throws an Error.
    korvex::ScriptObject* again =
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
    w.keep[1] = again;
    korvex::Atom againArgs[2] = {again->toAtom(), text};
    if (korvex::isString(text) &&
        reinterpret_cast<korvex::String*>(korvex::atomPointer(text))->length() > 0 &&
        outcome(core, toplevel, [&] { toplevel->callProperty(again->toAtom(), decode, 1, againArgs); }) == 2)
      std::abort();
    w.keep[1] = w.keep[2] = nullptr;
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
