// Fuzzes XMLDocument.parseXML with arbitrary text: the first byte sets ignoreWhite, the rest is UTF-8
// markup. A parse either builds a tree, which prints without failing (or ends in the stack-overflow
// error), or throws one of the parse errors, the stack-overflow error or the script timeout; a failed
// parse leaves the document empty. Nothing may crash, hang or leave the core's frame chains changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/platform_core_world.h"
#include "fuzz/script_outcome.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace {

tarro::fuzzing::PlatformCoreWorld& world() {
  static auto* w = new tarro::fuzzing::PlatformCoreWorld(scripts_platform_ids::kClass_XMLDocument);
  return *w;
}

bool isParseFailure(int32_t id) {
  return id == 1000 || (id >= 1090 && id <= 1097) || id == 1023 || id == 1502;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  tarro::fuzzing::PlatformCoreWorld& w = world();
  w.player->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::Toplevel* toplevel = w.core->toplevel();
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    korvex::Namespace* ns = core->findPublicNamespace();
    korvex::Atom argv[1] = {w.cls->toAtom()};
    korvex::Atom doc = w.cls->construct(0, argv);
    w.keep[1] = reinterpret_cast<void*>(korvex::atomPointer(doc));
    korvex::Multiname ignoreWhite(ns, core->internStringLatin1("ignoreWhite"));
    toplevel->setProperty(doc, ignoreWhite, (data[0] & 1) ? korvex::kTrueAtom : korvex::kFalseAtom,
                          korvex::toVTable(toplevel, doc));
    korvex::String* source = core->newStringUTF8(data + 1, int32_t(size - 1));
    w.keep[2] = source;
    korvex::Multiname parseXML(ns, core->internStringLatin1("parseXML"));
    korvex::Multiname toString(ns, core->internStringLatin1("toString"));
    korvex::Multiname firstChild(ns, core->internStringLatin1("firstChild"));
    korvex::Atom parseArgs[2] = {doc, source->toAtom()};
    const int32_t parsed = tarro::fuzzing::thrownErrorId(
        core, toplevel, [&] { toplevel->callProperty(doc, parseXML, 1, parseArgs); });
    if (parsed != 0) {
      if (!isParseFailure(parsed)) std::abort();
      korvex::Atom first = toplevel->getProperty(doc, firstChild, korvex::toVTable(toplevel, doc));
      if (!korvex::isNullOrUndefined(first)) std::abort();
    }
    korvex::Atom self[1] = {doc};
    const int32_t printed = tarro::fuzzing::thrownErrorId(
        core, toplevel, [&] { toplevel->callProperty(doc, toString, 0, self); });
    if (printed != 0 && printed != 1023) std::abort();
    w.keep[1] = w.keep[2] = nullptr;
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
