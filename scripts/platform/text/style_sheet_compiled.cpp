// The compiled members of vexil.text::StyleSheet. The sheet keeps two tables: `_css`, the styles as
// script gave them (plain Objects of CSS-like property names, copied in and out, so no caller shares one),
// and `_styles`, the native format table, which holds the TextFormat derived from each style by
// `transform`. Every change of a style recomputes its format (`doTransform`), and every batch of changes
// ends in one `_update`, which makes the fields that use the sheet format themselves again.
//
// Members that the class calls on itself go through the receiver's method table, so a subclass's
// override runs; the CSS reader and the colour and font-family readers are natives.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/platform_types.h"
#include "scripts_core/scripts_core_natives.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/uri_coding.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace {

Atom newObject(MethodFrame* frame) {
  return korvex::aotNewObject(frame, 0, nullptr)->toAtom();
}

// name.toLowerCase(): a null name is the null-reference error of the call, undefined the undefined one.
String* lowerCase(MethodEnv* env, Atom name) {
  if (korvex::isNullOrUndefined(name)) korvex::aotThrowNullReceiver(env, name);
  return scripts_core::natives::String_AS3_toLowerCase(reinterpret_cast<String*>(korvex::atomPointer(name)));
}

Atom atomOf(String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

// The style table; reading one of its entries on a null table is the null-reference error.
Atom css(korvex::ScriptObject* self) {
  return self->getSlotAtom(ids::kSlot_StyleSheet_private__css);
}

Atom entry(MethodFrame* frame, Atom table, String* name) {
  korvex::Multiname property = net::runtimeName(frame->env(), name);
  return korvex::aotGetProperty(frame, &property, table);
}

void store(MethodFrame* frame, Atom table, String* name, Atom value) {
  korvex::Multiname property = net::runtimeName(frame->env(), name);
  korvex::aotSetProperty(frame, &property, table, value);
}

// The style's property by name (undefined when absent).
Atom styleValue(MethodFrame* frame, Atom style, const char* name) {
  korvex::Multiname property = net::runtimeName(frame->env(), frame->env()->core()->internStringLatin1(name));
  return korvex::aotGetProperty(frame, &property, style);
}

bool equalsText(MethodFrame* frame, Atom value, const char* latin1) {
  return korvex::aotEquals(frame, value, net::text(frame->env(), latin1));
}

double parseInt(MethodFrame* frame, Atom value) {
  return korvex::globalParseInt(frame->env()->toplevel(), korvex::aotToString(frame, value), 0);
}

void set(MethodFrame* frame, korvex::ScriptObject* format, uint32_t setter, Atom value) {
  callVirtual(frame, setter, format->toAtom(), {value});
}

}  // namespace

namespace compiled {

void StyleSheet_construct(coreplayer::StyleSheetObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_StyleSheet_private__css, newObject(&frame));
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_StyleSheet_private_set__styles, self->toAtom(), {newObject(&frame)});
}

Atom StyleSheet_getStyle(coreplayer::StyleSheetObject* self, String* styleName, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  String* name = lowerCase(env, atomOf(styleName));
  Atom style = entry(&frame, css(self), name);
  return callVirtual(&frame, ids::kDisp_StyleSheet_private__copy, self->toAtom(), {style});
}

void StyleSheet_setStyle(coreplayer::StyleSheetObject* self, String* styleName, Atom styleObject,
                         MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  String* name = lowerCase(env, atomOf(styleName));
  Atom copy = callVirtual(&frame, ids::kDisp_StyleSheet_private__copy, self->toAtom(), {styleObject});
  store(&frame, css(self), name, copy);
  callVirtual(&frame, ids::kDisp_StyleSheet_private_doTransform, self->toAtom(), {name->toAtom()});
  callVirtual(&frame, ids::kDisp_StyleSheet_private__update, self->toAtom(), {});
}

void StyleSheet_clear(coreplayer::StyleSheetObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_StyleSheet_private__css, newObject(&frame));
  callVirtual(&frame, ids::kDisp_StyleSheet_private_set__styles, self->toAtom(), {newObject(&frame)});
  callVirtual(&frame, ids::kDisp_StyleSheet_private__update, self->toAtom(), {});
}

korvex::ArrayObject* StyleSheet_get_styleNames(coreplayer::StyleSheetObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom table = css(self);
  if (korvex::isNullOrUndefined(table)) korvex::aotThrowNullReceiver(env, table);
  korvex::ArrayObject* names = korvex::aotNewArray(&frame, 0, nullptr);
  int32_t index = 0;
  for (Atom cursor = table; korvex::hasNext2(env, cursor, index);) {
    env->core()->pollInterrupt(env->method()->flags());
    names->push(korvex::nextName(env, cursor, index));
  }
  return names;
}

coreplayer::TextFormatObject* StyleSheet_transform(coreplayer::StyleSheetObject* self, Atom style,
                                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (korvex::isNullOrUndefined(style)) return nullptr;
  korvex::ClassClosure* formatClass =
      geom::libraryClass(&frame, ids::kClass_TextFormat, ids::kName_TextFormat);
  Atom ctorArgs[] = {formatClass->toAtom()};
  auto* format = reinterpret_cast<korvex::ScriptObject*>(
      korvex::atomPointer(korvex::aotConstruct(&frame, formatClass->toAtom(), 1, ctorArgs)));
  korvex::AvmCore* core = env->core();
  auto present = [&](Atom v) { return korvex::AvmCore::toBoolean(v); };
  auto number = [&](double d) { return core->doubleToAtom(d); };
  auto string = [&](Atom v) { return korvex::aotToString(&frame, v)->toAtom(); };

  Atom v = styleValue(&frame, style, "textAlign");
  if (present(v)) set(&frame, format, ids::kDisp_TextFormat_set_align, string(v));
  v = styleValue(&frame, style, "fontSize");
  if (present(v)) {
    double size = parseInt(&frame, v);
    if (size > 0) set(&frame, format, ids::kDisp_TextFormat_set_size, number(size));
  }
  v = styleValue(&frame, style, "textDecoration");
  if (equalsText(&frame, v, "none"))
    set(&frame, format, ids::kDisp_TextFormat_set_underline, korvex::kFalseAtom);
  else if (equalsText(&frame, v, "underline"))
    set(&frame, format, ids::kDisp_TextFormat_set_underline, korvex::kTrueAtom);
  v = styleValue(&frame, style, "marginLeft");
  if (present(v)) set(&frame, format, ids::kDisp_TextFormat_set_leftMargin, number(parseInt(&frame, v)));
  v = styleValue(&frame, style, "marginRight");
  if (present(v)) set(&frame, format, ids::kDisp_TextFormat_set_rightMargin, number(parseInt(&frame, v)));
  v = styleValue(&frame, style, "leading");
  if (present(v)) set(&frame, format, ids::kDisp_TextFormat_set_leading, number(parseInt(&frame, v)));
  v = styleValue(&frame, style, "kerning");
  if (equalsText(&frame, v, "true"))
    set(&frame, format, ids::kDisp_TextFormat_set_kerning, korvex::intToAtom(1));
  else if (equalsText(&frame, v, "false"))
    set(&frame, format, ids::kDisp_TextFormat_set_kerning, korvex::intToAtom(0));
  else
    set(&frame, format, ids::kDisp_TextFormat_set_kerning, number(parseInt(&frame, v)));
  v = styleValue(&frame, style, "letterSpacing");
  if (present(v))
    set(&frame, format, ids::kDisp_TextFormat_set_letterSpacing,
        number(korvex::globalParseFloat(env->toplevel(), korvex::aotToString(&frame, v))));
  v = styleValue(&frame, style, "fontFamily");
  if (present(v))
    set(&frame, format, ids::kDisp_TextFormat_set_font,
        callVirtual(&frame, ids::kDisp_StyleSheet_private__parseCSSFontFamily, self->toAtom(), {string(v)}));
  v = styleValue(&frame, style, "display");
  if (present(v)) set(&frame, format, ids::kDisp_TextFormat_set_display, string(v));
  v = styleValue(&frame, style, "fontWeight");
  if (equalsText(&frame, v, "bold"))
    set(&frame, format, ids::kDisp_TextFormat_set_bold, korvex::kTrueAtom);
  else if (equalsText(&frame, v, "normal"))
    set(&frame, format, ids::kDisp_TextFormat_set_bold, korvex::kFalseAtom);
  v = styleValue(&frame, style, "fontStyle");
  if (equalsText(&frame, v, "italic"))
    set(&frame, format, ids::kDisp_TextFormat_set_italic, korvex::kTrueAtom);
  else if (equalsText(&frame, v, "normal"))
    set(&frame, format, ids::kDisp_TextFormat_set_italic, korvex::kFalseAtom);
  v = styleValue(&frame, style, "textIndent");
  if (present(v)) set(&frame, format, ids::kDisp_TextFormat_set_indent, number(parseInt(&frame, v)));
  v = styleValue(&frame, style, "color");
  if (present(v)) {
    Atom color = callVirtual(&frame, ids::kDisp_StyleSheet_private__parseColor, self->toAtom(), {string(v)});
    set(&frame, format, ids::kDisp_TextFormat_set_color, color);
  }
  return static_cast<coreplayer::TextFormatObject*>(format);
}

void StyleSheet_parseCSS(coreplayer::StyleSheetObject* self, String* CSSText, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom parsed =
      callVirtual(&frame, ids::kDisp_StyleSheet_private__parseCSSInternal, self->toAtom(), {atomOf(CSSText)});
  if (!korvex::isNullOrUndefined(parsed)) {
    int32_t index = 0;
    for (Atom cursor = parsed; korvex::hasNext2(env, cursor, index);) {
      env->core()->pollInterrupt(env->method()->flags());
      String* name = korvex::aotToString(&frame, korvex::nextName(env, cursor, index));
      Atom copy = callVirtual(&frame, ids::kDisp_StyleSheet_private__copy, self->toAtom(),
                              {entry(&frame, parsed, name)});
      store(&frame, css(self), name, copy);
      callVirtual(&frame, ids::kDisp_StyleSheet_private_doTransform, self->toAtom(), {name->toAtom()});
    }
  }
  callVirtual(&frame, ids::kDisp_StyleSheet_private__update, self->toAtom(), {});
}

void StyleSheet_private_doTransform(coreplayer::StyleSheetObject* self, String* n, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom style = entry(&frame, css(self), n);
  if (style == korvex::kUndefinedAtom) style = korvex::kNullObjectAtom;
  Atom format = callVirtual(&frame, ids::kDisp_StyleSheet_transform, self->toAtom(), {style});
  Atom styles = callVirtual(&frame, ids::kDisp_StyleSheet_private_get__styles, self->toAtom(), {});
  store(&frame, styles, n, format);
}

// A shallow copy of what typeof calls an object (null included: an empty copy); null for anything else.
Atom StyleSheet_private__copy(coreplayer::StyleSheetObject*, Atom o, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!korvex::aotTypeof(&frame, o)->equalsLatin1("object")) return korvex::kNullObjectAtom;
  Atom copy = newObject(&frame);
  if (korvex::isNullOrUndefined(o)) return copy;
  int32_t index = 0;
  for (Atom cursor = o; korvex::hasNext2(env, cursor, index);) {
    env->core()->pollInterrupt(env->method()->flags());
    String* name = korvex::aotToString(&frame, korvex::nextName(env, cursor, index));
    store(&frame, copy, name, entry(&frame, o, name));
  }
  return copy;
}

}  // namespace compiled

}  // namespace scripts_platform
