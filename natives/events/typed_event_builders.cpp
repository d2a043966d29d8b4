// The typed event builders of EventDispatcherObject, through which natives all over the runtime tell script
// code what happened: one per event class (a sensor reading, a socket that connected, stage video that
// became available, a text input). Each asks whether anybody listens before it allocates, constructs the
// event through its script class so that the fields are what the constructor makes of them, writes the few
// fields the constructor does not take and delivers it along the propagation chain. The HTTP response status
// with its headers goes through the compiled dispatchHttpStatusEvent instead. Delivery is event_dispatch.h's;
// the error and status builders are error_event_builders.cpp's.
#include <string_view>

#include "natives/display/display_events.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_hooks.h"
#include "natives/events/event_object.h"
#include "natives/events/text_event.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/binding_calls.h"
#include "vm/core/call_stack.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

// A builder whose event takes only constructor arguments: (type, bubbles, cancelable, then `own`).
template <size_t N>
bool deliverConstructed(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles,
                        bool cancelable, int32_t classIndex, const Atom (&own)[N]) {
  return buildAndDeliver(dispatcher, type, UpdateRequest::kKept,
                         [&](PlayerToplevel* toplevel, korvex::String* interned) {
                           Atom args[3 + N] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                                               korvex::booleanAtom(cancelable)};
                           for (size_t i = 0; i < N; i++) args[3 + i] = own[i];
                           return constructEvent(toplevel, classIndex, int32_t(3 + N), args);
                         });
}

// The SWF version of the root movie of the dispatcher's core player (0 without one).
uint32_t rootSwfVersion(EventDispatcherObject* dispatcher) {
  CorePlayer* player = playerCoreOf(dispatcher)->player();
  ScriptPlayer* root = player ? player->rootMovie() : nullptr;
  return root ? root->getSwfVersion() : 0;
}

// A public slot the constructor does not take, written when there is a value.
void writeSlot(EventObject* event, uint32_t slot, korvex::String* value) {
  if (event && value) event->coerceAndSetSlot(slot, value->toAtom());
}

korvex::String* internUtf8(PlayerAvmCore* core, const char* text) {
  if (!text) return nullptr;
  return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text),
                                int32_t(std::char_traits<char>::length(text)));
}

// The video events' (type, bubbles, cancelable, status, then colorSpace when the class has one) with the
// codec text written after construction from SWF version `codecFrom` on (0: always).
struct VideoEventKind {
  int32_t classIndex;
  bool hasColorSpace;
  uint32_t codecSlot;
  uint32_t codecFrom;
};
bool deliverVideoEvent(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles, bool cancelable,
                       const VideoEventKind& kind, korvex::String* status, korvex::String* colorSpace,
                       const char* codecInfo) {
  return buildAndDeliver(
      dispatcher, type, UpdateRequest::kKept, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[5] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                              korvex::booleanAtom(cancelable), stringOrNull(status),
                              stringOrNull(colorSpace)};
        EventObject* event = constructEvent(toplevel, kind.classIndex, kind.hasColorSpace ? 5 : 4, args);
        if (rootSwfVersion(dispatcher) >= kind.codecFrom)
          writeSlot(event, kind.codecSlot, internUtf8(playerCoreOf(dispatcher), codecInfo));
        return event;
      });
}

// A text-like builder's delivery: propagateEvent itself, the event never handed to the early release.
bool propagateDirectly(EventDispatcherObject* dispatcher, EventObject* event, PropagationChain& chain) {
  dispatcher->propagateEvent(event, chain);
  return event->isDefaultPrevented();
}

// Set while an imeStartComposition event is delivered: its listeners cannot start another.
bool imeStartInProgress = false;

// The View of the display list that shows the dispatcher's node, else of the core player's main list.
View* viewOf(EventDispatcherObject* dispatcher) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  CorePlayer* player = core->player();
  PlayerDisplayList* list = nullptr;
  if (dispatcher->getWindow()) {
    SObject* node = eventHooksOf(core).display->nodeOf(dispatcher->target());
    list = node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
  }
  if (!list && player) list = dynamic_cast<PlayerDisplayList*>(player->mainDisplayList.get());
  return list ? dynamic_cast<View*>(list->view()) : nullptr;
}

}  // namespace

bool EventDispatcherObject::dispatchServerSocketConnectEvent(korvex::String* type, bool bubbles,
                                                             bool cancelable, korvex::ScriptObject* socket) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_ServerSocketConnectEvent,
                            {objectOrNull(socket)});
}

bool EventDispatcherObject::dispatchActivityEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                  bool activating) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_ActivityEvent,
                            {korvex::booleanAtom(activating)});
}

bool EventDispatcherObject::dispatchFullScreenEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    bool fullScreen, bool interactive) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_FullScreenEvent,
                            {korvex::booleanAtom(fullScreen), korvex::booleanAtom(interactive)});
}

bool EventDispatcherObject::dispatchPermissionEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    korvex::String* status) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!type || !canDispatchEvents(core)) return false;
  type = core->internString(type);
  ChainOnDemand chain(core->gc());
  bool prevented = false;
  raiseFromNative(
      this,
      [&](PlayerToplevel* toplevel) -> EventObject* {
        if (!listensOnPath(this, type, false, chain)) return nullptr;
        const Atom args[4] = {type->toAtom(), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable),
                              stringOrNull(status)};
        return constructEvent(toplevel, ids::kClass_PermissionEvent, 4, args);
      },
      [&](EventObject* event) { prevented = dispatchAlongChain(this, event, chain.get()); });
  return prevented;
}

bool EventDispatcherObject::dispatchNetDataEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                 korvex::ScriptObject* info, double timestamp) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_NetDataEvent,
                            {playerCoreOf(this)->doubleToAtom(timestamp), objectOrNull(info)});
}

bool EventDispatcherObject::dispatchNetMonitorEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    korvex::ScriptObject* netStream) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_NetMonitorEvent,
                            {objectOrNull(netStream)});
}

bool EventDispatcherObject::dispatchFileListEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                  korvex::ScriptObject* files) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_FileListEvent,
                            {objectOrNull(files)});
}

bool EventDispatcherObject::dispatchSyncEvent(korvex::String* type, bool bubbles, bool cancelable,
                                              korvex::ScriptObject* changeList) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_SyncEvent,
                            {objectOrNull(changeList)});
}

bool EventDispatcherObject::dispatchTextEvent(korvex::String* type, bool bubbles, bool cancelable,
                                              korvex::String* text) {
  return dispatchTextEventWithKeyData(type, bubbles, cancelable, text, nullptr);
}

bool EventDispatcherObject::dispatchTextEventWithKeyData(korvex::String* type, bool bubbles, bool cancelable,
                                                         korvex::String* text, const VexilKey* key) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[textEvent]"));
  ChainOnDemand chain(core->gc());
  if (!mayRaise(this, type, Readiness::kCanDispatch, chain)) return false;
  bool prevented = false;
  raiseFromNative(
      this,
      [&](PlayerToplevel* toplevel) {
        const Atom args[4] = {type->toAtom(), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable),
                              stringOrNull(text)};
        EventObject* event = constructEvent(toplevel, ids::kClass_TextEvent, 4, args);
        if (auto* textEvent = dynamic_cast<TextEventObject*>(event); textEvent && key)
          textEvent->copyNativeData(key);
        return event;
      },
      [&](EventObject* event) { prevented = propagateDirectly(this, event, chain.get()); });
  return prevented;
}

bool EventDispatcherObject::dispatchShaderEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                korvex::ScriptObject* bitmapData,
                                                korvex::ScriptObject* byteArray,
                                                korvex::ScriptObject* vector) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_ShaderEvent,
                            {objectOrNull(bitmapData), objectOrNull(byteArray), objectOrNull(vector)});
}

bool EventDispatcherObject::dispatchStageVideoAvailabilityEvent(korvex::String* type, bool bubbles,
                                                                bool cancelable, korvex::String* availability,
                                                                korvex::String* reason,
                                                                korvex::String* driver) {
  return buildAndDeliver(
      this, type, UpdateRequest::kKept, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[4] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                              korvex::booleanAtom(cancelable), stringOrNull(availability)};
        EventObject* event = constructEvent(toplevel, ids::kClass_StageVideoAvailabilityEvent, 4, args);
        const uint32_t version = rootSwfVersion(this);
        if (version >= 20) writeSlot(event, ids::kSlot_StageVideoAvailabilityEvent_reason, reason);
        if (version >= 26) writeSlot(event, ids::kSlot_StageVideoAvailabilityEvent_driver, driver);
        return event;
      });
}

bool EventDispatcherObject::dispatchStageVideoEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    korvex::String* status, korvex::String* colorSpace,
                                                    const char* codecInfo) {
  constexpr VideoEventKind kind{ids::kClass_StageVideoEvent, true, ids::kSlot_StageVideoEvent_codecInfo, 13};
  return deliverVideoEvent(this, type, bubbles, cancelable, kind, status, colorSpace, codecInfo);
}

bool EventDispatcherObject::dispatchVideoTextureEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                      korvex::String* status, korvex::String* colorSpace,
                                                      const char* codecInfo) {
  constexpr VideoEventKind kind{ids::kClass_VideoTextureEvent, true, ids::kSlot_VideoTextureEvent_codecInfo,
                                0};
  return deliverVideoEvent(this, type, bubbles, cancelable, kind, status, colorSpace, codecInfo);
}

bool EventDispatcherObject::dispatchVideoEvent(korvex::String* type, bool bubbles, bool cancelable,
                                               korvex::String* status, const char* codecInfo) {
  constexpr VideoEventKind kind{ids::kClass_VideoEvent, false, ids::kSlot_VideoEvent_codecInfo, 13};
  return deliverVideoEvent(this, type, bubbles, cancelable, kind, status, nullptr, codecInfo);
}

bool EventDispatcherObject::dispatchSampleDataEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    korvex::ScriptObject* data, double position) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_SampleDataEvent,
                            {playerCoreOf(this)->doubleToAtom(position), objectOrNull(data)});
}

bool EventDispatcherObject::dispatchGameInputEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                   korvex::ScriptObject* device) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_GameInputEvent,
                            {objectOrNull(device)});
}

bool EventDispatcherObject::dispatchDataEvent(korvex::String* type, bool bubbles, bool cancelable,
                                              korvex::String* data) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_DataEvent, {stringOrNull(data)});
}

bool EventDispatcherObject::dispatchFocusEvent(korvex::String* type, bool bubbles, bool cancelable,
                                               korvex::String* direction) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[focusEvent]"));
  return buildAndDeliver(
      this, type, UpdateRequest::kKept, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[7] = {interned->toAtom(),
                              korvex::booleanAtom(bubbles),
                              korvex::booleanAtom(cancelable),
                              korvex::kNullObjectAtom,
                              korvex::kFalseAtom,
                              korvex::uintToAtom(0),
                              (direction ? direction : core->internConstantString("none"))->toAtom()};
        EventObject* event = constructEvent(toplevel, ids::kClass_FocusEvent, 7, args);
        if (event) setEventFlagProperty(this, event, "isRelatedObjectInaccessible", true);
        return event;
      });
}

bool EventDispatcherObject::dispatchLocationChangeEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                        korvex::String* location) {
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_LocationChangeEvent,
                            {stringOrNull(location)});
}

bool EventDispatcherObject::urlsDifferIgnoringQuery(const char* a, const char* b) {
  if (!a || !b) return false;
  std::string_view left(a), right(b);
  return left.substr(0, left.find('?')) != right.substr(0, right.find('?'));
}

bool EventDispatcherObject::dispatchHTTPStatusEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    int32_t status, const char* requestUrl,
                                                    const char* responseUrl) {
  return deliverConstructed(
      this, type, bubbles, cancelable, ids::kClass_HTTPStatusEvent,
      {korvex::intToAtom(status), korvex::booleanAtom(urlsDifferIgnoringQuery(requestUrl, responseUrl))});
}

void EventDispatcherObject::deliverHttpStatus(uint32_t status, korvex::String* requestUrl,
                                              korvex::String* responseUrl, korvex::String* headerText) {
  PlayerAvmCore* core = playerCoreOf(this);
  runDroppingErrors(core, [&] {
    korvex::StringUtf8Buffer request(requestUrl), response(responseUrl);
    const bool redirected = urlsDifferIgnoringQuery(requestUrl ? request.c_str() : nullptr,
                                                    responseUrl ? response.c_str() : nullptr);
    Atom argv[5] = {toAtom(), korvex::uintToAtom(status), korvex::booleanAtom(redirected),
                    stringOrNull(responseUrl), stringOrNull(headerText)};
    korvex::methodEnvAt(toplevel(), vtable(), ids::kDisp_EventDispatcher_private_dispatchHttpStatusEvent)
        ->coerceEnter(4, argv);
  });
}

bool EventDispatcherObject::dispatchGeolocationEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                     double latitude, double longitude, double altitude,
                                                     double horizontalAccuracy, double verticalAccuracy,
                                                     double speed, double heading, double timestamp) {
  PlayerAvmCore* core = playerCoreOf(this);
  return deliverConstructed(
      this, type, bubbles, cancelable, ids::kClass_GeolocationEvent,
      {core->doubleToAtom(latitude), core->doubleToAtom(longitude), core->doubleToAtom(altitude),
       core->doubleToAtom(horizontalAccuracy), core->doubleToAtom(verticalAccuracy),
       core->doubleToAtom(speed), core->doubleToAtom(heading), core->doubleToAtom(timestamp)});
}

bool EventDispatcherObject::dispatchAccelerometerEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                       double accelerationX, double accelerationY,
                                                       double accelerationZ, double timestamp) {
  PlayerAvmCore* core = playerCoreOf(this);
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_AccelerometerEvent,
                            {core->doubleToAtom(timestamp), core->doubleToAtom(accelerationX),
                             core->doubleToAtom(accelerationY), core->doubleToAtom(accelerationZ)});
}

bool EventDispatcherObject::dispatchDeviceRotationEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                        korvex::ScriptObject* quaternion, double roll,
                                                        double pitch, double yaw, double timestamp) {
  PlayerAvmCore* core = playerCoreOf(this);
  return deliverConstructed(this, type, bubbles, cancelable, ids::kClass_DeviceRotationEvent,
                            {core->doubleToAtom(timestamp), core->doubleToAtom(roll),
                             core->doubleToAtom(pitch), core->doubleToAtom(yaw), objectOrNull(quaternion)});
}

namespace {

// A MediaEvent whose data is a new MediaPromise, made and filled by `fill` through the media natives'
// setters (null without them).
template <typename Fill>
bool deliverMediaEvent(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles, bool cancelable,
                       Fill&& fill) {
  return buildAndDeliver(dispatcher, type, UpdateRequest::kKept,
                         [&](PlayerToplevel* toplevel, korvex::String* interned) {
                           korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_MediaPromise);
                           if (!cls) return static_cast<EventObject*>(nullptr);
                           MediaPromiseSetters& setters = *eventHooksOf(playerCoreOf(dispatcher)).media;
                           korvex::ScriptObject* promise = setters.newPromise(cls);
                           if (promise) fill(setters, promise);
                           const Atom args[4] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                                                 korvex::booleanAtom(cancelable), objectOrNull(promise)};
                           return constructEvent(toplevel, ids::kClass_MediaEvent, 4, args);
                         });
}

}  // namespace

bool EventDispatcherObject::dispatchMediaEventForFile(korvex::String* type, bool bubbles, bool cancelable,
                                                      korvex::String* uri, korvex::String* mediaType,
                                                      korvex::String* relativePath) {
  return deliverMediaEvent(this, type, bubbles, cancelable,
                           [&](MediaPromiseSetters& setters, korvex::ScriptObject* promise) {
                             setters.setUri(promise, uri);
                             setters.setMediaType(promise, mediaType);
                             setters.setRelativePath(promise, relativePath);
                           });
}

bool EventDispatcherObject::dispatchMediaEventForStream(korvex::String* type, bool bubbles, bool cancelable,
                                                        korvex::ScriptObject* mediaStream,
                                                        korvex::String* mediaType) {
  return deliverMediaEvent(this, type, bubbles, cancelable,
                           [&](MediaPromiseSetters& setters, korvex::ScriptObject* promise) {
                             setters.setMediaStream(promise, mediaStream);
                             setters.setMediaType(promise, mediaType);
                           });
}

bool EventDispatcherObject::dispatchIMEStartComposition() {
  if (imeStartInProgress) return false;
  PlayerAvmCore* core = playerCoreOf(this);
  if (!canDispatchEvents(core)) return false;
  View* view = viewOf(this);
  if (!view) return false;
  korvex::String* type = core->internConstantString("imeStartComposition");
  ChainOnDemand chain(core->gc());
  if (!listensOnPath(this, type, false, chain)) return false;
  bool prevented = false;
  raiseFromNative(
      this,
      [&](PlayerToplevel* toplevel) {
        const Atom args[5] = {type->toAtom(), korvex::kFalseAtom, korvex::kFalseAtom,
                              core->emptyString()->toAtom(), korvex::kNullObjectAtom};
        return constructEvent(toplevel, ids::kClass_IMEEvent, 5, args);
      },
      [&](EventObject* event) {
        imeStartInProgress = true;
        view->imeStartPending = true;
        // The flags are cleared however the delivery ends.
        struct Clear {
          View* view;
          ~Clear() {
            view->imeStartPending = false;
            imeStartInProgress = false;
          }
        } clear{view};
        prevented = propagateDirectly(this, event, chain.get());
        view->setImeClient(event->getSlotObject(ids::kSlot_IMEEvent_private_m_imeClient));
      });
  return prevented;
}

}  // namespace coreplayer
