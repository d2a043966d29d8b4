// The typed event builders in the natives' shared world: every builder's class is the class of that name in
// the loaded platform block; a builder builds nothing without a listener or while the player cannot
// dispatch; the fields that the constructors reorder, that the builders write after construction (by the
// root movie's version) or that they default; a listener's preventDefault; an error while building; the
// text event's key record; the HTTP status and its redirect test; and the IME start composition, which hands
// the listener's IME client to the View.
#include <functional>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/events/text_event.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/events/view/input_world.h"
#include "tests/natives/support/natives_world.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::EventDispatcherObject;
using coreplayer::EventObject;

class TypedBuildersTest : public NativesWorld {
 protected:
  korvex::String* type(const char* t) { return core->internConstantString(t); }
  korvex::String* s(const char* t) { return core->newStringLatin1(t); }
  // A dispatcher kept in keep[10] with a listener "l" for `t` (kept in keep[11]) that keeps the event it
  // sees in keep[20].
  EventDispatcherObject* listenedFor(const char* t) {
    Atom d = newDispatcher();
    keep[10] = object(d);
    Atom l = newListener("l");
    keep[11] = object(l);
    add(d, t, handlerOf(l));
    actions["l"] = [&](EventObject* e) { keep[20] = e; };
    return dispatcherOf(d);
  }
  Atom seen() { return static_cast<EventObject*>(keep[20])->toAtom(); }
};

// ---- the classes

TEST_F(TypedBuildersTest, EveryBuildersClassIsTheClassOfThatNameInTheLoadedBlock) {
  struct Case {
    int32_t generated;
    int32_t pinned;
    const char* name;
  };
  const Case cases[] = {
      {ids::kClass_ServerSocketConnectEvent, 352, "vexil.events::ServerSocketConnectEvent"},
      {ids::kClass_ActivityEvent, 308, "vexil.events::ActivityEvent"},
      {ids::kClass_FullScreenEvent, 471, "vexil.events::FullScreenEvent"},
      {ids::kClass_PermissionEvent, 361, "vexil.events::PermissionEvent"},
      {ids::kClass_NetDataEvent, 324, "vexil.events::NetDataEvent"},
      {ids::kClass_NetMonitorEvent, 326, "vexil.events::NetMonitorEvent"},
      {ids::kClass_SyncEvent, 331, "vexil.events::SyncEvent"},
      {ids::kClass_TextEvent, 313, "vexil.events::TextEvent"},
      {ids::kClass_ShaderEvent, 345, "vexil.events::ShaderEvent"},
      {ids::kClass_StageVideoAvailabilityEvent, 333, "vexil.events::StageVideoAvailabilityEvent"},
      {ids::kClass_StageVideoEvent, 332, "vexil.events::StageVideoEvent"},
      {ids::kClass_VideoTextureEvent, 357, "vexil.events::VideoTextureEvent"},
      {ids::kClass_VideoEvent, 334, "vexil.events::VideoEvent"},
      {ids::kClass_SampleDataEvent, 346, "vexil.events::SampleDataEvent"},
      {ids::kClass_GameInputEvent, 359, "vexil.events::GameInputEvent"},
      {ids::kClass_DataEvent, 474, "vexil.events::DataEvent"},
      {ids::kClass_FocusEvent, 317, "vexil.events::FocusEvent"},
      {ids::kClass_LocationChangeEvent, 338, "vexil.events::LocationChangeEvent"},
      {ids::kClass_HTTPStatusEvent, 319, "vexil.events::HTTPStatusEvent"},
      {ids::kClass_GeolocationEvent, 311, "vexil.events::GeolocationEvent"},
      {ids::kClass_AccelerometerEvent, 309, "vexil.events::AccelerometerEvent"},
      {ids::kClass_DeviceRotationEvent, 310, "vexil.events::DeviceRotationEvent"},
      {ids::kClass_MediaEvent, 356, "vexil.events::MediaEvent"},
      {ids::kClass_MediaPromise, 461, "vexil.media::MediaPromise"},
      {ids::kClass_IMEEvent, 476, "vexil.events::IMEEvent"},
      {ids::kClass_ErrorEvent, 475, "vexil.events::ErrorEvent"},
      {ids::kClass_IOErrorEvent, 498, "vexil.events::IOErrorEvent"},
      {ids::kClass_SecurityErrorEvent, 500, "vexil.events::SecurityErrorEvent"},
      {ids::kClass_AsyncErrorEvent, 501, "vexil.events::AsyncErrorEvent"},
      {ids::kClass_StatusEvent, 330, "vexil.events::StatusEvent"},
      {ids::kClass_NetStatusEvent, 325, "vexil.events::NetStatusEvent"},
  };
  run([&] {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      EXPECT_EQ(k.generated, k.pinned);
      korvex::ClassClosure* cls = platformClass(k.pinned);
      ASSERT_NE(cls, nullptr);
      EXPECT_EQ(text(korvex::Traits::formatName(core, cls->ivtable()->traits())->toAtom()), k.name);
    }
  });
}

// ---- when each builder builds: a table over the builders of the classes that construct

struct BuilderRow {
  const char* type;
  int32_t classIndex;
  std::function<bool(EventDispatcherObject*, korvex::String*)> raise;
};

TEST_F(TypedBuildersTest, EachBuilderBuildsItsClassOnlyForAListenerAndOnlyWhileThePlayerCanDispatch) {
  run([&] {
    Atom array = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[12] = object(array);
    korvex::ScriptObject* plain = object(newDispatcher());
    keep[13] = plain;
    auto* none = static_cast<korvex::String*>(nullptr);
    const BuilderRow rows[] = {
        {"connect", ids::kClass_ServerSocketConnectEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchServerSocketConnectEvent(t, false, false, nullptr);
         }},
        {"activity", ids::kClass_ActivityEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchActivityEvent(t, false, false, true);
         }},
        {"fullScreen", ids::kClass_FullScreenEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchFullScreenEvent(t, false, false, true, false);
         }},
        {"permissionStatus", ids::kClass_PermissionEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchPermissionEvent(t, false, false, s("granted"));
         }},
        {"mediaTypeData", ids::kClass_NetDataEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchNetDataEvent(t, false, false, plain, 1.5);
         }},
        {"netStreamCreate", ids::kClass_NetMonitorEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchNetMonitorEvent(t, false, false, nullptr);
         }},
        {"sync", ids::kClass_SyncEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchSyncEvent(t, false, false, object(array));
         }},
        {"textInput", ids::kClass_TextEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchTextEvent(t, true, true, s("a"));
         }},
        {"complete", ids::kClass_ShaderEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchShaderEvent(t, false, false, nullptr, nullptr, nullptr);
         }},
        {"stageVideoAvailability", ids::kClass_StageVideoAvailabilityEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchStageVideoAvailabilityEvent(t, false, false, s("available"), none, none);
         }},
        {"renderState", ids::kClass_StageVideoEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchStageVideoEvent(t, false, false, s("software"), s("BT.601"), "h264");
         }},
        {"renderState", ids::kClass_VideoTextureEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchVideoTextureEvent(t, false, false, s("software"), s("BT.601"), "h264");
         }},
        {"renderState", ids::kClass_VideoEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchVideoEvent(t, false, false, s("accelerated"), nullptr);
         }},
        {"sampleData", ids::kClass_SampleDataEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchSampleDataEvent(t, false, false, nullptr, 4096);
         }},
        {"deviceAdded", ids::kClass_GameInputEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchGameInputEvent(t, false, false, nullptr);
         }},
        {"data", ids::kClass_DataEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchDataEvent(t, false, false, s("<a/>"));
         }},
        {"focusIn", ids::kClass_FocusEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchFocusEvent(t, false, false, nullptr);
         }},
        {"locationChange", ids::kClass_LocationChangeEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchLocationChangeEvent(t, false, false, s("app:/page.html"));
         }},
        {"httpStatus", ids::kClass_HTTPStatusEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchHTTPStatusEvent(t, false, false, 200, "http://a/x", "http://a/x");
         }},
        {"update", ids::kClass_GeolocationEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchGeolocationEvent(t, false, false, 1, 2, 3, 4, 5, 6, 7, 8);
         }},
        {"update", ids::kClass_AccelerometerEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchAccelerometerEvent(t, false, false, 1, 2, 3, 4);
         }},
        {"update", ids::kClass_DeviceRotationEvent,
         [&](EventDispatcherObject* d, korvex::String* t) {
           return d->dispatchDeviceRotationEvent(t, false, false, object(array), 1, 2, 3, 4);
         }},
    };
    for (const BuilderRow& row : rows) {
      SCOPED_TRACE(row.classIndex);
      korvex::ClassClosure* cls = platformClass(row.classIndex);
      // Nobody listens: nothing is built.
      EventDispatcherObject* quiet = dispatcherOf(newDispatcher());
      keep[14] = quiet;
      countAllocations();
      EXPECT_FALSE(row.raise(quiet, type(row.type)));
      EXPECT_EQ(constructed(cls), 0);

      EventDispatcherObject* d = listenedFor(row.type);
      // A player that cannot dispatch builds nothing and reports nothing.
      player->aborted = true;
      core->lines.clear();
      log.clear();
      countAllocations();
      EXPECT_FALSE(row.raise(d, type(row.type)));
      EXPECT_EQ(constructed(cls), 0);
      EXPECT_TRUE(log.empty());
      EXPECT_TRUE(core->lines.empty());
      player->aborted = false;

      // A listener gets one event of the class.
      countAllocations();
      EXPECT_FALSE(row.raise(d, type(row.type))) << "nothing prevented its default";
      EXPECT_EQ(constructed(cls), 1);
      ASSERT_EQ(names(), std::vector<std::string>{"l"});
      EXPECT_EQ(object(seen())->vtable(), cls->ivtable());
      EXPECT_EQ(text(get(seen(), "type")), row.type);
      EXPECT_TRUE(core->lines.empty()) << core->lines.front();
    }
  });
}

// ---- the fields

TEST_F(TypedBuildersTest, SensorReadingsArriveInTheConstructorsOrder) {
  run([&] {
    EventDispatcherObject* d = listenedFor("update");
    d->dispatchAccelerometerEvent(type("update"), false, false, 1, 2, 3, 4);
    EXPECT_EQ(number(get(seen(), "timestamp")), 4);
    EXPECT_EQ(number(get(seen(), "accelerationX")), 1);
    EXPECT_EQ(number(get(seen(), "accelerationY")), 2);
    EXPECT_EQ(number(get(seen(), "accelerationZ")), 3);

    Atom quaternion = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[12] = object(quaternion);
    d->dispatchDeviceRotationEvent(type("update"), false, false, object(quaternion), 10, 20, 30, 40);
    EXPECT_EQ(number(get(seen(), "timestamp")), 40);
    EXPECT_EQ(number(get(seen(), "roll")), 10);
    EXPECT_EQ(number(get(seen(), "pitch")), 20);
    EXPECT_EQ(number(get(seen(), "yaw")), 30);
    EXPECT_EQ(get(seen(), "quaternion"), quaternion);

    d->dispatchSampleDataEvent(type("update"), false, false, nullptr, 8192);
    EXPECT_EQ(number(get(seen(), "position")), 8192);
  });
}

TEST_F(TypedBuildersTest, AFocusEventWithoutADirectionSaysNoneAndHidesItsRelatedObject) {
  run([&] {
    EventDispatcherObject* d = listenedFor("focusIn");
    d->dispatchFocusEvent(type("focusIn"), false, false, nullptr);
    EXPECT_EQ(text(get(seen(), "direction")), "none");
    EXPECT_EQ(get(seen(), "relatedObject"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(seen(), "shiftKey"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(seen(), "keyCode")), 0);
    EXPECT_EQ(get(seen(), "isRelatedObjectInaccessible"), korvex::kTrueAtom);
    d->dispatchFocusEvent(type("focusIn"), false, false, s("top"));
    EXPECT_EQ(text(get(seen(), "direction")), "top");
  });
}

TEST_F(TypedBuildersTest, VideoFieldsFollowTheRootMoviesVersion) {
  struct Case {
    uint32_t version;
    bool reason, driver, stageVideoCodec;
  };
  const Case cases[] = {{12, false, false, false},
                        {13, false, false, true},
                        {19, false, false, true},
                        {20, true, false, true},
                        {26, true, true, true}};
  run([&] {
    EventDispatcherObject* d = listenedFor("renderState");
    add(d->toAtom(), "stageVideoAvailability",
        handlerOf(static_cast<korvex::ScriptObject*>(keep[11])->toAtom()));
    for (const Case& k : cases) {
      SCOPED_TRACE(k.version);
      movie->swfVersion = k.version;
      d->dispatchStageVideoAvailabilityEvent(type("stageVideoAvailability"), false, false, s("available"),
                                             s("noError"), s("gpu"));
      EXPECT_EQ(text(get(seen(), "availability")), "available");
      EXPECT_EQ(text(get(seen(), "reason")), k.reason ? "noError" : "null");
      EXPECT_EQ(text(get(seen(), "driver")), k.driver ? "gpu" : "null");
      d->dispatchStageVideoEvent(type("renderState"), false, false, s("software"), s("BT.709"), "avc1");
      EXPECT_EQ(text(get(seen(), "colorSpace")), "BT.709");
      EXPECT_EQ(text(get(seen(), "codecInfo")), k.stageVideoCodec ? "avc1" : "null");
      d->dispatchVideoEvent(type("renderState"), false, false, s("software"), "avc1");
      EXPECT_EQ(text(get(seen(), "codecInfo")), k.stageVideoCodec ? "avc1" : "null");
      // A video texture's codec text does not depend on the version.
      d->dispatchVideoTextureEvent(type("renderState"), false, false, s("accelerated"), s("BT.601"), "avc1");
      EXPECT_EQ(text(get(seen(), "status")), "accelerated");
      EXPECT_EQ(text(get(seen(), "codecInfo")), "avc1");
    }
    // No codec text given: none is written.
    d->dispatchVideoTextureEvent(type("renderState"), false, false, s("accelerated"), s("BT.601"), nullptr);
    EXPECT_EQ(text(get(seen(), "codecInfo")), "null");
  });
}

TEST_F(TypedBuildersTest, APreventedCancelableEventIsTheBuildersAnswer) {
  run([&] {
    EventDispatcherObject* d = listenedFor("locationChanging");
    actions["l"] = [&](EventObject* e) { e->preventDefault(); };
    EXPECT_TRUE(d->dispatchLocationChangeEvent(type("locationChanging"), false, true, s("http://x/")));
    EXPECT_FALSE(d->dispatchLocationChangeEvent(type("locationChanging"), false, false, s("http://x/")))
        << "an event that is not cancelable cannot be prevented";
  });
}

TEST_F(TypedBuildersTest, AnErrorWhileBuildingIsReportedForTheDispatcherAndAnswersFalse) {
  run([&] {
    EventDispatcherObject* d = listenedFor("update");
    actions["l"] = [&](EventObject* e) { e->preventDefault(); };
    // The quaternion must be an Array: the constructor's coercion fails.
    korvex::ScriptObject* notAnArray = object(newDispatcher());
    keep[12] = notAnArray;
    core->lines.clear();
    EXPECT_FALSE(d->dispatchDeviceRotationEvent(type("update"), false, true, notAnArray, 1, 2, 3, 4));
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(core->lines.size(), 1u);
    EXPECT_NE(core->lines[0].find("TypeError: Error #1034"), std::string::npos) << core->lines[0];
  });
}

// ---- text events and their key record

TEST_F(TypedBuildersTest, ATextEventCarriesItsOwnCopyOfTheKeyRecordWithoutTheSecurityContext) {
  run([&] {
    EventDispatcherObject* d = listenedFor("textInput");
    coreplayer::VexilKey key;
    key.init('a', false, true, false, false, false, false, 0);
    key.securityContext = reinterpret_cast<QZgc::GCObject*>(toplevel);
    EXPECT_FALSE(d->dispatchTextEventWithKeyData(type("textInput"), true, true, s("a"), &key));
    auto* event = dynamic_cast<coreplayer::TextEventObject*>(object(seen()));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(text(get(seen(), "text")), "a");
    const coreplayer::VexilKey* copy = event->keyRecord();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &key);
    EXPECT_EQ(copy->key, 'a');
    EXPECT_EQ(copy->shift, 1);
    EXPECT_EQ(copy->securityContext, nullptr);

    // A clone carries a copy of its own.
    Atom clone = call(seen(), "clone");
    auto* cloned = dynamic_cast<coreplayer::TextEventObject*>(object(clone));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(text(get(clone, "text")), "a");
    EXPECT_EQ(get(clone, "bubbles"), korvex::kTrueAtom);
    ASSERT_NE(cloned->keyRecord(), nullptr);
    EXPECT_NE(cloned->keyRecord(), copy);
    EXPECT_EQ(cloned->keyRecord()->key, 'a');

    d->dispatchTextEvent(type("textInput"), true, true, s("b"));
    EXPECT_EQ(dynamic_cast<coreplayer::TextEventObject*>(object(seen()))->keyRecord(), nullptr);
  });
}

TEST_F(TypedBuildersTest, CopyNativeDataTakesTheOtherEventsRecordOrLeavesItsOwn) {
  run([&] {
    korvex::ClassClosure* cls = platformClass(ids::kClass_TextEvent);
    auto make = [&] {
      return dynamic_cast<coreplayer::TextEventObject*>(object(construct(cls, {str("textInput")})));
    };
    coreplayer::TextEventObject* a = make();
    coreplayer::TextEventObject* b = make();
    coreplayer::TextEventObject* c = make();
    ASSERT_TRUE(a && b && c);
    keep[12] = a;
    keep[13] = b;
    keep[14] = c;
    coreplayer::VexilKey key;
    key.init('x', false, false, false, false, false, false, 0);
    a->copyNativeData(&key);
    // From an event without a record: nothing changes.
    scripts_platform::natives::TextEvent_private_copyNativeData(a, c);
    ASSERT_NE(a->keyRecord(), nullptr);
    EXPECT_EQ(a->keyRecord()->key, 'x');
    // Twice from one with a record: each copy replaces (and frees) the one before.
    scripts_platform::natives::TextEvent_private_copyNativeData(b, a);
    key.key = 'y';
    a->copyNativeData(&key);
    scripts_platform::natives::TextEvent_private_copyNativeData(b, a);
    ASSERT_NE(b->keyRecord(), nullptr);
    EXPECT_NE(b->keyRecord(), a->keyRecord());
    EXPECT_EQ(b->keyRecord()->key, 'y');
  });
}

// ---- HTTP status

TEST_F(TypedBuildersTest, AResponseIsRedirectedWhenItsUrlDiffersBeforeTheQuery) {
  struct Case {
    const char* request;
    const char* response;
    bool redirected;
  };
  const Case cases[] = {
      {"http://a/x?1", "http://a/x?2", false},
      {"http://a/x", "http://a/x?q", false},
      {"http://a/x?q", "http://a/y?q", true},
      {"http://a/x", "https://a/x", true},
      {"http://a/x?a?b", "http://a/x?c", false},
      {nullptr, "http://a/x", false},
      {"http://a/x", nullptr, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(EventDispatcherObject::urlsDifferIgnoringQuery(k.request, k.response), k.redirected)
        << (k.request ? k.request : "null") << " / " << (k.response ? k.response : "null");
  run([&] {
    EventDispatcherObject* d = listenedFor("httpStatus");
    d->dispatchHTTPStatusEvent(type("httpStatus"), false, false, 302, "http://a/x?1", "http://b/x");
    EXPECT_EQ(number(get(seen(), "status")), 302);
    EXPECT_EQ(get(seen(), "redirected"), korvex::kTrueAtom);
    EXPECT_EQ(get(seen(), "responseURL"), korvex::kNullStringAtom) << "the builder does not pass it";
  });
}

TEST_F(TypedBuildersTest, DeliverHttpStatusCallsTheScriptHalfAndDropsItsErrors) {
  run([&] {
    // The script half builds the event with its headers; the redirect flag is the natives' URL comparison.
    EventDispatcherObject* d = listenedFor("httpResponseStatus");
    keep[20] = nullptr;
    d->deliverHttpStatus(404, s("http://a/x?1"), s("http://a/y"), s("Server: t\r\n"));
    ASSERT_NE(keep[20], nullptr);
    EXPECT_EQ(number(get(seen(), "status")), 404);
    EXPECT_EQ(get(seen(), "redirected"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(seen(), "responseURL")), "http://a/y");
    Atom headers = get(seen(), "responseHeaders");
    ASSERT_EQ(number(get(headers, "length")), 1);
    Atom header = object(headers)->getUintProperty(0);
    EXPECT_EQ(text(get(header, "name")), "Server");
    EXPECT_EQ(text(get(header, "value")), "t");

    // A null header text is the script half's TypeError, dropped without a report: nothing is delivered.
    keep[20] = nullptr;
    core->lines.clear();
    d->deliverHttpStatus(200, s("http://a/x?1"), s("http://a/x?2"), nullptr);
    EXPECT_EQ(keep[20], nullptr);
    EXPECT_TRUE(core->lines.empty()) << "dropped without a report";
  });
}

// ---- the IME start composition, over the View of the main display list

class ImeStartTest : public InputWorld {};

TEST_F(ImeStartTest, TheListenersClientBecomesTheViewsAndNoSecondStartNestsInside) {
  run([&] {
    korvex::ScriptObject* client = object(construct(movieClass("nativestest.ComposingClient")));
    keep[12] = client;
    Atom l = newListener("ime");
    keep[13] = object(l);
    EventDispatcherObject* target = objectOf(a);
    add(atomOf(a), "imeStartComposition", handlerOf(l));
    std::vector<bool> pendingInside;
    std::vector<bool> nested;
    actions["ime"] = [&](EventObject* e) {
      pendingInside.push_back(view->imeStartPending);
      nested.push_back(target->dispatchIMEStartComposition());
      set(e->toAtom(), "imeClient", client->toAtom());
    };
    countAllocations();
    EXPECT_FALSE(target->dispatchIMEStartComposition());
    EXPECT_EQ(names(), std::vector<std::string>{"ime"});
    EXPECT_EQ(pendingInside, std::vector<bool>{true});
    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(constructed(platformClass(ids::kClass_IMEEvent)), 1) << "the nested start built no event";
    EXPECT_FALSE(view->imeStartPending);
    EXPECT_EQ(view->imeClient(), client);

    // A listener that stores nothing leaves the View without a client; a second start works again.
    actions["ime"] = [](EventObject*) {};
    EXPECT_FALSE(target->dispatchIMEStartComposition());
    EXPECT_EQ(view->imeClient(), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"ime", "ime"}));
  });
}

}  // namespace
}  // namespace natives_testing
