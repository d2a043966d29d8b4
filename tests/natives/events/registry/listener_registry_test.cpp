// The listener registry as script code reaches it: the duplicate and priority rules, the index of long
// lists, the argument errors, the per-type registrations with the core player's lists and counters, and
// weak listeners with their lazy purge.
#include <gtest/gtest.h>

#include "natives/events/event_hooks.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/support/natives_world.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_closure.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::EventDispatcherObject;
using coreplayer::ListenerList;

// A dispatcher that counts its hook calls.
class HookedDispatcher : public EventDispatcherObject {
 public:
  using EventDispatcherObject::EventDispatcherObject;
  void onListenerAdded(korvex::String*) override { added++; }
  void onListenerRemoved(korvex::String*) override { removed++; }
  int32_t added = 0;
  int32_t removed = 0;
};

class ListenerRegistryTest : public NativesWorld {
 protected:
  // An instance of a platform class with the dispatcher's native half, made without its constructor.
  EventDispatcherObject* bareInstance(int32_t classIndex) {
    korvex::ClassClosure* cls = platformClass(classIndex);
    return korvex::ScriptObject::createOf<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr());
  }
  HookedDispatcher* hooked() {
    korvex::ClassClosure* cls = platformClass(ids::kClass_EventDispatcher);
    return korvex::ScriptObject::createOf<HookedDispatcher>(cls->ivtable(), cls->prototypePtr());
  }
  ListenerList* list(Atom d, const char* type, bool capture = false, int32_t priority = 0) {
    return dispatcherOf(d)->getListenerList(core->internStringLatin1(type), capture, priority, false, false);
  }
  uint32_t length(Atom d, const char* type, bool capture = false, int32_t priority = 0) {
    ListenerList* l = list(d, type, capture, priority);
    return l ? l->length() : 0;
  }
};

// One registration step after another on a fresh dispatcher, and the record counts per (phase, priority).
struct DuplicateCase {
  const char* name;
  struct Step {
    int listener;  // 0 or 1: which Listener's closure
    bool capture;
    int32_t priority;
  };
  std::vector<Step> steps;
  uint32_t bubble0, bubble5, capture0;
};

TEST_F(ListenerRegistryTest, DuplicatesAndPriorities) {
  const DuplicateCase cases[] = {
      {"same listener twice keeps one record", {{0, false, 0}, {0, false, 0}}, 1, 0, 0},
      {"again with another priority keeps the first", {{0, false, 0}, {0, false, 5}}, 1, 0, 0},
      {"the other phase is a second record", {{0, false, 0}, {0, true, 0}}, 1, 0, 1},
      {"two listeners, two records", {{0, false, 0}, {1, false, 0}}, 2, 0, 0},
      {"a first priority of 5 stays 5", {{0, false, 5}, {0, false, 0}}, 0, 1, 0},
  };
  run([&] {
    keep[2] = object(newListener("a"));
    keep[3] = object(newListener("b"));
    for (const DuplicateCase& c : cases) {
      SCOPED_TRACE(c.name);
      Atom d = newDispatcher();
      keep[4] = object(d);
      for (const auto& s : c.steps)
        add(d, "change", handlerOf(static_cast<korvex::ScriptObject*>(keep[2 + s.listener])->toAtom()),
            s.capture, s.priority);
      EXPECT_EQ(length(d, "change", false, 0), c.bubble0);
      EXPECT_EQ(length(d, "change", false, 5), c.bubble5);
      EXPECT_EQ(length(d, "change", true, 0), c.capture0);
    }
  });
}

TEST_F(ListenerRegistryTest, EqualPrioritiesKeepRegistrationOrderInOneBucket) {
  run([&] {
    Atom a = newListener("first"), b = newListener("second"), c = newListener("third");
    keep[2] = object(a), keep[3] = object(b), keep[4] = object(c);
    Atom d = newDispatcher();
    keep[5] = object(d);
    add(d, "change", handlerOf(a), false, 5);
    add(d, "change", handlerOf(b), false, 0);
    add(d, "change", handlerOf(c), false, 5);
    ListenerList* five = list(d, "change", false, 5);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->length(), 2u);
    EXPECT_EQ(five->get(0)->getListener()->asMethodClosure()->savedReceiver(), a);
    EXPECT_EQ(five->get(1)->getListener()->asMethodClosure()->savedReceiver(), c);
    EXPECT_EQ(length(d, "change", false, 0), 1u);
    // Buckets ascend by priority.
    coreplayer::ListenerTable* table = dispatcherOf(d)->listeners()->bubbleTable();
    ASSERT_EQ(table->bucketCount(), 2u);
    EXPECT_EQ(table->bucket(0)->priority(), 0);
    EXPECT_EQ(table->bucket(1)->priority(), 5);
  });
}

TEST_F(ListenerRegistryTest, SeparateClosuresOfOneMethodAndReceiverAreOneListener) {
  run([&] {
    Atom l = newListener("a");
    keep[2] = object(l);
    Atom first = handlerOf(l);
    keep[3] = object(first);
    Atom second = separateClosure(first);
    keep[4] = object(second);
    ASSERT_NE(first, second);
    Atom d = newDispatcher();
    keep[5] = object(d);
    add(d, "change", first);
    add(d, "change", second);
    EXPECT_EQ(length(d, "change"), 1u);
    remove(d, "change", second);
    EXPECT_EQ(length(d, "change"), 0u);
  });
}

TEST_F(ListenerRegistryTest, TheFiftyFirstRegistrationBuildsTheIndexAndStillRefusesDuplicates) {
  run([&] {
    Atom d = newDispatcher();
    keep[2] = object(d);
    // The registrations keep the listeners alive.
    auto receiver = [&](uint32_t i) {
      return list(d, "change")->get(i)->getListener()->asMethodClosure()->savedReceiver();
    };
    for (int i = 0; i < 51; i++) {
      Atom l = newListener(("l" + std::to_string(i)).c_str());
      add(d, "change", handlerOf(l));
      ListenerList* records = list(d, "change");
      // The duplicate test of the 51st registration is the first on a list of 50.
      EXPECT_EQ(records->hasIndex(), i == 50) << i;
    }
    EXPECT_EQ(length(d, "change"), 51u);
    for (uint32_t i : {0u, 25u, 50u}) add(d, "change", separateClosure(handlerOf(receiver(i))));
    EXPECT_EQ(length(d, "change"), 51u);
    Atom seventh = receiver(7);
    keep[3] = object(seventh);
    remove(d, "change", handlerOf(seventh));
    EXPECT_EQ(length(d, "change"), 50u);
    add(d, "change", handlerOf(seventh));
    EXPECT_EQ(length(d, "change"), 51u);
  });
}

TEST_F(ListenerRegistryTest, RemovingAnUnregisteredListenerChangesNothingAndCallsNoHook) {
  run([&] {
    HookedDispatcher* d = hooked();
    keep[2] = d;
    Atom a = newListener("a"), b = newListener("b");
    keep[3] = object(a), keep[4] = object(b);
    add(d->toAtom(), "change", handlerOf(a));
    EXPECT_EQ(d->added, 1);
    remove(d->toAtom(), "change", handlerOf(b));
    remove(d->toAtom(), "other", handlerOf(a));
    remove(d->toAtom(), "change", handlerOf(a), true);
    EXPECT_EQ(d->removed, 0);
    EXPECT_EQ(length(d->toAtom(), "change"), 1u);
    remove(d->toAtom(), "change", handlerOf(a));
    EXPECT_EQ(d->removed, 1);
    // A refused duplicate is no registration either.
    add(d->toAtom(), "change", handlerOf(a));
    add(d->toAtom(), "change", handlerOf(a));
    EXPECT_EQ(d->added, 2);
  });
}

TEST_F(ListenerRegistryTest, ArgumentErrors) {
  run([&] {
    Atom d = newDispatcher();
    keep[2] = object(d);
    Atom l = newListener("a");
    keep[3] = object(l);
    EXPECT_EQ(errorOf([&] { add(d, nullptr, handlerOf(l)); }), 2007);
    EXPECT_EQ(errorOf([&] { add(d, "change", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { remove(d, nullptr, handlerOf(l)); }), 2007);
    EXPECT_EQ(errorOf([&] { remove(d, "change", korvex::kNullObjectAtom); }), 2007);
    // Native callers can hand over anything; a non-Function is refused before any code context is asked for.
    Atom plain = construct(toplevel->objectClass());
    EXPECT_EQ(errorOf([&] {
                dispatcherOf(d)->addEventListener(core->internStringLatin1("change"), object(plain), false, 0,
                                                  false);
              }),
              2005);
    // Without script code on the stack there is no code context to register for.
    EXPECT_EQ(errorOf([&] {
                dispatcherOf(d)->addEventListener(core->internStringLatin1("change"), object(handlerOf(l)),
                                                  false, 0, false);
              }),
              2000);
    EXPECT_EQ(length(d, "change"), 0u);
  });
}

// ---- per-type registrations

struct CoreListCase {
  const char* type;
  korvex::WeakRefList<korvex::ScriptObject>& (coreplayer::PlayerAvmCore::*list)();
};

TEST_F(ListenerRegistryTest, CoreListsFollowTheirCounters) {
  const CoreListCase cases[] = {
      {"activate", &coreplayer::PlayerAvmCore::activateListeners},
      {"deactivate", &coreplayer::PlayerAvmCore::deactivateListeners},
      {"throttle", &coreplayer::PlayerAvmCore::throttleListeners},
  };
  run([&] {
    Atom a = newListener("a"), b = newListener("b");
    keep[2] = object(a), keep[3] = object(b);
    for (const CoreListCase& c : cases) {
      SCOPED_TRACE(c.type);
      Atom d = newDispatcher();
      keep[4] = object(d);
      auto& listed = (core->*c.list)();
      add(d, c.type, handlerOf(a));
      add(d, c.type, handlerOf(b));
      EXPECT_GE(listed.indexOf(object(d)), 0);
      remove(d, c.type, handlerOf(a));
      EXPECT_GE(listed.indexOf(object(d)), 0) << "added twice, removed once: still listed";
      remove(d, c.type, handlerOf(b));
      EXPECT_LT(listed.indexOf(object(d)), 0);
      remove(d, c.type, handlerOf(b));
      EXPECT_EQ(
          dispatcherOf(d)->listeners()->counters[c.type[0] == 'a'   ? coreplayer::ListenerHolder::kActivate
                                                 : c.type[0] == 'd' ? coreplayer::ListenerHolder::kDeactivate
                                                                    : coreplayer::ListenerHolder::kThrottle],
          0);
    }
  });
}

TEST_F(ListenerRegistryTest, ActivateOnANativeWindowRegistersNothing) {
  run([&] {
    Atom l = newListener("a");
    keep[2] = object(l);
    EventDispatcherObject* window = bareInstance(ids::kClass_NativeWindow);
    keep[3] = window;
    add(window->toAtom(), "activate", handlerOf(l));
    add(window->toAtom(), "deactivate", handlerOf(l));
    EXPECT_LT(core->activateListeners().indexOf(window), 0);
    EXPECT_LT(core->deactivateListeners().indexOf(window), 0);
    EXPECT_EQ(length(window->toAtom(), "activate"), 1u);
    // The target decides: a dispatcher standing in for the window registers nothing either.
    Atom d = newDispatcher(window->toAtom());
    keep[4] = object(d);
    add(d, "activate", handlerOf(l));
    EXPECT_LT(core->activateListeners().indexOf(object(d)), 0);
  });
}

TEST_F(ListenerRegistryTest, UncaughtErrorListenersMoveTheCoresCount) {
  run([&] {
    Atom a = newListener("a"), b = newListener("b");
    keep[2] = object(a), keep[3] = object(b);
    Atom d = newDispatcher();
    keep[4] = object(d);
    EXPECT_FALSE(core->hasUncaughtErrorListeners());
    add(d, "uncaughtError", handlerOf(a));
    add(d, "uncaughtError", handlerOf(a));  // a duplicate does not count
    add(d, "uncaughtError", handlerOf(b), true);
    remove(d, "uncaughtError", handlerOf(a));
    EXPECT_TRUE(core->hasUncaughtErrorListeners());
    remove(d, "uncaughtError", handlerOf(b), true);
    EXPECT_FALSE(core->hasUncaughtErrorListeners());
  });
}

TEST_F(ListenerRegistryTest, FrameLabelOnAPlainDispatcherRaises3722AfterStoringTheRecord) {
  run([&] {
    HookedDispatcher* d = hooked();
    keep[2] = d;
    Atom l = newListener("a");
    keep[3] = object(l);
    EXPECT_EQ(errorOf([&] { add(d->toAtom(), "frameLabel", handlerOf(l)); }), 3722);
    EXPECT_EQ(length(d->toAtom(), "frameLabel"), 1u);
    EXPECT_EQ(d->added, 0);
  });
}

TEST_F(ListenerRegistryTest, TouchAndGestureTypesAreCounted) {
  run([&] {
    Atom l = newListener("a");
    keep[2] = object(l);
    Atom d = newDispatcher();
    keep[3] = object(d);
    add(d, "touchBegin", handlerOf(l));
    add(d, "proximityRollOut", handlerOf(l));
    add(d, "gestureSwipe", handlerOf(l));
    add(d, "click", handlerOf(l));
    EXPECT_EQ(dispatcherOf(d)->touchListenerCount(), 2);
    EXPECT_EQ(dispatcherOf(d)->gestureListenerCount(), 1);
    remove(d, "touchBegin", handlerOf(l));
    remove(d, "gestureSwipe", handlerOf(l));
    EXPECT_EQ(dispatcherOf(d)->touchListenerCount(), 1);
    EXPECT_EQ(dispatcherOf(d)->gestureListenerCount(), 0);
  });
}

TEST_F(ListenerRegistryTest, RemovingEverythingAndRemovingAMoviesListeners) {
  run([&] {
    Atom l = newListener("a");
    keep[2] = object(l);
    Atom d = newDispatcher();
    keep[3] = object(d);
    add(d, "activate", handlerOf(l));
    add(d, "throttle", handlerOf(l));
    add(d, "change", handlerOf(l), true);
    // The movie's records go; the per-type registrations stay as they were.
    dispatcherOf(d)->removeListenersOfMovie(movie);
    EXPECT_EQ(length(d, "change", true), 0u);
    EXPECT_EQ(length(d, "activate"), 0u);
    EXPECT_GE(core->activateListeners().indexOf(object(d)), 0);
    // Everything: the core player's lists too, whatever the counters say.
    dispatcherOf(d)->removeAllListeners();
    EXPECT_EQ(dispatcherOf(d)->listeners(), nullptr);
    EXPECT_LT(core->activateListeners().indexOf(object(d)), 0);
    EXPECT_LT(core->throttleListeners().indexOf(object(d)), 0);
    EXPECT_FALSE(has(d, "change"));
  });
}

// A dispatcher that counts as a display object and is shown in a window once the test gives it one.
class ShownDispatcher : public EventDispatcherObject {
 public:
  using EventDispatcherObject::EventDispatcherObject;
  coreplayer::StageListeners* getWindow() override { return window; }
  coreplayer::StageListeners* window = nullptr;
};

class EverythingDisplayed : public coreplayer::DisplayPath {
 public:
  bool isDisplayObject(korvex::ScriptObject*) override { return true; }
};

TEST_F(ListenerRegistryTest, WindowListsOfADisplayTarget) {
  coreplayer::EventHooks hooks;
  EverythingDisplayed display;
  hooks.display = &display;
  run([&] {
    coreplayer::installEventHooks(core, &hooks);
    korvex::ClassClosure* cls = platformClass(ids::kClass_EventDispatcher);
    auto* d = korvex::ScriptObject::createOf<ShownDispatcher>(cls->ivtable(), cls->prototypePtr());
    keep[2] = d;
    Atom a = newListener("a"), b = newListener("b");
    keep[3] = object(a), keep[4] = object(b);
    Atom stage = newDispatcher();
    keep[5] = object(stage);
    coreplayer::StageListeners* window = core->stageListeners(object(stage));

    // Without a window: "enterFrame" counts nothing, "render" waits for one.
    add(d->toAtom(), "enterFrame", handlerOf(a));
    add(d->toAtom(), "render", handlerOf(a));
    EXPECT_EQ(d->listeners()->counters[coreplayer::ListenerHolder::kEnterFrame], 0);
    EXPECT_EQ(d->listeners()->pendingRender.length(), 1u);
    d->window = window;
    d->flushPendingRenderInTree(nullptr);
    EXPECT_EQ(d->listeners()->pendingRender.length(), 0u);
    EXPECT_EQ(window->renderListenerCount(), 1u);
    remove(d->toAtom(), "render", handlerOf(a));
    EXPECT_EQ(window->renderListenerCount(), 0u);

    auto& enterFrame = window->frameListeners(coreplayer::StageListeners::kEnterFrame);
    add(d->toAtom(), "enterFrame", handlerOf(b));
    add(d->toAtom(), "enterFrame", handlerOf(b), true);
    remove(d->toAtom(), "enterFrame", handlerOf(b));
    EXPECT_GE(enterFrame.indexOf(d), 0) << "added twice, removed once: still listed";
    remove(d->toAtom(), "enterFrame", handlerOf(b), true);
    EXPECT_LT(enterFrame.indexOf(d), 0);
    coreplayer::installEventHooks(core);
  });
}

// Scripts nest display objects without limit: the render registrations that wait in a deep subtree are
// flushed without recursion.
TEST_F(ListenerRegistryTest, PendingRenderAtTheBottomOfADeepTree) {
  coreplayer::EventHooks hooks;
  EverythingDisplayed display;
  hooks.display = &display;
  run([&] {
    coreplayer::installEventHooks(core, &hooks);
    korvex::ClassClosure* cls = platformClass(ids::kClass_EventDispatcher);
    auto shown = [&] {
      return korvex::ScriptObject::createOf<ShownDispatcher>(cls->ivtable(), cls->prototypePtr());
    };
    Atom a = newListener("a");
    keep[2] = object(a);
    Atom stage = newDispatcher();
    keep[3] = object(stage);
    coreplayer::SObject* top = coreplayer::SObject::create(core->gc());
    keep[4] = top;
    ShownDispatcher* topObject = shown();
    top->setScriptObject(topObject);
    coreplayer::SObject* at = top;
    ShownDispatcher* bottom = nullptr;
    for (int i = 0; i < 100000; i++) {
      coreplayer::SObject* n = coreplayer::SObject::create(core->gc());
      bottom = shown();
      n->setScriptObject(bottom);
      at->linkChild(n);
      at = n;
    }
    add(bottom->toAtom(), "render", handlerOf(a));
    ASSERT_EQ(bottom->listeners()->pendingRender.length(), 1u);
    coreplayer::StageListeners* window = core->stageListeners(object(stage));
    bottom->window = window;
    topObject->flushPendingRenderInTree(top);
    EXPECT_EQ(bottom->listeners()->pendingRender.length(), 0u);
    EXPECT_EQ(window->renderListenerCount(), 1u);
    remove(bottom->toAtom(), "render", handlerOf(a));
    coreplayer::installEventHooks(core);
  });
}

// A security service whose every context has one sandbox type.
class SandboxOf : public coreplayer::SecurityAccess {
 public:
  explicit SandboxOf(int32_t type) : type_(type) {}
  int32_t getSandboxType(const QZgc::GCObject*) const override { return type_; }

 private:
  int32_t type_;
};

TEST_F(ListenerRegistryTest, AllCompleteIsOfferedOnlyFromLocalTrustedContent) {
  const struct {
    int32_t sandbox;
    bool delivered;
  } cases[] = {{coreplayer::SecurityAccess::kLocalTrusted, true},
               {coreplayer::SecurityAccess::kRemote, false},
               {coreplayer::SecurityAccess::kLocalWithNetwork, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sandbox);
    coreplayer::EventHooks hooks;
    SandboxOf security(c.sandbox);
    hooks.security = &security;
    run([&] {
      coreplayer::installEventHooks(core, &hooks);
      Atom l = newListener("done");
      keep[2] = object(l);
      Atom d = newDispatcher();
      keep[3] = object(d);
      add(d, "allComplete", handlerOf(l));
      log.clear();
      core->broadcastAllComplete(object(d));
      EXPECT_EQ(log.size(), c.delivered ? 1u : 0u);
      // The core's list keeps the dispatcher; without a listener the next case's broadcast passes it by.
      remove(d, "allComplete", handlerOf(l));
      coreplayer::installEventHooks(core);
    });
  }
}

// ---- weak listeners

// The closures are made apart from the method's closure cache: its keys would keep the receivers alive.
TEST_F(ListenerRegistryTest, ADeadWeakListenerLeavesAtTheFirstLookupAfterACollection) {
  run([&] {
    Atom d = newDispatcher();
    keep[2] = object(d);
    Atom model = handlerOf(newListener("model"));
    keep[4] = object(model);
    add(d, "change", separateClosure(model, newListener("weak")), false, 0, true);
    add(d, "other", separateClosure(model, newListener("strong")), false, 0, false);
    EXPECT_TRUE(has(d, "change"));
    ListenerList* weak = dispatcherOf(d)->listeners()->bubbleTable()->bucket(0)->listenerListIn(
        core->internStringLatin1("change"), player->collectionCount, false);
    keep[3] = weak;
    collect();
    // The record is still there until a lookup after the collection...
    EXPECT_EQ(weak->length(), 1u);
    EXPECT_EQ(weak->get(0)->getListener(), nullptr);
    // ... which drops it: a delivery skips it, and it is gone.
    Atom change = newEvent("change");
    keep[5] = object(change);
    dispatch(d, change);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(weak->length(), 0u);
    EXPECT_FALSE(has(d, "change"));
    // A strong registration kept its receiver alive.
    EXPECT_TRUE(has(d, "other"));
    Atom other = newEvent("other");
    keep[5] = object(other);
    dispatch(d, other);
    EXPECT_EQ(names(), (std::vector<std::string>{"strong"}));
  });
}

}  // namespace
}  // namespace natives_testing
