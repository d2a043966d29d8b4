// The compiled members of the text engine's blocks, lines, content elements and justifiers: the
// constructors' assignment orders, the argument checks of line creation, the copies that the block's
// tabStops and textJustifier accessors make in both directions (so a caller never holds the block's own
// objects), the choice of justifier by locale, and the guards of the two classes that script may only
// subclass. The layout itself is native; every native is reached through the receiver's method table.
#include <vector>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts/platform/platform_types.h"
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
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;
using scripts_core::callVirtual;

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kCannotInstantiate = 2012;

Atom atomOf(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}
Atom atomOf(String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}
template <class T>
T* objectOf(Atom a) {
  return korvex::isObject(a) && !korvex::isNull(a) ? reinterpret_cast<T*>(korvex::atomPointer(a)) : nullptr;
}

[[noreturn]] void invalidParameter(MethodEnv* env) {
  env->toplevel()->throwError(korvex::kArgumentErrorClass, kInvalidParameter);
}

korvex::ClassClosure* libraryClass(MethodFrame* frame, int32_t index, uint32_t name) {
  return geom::libraryClass(frame, index, name);
}

// Whether self is an instance of the library class itself, not of a subclass (its qualified class name).
bool isExactly(MethodFrame* frame, korvex::ScriptObject* self, int32_t index, uint32_t name) {
  return self->traits() == libraryClass(frame, index, name)->ivtable()->traits();
}

// Copies of the tab stops of a Vector: each element's alignment, position and token in a new TabStop.
korvex::VectorObject* copyTabStops(MethodFrame* frame, korvex::VectorObject* source) {
  MethodEnv* env = frame->env();
  korvex::ClassClosure* tabStop = libraryClass(frame, ids::kClass_TabStop, ids::kName_TabStop);
  korvex::VectorObject* copy = korvex::VectorClass::newVector(env->toplevel(), tabStop, 0);
  for (uint32_t i = 0; i < source->length(); i++) {
    env->core()->pollInterrupt(env->method()->flags());
    Atom stop = source->getUintProperty(i);
    if (korvex::isNullOrUndefined(stop)) korvex::aotThrowNullReceiver(env, stop);
    Atom made = net::construct(frame, ids::kClass_TabStop, ids::kName_TabStop,
                               {callVirtual(frame, ids::kDisp_TabStop_get_alignment, stop, {}),
                                callVirtual(frame, ids::kDisp_TabStop_get_position, stop, {}),
                                callVirtual(frame, ids::kDisp_TabStop_get_decimalAlignmentToken, stop, {})});
    copy->push(&made, 1);
  }
  return copy;
}

// The checks that createTextLine and recreateTextLine share: a previous line must be valid and of this
// block (and not the line to reuse), the width within the line limits (a negative one only when fitting).
void checkLineArguments(MethodFrame* frame, korvex::ScriptObject* self, korvex::ScriptObject* previousLine,
                        korvex::ScriptObject* reused, double width, bool fitSomething) {
  MethodEnv* env = frame->env();
  if (previousLine) {
    korvex::ClassClosure* validity =
        libraryClass(frame, ids::kClass_TextLineValidity, ids::kName_TextLineValidity);
    Atom valid = validity->getSlotAtom(ids::kSlot_TextLineValidity_static_VALID);
    if (!korvex::aotEquals(
            frame, callVirtual(frame, ids::kDisp_TextLine_get_validity, previousLine->toAtom(), {}), valid) ||
        callVirtual(frame, ids::kDisp_TextLine_get_textBlock, previousLine->toAtom(), {}) != self->toAtom() ||
        previousLine == reused)
      invalidParameter(env);
  }
  korvex::ClassClosure* line = libraryClass(frame, ids::kClass_TextLine, ids::kName_TextLine);
  double maxWidth = korvex::AvmCore::toNumber(line->getSlotAtom(ids::kSlot_TextLine_static_MAX_LINE_WIDTH));
  if ((width < 0 && !fitSomething) || width > maxWidth) invalidParameter(env);
}

coreplayer::TextLineObject* createLine(MethodFrame* frame, korvex::ScriptObject* self,
                                       korvex::ScriptObject* previousLine, double width, double lineOffset,
                                       bool fitSomething, korvex::ScriptObject* reused) {
  korvex::AvmCore* core = frame->env()->core();
  Atom line = callVirtual(frame, ids::kDisp_TextBlock_private_DoCreateTextLine, self->toAtom(),
                          {atomOf(previousLine), core->doubleToAtom(width), core->doubleToAtom(lineOffset),
                           fitSomething ? korvex::kTrueAtom : korvex::kFalseAtom, atomOf(reused)});
  return objectOf<coreplayer::TextLineObject>(line);
}

}  // namespace

namespace compiled {

void TextBlock_construct(coreplayer::TextBlockObject* self, coreplayer::ContentElementObject* content,
                         korvex::ObjectVectorObject* tabStops, coreplayer::TextJustifierObject* textJustifier,
                         String* lineRotation, String* baselineZero, int32_t bidiLevel,
                         bool applyNonLinearFontScaling,
                         coreplayer::FontDescriptionObject* baselineFontDescription, double baselineFontSize,
                         MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  scripts_core::constructBase(env, me);
  if (content) callVirtual(&frame, ids::kDisp_TextBlock_set_content, me, {content->toAtom()});
  if (tabStops) callVirtual(&frame, ids::kDisp_TextBlock_set_tabStops, me, {tabStops->toAtom()});
  Atom justifier = atomOf(textJustifier);
  if (!textJustifier) {
    korvex::ClassClosure* cls = libraryClass(&frame, ids::kClass_TextJustifier, ids::kName_TextJustifier);
    justifier = callVirtual(&frame, ids::kDisp_TextJustifier_static_getJustifierForLocale, cls->toAtom(),
                            {net::text(env, "en")});
  }
  callVirtual(&frame, ids::kDisp_TextBlock_set_textJustifier, me, {justifier});
  callVirtual(&frame, ids::kDisp_TextBlock_set_lineRotation, me, {atomOf(lineRotation)});
  if (baselineZero && baselineZero->length() > 0)
    callVirtual(&frame, ids::kDisp_TextBlock_set_baselineZero, me, {baselineZero->toAtom()});
  callVirtual(&frame, ids::kDisp_TextBlock_set_bidiLevel, me, {korvex::intToAtom(bidiLevel)});
  callVirtual(&frame, ids::kDisp_TextBlock_set_applyNonLinearFontScaling, me,
              {applyNonLinearFontScaling ? korvex::kTrueAtom : korvex::kFalseAtom});
  if (baselineFontDescription) {
    callVirtual(&frame, ids::kDisp_TextBlock_set_baselineFontDescription, me,
                {baselineFontDescription->toAtom()});
    callVirtual(&frame, ids::kDisp_TextBlock_set_baselineFontSize, me,
                {env->core()->doubleToAtom(baselineFontSize)});
  }
}

coreplayer::TextLineObject* TextBlock_createTextLine(coreplayer::TextBlockObject* self,
                                                     coreplayer::TextLineObject* previousLine, double width,
                                                     double lineOffset, bool fitSomething, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (korvex::isNullOrUndefined(callVirtual(&frame, ids::kDisp_TextBlock_get_content, self->toAtom(), {})))
    return nullptr;
  checkLineArguments(&frame, self, previousLine, nullptr, width, fitSomething);
  if (width == 0 && !fitSomething) return nullptr;
  return createLine(&frame, self, previousLine, width, lineOffset, fitSomething, nullptr);
}

coreplayer::TextLineObject* TextBlock_recreateTextLine(coreplayer::TextBlockObject* self,
                                                       coreplayer::TextLineObject* textLine,
                                                       coreplayer::TextLineObject* previousLine, double width,
                                                       double lineOffset, bool fitSomething, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!textLine) invalidParameter(env);
  checkLineArguments(&frame, self, previousLine, textLine, width, fitSomething);
  textLine->coerceAndSetSlot(ids::kSlot_TextLine_userData, korvex::kNullObjectAtom);
  return createLine(&frame, self, previousLine, width, lineOffset, fitSomething, textLine);
}

coreplayer::TextJustifierObject* TextBlock_get_textJustifier(coreplayer::TextBlockObject* self,
                                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom justifier = callVirtual(&frame, ids::kDisp_TextBlock_private_getTextJustifier, self->toAtom(), {});
  if (korvex::isNullOrUndefined(justifier)) korvex::aotThrowNullReceiver(env, justifier);
  return objectOf<coreplayer::TextJustifierObject>(
      callVirtual(&frame, ids::kDisp_TextJustifier_clone, justifier, {}));
}

void TextBlock_set_textJustifier(coreplayer::TextBlockObject* self, coreplayer::TextJustifierObject* value,
                                 MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom copy = value ? callVirtual(&frame, ids::kDisp_TextJustifier_clone, value->toAtom(), {})
                    : korvex::kNullObjectAtom;
  callVirtual(&frame, ids::kDisp_TextBlock_private_setTextJustifier, self->toAtom(), {copy});
}

korvex::ObjectVectorObject* TextBlock_get_tabStops(coreplayer::TextBlockObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  auto* stops = objectOf<korvex::VectorObject>(
      callVirtual(&frame, ids::kDisp_TextBlock_private_getTabStops, self->toAtom(), {}));
  if (!stops) return nullptr;
  return static_cast<korvex::ObjectVectorObject*>(copyTabStops(&frame, stops));
}

void TextBlock_set_tabStops(coreplayer::TextBlockObject* self, korvex::ObjectVectorObject* value,
                            MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom copy = value ? copyTabStops(&frame, value)->toAtom() : korvex::kNullObjectAtom;
  callVirtual(&frame, ids::kDisp_TextBlock_private_setTabStops, self->toAtom(), {copy});
}

coreplayer::TextLineMirrorRegionObject* TextLine_getMirrorRegion(coreplayer::TextLineObject* self,
                                                                 coreplayer::EventDispatcherObject* mirror,
                                                                 MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  auto* regions = objectOf<korvex::VectorObject>(
      callVirtual(&frame, ids::kDisp_TextLine_get_mirrorRegions, self->toAtom(), {}));
  if (!regions) korvex::aotThrowNullReference(env);
  for (uint32_t i = 0; i < regions->length(); i++) {
    env->core()->pollInterrupt(env->method()->flags());
    Atom region = regions->getUintProperty(i);
    if (korvex::isNullOrUndefined(region)) korvex::aotThrowNullReceiver(env, region);
    if (callVirtual(&frame, ids::kDisp_TextLineMirrorRegion_get_mirror, region, {}) == atomOf(mirror))
      return objectOf<coreplayer::TextLineMirrorRegionObject>(region);
  }
  return nullptr;
}

void ContentElement_construct(coreplayer::ContentElementObject* self,
                              coreplayer::ElementFormatObject* elementFormat,
                              coreplayer::EventDispatcherObject* eventMirror, String* textRotation,
                              MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  scripts_core::constructBase(env, me);
  if (isExactly(&frame, self, ids::kClass_ContentElement, ids::kName_ContentElement))
    env->toplevel()->throwError(korvex::kArgumentErrorClass, kCannotInstantiate,
                                env->core()->internStringLatin1("ContentElement"));
  callVirtual(&frame, ids::kDisp_ContentElement_set_elementFormat, me, {atomOf(elementFormat)});
  callVirtual(&frame, ids::kDisp_ContentElement_set_eventMirror, me, {atomOf(eventMirror)});
  callVirtual(&frame, ids::kDisp_ContentElement_set_textRotation, me, {atomOf(textRotation)});
}

void GroupElement_construct(coreplayer::GroupElementObject* self, korvex::ObjectVectorObject* elements,
                            coreplayer::ElementFormatObject* elementFormat,
                            coreplayer::EventDispatcherObject* eventMirror, String* textRotation,
                            MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::VTable* base = env->vtable()->base();
  Atom argv[] = {self->toAtom(), atomOf(elementFormat), atomOf(eventMirror), atomOf(textRotation)};
  base->init()->coerceEnter(3, argv);
  callVirtual(&frame, ids::kDisp_GroupElement_setElements, self->toAtom(), {atomOf(elements)});
}

int32_t GroupElement_getElementIndex(coreplayer::GroupElementObject* self,
                                     coreplayer::ContentElementObject* element, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  for (int32_t i = 0;
       i < korvex::aotToInt32(
               nullptr, callVirtual(&frame, ids::kDisp_GroupElement_get_elementCount, self->toAtom(), {}));
       i++) {
    env->core()->pollInterrupt(env->method()->flags());
    if (callVirtual(&frame, ids::kDisp_GroupElement_getElementAt, self->toAtom(), {korvex::intToAtom(i)}) ==
        atomOf(element))
      return i;
  }
  return -1;
}

void TextJustifier_construct(coreplayer::TextJustifierObject* self, String* locale, String* lineJustification,
                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  scripts_core::constructBase(env, me);
  if (isExactly(&frame, self, ids::kClass_TextJustifier, ids::kName_TextJustifier))
    env->toplevel()->throwError(korvex::kArgumentErrorClass, kCannotInstantiate,
                                env->core()->internStringLatin1("TextJustifier"));
  callVirtual(&frame, ids::kDisp_TextJustifier_private_setLocale, me, {atomOf(locale)});
  callVirtual(&frame, ids::kDisp_TextJustifier_set_lineJustification, me, {atomOf(lineJustification)});
}

coreplayer::TextJustifierObject* TextJustifier_static_getJustifierForLocale(coreplayer::TextJustifierClass*,
                                                                            String* locale, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!locale || locale->length() <= 1) invalidParameter(env);
  String* language = locale->substring(0, 2);
  Atom made;
  if (language->equalsLatin1("zh") || language->equalsLatin1("ja") || language->equalsLatin1("ko"))
    made = net::construct(&frame, ids::kClass_EastAsianJustifier, ids::kName_EastAsianJustifier,
                          {locale->toAtom(), net::text(env, "allButLast"), net::text(env, "pushInKinsoku")});
  else
    made = net::construct(&frame, ids::kClass_SpaceJustifier, ids::kName_SpaceJustifier,
                          {locale->toAtom(), net::text(env, "unjustified"), korvex::kFalseAtom});
  return objectOf<coreplayer::TextJustifierObject>(made);
}

coreplayer::TextJustifierObject* SpaceJustifier_clone(coreplayer::SpaceJustifierObject* self,
                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  Atom copy = net::construct(&frame, ids::kClass_SpaceJustifier, ids::kName_SpaceJustifier,
                             {callVirtual(&frame, ids::kDisp_TextJustifier_get_locale, me, {}),
                              callVirtual(&frame, ids::kDisp_TextJustifier_get_lineJustification, me, {}),
                              callVirtual(&frame, ids::kDisp_SpaceJustifier_get_letterSpacing, me, {})});
  callVirtual(&frame, ids::kDisp_SpaceJustifier_private_cloneSpacing, copy, {me});
  return objectOf<coreplayer::TextJustifierObject>(copy);
}

coreplayer::TextJustifierObject* EastAsianJustifier_clone(coreplayer::EastAsianJustifierObject* self,
                                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = self->toAtom();
  Atom copy =
      net::construct(&frame, ids::kClass_EastAsianJustifier, ids::kName_EastAsianJustifier,
                     {callVirtual(&frame, ids::kDisp_TextJustifier_get_locale, me, {}),
                      callVirtual(&frame, ids::kDisp_TextJustifier_get_lineJustification, me, {}),
                      callVirtual(&frame, ids::kDisp_EastAsianJustifier_get_justificationStyle, me, {})});
  callVirtual(
      &frame, ids::kDisp_EastAsianJustifier_set_composeTrailingIdeographicSpaces, copy,
      {callVirtual(&frame, ids::kDisp_EastAsianJustifier_get_composeTrailingIdeographicSpaces, me, {})});
  return objectOf<coreplayer::TextJustifierObject>(copy);
}

}  // namespace compiled

}  // namespace scripts_platform
