// Font resolution of a font description (font_resolution.h).
#include "text/engine/natives/classes/font_resolution.h"

#include <string>

#include "player/core/avm/player_toplevel.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/device/cg_text_device.h"
#include "text/engine/fontengine/platform/device_fonts.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/format_objects.h"
#include "text/engine/natives/engine_context.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

bool isSpaceUnit(char16_t c) {
  return c == u' ';
}

// An embedded CFF font of the running movie: a DefineFont4 font that has its engine font.
ResolvedFont embeddedFontNamed(FontDescriptionObject* description, korvex::String* name, uint32_t style) {
  ScriptPlayer* movie = static_cast<PlayerToplevel*>(description->toplevel())->currentScriptPlayerOrThrow();
  if (!movie) return {};
  korvex::StringUtf8Buffer utf8(name);
  CharacterDef* font = movie->findFontByName(utf8.c_str(), style, true, false);
  if (!font || !font->kindData.font.engine) return {};
  auto* face = static_cast<fontengine::FontFace*>(font->kindData.font.engine->getFace());
  if (!face) return {};
  return {face, font};
}

fontengine::FontFace* deviceFontNamed(FontDescriptionObject* description, korvex::String* name,
                                      textengine::TextEngineContext* context,
                                      fontengine::EngineError* status) {
  korvex::StringUtf8Buffer utf8(name);
  const std::string mapped =
      textclassic::mapGenericFontNameForEngine(std::string(utf8.c_str(), size_t(utf8.length())));
  korvex::String* family = description->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(mapped.data()),
                                                              int32_t(mapped.size()));
  korvex::StringUtf16Buffer units(family);
  const fontengine::DeviceFontName request{reinterpret_cast<const uint16_t*>(units.c_str()),
                                           uint32_t(units.length()), description->fontWeight ? 1u : 0u,
                                           description->fontPosture ? 1u : 0u};
  // A name that is not installed only moves on to the next name; running out of memory fails the look-up.
  fontengine::EngineError local = 0;
  fontengine::FontFace* face =
      fontengine::DeviceFontCache::fontForName(&local, context->deviceFonts, &request);
  if (fontengine::engineErrorKind(local) == fontengine::kKindOutOfMemory)
    fontengine::setEngineError(status, local);
  return face;
}

}  // namespace

ResolvedFont resolveFont(FontDescriptionObject* description, textengine::TextEngineContext* context,
                         fontengine::EngineError* status) {
  const std::u16string& list = description->fontName;
  const uint32_t style = (description->fontWeight ? 1u : 0u) | (description->fontPosture ? 2u : 0u);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u',', start);
    if (end == std::u16string::npos) end = list.size();
    size_t first = start;
    size_t last = end;
    while (first < last && isSpaceUnit(list[first])) ++first;
    while (last > first && isSpaceUnit(list[last - 1])) --last;
    if (last > first) {
      korvex::String* name = engine_natives::stringOfUnits(description, list.substr(first, last - first));
      if (description->fontLookup) {
        ResolvedFont found = embeddedFontNamed(description, name, style);
        if (found.face) return found;
      } else if (fontengine::FontFace* face = deviceFontNamed(description, name, context, status)) {
        return {face, nullptr};
      }
    }
    start = end + 1;
  }
  return {context->defaultFont(status), nullptr};
}

}  // namespace coreplayer
