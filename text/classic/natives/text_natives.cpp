// The classic text natives' shared helpers (see text_natives.h).
#include "text/classic/natives/text_natives.h"

#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"

namespace coreplayer::text_natives {

void requireNonNull(korvex::ScriptObject* self, const void* value, const char* name) {
  if (!value) self->toplevel()->throwTypeError(kNullArgument, coreOf(self)->internConstantString(name));
}

void throwNotAccepted(korvex::ScriptObject* self, const char* name) {
  self->toplevel()->throwArgumentError(korvex::kInvalidEnumError, coreOf(self)->internConstantString(name));
}

void throwOutOfBounds(korvex::ScriptObject* self) {
  self->toplevel()->throwRangeError(kIndexOutOfBounds);
}

TextFormatObject* newTextFormat(korvex::ScriptObject* self) {
  korvex::ClassClosure* cls = toplevelOf(self)->platformClass(scripts_platform_ids::kClass_TextFormat);
  return static_cast<TextFormatObject*>(cls->createInstanceProc()(cls));
}

bool hasCompatibilityBit(korvex::ScriptObject* self, int bit) {
  PlayerCodeContext* running = currentCodeContext(coreOf(self));
  return running && running->compatibilityFlags().has(bit);
}

bool limitsTextSize(korvex::ScriptObject* self) {
  return (coreOf(self)->currentCompatibilityFlags().bits() & 0x1) == 0;
}

std::u16string unitsOf(const korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf16Buffer buffer(s);
  return std::u16string(buffer.c_str(), size_t(buffer.length()));
}

korvex::String* stringOf(korvex::ScriptObject* self, const std::u16string& units) {
  return coreOf(self)->newStringUTF16(units.data(), static_cast<int32_t>(units.size()));
}

korvex::String* stringOfUtf8(korvex::ScriptObject* self, const std::string& text) {
  return coreOf(self)->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int32_t>(text.size()));
}

}  // namespace coreplayer::text_natives
