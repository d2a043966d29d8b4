// TextRenderer's static natives: the movie's anti-aliasing tables installed from script, the player-wide
// anti-aliasing override and maximum level of the root movie, and the display mode (always "crt").
// Enumerated strings are compared exactly.
#include <algorithm>
#include <iterator>
#include <vector>

#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/natives/text_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"

namespace {

namespace tn = coreplayer::text_natives;
namespace adv = textclassic::advanced;
namespace ids = scripts_platform_ids;

constexpr int32_t kMaxLevels[] = {3, 4, 7};

coreplayer::ScriptPlayer* rootMovie(korvex::ScriptObject* self) {
  coreplayer::CorePlayer* player = tn::coreOf(self)->player();
  return player ? player->rootMovie() : nullptr;
}

void markChanged(coreplayer::ScriptPlayer* movie) {
  if (movie && movie->displayNode) movie->displayNode->setDirty(coreplayer::SObject::kChanged);
}

float numberProperty(korvex::ScriptObject* self, korvex::ScriptObject* entry, const char* name) {
  korvex::Atom value =
      tn::toplevelOf(self)->getPublicProperty(entry, tn::coreOf(self)->internConstantString(name));
  return static_cast<float>(korvex::AvmCore::toNumber(value));
}

}  // namespace

namespace scripts_platform::natives {

korvex::String* TextRenderer_static_get_antiAliasType(coreplayer::TextRendererClass* self) {
  coreplayer::ScriptPlayer* root = rootMovie(self);
  int32_t mode = root ? root->textAntiAliasMode : adv::kAntiAliasOverrideDefault;
  return tn::coreOf(self)->internConstantString(mode == 1                                ? "on"
                                                : mode == adv::kAntiAliasOverrideDefault ? "default"
                                                                                         : "off");
}

void TextRenderer_static_set_antiAliasType(coreplayer::TextRendererClass* self, korvex::String* value) {
  tn::requireNonNull(self, value, "antialiasType");
  coreplayer::ScriptPlayer* root = rootMovie(self);
  if (!root) return;
  root->textAntiAliasMode = value->equalsLatin1("on")        ? 1
                            : value->equalsLatin1("default") ? adv::kAntiAliasOverrideDefault
                                                             : 0;
}

int32_t TextRenderer_static_get_maxLevel(coreplayer::TextRendererClass* self) {
  coreplayer::ScriptPlayer* root = rootMovie(self);
  return root ? root->textAntiAliasLevel : 4;
}

void TextRenderer_static_set_maxLevel(coreplayer::TextRendererClass* self, int32_t value) {
  coreplayer::ScriptPlayer* root = rootMovie(self);
  if (!root || value == root->textAntiAliasLevel) return;
  if (std::find(std::begin(kMaxLevels), std::end(kMaxLevels), value) == std::end(kMaxLevels)) return;
  root->textAntiAliasLevel = value;
  markChanged(root);
}

korvex::String* TextRenderer_static_get_displayMode(coreplayer::TextRendererClass* self) {
  return tn::coreOf(self)->internConstantString("crt");
}

void TextRenderer_static_set_displayMode(coreplayer::TextRendererClass* self, korvex::String* value) {
  if (value) tn::coreOf(self)->internString(value);
}

void TextRenderer_static_setAdvancedAntiAliasingTable(coreplayer::TextRendererClass* self,
                                                      korvex::String* fontName, korvex::String* fontStyle,
                                                      korvex::String* colorType, korvex::ArrayObject* table) {
  tn::requireNonNull(self, fontName, "fontName");
  tn::requireNonNull(self, fontStyle, "fontStyle");
  tn::requireNonNull(self, colorType, "colorType");
  coreplayer::PlayerAvmCore* core = tn::coreOf(self);
  coreplayer::CorePlayer* player = core->player();
  if (!player) return;
  coreplayer::ScriptPlayer* movie = nullptr;
  if (player->contentVersion() < 10) {
    movie = player->rootMovie();
  } else if (coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(core)) {
    movie = context->movie();
  }
  if (!movie) return;
  korvex::StringUtf8Buffer name(fontName);
  korvex::StringUtf8Buffer style(fontStyle);
  const int32_t light = colorType->equalsLatin1("light") ? adv::kColorLight : adv::kColorDark;
  // Every element is checked before anything changes.
  korvex::ClassClosure* settingsClass = tn::toplevelOf(self)->platformClass(ids::kClass_CSMSettings);
  const uint32_t length = table ? table->getLength() : 0;
  for (uint32_t i = 0; i < length; i++) {
    if (!settingsClass || !settingsClass->isType(table->getUintProperty(i))) {
      self->toplevel()->throwArgumentError(tn::kIncorrectType, core->internConstantString("4"),
                                           core->internConstantString("CSMSettings"));
    }
  }
  // Rows are plain numbers: no collected object is held while they are gathered.
  std::vector<adv::CsmTableEntry> rows(length);
  for (uint32_t i = 0; i < length; i++) {
    auto* entry = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(table->getUintProperty(i)));
    rows[i].fontSize = numberProperty(self, entry, "fontSize");
    rows[i].insideCutoff = numberProperty(self, entry, "insideCutoff");
    rows[i].outsideCutoff = numberProperty(self, entry, "outsideCutoff");
    rows[i].colorType = light;
  }
  adv::installScriptTable(movie, name.c_str(), adv::csmStyleOf(style.c_str()), rows.data(),
                          static_cast<int32_t>(rows.size()));
  markChanged(player->rootMovie());
}

}  // namespace scripts_platform::natives
