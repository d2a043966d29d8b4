// TextRenderer's static natives: the movie's anti-aliasing tables installed from script, the player-wide
// anti-aliasing override and maximum level of the root movie, and the display mode (always "crt").
// Enumerated strings are compared exactly.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "platform/host/globals/ct_globals.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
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

// ---- the legacy interpreter's TextRenderer (its native classes 2150 and 2151)

constexpr int32_t kLegacyTextRendererClass = 2151, kLegacyTextRendererAlias = 2150;
enum : int32_t {
  kLegacySetTable = 0,
  kLegacySetTableAlias = 1,
  kLegacyGetAntiAliasType = 2,
  kLegacySetAntiAliasType = 3,
  kLegacyGetMaxLevel = 4,
  kLegacySetMaxLevel = 5,
  kLegacyGetDisplayMode = 10,
  kLegacySetDisplayMode = 11,
};

bool isLegacyText(coreplayer::ScriptAtom a) {
  uint32_t kind = coreplayer::atomKind(a);
  return kind == coreplayer::kKindString || kind == coreplayer::kKindName;
}

std::string legacyText(coreplayer::LegacyBridge& bridge, coreplayer::ScriptAtom a) {
  char* text = bridge.atomToCString(a);
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

// The legacy style names, compared exactly: "normal" 0, "bold" 1, "italic" 2, "bolditalic" 3.
int32_t legacyStyleOf(const std::string& name) {
  static constexpr const char* kNames[] = {"normal", "bold", "italic", "bolditalic"};
  for (int32_t i = 0; i < 4; i++)
    if (name == kNames[i]) return i;
  return 0;
}

// The element's number property, or the default when it holds no number.
float legacyNumber(coreplayer::LegacyBridge& bridge, coreplayer::ScriptObject* entry, const char* name,
                   float fallback) {
  coreplayer::ScriptAtom value = coreplayer::kUndefinedValue;
  if (!bridge.getPropertyByName(entry, name, &value, 0, nullptr)) return fallback;
  uint32_t kind = coreplayer::atomKind(value);
  if (kind != coreplayer::kKindInteger && kind != coreplayer::kKindNumber) return fallback;
  return static_cast<float>(bridge.toNumber(value, false));
}

void legacySetTable(coreplayer::LegacyBridge& bridge, coreplayer::ScriptPlayer* root,
                    const coreplayer::NativeCallInfo& call) {
  if (call.argc < 4 || !isLegacyText(call.args[0]) || !isLegacyText(call.args[1]) ||
      !isLegacyText(call.args[2]))
    return;
  coreplayer::ScriptObject* array = coreplayer::atomObject(call.args[3]);
  if (!array) return;
  const std::string name = legacyText(bridge, call.args[0]);
  const int32_t style = legacyStyleOf(legacyText(bridge, call.args[1]));
  const int32_t colorType = legacyText(bridge, call.args[2]) == "light" ? adv::kColorLight : adv::kColorDark;
  // Rows are plain numbers: no collected object is held while they are gathered.
  std::vector<adv::CsmTableEntry> rows;
  const int32_t count = bridge.arrayLength(array);
  for (int32_t i = 0; i < count; i++) {
    coreplayer::ScriptAtom element = coreplayer::kUndefinedValue;
    if (!bridge.readProperty(array, bridge.intToNameAtom(i), &element, 0, nullptr)) continue;
    coreplayer::ScriptObject* entry = coreplayer::atomObject(element);
    if (!entry) continue;
    adv::CsmTableEntry row;
    row.fontSize = legacyNumber(bridge, entry, "fontSize", 16.0f);
    row.insideCutoff = legacyNumber(bridge, entry, "insideCutoff", 0.5f);
    row.outsideCutoff = legacyNumber(bridge, entry, "outsideCutoff", -0.56f);
    row.colorType = colorType;
    rows.push_back(row);
  }
  if (root->getSwfVersion() > 8) {
    adv::installScriptTable(root, name.c_str(), style, rows.data(), static_cast<int32_t>(rows.size()));
  } else {
    adv::setCsmTable(adv::movieCsmTables(root), name.c_str(), style, rows.data(),
                     static_cast<int32_t>(rows.size()));
  }
  markChanged(root);
}

void legacyTextRendererNative(coreplayer::NativeCallInfo& call) {
  coreplayer::CorePlayer* p = call.player;
  coreplayer::LegacyBridge* bridge = p ? p->legacyBridge() : nullptr;
  coreplayer::ScriptPlayer* root = p ? p->rootMovie() : nullptr;
  if (!bridge || !root) return;
  const int32_t version = static_cast<int32_t>(root->getSwfVersion());
  switch (static_cast<int32_t>(call.index)) {
    case kLegacySetTable:
    case kLegacySetTableAlias:
      legacySetTable(*bridge, root, call);
      return;
    case kLegacyGetAntiAliasType: {
      int32_t mode = root->textAntiAliasMode;
      call.result = bridge->cstringToNameAtom(mode == 1                                ? "on"
                                              : mode == adv::kAntiAliasOverrideDefault ? "default"
                                                                                       : "off",
                                              version);
      return;
    }
    case kLegacySetAntiAliasType: {
      if (call.argc < 1) return;
      coreplayer::ScriptPlayer* movie = call.target ? call.target->clipMovie() : nullptr;
      if (!movie) movie = root;
      const std::string value = legacyText(*bridge, call.args[0]);
      movie->textAntiAliasMode = value == "on" ? 1 : value == "default" ? adv::kAntiAliasOverrideDefault : 0;
      return;
    }
    case kLegacyGetMaxLevel:
      call.result = bridge->numberToAtom(root->textAntiAliasLevel);
      return;
    case kLegacySetMaxLevel: {
      if (call.argc < 1) return;
      const double value = bridge->toNumber(call.args[0], false);
      for (int32_t level : kMaxLevels) {
        if (value == level && level != root->textAntiAliasLevel) {
          root->textAntiAliasLevel = level;
          markChanged(root);
        }
      }
      return;
    }
    case kLegacyGetDisplayMode:
      call.result = bridge->cstringToNameAtom("crt", version);
      return;
    case kLegacySetDisplayMode:
      if (call.argc != 1 || !isLegacyText(call.args[0])) return;
      if (p->globals) {
        host::CTGlobals& globals = p->globals->host();
        host::CriticalSectionLock hold(globals.mardleLock());
        adv::getMardle(globals)->renderType = 0;
      }
      markChanged(root);
      return;
    default:
      return;
  }
}

const bool legacyRegistered =
    (coreplayer::registerLegacyNativeClass(kLegacyTextRendererClass, &legacyTextRendererNative),
     coreplayer::registerLegacyNativeClass(kLegacyTextRendererAlias, &legacyTextRendererNative), true);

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
