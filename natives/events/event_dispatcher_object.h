// EventDispatcherObject: the native half of every object that sends events. It owns the dispatcher's
// listener registry (listener_registry.h) and registers and removes listeners: the duplicate and priority
// rules, and what registering particular types means for the player (the window's frame and render lists,
// the core player's activate, deactivate, throttle and all-complete lists, the touch and gesture counters,
// the core's count of uncaught-error listeners). Delivery (invokeListeners, propagateEvent and the
// dispatch entry points) is the dispatch code's; this file only declares its virtual operations.
#pragma once

#include <cstdint>

#include "natives/events/listener_registry.h"
#include "vm/core/class_closure.h"
#include "vm/core/guarded_list.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class CodeContext;
class Exception;
class StackTrace;
class String;
}  // namespace korvex

namespace coreplayer {

class EventObject;
struct GestureEventData;
class PlayerAvmCore;
class ScriptPlayer;
class SObject;
class StageListeners;
struct TouchEventData;
struct VexilKey;

// The chain of one propagation: weak references to display nodes, the target's own node first.
using PropagationChain = korvex::WeakRefList<SObject>;

class EventDispatcherObject : public korvex::ScriptObject {
 public:
  // Every field null or zero; the creator code context is the core's current one.
  EventDispatcherObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~EventDispatcherObject() override;

  // The script constructor's argument: the object that stands in as the target of this dispatcher's
  // events (null: the dispatcher itself).
  void setTarget(korvex::ScriptObject* target) { target_ = target; }
  // The dispatcher's target: the substitute when one was given, else the dispatcher itself.
  korvex::ScriptObject* target() { return target_ ? target_.get() : this; }
  ListenerHolder* listeners() const { return holder_.get(); }

  korvex::CodeContext* getCreatorCodeContext() const { return creatorCodeContext_.get(); }
  // The creator code context's security context (null without one).
  QZgc::GCObject* getCreatorSecurityContext() const;

  // ---- the nesting state of propagations through this dispatcher (the dispatch code's)
  uint16_t dispatchDepth = 0;
  uint8_t recursionOverflowReported = 0;

  // ---- virtual operations
  // Listeners for the interned type on this dispatcher alone. With the filter on, bubble listeners of a
  // LoaderInfo count only when their registering context is accessible from the current code.
  virtual bool hasListenersFor(korvex::String* type, bool filterByAccess);
  // Calls this dispatcher's listeners for the event's current phase (dispatch code).
  virtual void invokeListeners(EventObject* event, PlayerAvmCore* core, bool currentTargetIsStage);
  // The capture, target and bubble phases along the chain (dispatch code).
  virtual void propagateEvent(EventObject* event, PropagationChain& chain);
  // Called after every successful registration and removal; the base does nothing.
  virtual void onListenerAdded(korvex::String* type) {}
  virtual void onListenerRemoved(korvex::String* type) {}
  // The registries of the window that shows this dispatcher; null for anything but an attached display
  // object.
  virtual StageListeners* getWindow() { return nullptr; }
  // The registries whose touch and gesture counts this dispatcher's listeners of those kinds join: its
  // window's (a display object overrides this for the tree a window is about to show).
  virtual StageListeners* touchCountWindow() { return getWindow(); }

  // ---- registration (the script methods; type and listener are checked here)
  void addEventListener(korvex::String* type, korvex::ScriptObject* listener, bool useCapture,
                        int32_t priority, bool useWeakReference);
  void removeEventListener(korvex::String* type, korvex::ScriptObject* listener, bool useCapture);

  // ---- the registry's operations for other natives (types interned)
  // The list of (type, phase, priority), made with its table and bucket when create is set; with snapshot
  // and two or more records, a fresh copy of the record pointers instead of the live list.
  ListenerList* getListenerList(korvex::String* type, bool useCapture, int32_t priority, bool create,
                                bool snapshot);
  struct Registration {
    ListenerList* list = nullptr;
    uint32_t index = 0;
  };
  // The list and index of the listener's record, buckets in ascending priority (skipping the bucket of
  // `priority` when excludeSamePriority is set); false when it has none.
  bool findRegistration(korvex::String* type, bool useCapture, korvex::ScriptObject* listener,
                        bool excludeSamePriority, int32_t priority, Registration* found);
  int32_t touchListenerCount() const { return holder_ ? holder_->touchListeners : 0; }
  int32_t gestureListenerCount() const { return holder_ ? holder_->gestureListeners : 0; }
  // Leaves every list the registrations entered, then drops the holder, the all-records list and the
  // async stack trace.
  void removeAllListeners();
  // Registers the pending render registrations of the node's subtree once their dispatchers have a window.
  void flushPendingRenderInTree(SObject* node);
  // Drops every record the movie's code registered (no counters change).
  void removeListenersOfMovie(ScriptPlayer* movie);
  // The script call stack, when a debugger is attached (asynchronous operations call it when they start).
  void captureAsyncStackTrace();
  korvex::StackTrace* asyncStackTrace() const { return asyncStackTrace_.get(); }

  // ---- the input and progress event builders (event_builders.cpp)
  // Each builds its event only when dispatch is possible and a listener is on the path, constructs it through
  // its script class (arguments in the constructor's order), delivers it along the path and answers the
  // event's default-prevented flag: false when nothing was delivered or a script error (reported as uncaught
  // for this dispatcher) ended the delivery. Types are interned. The focus, mouse, touch and gesture events
  // are built only for an InteractiveObject; the keyboard event also for a StageText. Points are in stage
  // twips. A related object that this dispatcher's movie and its own may not access arrives as null, with
  // isRelatedObjectInaccessible set. The out flag `dispatched` (may be null) is set once the event went out.
  bool dispatchFocusChangeEvent(korvex::String* type, bool bubbles, bool cancelable,
                                korvex::ScriptObject* relatedObject, uint32_t keyCode,
                                korvex::String* direction);
  // The MouseEvent of a point, not delivered; null when none may be built.
  EventObject* buildMouseEvent(korvex::String* type, bool bubbles, bool cancelable,
                               korvex::ScriptObject* relatedObject, int32_t delta, int32_t clickCount,
                               double x, double y);
  // With `movement` set the point is also the event's movementX and movementY.
  bool dispatchMouseEvent(korvex::String* type, bool bubbles, bool cancelable,
                          korvex::ScriptObject* relatedObject, int32_t delta, int32_t clickCount, double x,
                          double y, bool* dispatched, bool movement);
  // One event per phase bit of the record (begin, update, end, then all when no other bit is left; a record
  // without a phase bit gives one event with phase null); the last event's flag.
  bool dispatchGestureEvent(korvex::String* type, bool bubbles, bool cancelable,
                            const GestureEventData& gesture, bool* dispatched);
  // The TouchEvent of a record, not delivered; null when none may be built. The record's samples move into
  // the event (the record's buffer and count are cleared).
  EventObject* buildTouchPointEvent(korvex::String* type, bool bubbles, bool cancelable,
                                    TouchEventData& touch, korvex::ScriptObject* relatedObject);
  bool dispatchTouchPointEvent(korvex::String* type, bool bubbles, bool cancelable, TouchEventData& touch,
                               korvex::ScriptObject* relatedObject, bool* dispatched);
  bool dispatchKeyboardEvent(korvex::String* type, bool bubbles, bool cancelable, uint32_t charCode,
                             uint32_t keyCode, uint32_t keyLocation, bool* dispatched);
  bool dispatchSoftKeyboardEvent(korvex::String* type, bool bubbles, bool cancelable,
                                 korvex::ScriptObject* relatedObject, korvex::String* triggerType);
  bool dispatchTimerEvent(korvex::String* type, bool bubbles, bool cancelable);
  // Needs only a live core and player (not the whole of canDispatchEvents).
  bool dispatchStageOrientationEvent(korvex::String* type, bool bubbles, bool cancelable,
                                     korvex::String* beforeOrientation, korvex::String* afterOrientation);
  // An OutputProgressEvent (bytesPending, bytesTotal) for "outputProgress", else a ProgressEvent
  // (bytesLoaded, bytesTotal).
  bool dispatchProgressEvent(korvex::String* type, bool bubbles, bool cancelable, uint64_t first,
                             uint64_t second);
  bool dispatchDatagramSocketDataEvent(korvex::String* type, bool bubbles, bool cancelable,
                                       korvex::String* srcAddress, int32_t srcPort,
                                       korvex::String* dstAddress, int32_t dstPort,
                                       korvex::ScriptObject* data);

  // ---- the typed event builders (typed_event_builders.cpp)
  // Each builds its event only when dispatch is possible and a listener is on the path, through its script
  // class's constructor (the arguments in the constructor's order), delivers it along the path and answers
  // the event's default-prevented flag: false when nothing was delivered, or when a script error (reported
  // as uncaught for this dispatcher) ended the building or the delivery. Types are interned.
  bool dispatchServerSocketConnectEvent(korvex::String* type, bool bubbles, bool cancelable,
                                        korvex::ScriptObject* socket);
  bool dispatchActivityEvent(korvex::String* type, bool bubbles, bool cancelable, bool activating);
  bool dispatchFullScreenEvent(korvex::String* type, bool bubbles, bool cancelable, bool fullScreen,
                               bool interactive);
  // The listener test runs inside the exception frame: an error it raises is reported like the others.
  bool dispatchPermissionEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* status);
  bool dispatchNetDataEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::ScriptObject* info,
                            double timestamp);
  bool dispatchNetMonitorEvent(korvex::String* type, bool bubbles, bool cancelable,
                               korvex::ScriptObject* netStream);
  bool dispatchSyncEvent(korvex::String* type, bool bubbles, bool cancelable,
                         korvex::ScriptObject* changeList);
  // A FileListEvent whose files are the Array given.
  bool dispatchFileListEvent(korvex::String* type, bool bubbles, bool cancelable,
                             korvex::ScriptObject* files);
  // The event carries a copy of the key record of the key press that produced the text (none: null).
  bool dispatchTextEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* text);
  bool dispatchTextEventWithKeyData(korvex::String* type, bool bubbles, bool cancelable, korvex::String* text,
                                    const VexilKey* key);
  bool dispatchShaderEvent(korvex::String* type, bool bubbles, bool cancelable,
                           korvex::ScriptObject* bitmapData, korvex::ScriptObject* byteArray,
                           korvex::ScriptObject* vector);
  // The video builders write the fields the root movie's SWF version has: a StageVideoAvailabilityEvent's
  // reason from version 20 and driver from 26, the codec text of a StageVideoEvent or VideoEvent from 13, a
  // VideoTextureEvent's always. A null value is not written. Codec texts are UTF-8.
  bool dispatchStageVideoAvailabilityEvent(korvex::String* type, bool bubbles, bool cancelable,
                                           korvex::String* availability, korvex::String* reason,
                                           korvex::String* driver);
  bool dispatchStageVideoEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* status,
                               korvex::String* colorSpace, const char* codecInfo);
  bool dispatchVideoTextureEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* status,
                                 korvex::String* colorSpace, const char* codecInfo);
  bool dispatchVideoEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* status,
                          const char* codecInfo);
  bool dispatchSampleDataEvent(korvex::String* type, bool bubbles, bool cancelable,
                               korvex::ScriptObject* data, double position);
  bool dispatchGameInputEvent(korvex::String* type, bool bubbles, bool cancelable,
                              korvex::ScriptObject* device);
  bool dispatchDataEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* data);
  // No related object, shift key up, key code 0; a null direction is "none". The related object is marked
  // inaccessible.
  bool dispatchFocusEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* direction);
  bool dispatchLocationChangeEvent(korvex::String* type, bool bubbles, bool cancelable,
                                   korvex::String* location);
  // Redirected when the two URLs differ before their first "?" (urlsDifferIgnoringQuery).
  bool dispatchHTTPStatusEvent(korvex::String* type, bool bubbles, bool cancelable, int32_t status,
                               const char* requestUrl, const char* responseUrl);
  bool dispatchGeolocationEvent(korvex::String* type, bool bubbles, bool cancelable, double latitude,
                                double longitude, double altitude, double horizontalAccuracy,
                                double verticalAccuracy, double speed, double heading, double timestamp);
  bool dispatchAccelerometerEvent(korvex::String* type, bool bubbles, bool cancelable, double accelerationX,
                                  double accelerationY, double accelerationZ, double timestamp);
  bool dispatchDeviceRotationEvent(korvex::String* type, bool bubbles, bool cancelable,
                                   korvex::ScriptObject* quaternion, double roll, double pitch, double yaw,
                                   double timestamp);
  // A MediaEvent whose data is a new MediaPromise of a file, or of a media stream.
  bool dispatchMediaEventForFile(korvex::String* type, bool bubbles, bool cancelable, korvex::String* uri,
                                 korvex::String* mediaType, korvex::String* relativePath);
  bool dispatchMediaEventForStream(korvex::String* type, bool bubbles, bool cancelable,
                                   korvex::ScriptObject* mediaStream, korvex::String* mediaType);
  // "imeStartComposition" (not bubbling, not cancelable) to this dispatcher's path, while the View of its
  // window (or of the main window) marks an IME start as pending; the event's imeClient becomes the View's
  // IME client. False at once while another such delivery runs.
  bool dispatchIMEStartComposition();
  // An HTTP response status with the response's URL and header text, through the compiled
  // dispatchHttpStatusEvent (which parses the headers); no readiness or listener test, and an error is
  // dropped.
  void deliverHttpStatus(uint32_t status, korvex::String* requestUrl, korvex::String* responseUrl,
                         korvex::String* headerText);
  // False when either URL is missing; otherwise whether they differ up to their first "?".
  static bool urlsDifferIgnoringQuery(const char* a, const char* b);

  // ---- the error and status event builders (error_event_builders.cpp)
  // As the typed builders, with one difference: an error nobody listens to does not vanish. The event is
  // still built and offered to the uncaught-error listeners; unless one prevents its default, the text of
  // error 2044 with the event's class and details goes to the trace output (and the result is false).
  // Status events take that road only at level "error". Error texts are the player's messages: "Error #N"
  // alone without a debugger, with the message text with one.
  // Delivered only with a text; reported with " text=" and the text when there is one.
  bool dispatchErrorEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* text,
                          int32_t errorId);
  // The text is the message of the id, its placeholders left as they are.
  bool dispatchErrorEventById(korvex::String* type, bool bubbles, bool cancelable, int32_t errorId);
  // The event's text ends in " URL: " and the url while a debugger is attached; the report's never does.
  bool dispatchIOErrorEvent(korvex::String* type, bool bubbles, bool cancelable, int32_t errorId,
                            korvex::String* url);
  // As dispatchIOErrorEvent with " file: " and the path; it needs only a live player.
  bool dispatchFileIOErrorEvent(korvex::String* type, bool bubbles, bool cancelable, int32_t errorId,
                                korvex::String* path);
  // "securityError", neither bubbling nor cancelable; the arguments fill the message's placeholders.
  bool dispatchSecurityErrorEvent(int32_t errorId, korvex::String* argument1, korvex::String* argument2,
                                  korvex::String* argument3);
  // The error of a failed callback: for 2095 the message names this dispatcher's class and the argument,
  // for another id the argument alone. Nothing happens without an exception. A thrown value that is not an
  // object (a string, a number) builds no event: it is reported as an uncaught error of this dispatcher
  // (or, behind the player's compatibility switch, stops the player).
  bool dispatchAsyncErrorEvent(korvex::String* type, bool bubbles, bool cancelable, int32_t errorId,
                               korvex::String* argument, korvex::Exception* exception);
  bool dispatchStatusEvent(korvex::String* type, bool bubbles, bool cancelable, korvex::String* code,
                           korvex::String* level);
  // The level and code are the info object's public "level" and "code" when they are strings.
  bool dispatchNetStatusEvent(korvex::String* type, bool bubbles, bool cancelable,
                              korvex::ScriptObject* info);

  // Whether an interned type is one of the touch (gesture) types.
  static bool isTouchEventType(PlayerAvmCore* core, korvex::String* type);
  static bool isGestureEventType(PlayerAvmCore* core, korvex::String* type);

  size_t bytesUsed() const override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  PlayerAvmCore* playerCore() const;
  // The window a registration enters: the dispatcher's own, else the core player's main one.
  StageListeners* registrationWindow();
  // The per-type registrations of step 10 of a registration, and their reverse for a removal.
  struct CountedList {
    ListenerHolder::Counter counter{};
    korvex::WeakRefList<korvex::ScriptObject>* list = nullptr;
  };
  CountedList countedListFor(korvex::String* type);
  void registerType(korvex::String* type);
  void unregisterType(korvex::String* type);
  // Purges the all-records list when a collection ran since its last lookup.
  ListenerList* allRecords();

  QZgc::RCMember<korvex::ScriptObject> target_;
  QZgc::GCMember<ListenerHolder> holder_;
  QZgc::GCMember<korvex::CodeContext> creatorCodeContext_;
  QZgc::RCMember<ListenerList> allRecords_;
  QZgc::GCMember<korvex::StackTrace> asyncStackTrace_;
};

// EventDispatcher's class object: plain class glue.
class EventDispatcherClass : public korvex::ClassClosure {
 public:
  explicit EventDispatcherClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
