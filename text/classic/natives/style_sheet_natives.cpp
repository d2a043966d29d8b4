// StyleSheet's natives: its format table `_styles`, the refresh of the fields that use the sheet, the CSS
// reader (rules as an Object of lower-case
// selector names to Objects of camel-cased declarations, all values Strings), the font family mapper and
// the colour reader. The reading itself is the model's (css_parser.h); here its results become script
// values.
#include <string_view>

#include "natives/instance_glue.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/util/c_string.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/classic/model/css_parser.h"
#include "text/classic/natives/text_glue.h"
#include "text/classic/natives/text_natives.h"
#include "vm/core/binding_calls.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"

namespace coreplayer {

korvex::ScriptObject* createStyleSheetObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<StyleSheetObject>(classObject);
}

const textclassic::TextFormatRecord* StyleSheetObject::getStyle(const std::string& name) {
  korvex::ScriptObject* table = styles();
  if (!table) return nullptr;
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  auto* top = static_cast<PlayerToplevel*>(toplevel());
  korvex::ExceptionFrame guard(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(foldLower(static_cast<uint8_t>(c)));
    korvex::String* key = core->internStringUTF8(reinterpret_cast<const uint8_t*>(lower.data()),
                                                 static_cast<int32_t>(lower.size()));
    korvex::Multiname property(core->findPublicNamespace(), key);
    const korvex::Atom value = top->getProperty(table->toAtom(), property, table->vtable());
    const textclassic::TextFormatRecord* record = nullptr;
    if (!korvex::isNullOrUndefined(value)) {
      korvex::ClassClosure* formatClass = top->platformClass(scripts_platform_ids::kClass_TextFormat);
      if (!formatClass->isType(value))
        top->throwArgumentError(text_natives::kIncorrectType, core->internConstantString("0"),
                                core->internConstantString("TextFormat"));
      record = &reinterpret_cast<TextFormatObject*>(korvex::atomPointer(value))->record;
    }
    guard.endTry();
    return record;
  } catch (const korvex::ScriptThrow& thrown) {
    guard.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, this);
    return nullptr;
  }
}

}  // namespace coreplayer

namespace scripts_platform::natives {

namespace tn = coreplayer::text_natives;
using korvex::Atom;

namespace {

Atom newPlainObject(korvex::ScriptObject* self) {
  korvex::Toplevel* top = self->toplevel();
  Atom argv[] = {top->objectClass()->toAtom()};
  return top->objectClass()->construct(0, argv);
}

// The text fields under `node` that use `sheet` read their text again, children before their parent.
void refreshFieldsUsing(coreplayer::SObject* node, coreplayer::StyleSheetObject* sheet, int32_t depth) {
  if (!node || depth > 4096) return;
  for (coreplayer::SObject* c = node->firstChild(); c; c = c->nextSibling())
    refreshFieldsUsing(c, sheet, depth + 1);
  auto* field = dynamic_cast<textclassic::RichEdit*>(node->editText());
  if (field && field->styleSheetHolder() == sheet) {
    field->reapplyStyleSheet();
    node->setDirty(coreplayer::SObject::kChanged);
  }
}

void putProperty(korvex::ScriptObject* self, Atom object, const std::string& name, Atom value) {
  korvex::AvmCore* core = self->core();
  korvex::Toplevel* top = self->toplevel();
  korvex::String* key = core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()),
                                               static_cast<int32_t>(name.size()));
  korvex::Multiname property(core->findPublicNamespace(), key);
  top->setProperty(object, property, value, korvex::toVTable(top, object));
}

}  // namespace

Atom StyleSheet_private_get__styles(coreplayer::StyleSheetObject* self) {
  korvex::ScriptObject* styles = self->styles();
  return styles ? styles->toAtom() : korvex::kNullObjectAtom;
}

void StyleSheet_private_set__styles(coreplayer::StyleSheetObject* self, Atom styles) {
  if (!korvex::isObject(styles) || korvex::isNull(styles)) {
    coreplayer::PlayerAvmCore* core = tn::coreOf(self);
    self->toplevel()->throwArgumentError(tn::kIncorrectType, core->internConstantString("0"),
                                         core->internConstantString("Object"));
  }
  self->setStyles(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(styles)));
}

void StyleSheet_private__update(coreplayer::StyleSheetObject* self) {
  coreplayer::CorePlayer* player = tn::coreOf(self)->player();
  if (!player) return;
  for (coreplayer::DisplayListPart* part : player->displayLists)
    if (auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(part))
      refreshFieldsUsing(list->root, self, 0);
}

Atom StyleSheet_private__parseCSSInternal(coreplayer::StyleSheetObject* self, korvex::String* cssText) {
  if (!cssText) return korvex::kNullObjectAtom;
  korvex::StringUtf8Buffer text(cssText);
  std::optional<textclassic::CssStyles> parsed =
      textclassic::parseCss(std::string_view(text.c_str(), static_cast<size_t>(text.length())));
  if (!parsed) return korvex::kNullObjectAtom;
  // One style object at a time: the table and the style being filled live on the scanned stack.
  Atom table = newPlainObject(self);
  for (const textclassic::CssStyles::Style& style : parsed->styles) {
    Atom object = newPlainObject(self);
    for (const auto& [key, value] : style.declarations)
      putProperty(self, object, key, tn::stringOfUtf8(self, value)->toAtom());
    putProperty(self, table, style.name, object);
  }
  return table;
}

korvex::String* StyleSheet_private__parseCSSFontFamily(coreplayer::StyleSheetObject* self,
                                                       korvex::String* fontFamily) {
  if (!fontFamily) return nullptr;
  korvex::StringUtf8Buffer text(fontFamily);
  std::optional<std::string> names =
      textclassic::parseCssFontFamily(std::string_view(text.c_str(), static_cast<size_t>(text.length())));
  return names ? tn::stringOfUtf8(self, *names) : nullptr;
}

uint32_t StyleSheet_private__parseColor(coreplayer::StyleSheetObject*, korvex::String* color) {
  if (!color) return 0;
  korvex::StringUtf8Buffer text(color);
  return textclassic::parseCssColor(std::string_view(text.c_str(), static_cast<size_t>(text.length())));
}

}  // namespace scripts_platform::natives
