// The compiled members of vexil.text::TextField and TextFormat's constructor.
//
// The rich-text clipboard format is XML text: a root <vexilrichtext version="1"/> with one <textformat>
// child per run, whose attributes are the run's format properties named by TextField.richTextFields and
// whose text is the run's characters inside one pair of parentheses (so spaces at either end survive the
// XML reader's whitespace rules). It is written and read through the core library's XML class, so its
// current settings (pretty printing, indentation) shape the text, and every natives call goes through the
// receiver's method table.
//
// The rich text is outside input (the clipboard): pasteRichText turns every error of the reader and of the
// field's natives into false, and a paste never grows the field beyond maxChars.
#include <cmath>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xmllist_object.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
namespace core_natives = scripts_core::natives;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace {

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kRichTextNotParsed = 2138;

// The properties of a TextFormat that the rich-text format carries, in the order they are written.
constexpr const char* kRichTextFields[] = {"font",          "size",   "color",   "bold",        "italic",
                                           "underline",     "url",    "target",  "align",       "leftMargin",
                                           "rightMargin",   "indent", "leading", "blockIndent", "kerning",
                                           "letterSpacing", "display"};

Atom text(MethodEnv* env, const char* latin1) {
  return net::text(env, latin1);
}

Atom intAtom(MethodEnv* env, double v) {
  return env->core()->doubleToAtom(v);
}

// s.substring(a, b) of the String class: bounds clamped to the string, reversed bounds swapped. A null
// string is the null-reference error of a member call on it.
String* substring(MethodFrame* frame, Atom s, double a, double b) {
  if (korvex::isNullOrUndefined(s)) korvex::aotThrowNullReceiver(frame->env(), s);
  return core_natives::String_AS3_substring(korvex::aotToString(frame, s), a, b);
}

// A public name made at run time, as an element or attribute name of E4X (`x.name`, `x.@name`).
korvex::Multiname xmlName(MethodEnv* env, const char* latin1, bool attribute) {
  korvex::AvmCore* core = env->core();
  korvex::Multiname name(core->findPublicNamespace(), core->internStringLatin1(latin1));
  if (attribute) name.setFlags(name.flags() | korvex::Multiname::kAttribute);
  return name;
}

korvex::ClassClosure* xmlClass(MethodEnv* env) {
  return env->toplevel()->builtinClass(scripts_core_ids::kClass_XML);
}

// new XML(source), as the XML class parses a literal.
korvex::XMLObject* parseXml(MethodFrame* frame, Atom source) {
  Atom argv[] = {xmlClass(frame->env())->toAtom(), source};
  Atom made = korvex::aotConstruct(frame, argv[0], 2, argv);
  korvex::aotCoerceToType(frame->env(), made, xmlClass(frame->env())->ivtable()->traits());
  return korvex::asXMLObject(made);
}

Atom getter(MethodFrame* frame, korvex::ScriptObject* self, uint32_t dispatchId) {
  return callVirtual(frame, dispatchId, self->toAtom(), {});
}

// Whether a caught value is an Error (or of a subclass of it), which pasteRichText's handler takes.
bool isError(MethodFrame* frame, const korvex::ScriptThrow& thrown) {
  if (!thrown.exception->isCatchableByScript()) return false;
  korvex::ClassClosure* error = frame->env()->toplevel()->builtinClass(korvex::kErrorClassIndex);
  return korvex::aotIsType(frame, thrown.exception->value(), error->toAtom());
}

}  // namespace

namespace compiled {

void TextField_classInit(coreplayer::TextFieldClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constexpr int32_t count = int32_t(sizeof kRichTextFields / sizeof kRichTextFields[0]);
  Atom names[count];
  for (int32_t i = 0; i < count; i++) names[i] = text(env, kRichTextFields[i]);
  korvex::ArrayObject* fields = korvex::aotNewArray(&frame, count, names);
  self->coerceAndSetSlot(ids::kSlot_TextField_static_richTextFields, fields->toAtom());
}

String* TextField_get_selectedText(coreplayer::TextFieldObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom all = getter(&frame, self, ids::kDisp_TextField_get_text);
  double begin =
      korvex::AvmCore::toNumber(getter(&frame, self, ids::kDisp_TextField_get_selectionBeginIndex));
  double end = korvex::AvmCore::toNumber(getter(&frame, self, ids::kDisp_TextField_get_selectionEndIndex));
  return substring(&frame, all, begin, end);
}

void TextField_appendText(coreplayer::TextFieldObject* self, String* newText, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom at[2];
  for (Atom& a : at) {
    Atom all = getter(&frame, self, ids::kDisp_TextField_get_text);
    if (korvex::isNullOrUndefined(all)) korvex::aotThrowNullReceiver(env, all);
    a = korvex::intToAtom(int32_t(korvex::aotToString(&frame, all)->length()));
  }
  callVirtual(&frame, ids::kDisp_TextField_replaceText, self->toAtom(),
              {at[0], at[1], newText ? newText->toAtom() : korvex::kNullObjectAtom});
}

String* TextField_copyRichText(coreplayer::TextFieldObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom begin = getter(&frame, self, ids::kDisp_TextField_get_selectionBeginIndex);
  Atom end = getter(&frame, self, ids::kDisp_TextField_get_selectionEndIndex);
  return korvex::aotCoerceToString(
      &frame, callVirtual(&frame, ids::kDisp_TextField_getXMLText, self->toAtom(), {begin, end}));
}

String* TextField_getXMLText(coreplayer::TextFieldObject* self, int32_t beginIndex, int32_t endIndex,
                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom runs = callVirtual(&frame, ids::kDisp_TextField_getTextRuns, self->toAtom(),
                          {korvex::intToAtom(beginIndex), korvex::intToAtom(endIndex)});
  Atom raw = getter(&frame, self, ids::kDisp_TextField_getRawText);
  korvex::XMLObject* root = parseXml(&frame, text(env, "<vexilrichtext version=\"1\"/>"));
  korvex::Multiname length = xmlName(env, "length", false);
  korvex::Multiname children = xmlName(env, "vexilrichtext", false);
  korvex::Traits* runType =
      geom::libraryClass(&frame, ids::kClass_TextRun, ids::kName_TextRun)->ivtable()->traits();
  korvex::ClassClosure* field = geom::libraryClass(&frame, ids::kClass_TextField, ids::kName_TextField);
  String* open = core->internStringLatin1("(");
  String* close = core->internStringLatin1(")");
  for (uint32_t i = 0; korvex::AvmCore::toNumber(korvex::aotGetProperty(&frame, &length, runs)) > double(i);
       i++) {
    core->pollInterrupt(env->method()->flags());
    Atom item = korvex::aotGetUintIndex(&frame, i, runs);
    korvex::aotCoerceToType(env, item, runType);
    if (korvex::isNullOrUndefined(item)) korvex::aotThrowNullReceiver(env, item);
    auto* run = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(item));
    String* runText =
        substring(&frame, raw, korvex::AvmCore::toNumber(run->getSlotAtom(ids::kSlot_TextRun_beginIndex)),
                  korvex::AvmCore::toNumber(run->getSlotAtom(ids::kSlot_TextRun_endIndex)));
    String* body = core->escapeElementValue(String::concat(String::concat(open, runText), close), false);
    String* markup = String::concat(core->internStringLatin1("<textformat>"), body);
    markup = String::concat(markup, core->internStringLatin1("</textformat>"));
    korvex::XMLObject* element = parseXml(&frame, markup->toAtom());

    Atom format = run->getSlotAtom(ids::kSlot_TextRun_textFormat);
    Atom names = field->getSlotAtom(ids::kSlot_TextField_static_richTextFields);
    for (uint32_t j = 0;
         korvex::AvmCore::toNumber(korvex::aotGetProperty(&frame, &length, names)) > double(j); j++) {
      core->pollInterrupt(env->method()->flags());
      String* name = korvex::aotToString(&frame, korvex::aotGetUintIndex(&frame, j, names));
      korvex::Multiname property = net::runtimeName(env, name);
      Atom value = korvex::aotGetProperty(&frame, &property, format);
      if (korvex::isNullOrUndefined(value)) continue;
      korvex::Multiname attribute = net::runtimeName(env, name);
      attribute.setFlags(attribute.flags() | korvex::Multiname::kAttribute);
      korvex::aotSetProperty(&frame, &attribute, element->toAtom(), value);
    }
    // root.vexilrichtext += element: the sum assigned back appends it after the existing children.
    Atom list = korvex::aotGetProperty(&frame, &children, root->toAtom());
    korvex::aotSetProperty(&frame, &children, root->toAtom(), korvex::aotAdd(core, list, element->toAtom()));
  }
  return core_natives::XML_AS3_toXMLString(root);
}

void TextField_insertXMLText(coreplayer::TextFieldObject* self, int32_t beginIndex, int32_t endIndex,
                             String* richText, bool pasting, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  // XML(richText): the conversion function, whose reader's errors propagate.
  Atom argv[] = {korvex::kNullObjectAtom, richText ? richText->toAtom() : korvex::kNullObjectAtom};
  Atom converted = korvex::aotCallValue(&frame, xmlClass(env)->toAtom(), 2, argv);
  korvex::aotCoerceToType(env, converted, xmlClass(env)->ivtable()->traits());
  if (korvex::isNullOrUndefined(converted)) korvex::aotThrowNullReceiver(env, converted);
  Atom root = converted;
  korvex::Multiname version = xmlName(env, "version", true);
  if (!korvex::aotEquals(&frame, korvex::aotGetProperty(&frame, &version, root), text(env, "1")))
    env->toplevel()->throwError(kRichTextNotParsed);

  int32_t start = beginIndex < endIndex ? beginIndex : endIndex;
  int32_t end = beginIndex < endIndex ? endIndex : beginIndex;
  korvex::Multiname textformat = xmlName(env, "textformat", false);
  Atom elements = korvex::aotGetProperty(&frame, &textformat, root);
  auto* list = korvex::asXMLListObject(elements);
  int32_t count = list ? core_natives::XMLList_AS3_length(list) : 0;
  Atom self_ = self->toAtom();
  if (count == 0) {
    callVirtual(&frame, ids::kDisp_TextField_replaceText, self_,
                {korvex::intToAtom(start), korvex::intToAtom(end), core->emptyString()->toAtom()});
    return;
  }
  korvex::ClassClosure* formatClass =
      geom::libraryClass(&frame, ids::kClass_TextFormat, ids::kName_TextFormat);
  for (int32_t i = 0; i < count; i++) {
    core->pollInterrupt(env->method()->flags());
    korvex::XMLObject* element = korvex::asXMLObject(korvex::aotGetUintIndex(&frame, uint32_t(i), elements));
    if (!element) korvex::aotThrowNullReference(env);
    Atom ctorArgs[] = {formatClass->toAtom()};
    Atom format = korvex::aotConstruct(&frame, formatClass->toAtom(), 1, ctorArgs);

    korvex::XMLListObject* attributes = core_natives::XML_AS3_attributes(element);
    int32_t attributeCount = core_natives::XMLList_AS3_length(attributes);
    for (int32_t a = 0; a < attributeCount; a++) {
      core->pollInterrupt(env->method()->flags());
      korvex::XMLObject* attribute =
          korvex::asXMLObject(korvex::aotGetUintIndex(&frame, uint32_t(a), attributes->toAtom()));
      String* name = korvex::aotToString(&frame, core_natives::XML_AS3_localName(attribute));
      Atom value = core_natives::XML_AS3_toString(attribute)->toAtom();
      if (name->equalsLatin1("bold") || name->equalsLatin1("italic") || name->equalsLatin1("underline"))
        value = korvex::aotEquals(&frame, value, text(env, "true")) ? korvex::kTrueAtom : korvex::kFalseAtom;
      korvex::Multiname property = net::runtimeName(env, name);
      korvex::aotSetProperty(&frame, &property, format, value);
    }

    String* content = core_natives::XMLList_AS3_toString(core_natives::XML_AS3_children(element));
    String* runText = core_natives::String_AS3_substring(content, 1, double(content->length()) - 1);

    if (pasting) {
      int32_t maxChars = korvex::aotToInt32(nullptr, getter(&frame, self, ids::kDisp_TextField_get_maxChars));
      if (maxChars > 0) {
        double length = korvex::AvmCore::toNumber(getter(&frame, self, ids::kDisp_TextField_get_length));
        int32_t room = korvex::aotToInt32(nullptr, intAtom(env, (double(end) - start) + (maxChars - length)));
        if (room < int32_t(runText->length())) {
          if (room < 1) return;
          runText = runText->substring(0, room);
        }
      }
    }
    int32_t runLength = int32_t(runText->length());
    callVirtual(&frame, ids::kDisp_TextField_replaceText, self_,
                {korvex::intToAtom(start), korvex::intToAtom(end), runText->toAtom()});
    callVirtual(&frame, ids::kDisp_TextField_setTextFormat, self_,
                {format, korvex::intToAtom(start), intAtom(env, double(start) + runLength)});
    start = korvex::aotToInt32(nullptr, intAtom(env, double(start) + runLength));
    if (pasting)
      callVirtual(&frame, ids::kDisp_TextField_setSelection, self_,
                  {korvex::intToAtom(start), korvex::intToAtom(start)});
    end = start;
  }
}

bool TextField_pasteRichText(coreplayer::TextFieldObject* self, String* richText, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!richText)
    env->toplevel()->throwError(korvex::kTypeErrorClass, kNullArgument,
                                env->core()->internStringLatin1("richText"));
  Atom begin = getter(&frame, self, ids::kDisp_TextField_get_selectionBeginIndex);
  Atom end = getter(&frame, self, ids::kDisp_TextField_get_selectionEndIndex);
  korvex::ExceptionFrame handler(env->core(), korvex::ExceptionFrame::kHandle);
  try {
    callVirtual(&frame, ids::kDisp_TextField_insertXMLText, self->toAtom(),
                {begin, end, richText->toAtom(), korvex::kTrueAtom});
    handler.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    handler.beginCatch();
    if (!isError(&frame, thrown)) env->core()->throwException(thrown.exception);
    return false;
  }
}

// Each argument that is neither null nor undefined goes through the setter of its name, in order.
void TextFormat_construct(coreplayer::TextFormatObject* self, String* font, Atom size, Atom color, Atom bold,
                          Atom italic, Atom underline, String* url, String* target, String* align,
                          Atom leftMargin, Atom rightMargin, Atom indent, Atom leading, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  auto atom = [](String* s) { return s ? s->toAtom() : korvex::kNullObjectAtom; };
  const struct {
    uint32_t setter;
    Atom value;
  } assignments[] = {
      {ids::kDisp_TextFormat_set_font, atom(font)},
      {ids::kDisp_TextFormat_set_size, size},
      {ids::kDisp_TextFormat_set_color, color},
      {ids::kDisp_TextFormat_set_bold, bold},
      {ids::kDisp_TextFormat_set_italic, italic},
      {ids::kDisp_TextFormat_set_underline, underline},
      {ids::kDisp_TextFormat_set_url, atom(url)},
      {ids::kDisp_TextFormat_set_target, atom(target)},
      {ids::kDisp_TextFormat_set_align, atom(align)},
      {ids::kDisp_TextFormat_set_leftMargin, leftMargin},
      {ids::kDisp_TextFormat_set_rightMargin, rightMargin},
      {ids::kDisp_TextFormat_set_indent, indent},
      {ids::kDisp_TextFormat_set_leading, leading},
  };
  for (const auto& a : assignments)
    if (!korvex::isNullOrUndefined(a.value)) callVirtual(&frame, a.setter, self->toAtom(), {a.value});
}

}  // namespace compiled

}  // namespace scripts_platform
