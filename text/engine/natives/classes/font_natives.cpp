// Font's and Accessibility's natives. A Font object describes an embedded font character (found through
// the object's class, or through its key in the running movie's font tables), a font class that a script
// registered on the toplevel, or a device font family. hasGlyphs asks a DefineFont4 font's character map
// and bisects the code table of the other fonts inside the character's data. No accessibility service
// exists on this platform: Accessibility is inactive and refuses to send events.
#include <string>
#include <vector>

#include "net/security/security_context_url_view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/device/cg_text_device.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/font_object.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace {

namespace ids = scripts_platform_ids;
using coreplayer::CharacterDef;
using coreplayer::FontObject;
using coreplayer::PlayerToplevel;

constexpr int32_t kFeatureNotAvailable = 2014;  // IllegalOperationError
constexpr const char* kStyleNames[4] = {"regular", "bold", "italic", "boldItalic"};
constexpr int32_t kArrayCaseInsensitive = 1;

using coreplayer::toplevelOf;

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer bytes(s);
  return std::string(bytes.c_str(), size_t(bytes.length()));
}

bool isCff(const CharacterDef* def) {
  return def->tagCode == 91;
}

// The style bits (1 bold, 2 italic) of a font character: the flags of its tag, and of DefineFont those of
// the font-info tag that completed it.
uint32_t styleBitsOf(const CharacterDef* def) {
  const coreplayer::FontRecord* record = coreplayer::fontRecord(def);
  if (!record) return 0;
  if (def->tagCode == 10) {
    coreplayer::FontInfoCodes info;
    return coreplayer::fontInfoCodeTable(def, &info) ? (info.flags >> 1) & 3 : 0;
  }
  return record->flags & 3;
}

// Whether the character carries the name the Font takes: DefineFont4 with its font data, DefineFont2 and
// DefineFont3 always, DefineFont once a font-info tag completed it.
bool carriesFontInformation(const CharacterDef* def) {
  const coreplayer::FontRecord* record = coreplayer::fontRecord(def);
  if (!record) return false;
  if (isCff(def)) return record->flags & 0x04;
  if (def->tagCode == 48 || def->tagCode == 75) return true;
  return def->tagCode == 10 && record->infoTagCode != 0;
}

// Fills the object's strings from a font character (kind 3 only).
void fillFromCharacter(FontObject* self, const CharacterDef* def) {
  if (!def || def->kind != coreplayer::kFontChar) return;
  korvex::AvmCore* core = self->core();
  if (carriesFontInformation(def)) {
    std::string name;
    const bool named = coreplayer::fontCharacterName(def, &name);
    if (isCff(def) && name.empty()) name = "Builtin-Notdef";
    if (named || isCff(def))
      self->fontName = core->internString(
          core->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size())));
  }
  self->styleBits = styleBitsOf(def);
  self->fontStyle = core->internConstantString(kStyleNames[self->styleBits]);
  if (self->fontName)
    self->key = core->concatStrings(
        core->concatStrings(self->fontName.get(), core->internConstantString(" ")), self->fontStyle.get());
  self->fontType = core->internConstantString(isCff(def) ? "embeddedCFF" : "embedded");
}

CharacterDef* characterOfFontClass(FontObject* self) {
  return toplevelOf(self)->characterOfClass(self->traits(), coreplayer::kFontChar);
}

void fillIfEmpty(FontObject* self, const QZgc::RCMember<korvex::String>& field) {
  if (!field) fillFromCharacter(self, characterOfFontClass(self));
}

FontObject* newFont(PlayerToplevel* toplevel) {
  korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_Font);
  return korvex::ScriptObject::createOf<FontObject>(cls->ivtable(), cls->prototypePtr());
}

// The font character a Font object stands for: its class's, else the running movie's font of its key in
// the table of its type.
const CharacterDef* fontCharacterOf(FontObject* self) {
  if (const CharacterDef* def = characterOfFontClass(self)) return def;
  if (!self->key || !self->fontName) return nullptr;
  coreplayer::ScriptPlayer* movie = toplevelOf(self)->currentScriptPlayerOrThrow();
  if (!movie) return nullptr;
  const bool cff = self->fontType && utf8(self->fontType.get()) == "embeddedCFF";
  const auto& table = cff ? movie->font4Table : movie->fontTable;
  const std::string name = utf8(self->fontName.get());
  // The table key carries the tag's 0x40 flag too.
  for (uint32_t flag : {0u, 0x40u}) {
    auto entry = table.find(coreplayer::ScriptPlayer::fontKey(name.c_str(), self->styleBits | flag));
    if (entry != table.end() && entry->second) return entry->second;
  }
  return nullptr;
}

// Whether every unit of the string has a glyph in the character (which has a code table).
bool everyUnitFound(const CharacterDef* def, korvex::String* s, bool* hasTable) {
  korvex::StringUtf16Buffer units(s);
  const char16_t* u = units.c_str();
  const int32_t n = int32_t(units.length());
  if (isCff(def)) {
    coreplayer::EngineFont* engine = def->kindData.font.engine;
    *hasTable = engine != nullptr;
    if (!engine) return false;
    for (int32_t i = 0; i < n; i++)
      if (engine->glyphIndex(u[i]) == coreplayer::EngineFont::kNoGlyph) return false;
    return true;
  }
  coreplayer::SortedCodes codes;
  *hasTable = coreplayer::SortedCodes::of(def, &codes);
  if (!*hasTable) return false;
  for (int32_t i = 0; i < n; i++)
    if (codes.find(u[i]) < 0) return false;
  return true;
}

void addFontsOfTable(PlayerToplevel* toplevel, korvex::ArrayObject* out,
                     const std::unordered_map<std::string, CharacterDef*>& table) {
  for (const auto& [key, def] : table) {
    if (!def) continue;
    FontObject* font = newFont(toplevel);
    fillFromCharacter(font, def);
    out->push(font->toAtom());
  }
}

bool deviceFontEnumerationClosed(PlayerToplevel* toplevel) {
  coreplayer::CorePlayer* player = toplevel->playerCore()->player();
  if (!player) return true;
  std::shared_ptr<coreplayer::UrlSecurityContext> context =
      coreplayer::urlContextOf(player, toplevel->currentSecurityContextOrThrow());
  return player->isDeviceFontEnumerationClosed(context.get());
}

}  // namespace

namespace scripts_platform::natives {

korvex::String* Font_get_fontName(FontObject* self) {
  fillIfEmpty(self, self->fontName);
  return self->fontName.get();
}
korvex::String* Font_get_fontStyle(FontObject* self) {
  fillIfEmpty(self, self->fontStyle);
  return self->fontStyle.get();
}
korvex::String* Font_get_fontType(FontObject* self) {
  fillIfEmpty(self, self->fontType);
  return self->fontType.get();
}

bool Font_hasGlyphs(FontObject* self, korvex::String* str) {
  PlayerToplevel::checkNull(self, str, "string");
  const CharacterDef* def = fontCharacterOf(self);
  if (!def || def->kind != coreplayer::kFontChar) return false;
  bool hasTable = false;
  const bool found = everyUnitFound(def, str, &hasTable);
  if (!hasTable) return false;
  return str->length() == 0 || found;
}

korvex::ArrayObject* Font_static_enumerateFonts(coreplayer::FontClass* self, bool enumerateDeviceFonts) {
  PlayerToplevel* toplevel = toplevelOf(self);
  korvex::AvmCore* core = self->core();
  korvex::ArrayObject* out = korvex::ArrayClass::of(toplevel)->newArray();
  // The running movie's embedded fonts, then those of the other movies that share the toplevel.
  std::vector<coreplayer::ScriptPlayer*> movies{toplevel->currentScriptPlayerOrThrow()};
  for (coreplayer::ScriptPlayer* movie : toplevel->liveMovies())
    if (movie != movies.front()) movies.push_back(movie);
  for (coreplayer::ScriptPlayer* movie : movies) {
    if (!movie) continue;
    addFontsOfTable(toplevel, out, movie->fontTable);
    addFontsOfTable(toplevel, out, movie->font4Table);
  }
  for (bool cff : {false, true})
    for (uint32_t i = 0; i < toplevel->registeredFontCount(cff); i++)
      if (korvex::ScriptObject* font = toplevel->registeredFontAt(cff, i)) out->push(font->toAtom());
  if (enumerateDeviceFonts && !deviceFontEnumerationClosed(toplevel)) {
    for (const std::string& family : textclassic::enumerateDeviceFontFamilies()) {
      FontObject* font = newFont(toplevel);
      font->fontName = core->internString(
          core->newStringUTF8(reinterpret_cast<const uint8_t*>(family.data()), int32_t(family.size())));
      font->fontStyle = core->internConstantString("regular");
      font->fontType = core->internConstantString("device");
      out->push(font->toAtom());
    }
  }
  korvex::ArrayClass::of(toplevel)->genericSortOn(out->toAtom(),
                                                  core->internConstantString("fontName")->toAtom(),
                                                  korvex::intToAtom(kArrayCaseInsensitive));
  return out;
}

void Font_static_registerFont(coreplayer::FontClass* self, korvex::ClassClosure* font) {
  PlayerToplevel* toplevel = toplevelOf(self);
  PlayerToplevel::checkNull(self, font, "font");
  const CharacterDef* def = toplevel->characterOfClass(font->ivtable()->traits(), coreplayer::kFontChar);
  if (!def) toplevel->throwArgumentErrorName(korvex::kInvalidArgumentError, "font");
  korvex::Atom none = korvex::kUndefinedAtom;
  auto* instance = coreplayer::engine_natives::nativeOfAtom<FontObject>(font->construct(0, &none));
  // A class bound to a font character that does not extend Font gives no Font to register.
  if (!instance) toplevel->throwArgumentErrorName(korvex::kInvalidArgumentError, "font");
  fillFromCharacter(instance, def);
  const std::string key = instance->key ? utf8(instance->key.get()) : std::string();
  toplevel->registerFont(isCff(def), key, instance);
}

bool Accessibility_static_get_active(coreplayer::AccessibilityClass*) {
  return false;
}

void Accessibility_static_sendEvent(coreplayer::AccessibilityClass* self, coreplayer::DisplayObject*,
                                    uint32_t, uint32_t, bool) {
  self->toplevel()->throwIllegalOperationError(kFeatureNotAvailable);
}

// No accessibility service: nothing to update.
void Accessibility_static_updateProperties(coreplayer::AccessibilityClass*) {}

}  // namespace scripts_platform::natives
