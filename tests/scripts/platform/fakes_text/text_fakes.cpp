// Strong definitions of the classic-text natives that the text classes' compiled members call, replacing
// the weak fallbacks in the test binaries only. The state is the one of text_fakes.h.
#include "tests/scripts/platform/fakes_text/text_fakes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace fakes {

const char* const kFormatProperties[kFormatPropertyCount] = {
    "align",  "blockIndent", "bold",    "bullet",    "color",      "display",       "font",
    "indent", "italic",      "kerning", "leading",   "leftMargin", "letterSpacing", "rightMargin",
    "size",   "tabStops",    "target",  "underline", "url"};

int formatPropertyIndex(const char* name) {
  for (int i = 0; i < kFormatPropertyCount; i++)
    if (!std::strcmp(kFormatProperties[i], name)) return i;
  abort();
}

TextFakes& textFakes() {
  static TextFakes state;
  return state;
}

void resetTextFakes() {
  TextFakes& f = textFakes();
  f.formats.clear();
  f.fields.clear();
  f.styleTables.clear();
  f.updates = 0;
  f.calls.clear();
  for (void*& p : f.pinned) p = nullptr;
  f.pins = 0;
}

}  // namespace fakes

namespace {

namespace ids = scripts_platform_ids;
using fakes::FormatState;
using fakes::FormatValue;
using korvex::Atom;

void pin(const void* p) {
  fakes::TextFakes& f = fakes::textFakes();
  if (f.pins == fakes::TextFakes::kPins) abort();  // a test that keeps this many objects is broken
  f.pinned[f.pins++] = const_cast<void*>(p);
}

FormatState& formatOf(const korvex::ScriptObject* self) {
  auto& formats = fakes::textFakes().formats;
  auto found = formats.find(self);
  if (found != formats.end()) return found->second;
  pin(self);
  return formats[self];
}

fakes::FieldState& fieldOf(const korvex::ScriptObject* self) {
  auto& fields = fakes::textFakes().fields;
  auto found = fields.find(self);
  if (found != fields.end()) return found->second;
  pin(self);
  return fields[self];
}

std::u16string units(korvex::String* s) {
  std::u16string out;
  for (int32_t i = 0; i < s->length(); i++) out.push_back(char16_t(s->charAt(i)));
  return out;
}

korvex::String* string(korvex::ScriptObject* self, const std::u16string& s) {
  return self->core()->newStringUTF16(s.data(), int32_t(s.size()));
}

FormatValue valueOf(Atom a) {
  FormatValue v;
  if (korvex::isNullOrUndefined(a)) return v;
  if (korvex::isBoolean(a)) {
    v.kind = FormatValue::kBoolean;
    v.boolean = a == korvex::kTrueAtom;
  } else if (korvex::isNumber(a)) {
    v.kind = FormatValue::kNumber;
    v.number = korvex::AvmCore::toNumber(a);
  } else if (korvex::isString(a)) {
    v.kind = FormatValue::kString;
    v.string = units(reinterpret_cast<korvex::String*>(korvex::atomPointer(a)));
  } else {
    v.kind = FormatValue::kObject;
    v.object = a;
    pin(reinterpret_cast<void*>(korvex::atomPointer(a)));
  }
  return v;
}

Atom atomOf(korvex::ScriptObject* self, const FormatValue& v) {
  switch (v.kind) {
    case FormatValue::kUnset:
      return korvex::kNullObjectAtom;
    case FormatValue::kBoolean:
      return v.boolean ? korvex::kTrueAtom : korvex::kFalseAtom;
    case FormatValue::kNumber:
      return self->core()->doubleToAtom(v.number);
    case FormatValue::kString:
      return string(self, v.string)->toAtom();
    case FormatValue::kObject:
      return v.object;
  }
  return korvex::kNullObjectAtom;
}

const char* kindName(const FormatValue& v) {
  static const char* const names[] = {"null", "boolean", "number", "string", "object"};
  return names[v.kind];
}

void store(korvex::ScriptObject* self, const char* name, Atom value) {
  FormatValue v = valueOf(value);
  // The kerning setter keeps a Boolean: true for the integer 1 only.
  if (!std::strcmp(name, "kerning") && v.kind == FormatValue::kNumber) {
    v.kind = FormatValue::kBoolean;
    v.boolean = v.number == 1;
  }
  fakes::textFakes().calls.push_back(std::string(name) + ":" + kindName(v));
  formatOf(self)[size_t(fakes::formatPropertyIndex(name))] = v;
}

Atom load(korvex::ScriptObject* self, const char* name) {
  return atomOf(self, formatOf(self)[size_t(fakes::formatPropertyIndex(name))]);
}

korvex::String* loadString(korvex::ScriptObject* self, const char* name) {
  Atom a = load(self, name);
  return korvex::isString(a) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(a)) : nullptr;
}

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

korvex::ClassClosure* platformClass(korvex::ScriptObject* self, int32_t index) {
  return static_cast<coreplayer::PlayerToplevel*>(self->toplevel())->platformClasses()->lazyGetClass(index);
}

void clampSelection(fakes::FieldState& f) {
  int32_t length = int32_t(f.text.size());
  f.selectionBegin = std::clamp(f.selectionBegin, 0, length);
  f.selectionEnd = std::clamp(f.selectionEnd, 0, length);
  if (f.selectionBegin > f.selectionEnd) std::swap(f.selectionBegin, f.selectionEnd);
}

}  // namespace

namespace natives {

#define TEXT_FORMAT_OBJECT_PROPERTY(name)                                      \
  Atom TextFormat_get_##name(coreplayer::TextFormatObject* self) {             \
    return load(self, #name);                                                  \
  }                                                                            \
  void TextFormat_set_##name(coreplayer::TextFormatObject* self, Atom value) { \
    store(self, #name, value);                                                 \
  }
#define TEXT_FORMAT_STRING_PROPERTY(name)                                                 \
  korvex::String* TextFormat_get_##name(coreplayer::TextFormatObject* self) {             \
    return loadString(self, #name);                                                       \
  }                                                                                       \
  void TextFormat_set_##name(coreplayer::TextFormatObject* self, korvex::String* value) { \
    store(self, #name, stringAtom(value));                                                \
  }

TEXT_FORMAT_STRING_PROPERTY(align)
TEXT_FORMAT_OBJECT_PROPERTY(blockIndent)
TEXT_FORMAT_OBJECT_PROPERTY(bold)
TEXT_FORMAT_OBJECT_PROPERTY(bullet)
TEXT_FORMAT_OBJECT_PROPERTY(color)
TEXT_FORMAT_STRING_PROPERTY(display)
TEXT_FORMAT_STRING_PROPERTY(font)
TEXT_FORMAT_OBJECT_PROPERTY(indent)
TEXT_FORMAT_OBJECT_PROPERTY(italic)
TEXT_FORMAT_OBJECT_PROPERTY(kerning)
TEXT_FORMAT_OBJECT_PROPERTY(leading)
TEXT_FORMAT_OBJECT_PROPERTY(leftMargin)
TEXT_FORMAT_OBJECT_PROPERTY(letterSpacing)
TEXT_FORMAT_OBJECT_PROPERTY(rightMargin)
TEXT_FORMAT_OBJECT_PROPERTY(size)
TEXT_FORMAT_STRING_PROPERTY(target)
TEXT_FORMAT_OBJECT_PROPERTY(underline)
TEXT_FORMAT_STRING_PROPERTY(url)

#undef TEXT_FORMAT_OBJECT_PROPERTY
#undef TEXT_FORMAT_STRING_PROPERTY

korvex::ArrayObject* TextFormat_get_tabStops(coreplayer::TextFormatObject* self) {
  Atom a = load(self, "tabStops");
  return korvex::isNullOrUndefined(a)
             ? nullptr
             : reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a))->asArray();
}
void TextFormat_set_tabStops(coreplayer::TextFormatObject* self, korvex::ArrayObject* value) {
  store(self, "tabStops", value ? value->toAtom() : korvex::kNullObjectAtom);
}

korvex::String* TextField_get_text(coreplayer::TextFieldObject* self) {
  return string(self, fieldOf(self).text);
}
void TextField_set_text(coreplayer::TextFieldObject* self, korvex::String* value) {
  if (!value)
    self->toplevel()->throwError(korvex::kTypeErrorClass, 2007, self->core()->internStringLatin1("text"));
  fakes::FieldState& f = fieldOf(self);
  f.text = units(value);
  f.formats.assign(f.text.size(), FormatState{});
  clampSelection(f);
}
korvex::String* TextField_getRawText(coreplayer::TextFieldObject* self) {
  return string(self, fieldOf(self).text);
}
int32_t TextField_get_length(coreplayer::TextFieldObject* self) {
  return int32_t(fieldOf(self).text.size());
}
int32_t TextField_get_maxChars(coreplayer::TextFieldObject* self) {
  return fieldOf(self).maxChars;
}
void TextField_set_maxChars(coreplayer::TextFieldObject* self, int32_t value) {
  fieldOf(self).maxChars = value;
}
int32_t TextField_get_selectionBeginIndex(coreplayer::TextFieldObject* self) {
  return fieldOf(self).selectionBegin;
}
int32_t TextField_get_selectionEndIndex(coreplayer::TextFieldObject* self) {
  return fieldOf(self).selectionEnd;
}
int32_t TextField_get_caretIndex(coreplayer::TextFieldObject* self) {
  return fieldOf(self).selectionEnd;
}
void TextField_setSelection(coreplayer::TextFieldObject* self, int32_t beginIndex, int32_t endIndex) {
  fakes::FieldState& f = fieldOf(self);
  f.selectionBegin = beginIndex;
  f.selectionEnd = endIndex;
  clampSelection(f);
}

void TextField_replaceText(coreplayer::TextFieldObject* self, int32_t beginIndex, int32_t endIndex,
                           korvex::String* text) {
  if (!text)
    self->toplevel()->throwError(korvex::kTypeErrorClass, 2007, self->core()->internStringLatin1("text"));
  fakes::FieldState& f = fieldOf(self);
  if (f.styleSheet) self->toplevel()->throwError(2009);
  f.replaceCalls++;
  if (endIndex < beginIndex || beginIndex < 0 || endIndex < 0) return;
  int32_t length = int32_t(f.text.size());
  int32_t begin = std::min(beginIndex, length);
  int32_t end = std::min(endIndex, length);
  FormatState inherited = begin > 0 ? f.formats[size_t(begin - 1)] : FormatState{};
  std::u16string inserted = units(text);
  f.text.replace(size_t(begin), size_t(end - begin), inserted);
  f.formats.erase(f.formats.begin() + begin, f.formats.begin() + end);
  f.formats.insert(f.formats.begin() + begin, inserted.size(), inherited);
  clampSelection(f);
}

void TextField_setTextFormat(coreplayer::TextFieldObject* self, coreplayer::TextFormatObject* format,
                             int32_t beginIndex, int32_t endIndex) {
  if (!format)
    self->toplevel()->throwError(korvex::kTypeErrorClass, 2007, self->core()->internStringLatin1("format"));
  fakes::FieldState& f = fieldOf(self);
  int32_t length = int32_t(f.text.size());
  int32_t begin = beginIndex < 0 ? 0 : std::min(beginIndex, length);
  int32_t end = endIndex < 0 ? length : std::clamp(endIndex, begin, length);
  const FormatState& given = formatOf(format);
  for (int32_t i = begin; i < end; i++)
    for (size_t p = 0; p < given.size(); p++)
      if (given[p].kind != FormatValue::kUnset) f.formats[size_t(i)][p] = given[p];
}

korvex::ArrayObject* TextField_getTextRuns(coreplayer::TextFieldObject* self, int32_t beginIndex,
                                           int32_t endIndex) {
  fakes::FieldState& f = fieldOf(self);
  int32_t begin = std::max(beginIndex, 0);
  int32_t end = std::min(endIndex, int32_t(f.text.size()));
  if (end < begin) self->toplevel()->throwError(korvex::kArgumentErrorClass, 2005);
  korvex::ClassClosure* formatClass = platformClass(self, ids::kClass_TextFormat);
  korvex::ClassClosure* runClass = platformClass(self, ids::kClass_TextRun);
  korvex::ArrayObject* runs = korvex::ArrayClass::of(self->toplevel())->newArray(0);
  for (int32_t at = begin; at < end;) {
    int32_t stop = at + 1;
    while (stop < end && f.formats[size_t(stop)] == f.formats[size_t(at)]) stop++;
    Atom formatArgs[] = {formatClass->toAtom()};
    Atom format = formatClass->construct(0, formatArgs);
    formatOf(reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(format))) = f.formats[size_t(at)];
    Atom runArgs[] = {runClass->toAtom(), korvex::intToAtom(at), korvex::intToAtom(stop), format};
    runs->push(runClass->construct(3, runArgs));
    at = stop;
  }
  return runs;
}

Atom StyleSheet_private_get__styles(coreplayer::StyleSheetObject* self) {
  auto& tables = fakes::textFakes().styleTables;
  auto found = tables.find(self);
  return found == tables.end() ? korvex::kNullObjectAtom : found->second;
}
void StyleSheet_private_set__styles(coreplayer::StyleSheetObject* self, Atom styles) {
  if (!korvex::isObject(styles)) self->toplevel()->throwError(korvex::kTypeErrorClass, 2007);
  pin(self);
  pin(reinterpret_cast<void*>(korvex::atomPointer(styles)));
  fakes::textFakes().styleTables[self] = styles;
}
void StyleSheet_private__update(coreplayer::StyleSheetObject*) {
  fakes::textFakes().updates++;
}

// "selector { font-size: 12px; color: #ff0000 }" (any number of rules) as an Object of lower-case
// selectors whose styles have camel-cased names and String values; null for text it cannot read.
Atom StyleSheet_private__parseCSSInternal(coreplayer::StyleSheetObject* self, korvex::String* cssText) {
  if (!cssText) return korvex::kNullObjectAtom;
  korvex::Toplevel* top = self->toplevel();
  korvex::AvmCore* core = self->core();
  std::string css;
  for (int32_t i = 0; i < cssText->length(); i++) css.push_back(char(cssText->charAt(i)));
  auto trim = [](std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  auto newObject = [&] {
    Atom argv[] = {top->objectClass()->toAtom()};
    return top->objectClass()->construct(0, argv);
  };
  auto put = [&](Atom object, const std::string& name, Atom value) {
    korvex::Multiname property(core->findPublicNamespace(), core->internStringLatin1(name.c_str()));
    top->setProperty(object, property, value, korvex::toVTable(top, object));
  };
  Atom table = newObject();
  size_t at = 0;
  while (!trim(css.substr(at)).empty()) {
    size_t open = css.find('{', at), close = css.find('}', at);
    if (open == std::string::npos || close == std::string::npos || close < open)
      return korvex::kNullObjectAtom;
    std::string selector = trim(css.substr(at, open - at));
    for (char& c : selector) c = char(std::tolower(static_cast<unsigned char>(c)));
    Atom style = newObject();
    std::string body = css.substr(open + 1, close - open - 1);
    for (size_t d = 0; d < body.size();) {
      size_t end = body.find(';', d);
      if (end == std::string::npos) end = body.size();
      std::string declaration = body.substr(d, end - d);
      d = end + 1;
      size_t colon = declaration.find(':');
      if (colon == std::string::npos) continue;
      std::string name, css_name = trim(declaration.substr(0, colon));
      for (size_t i = 0; i < css_name.size(); i++)
        name.push_back(css_name[i] == '-' && i + 1 < css_name.size() ? char(std::toupper(css_name[++i]))
                                                                     : css_name[i]);
      put(style, name, core->newStringLatin1(trim(declaration.substr(colon + 1)).c_str())->toAtom());
    }
    put(table, selector, style);
    at = close + 1;
  }
  return table;
}

korvex::String* StyleSheet_private__parseCSSFontFamily(coreplayer::StyleSheetObject*,
                                                       korvex::String* fontFamily) {
  return fontFamily;
}

uint32_t StyleSheet_private__parseColor(coreplayer::StyleSheetObject*, korvex::String* color) {
  if (!color || color->length() < 2 || color->charAt(0) != '#') return 0;
  uint32_t value = 0;
  for (int32_t i = 1; i < color->length() && i <= 6; i++) {
    uint32_t c = color->charAt(i);
    if (c >= '0' && c <= '9')
      value = value * 16 + (c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      value = value * 16 + ((c | 0x20) - 'a' + 10);
    else
      return 0;
  }
  return value;
}

}  // namespace natives

}  // namespace scripts_platform
