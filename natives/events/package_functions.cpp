// The native package-level functions: getTimer, the multi-byte escapes, the definition and alias lookups of
// vexil.utils, the top-level trace and watson, the random bytes of vexil.crypto, the debugger and profiler
// hooks and the two authoring-tool commands. The receiver each gets is a script's global object; it serves
// only to reach the toplevel, the core and the core player.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/util/code_page.h"
#include "render/soft/window.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/debugger.h"
#include "vm/core/print_writer.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/math_timing.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

// "Feature can only be used in Vexil Authoring."
constexpr int32_t kAuthoringOnly = 2013;
// "One of the parameters is invalid."
constexpr int32_t kInvalidParameter = 2004;
// "Requested Operation failed to complete"
constexpr int32_t kOperationFailed = 3699;
constexpr uint32_t kMaxRandomBytes = 1024;
constexpr int32_t kWatsonNumber = 3109405;

bool isAsciiAlphanumeric(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A C string from systemAlloc, freed with its holder.
class SystemText {
 public:
  explicit SystemText(char* text) : text_(text) {}
  ~SystemText() { QZgc::systemFree(text_); }
  SystemText(const SystemText&) = delete;
  SystemText& operator=(const SystemText&) = delete;
  const char* c_str() const { return text_ ? text_ : ""; }

 private:
  char* text_;
};

constexpr int kSystemCodePageText = 6;

std::string fromSystemCodePage(const std::string& bytes) {
  return SystemText(textEncodingToUtf8(bytes.c_str(), kSystemCodePageText)).c_str();
}

std::string textOf(korvex::String* value) {
  if (!value) return "null";
  korvex::StringUtf8Buffer utf8(value);
  return std::string(utf8.c_str(), size_t(utf8.length()));
}

std::string escapeMultiByteText(const std::string& text, bool toSystemCodePage) {
  const std::string bytes =
      toSystemCodePage ? std::string(SystemText(utf8ToSystemCodePage(text.c_str())).c_str()) : text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto c = uint8_t(ch);
    if (isAsciiAlphanumeric(c)) {
      out.push_back(ch);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string unescapeMultiByteText(const std::string& text, bool useCodePage, bool legacy) {
  std::string out;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != '%') {
      out.push_back(text[i++]);
      continue;
    }
    std::string run;
    while (i < n && text[i] == '%') {
      const int high = i + 1 < n ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < n ? hexValue(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        run.push_back(char(high << 4 | low));
        i += 3;
        continue;
      }
      // A broken escape: the "%", its one valid digit if any and the next character are dropped.
      i = std::min(n, i + 2 + (high >= 0 ? 1 : 0));
      break;
    }
    out += legacy ? fromSystemCodePage(run) : run;
  }
  return useCodePage && !legacy ? fromSystemCodePage(out) : out;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;
using korvex::Atom;

int32_t global_getTimer(korvex::ScriptObject* self) {
  // The administrator's jitter hides how long the call took: a busy wait of random length before the clock
  // is read and the rest of the jitter after it.
  korvex::ClockJitter jitter(coreplayer::playerCoreOf(self)->clockJitterMicros());
  const int32_t elapsed = int32_t(coreplayer::toplevelOf(self)->elapsedMs());
  jitter.finish();
  return elapsed;
}

korvex::String* global_escapeMultiByte(korvex::ScriptObject* self, korvex::String* value) {
  PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::CorePlayer* player = core->player();
  const bool toCodePage = player && player->contentVersion() > 5 && player->useCodePage;
  const std::string out = coreplayer::escapeMultiByteText(coreplayer::textOf(value), toCodePage);
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

korvex::String* global_unescapeMultiByte(korvex::ScriptObject* self, korvex::String* value) {
  PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::CorePlayer* player = core->player();
  const bool useCodePage = player && player->useCodePage;
  const bool legacy = useCodePage && player->contentVersion() < 10;
  const std::string out = coreplayer::unescapeMultiByteText(coreplayer::textOf(value), useCodePage, legacy);
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

// Null outside script; otherwise the lookup in the running code's application domain.
Atom global_getDefinitionByName(korvex::ScriptObject* self, korvex::String* name) {
  coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(self->core());
  if (!context) return korvex::kNullObjectAtom;
  return coreplayer::toplevelOf(self)->getDefinitionByName(context->domainEnv(), name);
}

korvex::String* global_internal_getAliasName(korvex::ScriptObject* self, Atom value) {
  if (korvex::isNull(value)) return nullptr;
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::Traits* traits = toplevel->toTraits(value);  // undefined: TypeError 1010
  korvex::ClassAliases* aliases = toplevel->classAliases();
  korvex::String* alias = aliases->aliasFromTraits(toplevel, traits);
  if (alias && alias->length() != 0) return alias;
  if (korvex::isObject(value)) {
    auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
    if (auto* cls = dynamic_cast<korvex::ClassClosure*>(object);
        cls && cls->ivtable() && object->vtable()->traits() == traits) {
      alias = aliases->aliasFromTraits(toplevel, cls->ivtable()->traits());
      if (alias && alias->length() != 0) return alias;
    }
  }
  return nullptr;
}

// The values in their string forms, one blank between them, and one newline after the last; the line also
// goes to a connected debugging tool.
void global_trace(korvex::ScriptObject* self, Atom* rest, uint32_t restCount) {
  PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  korvex::String* line = core->emptyString();
  korvex::String* blank = core->newConstantStringLatin1(" ");
  for (uint32_t i = 0; i < restCount; i++) {
    if (i) line = core->concatStrings(line, blank);
    line = core->concatStrings(line, core->atomToString(rest[i]));
  }
  korvex::PrintWriter& out = core->console();
  out.writeString(line);
  out.writeChar('\n');
  core->traceToDebugger(line);
}

bool global_watson(korvex::ScriptObject* self, int32_t value) {
  return value == coreplayer::kWatsonNumber && (self->core()->currentCompatibilityFlags().bits() & 0x2) != 0;
}

korvex::ByteArrayObject* global_generateRandomBytes(korvex::ScriptObject* self, uint32_t numberRandomBytes) {
  if (numberRandomBytes == 0) return nullptr;
  korvex::Toplevel* toplevel = self->toplevel();
  if (numberRandomBytes > coreplayer::kMaxRandomBytes) toplevel->throwError(coreplayer::kInvalidParameter);
  korvex::ClassClosure* cls = toplevel->builtinClass(korvex::kAmfByteArrayClassIndex);
  Atom argv[1] = {cls->toAtom()};
  auto* bytes = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
  korvex::ByteArray& array = bytes->array();
  array.setLength(numberRandomBytes);
  uint8_t* out = array.writableBytesAt(0);
  if (!out) toplevel->throwError(coreplayer::kInvalidParameter);
  size_t filled = 0;
  while (filled < numberRandomBytes) {
    const ssize_t got = getrandom(out + filled, numberRandomBytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) toplevel->throwError(coreplayer::kOperationFailed);
    filled += size_t(got);
  }
  return bytes;
}

// With a debugger attached, it stops at the next line of the running code.
void global_enterDebugger(korvex::ScriptObject* self) {
  if (korvex::Debugger* debugger = self->core()->debugger()) debugger->stepInto();
}

void global_profile(korvex::ScriptObject*, bool) {}

// Every window of the player takes the colour, opaque, as its redraw-region colour.
void global_showRedrawRegions(korvex::ScriptObject* self, bool on, uint32_t color) {
  if (coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player())
    player->setRedrawRegionOutline(on, color);
}

korvex::String* global_QZExecute(korvex::ScriptObject* self, korvex::String*) {
  self->toplevel()->throwIllegalOperationError(coreplayer::kAuthoringOnly);
}

void global_QZEndCommand(korvex::ScriptObject* self, bool, korvex::String*) {
  self->toplevel()->throwIllegalOperationError(coreplayer::kAuthoringOnly);
}

}  // namespace scripts_platform::natives
