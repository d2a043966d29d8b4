// Class 113, the legacy StyleSheet: binding an object as a style sheet, reading CSS text into an object of
// selector objects, a CSS font-family list as the player's face list, and a "#rrggbb" colour. The readers
// are the classic text model's (text/classic/model/css_parser.h); the values they give are strings of
// UTF-8 text whatever the content's version.
#include <optional>
#include <string>

#include "legacy/natives/native_call.h"
#include "legacy/natives/text_records.h"
#include "player/core/legacy/native_classes.h"
#include "text/classic/model/css_parser.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyStyleSheetClass = 113;
constexpr uint8_t kObjectStyleSheet = 23;

enum StyleSheetMethod : uint64_t {
  kConstructor = 0,
  kRefresh = 100,
  kParseCss = 101,
  kParseFontFamily = 102,
  kParseColor = 103,
};

ScriptAtom utf8Value(CorePlayer* player, const std::string& text) {
  StringRep16* rep = VexilString16::fromUtf8(*player, text.c_str(), 7).rep();
  return stringAtom(rep ? rep : player->emptyString16());
}

ScriptAtom parsedCss(LegacyBridge& bridge, CorePlayer* player, const std::string& text) {
  const std::optional<textclassic::CssStyles> styles =
      textclassic::parseLegacyCss(text, player->contentVersion());
  if (!styles) return kNullValue;
  ScriptObject* result = bridge.createScriptObject();
  if (!result) return kNullValue;
  for (const textclassic::CssStyles::Style& style : styles->styles) {
    ScriptObject* selector = bridge.createScriptObject();
    if (!selector) return kNullValue;
    for (const auto& [key, value] : style.declarations)
      selector->setSlot(player->internName(key.c_str()), utf8Value(player, value), 0);
    result->setSlot(player->internName(style.name.c_str()), objectAtom(selector), 0);
  }
  return objectAtom(result);
}

void legacyStyleSheetNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  CorePlayer* player = call.player;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (!self) return;
  if (call.index >= kParseCss && call.index <= kParseColor && call.argc > 0)
    bridge->objectToNameAtom(callArguments(call));
  switch (call.index) {
    case kConstructor:
      if (isPlainObject(self)) self->kind = kObjectStyleSheet;
      break;
    case kParseCss:
      call.result = call.argc > 0 ? parsedCss(*bridge, player, argumentText(*bridge, call, 0)) : kNullValue;
      break;
    case kParseFontFamily: {
      call.result = kNullValue;
      if (call.argc == 0) break;
      const std::optional<std::string> names =
          textclassic::parseCssFontFamily(argumentText(*bridge, call, 0));
      call.result = utf8Value(player, names.value_or(""));
      break;
    }
    case kParseColor: {
      const std::optional<uint32_t> colour =
          call.argc > 0 ? textclassic::parseLegacyCssColor(argumentText(*bridge, call, 0)) : std::nullopt;
      call.result = colour ? bridge->numberToAtom(*colour) : kNullValue;
      break;
    }
    case kRefresh:
      refreshStyleSheetFields(player, self);
      break;
    default:
      break;
  }
}

const bool styleSheetRegistered = registerLegacyNativeClass(kLegacyStyleSheetClass, &legacyStyleSheetNative);

}  // namespace

}  // namespace coreplayer
