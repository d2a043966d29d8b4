// The compiled members of the photo and camera classes: CameraUI's media-type check and its deferred
// "unavailable" error (one 20 ms timer per interface, reused by every unavailable launch), the browse
// options' defaults, and MediaPromise, which opens the item as a file stream (an item with a URI) or as
// its input media stream and reflects the stream's events on itself until the stream closes.
#include <iterator>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/events/dispatch_event.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

constexpr int32_t kLaunchTypeInvalid = 2004;
constexpr int32_t kCameraUnavailable = 2014;
constexpr double kCameraUnavailableDelayMs = 20;
// The stream events a promise reflects, in the order its listeners are added and removed.
constexpr const char* kPromiseReflectedEvents[] = {"complete", "progress", "ioError", "close"};

bool isLibraryInstance(MethodFrame* frame, Atom value, int32_t classIndex, uint32_t nameId) {
  return geom::libraryClass(frame, classIndex, nameId)->isType(value);
}

korvex::ScriptObject* promiseObjectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// The promise's URI, null read as empty.
korvex::String* promiseUri(MethodFrame* frame, coreplayer::MediaPromiseObject* self) {
  Atom uri = callVirtual(frame, ids::kDisp_MediaPromise_private_getURI, self->toAtom(), {});
  return frame->core()->atomToStringOrNull(uri);
}

Atom newFileAt(MethodFrame* frame, korvex::String* path) {
  return net::construct(frame, ids::kClass_File, ids::kName_File, {path->toAtom()});
}

void listenToStream(MethodEnv* env, coreplayer::MediaPromiseObject* self, const char* operation) {
  Atom stream = self->getSlotAtom(ids::kSlot_MediaPromise_private__stream);
  if (korvex::isNullOrUndefined(stream)) return;
  for (const char* type : kPromiseReflectedEvents) {
    Atom listener = net::boundMethod(env, self, ids::kDisp_MediaPromise_private_reflectURLStreamEvent);
    if (operation[0] == 'a')
      callPublic(
          env, stream, operation,
          {net::text(env, type), listener, korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
    else
      callPublic(env, stream, operation, {net::text(env, type), listener, korvex::kFalseAtom});
  }
}

}  // namespace

void CameraUI_launch(coreplayer::CameraUIObject* self, korvex::String* requestedMediaType, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!requestedMediaType ||
      !(requestedMediaType->equalsLatin1("image") || requestedMediaType->equalsLatin1("video")))
    env->toplevel()->throwArgumentError(kLaunchTypeInvalid);
  callVirtual(&frame, ids::kDisp_CameraUI_private_internalLaunch, self->toAtom(),
              {requestedMediaType->toAtom()});
}

void CameraUI_private_handleUnavailableFeature(coreplayer::CameraUIObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom timer = self->getSlotAtom(ids::kSlot_CameraUI_private_errorTimer);
  if (korvex::isNullOrUndefined(timer)) {
    timer = net::construct(&frame, ids::kClass_Timer, ids::kName_Timer,
                           {env->core()->doubleToAtom(kCameraUnavailableDelayMs), korvex::intToAtom(1)});
    self->coerceAndSetSlot(ids::kSlot_CameraUI_private_errorTimer, timer);
    callPublic(env, timer, "addEventListener",
               {net::text(env, "timer"),
                net::boundMethod(env, self, ids::kDisp_CameraUI_private_fireUnavailableError),
                korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
  }
  callPublic(env, timer, "reset", {});
  callPublic(env, timer, "start", {});
}

void CameraUI_private_fireUnavailableError(coreplayer::CameraUIObject* self, coreplayer::TimerEventObject*,
                                           MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom event = net::construct(&frame, ids::kClass_ErrorEvent, ids::kName_vexil_events_ErrorEvent,
                              {net::text(env, "error"), korvex::kFalseAtom, korvex::kFalseAtom,
                               net::text(env, "unavailable"), korvex::intToAtom(kCameraUnavailable)});
  events::dispatchEvent(self, reinterpret_cast<coreplayer::EventObject*>(promiseObjectOf(event)));
}

void CameraRollBrowseOptions_construct(coreplayer::CameraRollBrowseOptionsObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_CameraRollBrowseOptions_set_width, self->toAtom(), {korvex::intToAtom(0)});
  callVirtual(&frame, ids::kDisp_CameraRollBrowseOptions_set_height, self->toAtom(), {korvex::intToAtom(0)});
  callVirtual(&frame, ids::kDisp_CameraRollBrowseOptions_set_origin, self->toAtom(),
              {net::construct(&frame, ids::kClass_Rectangle, ids::kName_Rectangle, {})});
}

coreplayer::FileObject* MediaPromise_get_file(coreplayer::MediaPromiseObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::String* uri = promiseUri(&frame, self);
  if (!uri || uri->length() == 0) return nullptr;
  return reinterpret_cast<coreplayer::FileObject*>(promiseObjectOf(newFileAt(&frame, uri)));
}

korvex::ScriptObject* MediaPromise_open(coreplayer::MediaPromiseObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::String* uri = promiseUri(&frame, self);
  Atom stream;
  if (uri && uri->length() > 0) {
    stream = net::construct(&frame, ids::kClass_FileStream, ids::kName_FileStream, {});
    self->coerceAndSetSlot(ids::kSlot_MediaPromise_private__stream, stream);
    callVirtual(&frame, ids::kDisp_MediaPromise_private_registerEventHandlers, self->toAtom(), {});
    callPublic(env, stream, "openAsync", {newFileAt(&frame, uri), net::text(env, "read")});
  } else {
    stream = callVirtual(&frame, ids::kDisp_MediaPromise_private_getMediaStreamObject, self->toAtom(), {});
    if (korvex::isNullOrUndefined(stream)) return nullptr;
    self->coerceAndSetSlot(ids::kSlot_MediaPromise_private__stream, stream);
    callVirtual(&frame, ids::kDisp_MediaPromise_private_registerEventHandlers, self->toAtom(), {});
    callPublic(env, stream, "open", {});
  }
  return promiseObjectOf(self->getSlotAtom(ids::kSlot_MediaPromise_private__stream));
}

void MediaPromise_close(coreplayer::MediaPromiseObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom stream = self->getSlotAtom(ids::kSlot_MediaPromise_private__stream);
  if (korvex::isNullOrUndefined(stream)) return;
  if (isLibraryInstance(&frame, stream, ids::kClass_InputMediaStream, ids::kName_InputMediaStream))
    callVirtual(&frame, ids::kDisp_InputMediaStream_close, stream, {});
  else if (isLibraryInstance(&frame, stream, ids::kClass_FileStream, ids::kName_FileStream))
    callVirtual(&frame, ids::kDisp_FileStream_close, stream, {});
}

void MediaPromise_reportError(coreplayer::MediaPromiseObject* self, coreplayer::TextEventObject* e,
                              MethodEnv*) {
  events::dispatchEvent(self, e);
}

void MediaPromise_private_registerEventHandlers(coreplayer::MediaPromiseObject* self, MethodEnv* env) {
  listenToStream(env, self, "addEventListener");
}

void MediaPromise_private_unregisterEventHandlers(coreplayer::MediaPromiseObject* self, MethodEnv* env) {
  listenToStream(env, self, "removeEventListener");
}

void MediaPromise_private_reflectURLStreamEvent(coreplayer::MediaPromiseObject* self,
                                                coreplayer::EventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!event) korvex::aotThrowNullReference(env);
  if (isLibraryInstance(&frame, event->toAtom(), ids::kClass_ErrorEvent,
                        ids::kName_vexil_events_ErrorEvent)) {
    callVirtual(&frame, ids::kDisp_MediaPromise_reportError, self->toAtom(), {event->toAtom()});
    return;
  }
  events::dispatchEvent(self, event);
  Atom type = getPublic(env, event->toAtom(), "type");
  if (!korvex::isNullOrUndefined(type) && env->core()->atomToString(type)->equalsLatin1("close"))
    callVirtual(&frame, ids::kDisp_MediaPromise_private_unregisterEventHandlers, self->toAtom(), {});
}

}  // namespace scripts_platform::compiled
