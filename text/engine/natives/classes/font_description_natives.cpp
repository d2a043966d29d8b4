// FontDescription's natives: the settings' accessors with their checks and the lock, and the two static
// checks of a font name (among the movie's embedded CFF fonts, and among the device fonts).
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/fontengine/platform/device_fonts.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/format_objects.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/toplevel.h"

namespace {

using coreplayer::FontDescriptionObject;
using coreplayer::engine_natives::CodeTable;
namespace en = coreplayer::engine_natives;

constexpr CodeTable<2> kRenderingModes{{{"cff", 0}, {"normal", 1}}};
constexpr CodeTable<2> kCffHintings{{{"none", 0}, {"horizontalStem", 1}}};

void refuseLockedDescription(FontDescriptionObject* self) {
  if (self->locked) self->toplevel()->throwIllegalOperationError(en::kFontDescriptionLocked);
}

korvex::String* nameOfFlag(korvex::ScriptObject* self, bool flag, const char* whenTrue,
                           const char* whenFalse) {
  return self->core()->internConstantString(flag ? whenTrue : whenFalse);
}

// The style bits of the static checks' weight and posture (1 bold, 2 italic), checked as their setters are.
uint32_t styleOfArguments(korvex::ScriptObject* self, korvex::String* fontWeight,
                          korvex::String* fontPosture) {
  const bool bold = en::flagOfName(self, fontWeight, "bold", "normal", "fontWeight");
  const bool italic = en::flagOfName(self, fontPosture, "italic", "normal", "fontPosture");
  return (bold ? 1u : 0u) | (italic ? 2u : 0u);
}

}  // namespace

namespace scripts_platform::natives {

korvex::String* FontDescription_get_renderingMode(FontDescriptionObject* self) {
  return en::nameOfCode(self, self->renderingMode, kRenderingModes);
}
void FontDescription_set_renderingMode(FontDescriptionObject* self, korvex::String* value) {
  refuseLockedDescription(self);
  self->renderingMode = en::codeOfName(self, value, kRenderingModes, "renderingMode");
}
korvex::String* FontDescription_get_cffHinting(FontDescriptionObject* self) {
  return en::nameOfCode(self, self->cffHinting, kCffHintings);
}
void FontDescription_set_cffHinting(FontDescriptionObject* self, korvex::String* value) {
  refuseLockedDescription(self);
  self->cffHinting = en::codeOfName(self, value, kCffHintings, "cffHinting");
}
korvex::String* FontDescription_get_fontLookup(FontDescriptionObject* self) {
  return nameOfFlag(self, self->fontLookup, "embeddedCFF", "device");
}
void FontDescription_set_fontLookup(FontDescriptionObject* self, korvex::String* value) {
  refuseLockedDescription(self);
  self->fontLookup = en::flagOfName(self, value, "embeddedCFF", "device", "fontLookup");
}
korvex::String* FontDescription_get_fontPosture(FontDescriptionObject* self) {
  return nameOfFlag(self, self->fontPosture, "italic", "normal");
}
void FontDescription_set_fontPosture(FontDescriptionObject* self, korvex::String* value) {
  refuseLockedDescription(self);
  self->fontPosture = en::flagOfName(self, value, "italic", "normal", "fontPosture");
}
korvex::String* FontDescription_get_fontWeight(FontDescriptionObject* self) {
  return nameOfFlag(self, self->fontWeight, "bold", "normal");
}
void FontDescription_set_fontWeight(FontDescriptionObject* self, korvex::String* value) {
  refuseLockedDescription(self);
  self->fontWeight = en::flagOfName(self, value, "bold", "normal", "fontWeight");
}
korvex::String* FontDescription_get_fontName(FontDescriptionObject* self) {
  return en::stringOfUnits(self, self->fontName);
}
void FontDescription_set_fontName(FontDescriptionObject* self, korvex::String* value) {
  refuseLockedDescription(self);
  en::requireValue(self, value, "fontName");
  self->fontName = en::unitsOf(value);
}
bool FontDescription_get_locked(FontDescriptionObject* self) {
  return self->locked;
}
void FontDescription_set_locked(FontDescriptionObject* self, bool value) {
  refuseLockedDescription(self);
  self->locked = value;
}

bool FontDescription_static_isFontCompatible(coreplayer::FontDescriptionClass* self, korvex::String* fontName,
                                             korvex::String* fontWeight, korvex::String* fontPosture) {
  if (!fontName || fontName->length() == 0) return false;
  const uint32_t style = styleOfArguments(self, fontWeight, fontPosture);
  coreplayer::ScriptPlayer* movie =
      static_cast<coreplayer::PlayerToplevel*>(self->toplevel())->currentScriptPlayerOrThrow();
  if (!movie) return false;
  korvex::StringUtf8Buffer name(fontName);
  const coreplayer::CharacterDef* font = movie->findFontByName(name.c_str(), style, true, false);
  // Only the DefineFont4 table holds embedded CFF fonts.
  return font != nullptr;
}

bool FontDescription_static_isDeviceFontCompatible(coreplayer::FontDescriptionClass* self,
                                                   korvex::String* fontName, korvex::String* fontWeight,
                                                   korvex::String* fontPosture) {
  en::requireValue(self, fontName, "fontName");
  en::requireValue(self, fontWeight, "fontWeight");
  en::requireValue(self, fontPosture, "fontPosture");
  styleOfArguments(self, fontWeight, fontPosture);  // checked, not part of the look-up
  textengine::TextEngineContext* context = en::contextOf(self);
  korvex::StringUtf16Buffer units(fontName);
  const fontengine::DeviceFontName name{reinterpret_cast<const uint16_t*>(units.c_str()),
                                        uint32_t(units.length()), 0, 0};
  textengine::TextEngineGateScope gate(en::gateOf(self));
  fontengine::EngineError status = 0;
  fontengine::DeviceFontSource* source =
      fontengine::DeviceFontSource::create(&context->allocator, &status, &name);
  if (!source) return false;
  fontengine::DeviceFontSource::destroy(source);
  return true;
}

}  // namespace scripts_platform::natives
