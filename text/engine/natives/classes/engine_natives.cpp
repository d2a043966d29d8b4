// The shared checks and look-ups of the text engine's script natives (engine_natives.h).
#include "text/engine/natives/classes/engine_natives.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"

namespace coreplayer::engine_natives {

namespace {

korvex::String* internedName(korvex::ScriptObject* self, const char* name) {
  return self->core()->internConstantString(name);
}

CorePlayer* playerOfObject(korvex::ScriptObject* self) {
  return static_cast<PlayerAvmCore*>(self->core())->player();
}

}  // namespace

int32_t codeOfName(korvex::ScriptObject* self, korvex::String* value, const NamedCode* table, size_t count,
                   const char* property) {
  requireValue(self, value, property);
  for (size_t i = 0; i < count; i++)
    if (value->equalsLatin1(table[i].name)) return table[i].code;
  self->toplevel()->throwArgumentError(korvex::kInvalidEnumError, internedName(self, property));
}

korvex::String* nameOfCode(korvex::ScriptObject* self, int32_t code, const NamedCode* table, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (table[i].code == code) return internedName(self, table[i].name);
  return nullptr;
}

bool flagOfName(korvex::ScriptObject* self, korvex::String* value, const char* whenTrue,
                const char* whenFalse, const char* property) {
  const NamedCode table[] = {{whenFalse, 0}, {whenTrue, 1}};
  return codeOfName(self, value, table, 2, property) == 1;
}

void requireValue(korvex::ScriptObject* self, const void* value, const char* property) {
  if (!value) self->toplevel()->throwTypeError(kNullArgument, internedName(self, property));
}

void throwInvalidParameter(korvex::ScriptObject* self) {
  self->toplevel()->throwArgumentError(kInvalidParameter);
}

textengine::TextEngineContext* contextOf(korvex::ScriptObject* self) {
  CorePlayer* player = playerOfObject(self);
  if (!player || !player->globals) return textengine::standaloneEngineContext();
  return textengine::engineContext(player->globals->host(), player, self->toplevel());
}

textengine::TextEngineGate& gateOf(korvex::ScriptObject* self) {
  CorePlayer* player = playerOfObject(self);
  if (!player || !player->globals) return textengine::standaloneEngineGate();
  return textengine::engineGate(player->globals->host());
}

const fontengine::LocaleRecord* localeOfString(korvex::String* tag) {
  if (!tag || tag->length() == 0) return nullptr;
  korvex::StringUtf8Buffer utf8(tag);
  return fontengine::localeForTag(utf8.c_str(), size_t(utf8.length()));
}

const fontengine::LocaleRecord* localeOfUnits(korvex::ScriptObject* self, const std::u16string& tag) {
  if (tag.empty()) return nullptr;
  return localeOfString(stringOfUnits(self, tag));
}

int32_t layoutUnits(double value) {
  const double scaled = value * 2048.0 + 0.5;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

std::u16string unitsOf(const korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf16Buffer buffer(s);
  return std::u16string(buffer.c_str(), size_t(buffer.length()));
}

korvex::String* stringOfUnits(korvex::ScriptObject* self, const std::u16string& units) {
  return self->core()->newStringUTF16(units.data(), static_cast<int32_t>(units.size()));
}

}  // namespace coreplayer::engine_natives
