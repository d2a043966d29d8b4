// The compiled members of the network, desktop and data events that the shared event bodies cannot
// express: HTTPStatusEvent's clone (URL and headers through the copy's setters), the HTTP response status
// delivery of EventDispatcher (the header text split into URLRequestHeader records, the event dispatched;
// any error after the split is discarded), HTMLUncaughtScriptExceptionEvent's lazily copied stack trace,
// the constructors of NativeDragEvent and ScreenMouseEvent over MouseEvent's, ScreenMouseEvent's class
// initialiser and SQLErrorEvent's constructor, which mirrors its error's message and id.
#include <cmath>
#include <initializer_list>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/error_object.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

Atom statusStringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

Atom statusObjectAtom(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

// A static constant of a library class, read from the class object its script defined.
Atom classConstant(MethodFrame* frame, uint32_t className, uint32_t slot) {
  Atom cls = events::definitionOf(frame, className);
  if (korvex::isNullOrUndefined(cls)) korvex::aotThrowNullReceiver(frame->env(), cls);
  return objectOf(cls)->getSlotAtom(slot);
}

// value.method(args) through the value's public name, as an untyped call in script code makes it.
Atom callPublic(MethodFrame* frame, Atom value, const char* method, std::initializer_list<Atom> args) {
  korvex::AvmCore* core = frame->env()->core();
  korvex::Multiname name(core->findPublicNamespace(), core->internStringLatin1(method));
  Atom argv[4] = {value};
  int32_t count = 1;
  for (Atom a : args) argv[count++] = a;
  return korvex::aotCallPropertyArgs(frame, &name, count, argv);
}

bool isBlank(uint32_t unit) {
  return unit == ' ' || unit == '\t';
}

// The text without its leading and trailing spaces and tabs; null is TypeError 1009.
korvex::String* trimBlanks(MethodEnv* env, korvex::String* value) {
  if (!value) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  int32_t start = 0;
  int32_t end = value->length();
  while (start < end && isBlank(value->charAt(start))) start++;
  while (start < end && isBlank(value->charAt(end - 1))) end--;
  return value->substring(start, end);
}

// The mouse event's constructor (MouseEvent's, run as the base of the constructor in env) with its
// fourteen arguments.
void constructMouseEvent(MethodEnv* env, korvex::ScriptObject* self, korvex::String* type, bool bubbles,
                         bool cancelable, double localX, double localY, Atom relatedObject, bool ctrlKey,
                         bool altKey, bool shiftKey, bool buttonDown, bool commandKey, bool controlKey) {
  korvex::AvmCore* core = env->core();
  events::constructBaseWith(
      env, self,
      {statusStringAtom(type), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable),
       core->doubleToAtom(localX), core->doubleToAtom(localY), relatedObject, korvex::booleanAtom(ctrlKey),
       korvex::booleanAtom(altKey), korvex::booleanAtom(shiftKey), korvex::booleanAtom(buttonDown),
       korvex::intToAtom(0), korvex::booleanAtom(commandKey), korvex::booleanAtom(controlKey),
       korvex::intToAtom(0)});
}

// The stack trace of an exception value into the event's pending copy; null or undefined is TypeError
// 1009 or 1010, a stackTrace that is no Array TypeError 1034.
void takeStackTrace(MethodFrame* frame, coreplayer::EventObject* self, Atom exceptionValue) {
  MethodEnv* env = frame->env();
  if (korvex::isNullOrUndefined(exceptionValue)) korvex::aotThrowNullReceiver(env, exceptionValue);
  korvex::AvmCore* core = env->core();
  korvex::String* name = core->internStringLatin1("stackTrace");
  if (korvex::aotIn(frame, name->toAtom(), exceptionValue)) {
    korvex::Multiname property(core->findPublicNamespace(), name);
    Atom trace = korvex::aotGetProperty(frame, &property, exceptionValue);
    korvex::aotCoerceToType(env, trace, korvex::ArrayClass::of(env->toplevel())->ivtable()->traits());
    if (korvex::isNullOrUndefined(trace)) trace = korvex::kNullObjectAtom;
    self->coerceAndSetSlot(ids::kSlot_HTMLUncaughtScriptExceptionEvent_private_m_stackTraceToCopy, trace);
    self->coerceAndSetSlot(ids::kSlot_HTMLUncaughtScriptExceptionEvent_private_m_stackTrace,
                           korvex::kNullObjectAtom);
  } else {
    callVirtual(frame, ids::kDisp_HTMLUncaughtScriptExceptionEvent_set_stackTrace, self->toAtom(),
                {korvex::kNullObjectAtom});
  }
}

}  // namespace

namespace compiled {

// ---- HTTPStatusEvent and the HTTP response status delivery

coreplayer::EventObject* HTTPStatusEvent_clone(coreplayer::EventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom source = self->toAtom();
  Atom copy =
      events::constructCopy(&frame, source, ids::kName_HTTPStatusEvent,
                            {callVirtual(&frame, ids::kDisp_HTTPStatusEvent_get_status, source, {}),
                             callVirtual(&frame, ids::kDisp_HTTPStatusEvent_get_redirected, source, {})});
  callVirtual(&frame, ids::kDisp_HTTPStatusEvent_set_responseURL, copy,
              {callVirtual(&frame, ids::kDisp_HTTPStatusEvent_get_responseURL, source, {})});
  callVirtual(&frame, ids::kDisp_HTTPStatusEvent_set_responseHeaders, copy,
              {callVirtual(&frame, ids::kDisp_HTTPStatusEvent_get_responseHeaders, source, {})});
  return static_cast<coreplayer::EventObject*>(objectOf(copy));
}

korvex::String* EventDispatcher_static_private_trimHeaderValue(coreplayer::EventDispatcherClass*,
                                                               korvex::String* value, MethodEnv* env) {
  return trimBlanks(env, value);
}

void EventDispatcher_private_dispatchHttpStatusEvent(coreplayer::EventDispatcherObject* self, uint32_t status,
                                                     bool redirected, korvex::String* responseURL,
                                                     korvex::String* headerText, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom type = classConstant(&frame, ids::kName_HTTPStatusEvent,
                            ids::kSlot_HTTPStatusEvent_static_HTTP_RESPONSE_STATUS);
  Atom event = net::construct(&frame, ids::kClass_HTTPStatusEvent, ids::kName_HTTPStatusEvent,
                              {type, korvex::kFalseAtom, korvex::kFalseAtom, core->uintToAtom(status),
                               korvex::booleanAtom(redirected)});
  callVirtual(&frame, ids::kDisp_HTTPStatusEvent_set_responseURL, event, {statusStringAtom(responseURL)});
  if (!headerText) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  Atom lines = callPublic(&frame, headerText->toAtom(), "split",
                          {core->internStringLatin1("\r\n")->toAtom(), core->uintToAtom(4294967295u)});
  korvex::ExceptionFrame handler(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::ScriptObject* activation = korvex::aotNewActivation(env);
    activation->coerceAndSetSlot(ids::kActivationSlot_EventDispatcher_private_dispatchHttpStatusEvent_event,
                                 event);
    korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(), activation->traits()};
    Atom scopeValues[2] = {self->toAtom(), activation->toAtom()};
    korvex::FunctionObject* addHeader = korvex::aotNewFunction(
        env, ids::kMethod_EventDispatcher_closure_addResponseHeader, scopeTraits, 0, 2, scopeValues);
    callPublic(&frame, lines, "forEach",
               {reinterpret_cast<korvex::ScriptObject*>(addHeader)->toAtom(), korvex::kNullObjectAtom});
    callVirtual(&frame, ids::kDisp_EventDispatcher_dispatchEvent, self->toAtom(), {event});
    handler.endTry();
  } catch (const korvex::ScriptThrow&) {
    handler.beginCatch();
  }
}

// One line of the header text: a line with a colon becomes a header of the event the activation holds.
void EventDispatcher_closure_addResponseHeader(Atom, Atom line, int32_t, korvex::ArrayObject*,
                                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  korvex::ScriptObject* activation = objectOf(scope->getScope(scope->size() - 1));
  Atom event =
      activation->getSlotAtom(ids::kActivationSlot_EventDispatcher_private_dispatchHttpStatusEvent_event);
  korvex::String* text = korvex::aotToString(&frame, line);
  int32_t colon = text->indexOfChar(':', 0, text->length());
  if (colon < 0) return;
  korvex::String* name = text->substring(0, colon);
  korvex::String* value = trimBlanks(env, text->substring(colon + 1, text->length()));
  Atom header = net::construct(&frame, ids::kClass_URLRequestHeader, ids::kName_URLRequestHeader,
                               {name->toAtom(), value->toAtom()});
  Atom headers = callVirtual(&frame, ids::kDisp_HTTPStatusEvent_get_responseHeaders, event, {});
  callPublic(&frame, headers, "push", {header});
}

// ---- HTMLUncaughtScriptExceptionEvent

void HTMLUncaughtScriptExceptionEvent_construct(coreplayer::EventObject* self, Atom exceptionValue,
                                                MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom type = classConstant(&frame, ids::kName_HTMLUncaughtScriptExceptionEvent,
                            ids::kSlot_HTMLUncaughtScriptExceptionEvent_static_UNCAUGHT_SCRIPT_EXCEPTION);
  events::constructBaseWith(
      env, self,
      {statusStringAtom(korvex::aotCoerceToString(&frame, type)), korvex::kFalseAtom, korvex::kTrueAtom});
  self->coerceAndSetSlot(ids::kSlot_HTMLUncaughtScriptExceptionEvent_exceptionValue, exceptionValue);
  takeStackTrace(&frame, self, exceptionValue);
}

korvex::ArrayObject* HTMLUncaughtScriptExceptionEvent_get_stackTrace(coreplayer::EventObject* self,
                                                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const uint32_t pendingSlot = ids::kSlot_HTMLUncaughtScriptExceptionEvent_private_m_stackTraceToCopy;
  const uint32_t copySlot = ids::kSlot_HTMLUncaughtScriptExceptionEvent_private_m_stackTrace;
  Atom pending = self->getSlotAtom(pendingSlot);
  if (!korvex::isNullOrUndefined(pending)) {
    self->coerceAndSetSlot(pendingSlot, korvex::kNullObjectAtom);
    korvex::ArrayObject* copy = korvex::ArrayClass::of(env->toplevel())->newArray();
    self->coerceAndSetSlot(copySlot, copy->toAtom());
    korvex::ScriptObject* source = objectOf(pending);
    for (int32_t i = source->nextNameIndex(0); i > 0; i = source->nextNameIndex(i)) {
      env->core()->pollInterrupt(env->method()->flags());
      copy->push(source->nextValue(i));
    }
  }
  return reinterpret_cast<korvex::ArrayObject*>(objectOf(self->getSlotAtom(copySlot)));
}

void HTMLUncaughtScriptExceptionEvent_set_stackTrace(coreplayer::EventObject* self,
                                                     korvex::ArrayObject* value, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_HTMLUncaughtScriptExceptionEvent_private_m_stackTrace,
                         statusObjectAtom(value));
  self->coerceAndSetSlot(ids::kSlot_HTMLUncaughtScriptExceptionEvent_private_m_stackTraceToCopy,
                         korvex::kNullObjectAtom);
}

coreplayer::EventObject* HTMLUncaughtScriptExceptionEvent_clone(coreplayer::EventObject* self,
                                                                MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom exceptionValue = self->getSlotAtom(ids::kSlot_HTMLUncaughtScriptExceptionEvent_exceptionValue);
  Atom copy = net::construct(&frame, ids::kClass_HTMLUncaughtScriptExceptionEvent,
                             ids::kName_HTMLUncaughtScriptExceptionEvent, {exceptionValue});
  return static_cast<coreplayer::EventObject*>(objectOf(copy));
}

// ---- NativeDragEvent and ScreenMouseEvent

void NativeDragEvent_construct(coreplayer::MouseEventObject* self, korvex::String* type, bool bubbles,
                               bool cancelable, double localX, double localY,
                               coreplayer::InteractiveObject* relatedObject,
                               coreplayer::ClipboardObject* clipboard, korvex::ScriptObject* allowedActions,
                               korvex::String* dropAction, bool controlKey, bool altKey, bool shiftKey,
                               bool commandKey, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructMouseEvent(env, self, type, bubbles, cancelable, localX, localY,
                      statusObjectAtom(reinterpret_cast<korvex::ScriptObject*>(relatedObject)), false, false,
                      false, false, false, false);
  Atom typeAtom = statusStringAtom(type);
  bool ended = korvex::aotEquals(&frame, typeAtom,
                                 classConstant(&frame, ids::kName_NativeDragEvent,
                                               ids::kSlot_NativeDragEvent_static_NATIVE_DRAG_DROP)) ||
               korvex::aotEquals(&frame, typeAtom,
                                 classConstant(&frame, ids::kName_NativeDragEvent,
                                               ids::kSlot_NativeDragEvent_static_NATIVE_DRAG_COMPLETE));
  Atom event = self->toAtom();
  callVirtual(&frame, ids::kDisp_MouseEvent_set_buttonDown, event, {korvex::booleanAtom(!ended)});
  self->coerceAndSetSlot(ids::kSlot_NativeDragEvent_clipboard,
                         statusObjectAtom(reinterpret_cast<korvex::ScriptObject*>(clipboard)));
  self->coerceAndSetSlot(ids::kSlot_NativeDragEvent_allowedActions, statusObjectAtom(allowedActions));
  self->coerceAndSetSlot(ids::kSlot_NativeDragEvent_dropAction, statusStringAtom(dropAction));
  callVirtual(&frame, ids::kDisp_MouseEvent_set_controlKey, event, {korvex::booleanAtom(controlKey)});
  callVirtual(&frame, ids::kDisp_MouseEvent_set_altKey, event, {korvex::booleanAtom(altKey)});
  callVirtual(&frame, ids::kDisp_MouseEvent_set_shiftKey, event, {korvex::booleanAtom(shiftKey)});
  callVirtual(&frame, ids::kDisp_MouseEvent_set_commandKey, event, {korvex::booleanAtom(commandKey)});
}

void ScreenMouseEvent_construct(coreplayer::MouseEventObject* self, korvex::String* type, bool bubbles,
                                bool cancelable, double screenX, double screenY, bool ctrlKey, bool altKey,
                                bool shiftKey, bool buttonDown, bool commandKey, bool controlKey,
                                MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  constructMouseEvent(env, self, type, bubbles, cancelable, 0, 0, korvex::kNullObjectAtom, ctrlKey, altKey,
                      shiftKey, buttonDown, commandKey, controlKey);
  self->coerceAndSetSlot(ids::kSlot_ScreenMouseEvent_private_m_screenX, env->core()->doubleToAtom(screenX));
  self->coerceAndSetSlot(ids::kSlot_ScreenMouseEvent_private_m_screenY, env->core()->doubleToAtom(screenY));
}

// The six constants, already holding their declared texts, take MouseEvent's values of the same names.
void ScreenMouseEvent_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  struct Pair {
    uint32_t own;
    uint32_t mouse;
  };
  constexpr Pair kPairs[] = {
      {ids::kSlot_ScreenMouseEvent_static_CLICK, ids::kSlot_MouseEvent_static_CLICK},
      {ids::kSlot_ScreenMouseEvent_static_MOUSE_DOWN, ids::kSlot_MouseEvent_static_MOUSE_DOWN},
      {ids::kSlot_ScreenMouseEvent_static_MOUSE_UP, ids::kSlot_MouseEvent_static_MOUSE_UP},
      {ids::kSlot_ScreenMouseEvent_static_RIGHT_CLICK, ids::kSlot_MouseEvent_static_RIGHT_CLICK},
      {ids::kSlot_ScreenMouseEvent_static_RIGHT_MOUSE_DOWN, ids::kSlot_MouseEvent_static_RIGHT_MOUSE_DOWN},
      {ids::kSlot_ScreenMouseEvent_static_RIGHT_MOUSE_UP, ids::kSlot_MouseEvent_static_RIGHT_MOUSE_UP},
  };
  for (const Pair& p : kPairs)
    self->coerceAndSetSlot(p.own, classConstant(&frame, ids::kName_MouseEvent, p.mouse));
}

// ---- SQLErrorEvent

void SQLErrorEvent_construct(coreplayer::TextEventObject* self, korvex::String* type, bool bubbles,
                             bool cancelable, korvex::ErrorObject* error, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom text = core->emptyString()->toAtom();
  int32_t id = 0;
  if (error) {
    korvex::Multiname message(core->findPublicNamespace(), core->internStringLatin1("message"));
    text = statusStringAtom(
        korvex::aotCoerceToString(&frame, korvex::aotGetProperty(&frame, &message, error->toAtom())));
    id = korvex::AvmCore::toInt32(
        env->toplevel()->getPublicProperty(error, core->internConstantString("errorID")));
  }
  events::constructBaseWith(env, self,
                            {statusStringAtom(type), korvex::booleanAtom(bubbles),
                             korvex::booleanAtom(cancelable), text, korvex::intToAtom(id)});
  self->coerceAndSetSlot(ids::kSlot_SQLErrorEvent_private__error, statusObjectAtom(error));
}

}  // namespace compiled

}  // namespace scripts_platform
