// Delivery of events: on a plain dispatcher (target, re-dispatch, changes to the list during delivery,
// throwing listeners, stop flags, priorities), along a display chain given through the display seam
// (phases, stopPropagation, the target's capture listeners, security contexts, the depth limit), readiness,
// broadcasts, and the uncaught-error path over a faked loader chain.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "natives/events/uncaught_errors.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/events/dispatch/dispatch_world.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_callback.h"

namespace natives_testing {
namespace {

using Trail = std::vector<std::string>;

class PlainDispatchTest : public DispatchWorld {
 protected:
  void SetUp() override {
    DispatchWorld::SetUp();
    run([&] { d = newNamedDispatcher(8, "d"); });
  }
  bool send(EventObject* e) { return coreplayer::dispatchEventFunction(d, e); }

  EventDispatcherObject* d = nullptr;
};

TEST_F(PlainDispatchTest, TheTargetIsTheSubstituteGivenToTheConstructor) {
  run([&] {
    EventDispatcherObject* owner = newNamedDispatcher(9, "owner");
    EventDispatcherObject* inner = dispatcherOf(newDispatcher(owner->toAtom()));
    keep[10] = inner;
    listening(11, "A", inner, "go");
    EventObject* e = event("go");
    EXPECT_TRUE(coreplayer::dispatchEventFunction(inner, e));
    EXPECT_EQ(trail(), (Trail{"A@owner/2"}));
    EXPECT_EQ(e->target(), owner);
  });
}

TEST_F(PlainDispatchTest, AnEventWhoseTargetIsSetIsNotDeliveredAgainButTheCompiledDispatchSendsItsClone) {
  run([&] {
    listening(9, "A", d, "go");
    EventObject* e = event("go");
    keep[10] = e;
    send(e);
    EXPECT_TRUE(send(e));
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(dispatch(d->toAtom(), e->toAtom()));
    ASSERT_EQ(log.size(), 2u);
  });
}

TEST_F(PlainDispatchTest, ChangesToTheListDuringDeliveryWaitForTheNextDelivery) {
  run([&] {
    listening(9, "remover", d, "remove");
    Atom b = listening(10, "B", d, "remove");
    actions["remover"] = [&](EventObject*) { remove(d->toAtom(), "remove", handlerOf(b)); };
    send(event("remove"));
    EXPECT_EQ(names(), (std::vector<std::string>{"remover", "B"}));
    log.clear();
    send(event("remove"));
    EXPECT_EQ(names(), (std::vector<std::string>{"remover"}));

    log.clear();
    listening(11, "adder", d, "add");
    Atom c = newListener("C");
    keep[12] = object(c);
    actions["adder"] = [&](EventObject*) { add(d->toAtom(), "add", handlerOf(c)); };
    send(event("add"));
    EXPECT_EQ(names(), (std::vector<std::string>{"adder"}));
    log.clear();
    send(event("add"));
    EXPECT_EQ(names(), (std::vector<std::string>{"adder", "C"}));
  });
}

TEST_F(PlainDispatchTest, AThrowingListenerIsReportedAndTheNextOneRuns) {
  run([&] {
    listening(9, "thrower", d, "go");
    listening(10, "B", d, "go");
    actions["thrower"] = [&](EventObject*) { core->throwAtom(str("listener failed")); };
    EXPECT_EQ(errorOf([&] { EXPECT_TRUE(send(event("go"))); }), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"thrower", "B"}));
    EXPECT_TRUE(traced("listener failed"));
  });
}

TEST_F(PlainDispatchTest, StopImmediatePropagationEndsTheTargetsListenersAndStaysSet) {
  run([&] {
    listening(9, "stopper", d, "go");
    listening(10, "B", d, "go");
    actions["stopper"] = [](EventObject* e) { e->stopImmediatePropagation_ = 1; };
    EventObject* e = event("go");
    keep[11] = e;
    send(e);
    EXPECT_EQ(names(), (std::vector<std::string>{"stopper"}));
    EXPECT_TRUE(e->immediatePropagationStopped());
  });
}

TEST_F(PlainDispatchTest, TheResultIsFalseOnlyWhenACancelableEventWasPrevented) {
  run([&] {
    listening(9, "preventer", d, "go");
    actions["preventer"] = [](EventObject* e) { e->preventDefault(); };
    EXPECT_FALSE(send(event("go", false, true)));
    EXPECT_TRUE(send(event("go", false, false)));
    EXPECT_TRUE(send(event("unheard", false, true)));
  });
}

TEST_F(PlainDispatchTest, ANullEventIsTypeError2007) {
  run([&] { EXPECT_EQ(errorOf([&] { send(nullptr); }), 2007); });
}

TEST_F(PlainDispatchTest, AListenerKeepsTheEventReadableAfterTheDispatch) {
  run([&] {
    listening(9, "keeper", d, "go");
    actions["keeper"] = [&](EventObject* e) { keep[10] = e; };
    send(event("go", true, true));
    collect();
    auto* kept = static_cast<EventObject*>(keep[10]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->target(), d);
    EXPECT_TRUE(kept->bubbles());
  });
}

// ---- readiness and events built here

TEST_F(PlainDispatchTest, NothingIsBuiltOrDeliveredWhileThePlayerIsClosing) {
  run([&] {
    listening(9, "A", d, "go");
    korvex::String* go = core->internStringLatin1("go");
    EXPECT_TRUE(coreplayer::canDispatchEvents(core));
    countAllocations();
    player->quitRequested = true;
    EXPECT_FALSE(coreplayer::canDispatchEvents(core));
    EXPECT_TRUE(coreplayer::isPlayerLive(core));
    EXPECT_FALSE(coreplayer::dispatchSimpleEvent(d, go, false, true));
    coreplayer::broadcastEvent(d, go, nullptr);
    player->quitRequested = false;
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_Event)), 0);
    EXPECT_TRUE(log.empty());
  });
}

TEST_F(PlainDispatchTest, ASimpleEventIsBuiltOnlyForAListenerAndItsPreventionAnswered) {
  run([&] {
    countAllocations();
    EXPECT_FALSE(coreplayer::dispatchSimpleEvent(d, core->internStringLatin1("go"), false, true));
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_Event)), 0);
    listening(9, "preventer", d, "go");
    actions["preventer"] = [](EventObject* e) { e->preventDefault(); };
    EXPECT_TRUE(coreplayer::dispatchSimpleEvent(d, core->internStringLatin1("go"), false, true));
    EXPECT_FALSE(coreplayer::dispatchSimpleEvent(d, core->internStringLatin1("go"), false, false));
    EXPECT_EQ(trail(), (Trail{"preventer@d/2", "preventer@d/2"}));
  });
}

TEST_F(PlainDispatchTest, ADispatchOrBroadcastThatNobodyHearsAllocatesNothing) {
  run([&] {
    listening(9, "A", d, "heard");
    EventObject* e = event("unheard");
    keep[10] = e;
    korvex::String* unheard = core->internStringLatin1("unheard");
    auto unheardCalls = [&] {
      EXPECT_TRUE(send(e));
      coreplayer::broadcastEvent(d, unheard, nullptr);
      EXPECT_FALSE(coreplayer::dispatchSimpleEvent(d, unheard, true, true));
      EXPECT_FALSE(coreplayer::willTriggerFor(d, unheard, true));
    };
    // The first round may still create the classes the unhandled-event text asks about.
    unheardCalls();
    countAllocations();
    unheardCalls();
    EXPECT_EQ(counter.allocations, 0);
    EXPECT_TRUE(log.empty());
  });
}

// What runs inside the collector's sweep (a presweep callback stands in for a finalizer that raises an
// event).
class DuringSweep : public QZgc::GCCallback {
 public:
  DuringSweep(QZgc::GC* gc, std::function<void()> work) : QZgc::GCCallback(gc), work_(std::move(work)) {}
  void presweep() override {
    EXPECT_TRUE(gc()->isSweeping());
    work_();
    ran = true;
  }
  bool ran = false;

 private:
  std::function<void()> work_;
};

TEST_F(PlainDispatchTest, WhileTheCollectorSweepsNothingIsDispatchedButARegistrationIsKept) {
  run([&] {
    listening(9, "A", d, "go");
    EventObject* e = event("go");
    keep[10] = e;
    Atom late = newListener("late");
    keep[11] = object(late);
    keep[12] = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                     core->scriptHooks()->securityContextOf(movie));
    korvex::String* go = core->internStringLatin1("go");
    countAllocations();
    DuringSweep sweep(player->gc, [&] {
      EXPECT_FALSE(coreplayer::canDispatchEvents(core));
      EXPECT_TRUE(coreplayer::isPlayerLive(core));
      EXPECT_FALSE(hooks.mayDispatch(d, go));
      EXPECT_TRUE(send(e));
      EXPECT_EQ(e->target(), nullptr);
      EXPECT_FALSE(coreplayer::dispatchSimpleEvent(d, go, false, true));
      coreplayer::broadcastEvent(d, go, nullptr);
      // Registration has no such rule: what it allocates now must outlive the sweep.
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(keep[12]));
      d->addEventListener(core->internStringLatin1("late"), object(handlerOf(late)), false, 0, false);
    });
    collect();
    ASSERT_TRUE(sweep.ran);
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_Event)), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(send(event("go")));
    EXPECT_TRUE(send(event("late")));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "late"}));
  });
}

TEST_F(PlainDispatchTest, TheThrottleBroadcastCarriesItsStateAndFrameRate) {
  run([&] {
    listening(9, "T", d, "throttle");
    std::vector<std::string> texts;
    actions["T"] = [&](EventObject* e) {
      texts.push_back(text(call(e->toAtom(), "toString")));
      texts.push_back(text(call(call(e->toAtom(), "clone"), "toString")));
    };
    countAllocations();
    core->broadcastThrottle("pause", 0);
    core->broadcastThrottle("throttle", 4.5);
    EXPECT_EQ(trail(), (Trail{"T@d/2", "T@d/2"}));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "[ThrottleEvent type=\"throttle\" bubbles=false cancelable=false eventPhase=2 "
                         "state=\"pause\" targetFrameRate=0]",
                         "[ThrottleEvent type=\"throttle\" bubbles=false cancelable=false eventPhase=2 "
                         "state=\"pause\" targetFrameRate=0]",
                         "[ThrottleEvent type=\"throttle\" bubbles=false cancelable=false eventPhase=2 "
                         "state=\"throttle\" targetFrameRate=4.5]",
                         "[ThrottleEvent type=\"throttle\" bubbles=false cancelable=false eventPhase=2 "
                         "state=\"throttle\" targetFrameRate=4.5]"}));
    // Two broadcast events and their two clones.
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_ThrottleEvent)), 4);
  });
}

// ---- along a display chain: stage → A → B → C, a capture and a bubble listener on each

class ChainDispatchTest : public DispatchWorld {
 protected:
  void SetUp() override {
    DispatchWorld::SetUp();
    run([&] {
      const char* names[4] = {"stage", "A", "B", "C"};
      SObject* parent = nullptr;
      for (int i = 0; i < 4; i++) {
        nodes[i] = SObject::create(core->gc());
        keep[8 + i] = nodes[i];
        objects[i] = newNamedDispatcher(12 + i, names[i]);
        display.nodes[objects[i]] = nodes[i];
        if (parent) parent->linkChild(nodes[i]);
        parent = nodes[i];
        listening(16 + i, (std::string(names[i]) + "c").c_str(), objects[i], "go", true);
        listening(20 + i, (std::string(names[i]) + "b").c_str(), objects[i], "go", false);
      }
      display.stage = objects[0];
      display.stageRoot = nodes[0];
    });
  }

  SObject* nodes[4] = {};
  EventDispatcherObject* objects[4] = {};
};

TEST_F(ChainDispatchTest, CaptureDownTargetThenBubbleUp) {
  run([&] {
    EXPECT_TRUE(coreplayer::dispatchEventFunction(objects[3], event("go", true)));
    EXPECT_EQ(trail(),
              (Trail{"stagec@stage/1", "Ac@A/1", "Bc@B/1", "Cb@C/2", "Bb@B/3", "Ab@A/3", "stageb@stage/3"}));
    log.clear();
    coreplayer::dispatchEventFunction(objects[3], event("go", false));
    EXPECT_EQ(trail(), (Trail{"stagec@stage/1", "Ac@A/1", "Bc@B/1", "Cb@C/2"}));
  });
}

TEST_F(ChainDispatchTest, StopPropagationInACaptureListenerFinishesThatTargetOnly) {
  run([&] {
    listening(24, "Astop", objects[1], "go", true, 10);
    actions["Astop"] = [](EventObject* e) { e->stopPropagation_ = 1; };
    coreplayer::dispatchEventFunction(objects[3], event("go", true));
    EXPECT_EQ(trail(), (Trail{"stagec@stage/1", "Astop@A/1", "Ac@A/1"}));
  });
}

TEST_F(ChainDispatchTest, TheStagesOwnCaptureListenersRunWhenItIsTheTarget) {
  run([&] {
    coreplayer::dispatchEventFunction(objects[0], event("go", true));
    EXPECT_EQ(trail(), (Trail{"stagec@stage/1", "stageb@stage/2"}));
  });
}

TEST_F(ChainDispatchTest, APropagationBoundaryEndsTheChain) {
  run([&] {
    display.boundaries[objects[2]] = true;
    coreplayer::dispatchEventFunction(objects[3], event("go", true));
    EXPECT_EQ(trail(), (Trail{"Bc@B/1", "Cb@C/2", "Bb@B/3"}));
  });
}

TEST_F(ChainDispatchTest, ANodeOfAnotherSecurityContextEndsTheChainSilently) {
  run([&] {
    static char otherContext;
    hooks.contexts[objects[2]] = reinterpret_cast<QZgc::GCObject*>(&otherContext);
    coreplayer::dispatchEventFunction(objects[3], event("go", true));
    EXPECT_EQ(trail(), (Trail{"Cb@C/2"}));
    EXPECT_EQ(hooks.security->violationsReported(), 0);
  });
}

TEST_F(ChainDispatchTest, NestedDispatchAtTheDepthLimitRaises2094Once) {
  run([&] {
    player->maxRecursionDepth = 4;
    listening(24, "again", objects[3], "deep");
    actions["again"] = [&](EventObject*) { dispatch(objects[3]->toAtom(), newEvent("deep")); };
    coreplayer::dispatchEventFunction(objects[3], event("deep"));
    EXPECT_EQ(log.size(), 4u);
    int overflows = 0;
    for (const std::string& line : core->lines) overflows += line.find("2094") != std::string::npos;
    EXPECT_EQ(overflows, 1);
    EXPECT_EQ(objects[3]->dispatchDepth, 0);
    EXPECT_EQ(objects[3]->recursionOverflowReported, 0);
  });
}

TEST_F(ChainDispatchTest, ABroadcastReachesOnlyTheDispatcherAtTarget) {
  run([&] {
    EventDispatcherObject* given = newNamedDispatcher(24, "given");
    coreplayer::broadcastEvent(objects[2], core->internStringLatin1("go"), given);
    coreplayer::broadcastEvent(objects[2], core->internStringLatin1("go"), nullptr);
    EXPECT_EQ(trail(), (Trail{"Bb@given/2", "Bb@B/2"}));
  });
}

// ---- the stage's filter: on the way to a target inside content of context X, a listener on the Stage is
// called only when the security context of the code that registered it may access X

class StageFilterTest : public DispatchWorld {
 protected:
  void SetUp() override {
    DispatchWorld::SetUp();
    run([&] {
      for (int i = 0; i < 3; i++) keep[8 + i] = contexts[i] = SObject::create(core->gc());
      hooks.security = &security;
      security.allowed.insert({trusted(), content()});
      korvex::ClassClosure* stageClass = platformClass(scripts_platform_ids::kClass_Stage);
      stage = korvex::ScriptObject::createOf<EventDispatcherObject>(stageClass->ivtable(),
                                                                    stageClass->prototypePtr());
      keep[11] = stage;
      labels[stage] = "stage";
      a = newNamedDispatcher(12, "A");
      c = newNamedDispatcher(13, "C");
      SObject* parent = nullptr;
      int slot = 14;
      for (EventDispatcherObject* object : {stage, a, c}) {
        SObject* node = SObject::create(core->gc());
        keep[slot++] = node;
        display.nodes[object] = node;
        hooks.contexts[object] = content();
        if (parent) parent->linkChild(node);
        parent = node;
      }
      display.stage = stage;
      display.stageRoot = display.nodes[stage];
      slot = 20;
      for (bool capture : {true, false}) {
        const char* phase = capture ? "c" : "b";
        listeningAs(trusted(), slot++, (std::string("trusted") + phase).c_str(), stage, "go", capture);
        listeningAs(stranger(), slot++, (std::string("stranger") + phase).c_str(), stage, "go", capture);
        listeningAs(stranger(), slot++, (std::string("A") + phase).c_str(), a, "go", capture);
      }
      listeningAs(stranger(), slot++, "C", c, "go");
    });
  }
  QZgc::GCObject* content() const { return contexts[0]; }
  QZgc::GCObject* trusted() const { return contexts[1]; }
  QZgc::GCObject* stranger() const { return contexts[2]; }

  MatrixSecurity security;
  QZgc::GCObject* contexts[3] = {};
  EventDispatcherObject *stage = nullptr, *a = nullptr, *c = nullptr;
};

TEST_F(StageFilterTest, AStageListenerOfAContextThatMayNotAccessTheTargetIsSkipped) {
  run([&] {
    coreplayer::dispatchEventFunction(c, event("go", true));
    // Only the stage filters: the stranger's listeners on A and C run.
    EXPECT_EQ(trail(), (Trail{"trustedc@stage/1", "Ac@A/1", "C@C/2", "Ab@A/3", "trustedb@stage/3"}));
    EXPECT_EQ(security.violationsReported(), 2);
  });
}

TEST_F(StageFilterTest, TheStageAsTheTargetFiltersNobody) {
  run([&] {
    coreplayer::dispatchEventFunction(stage, event("go", true));
    EXPECT_EQ(trail(),
              (Trail{"trustedc@stage/1", "strangerc@stage/1", "trustedb@stage/2", "strangerb@stage/2"}));
    EXPECT_EQ(security.violationsReported(), 0);
  });
}

// ---- uncaught errors along a faked loader chain: the root movie (its LoaderInfo I1, no loader) holds a
// Loader L0 that loaded the failing movie (its LoaderInfo T0). Each uncaughtErrorEvents object has a
// capture and a bubble listener named after its owner.

class UncaughtErrorTest : public DispatchWorld {
 protected:
  void SetUp() override {
    DispatchWorld::SetUp();
    run([&] {
      t0 = newNamedDispatcher(8, "T0");
      l0 = newNamedDispatcher(9, "L0");
      i1 = newNamedDispatcher(10, "I1");
      FakeLoaderPath::Level failing{movie, t0, l0, newNamedDispatcher(11, "T0events"),
                                    newNamedDispatcher(12, "L0events")};
      FakeLoaderPath::Level outer{outerMovie(), i1, nullptr, newNamedDispatcher(13, "I1events"), nullptr};
      loaders.levels = {failing, outer};
      loaders.context = context();
      int slot = 14;
      for (auto& level : loaders.levels) {
        for (korvex::ScriptObject* events : {level.infoEvents, level.loaderEvents}) {
          if (!events) continue;
          auto* d = static_cast<EventDispatcherObject*>(events);
          std::string owner = labels[events].substr(0, 2);
          listening(slot++, (owner + "c").c_str(), d, "uncaughtError", true);
          listening(slot++, (owner + "b").c_str(), d, "uncaughtError", false);
        }
      }
    });
  }
  static ScriptPlayer* outerMovie() {
    static char cell;
    return reinterpret_cast<ScriptPlayer*>(&cell);
  }
  static QZgc::GCObject* context() {
    static char cell;
    return reinterpret_cast<QZgc::GCObject*>(&cell);
  }

  EventDispatcherObject *t0 = nullptr, *l0 = nullptr, *i1 = nullptr;
};

// An uncaught error of a listener, reported from its dispatcher (whose content is the failing movie's),
// travels the levels as a built UncaughtErrorEvent; a listener that prevents its default silences the report.
TEST_F(UncaughtErrorTest, AReportedErrorTravelsTheLevelsAndPreventingItSilencesTheReport) {
  run([&] {
    EventDispatcherObject* d = newNamedDispatcher(24, "d");
    hooks.contexts[d] = context();
    hooks.movies[context()] = movie;
    listening(25, "thrower", d, "go");
    actions["thrower"] = [&](EventObject*) { core->throwAtom(str("listener failed")); };
    std::vector<std::string> errors;
    actions["T0b"] = [&](EventObject* e) {
      errors.push_back(text(get(e->toAtom(), "error")));
      errors.push_back(text(call(e->toAtom(), "toString")));
    };
    countAllocations();
    core->lines.clear();
    coreplayer::dispatchEventFunction(d, event("go"));
    const Trail levels{"thrower@d/2", "I1c@I1/1", "L0c@L0/1", "T0b@T0/2", "L0b@L0/3", "I1b@I1/3"};
    EXPECT_EQ(trail(), levels);
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "listener failed",
                  "[UncaughtErrorEvent type=\"uncaughtError\" bubbles=true cancelable=true eventPhase=2]"}));
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_UncaughtErrorEvent)), 1);
    EXPECT_TRUE(traced("listener failed"));

    log.clear();
    core->lines.clear();
    actions["L0b"] = [](EventObject* e) { e->preventDefault(); };
    coreplayer::dispatchEventFunction(d, event("go"));
    EXPECT_EQ(trail(), levels);
    EXPECT_FALSE(traced("listener failed"));
  });
}

TEST_F(UncaughtErrorTest, CaptureFromTheOutermostLevelTargetThenBubbleBack) {
  run([&] {
    EventObject* e = event("anything");
    keep[24] = e;
    coreplayer::propagateUncaughtErrorEvent(core, context(), e, movie);
    EXPECT_EQ(trail(), (Trail{"I1c@I1/1", "L0c@L0/1", "T0b@T0/2", "L0b@L0/3", "I1b@I1/3"}));
    EXPECT_EQ(e->target(), t0);
  });
}

TEST_F(UncaughtErrorTest, AThrowingUncaughtErrorListenerIsDroppedSilently) {
  run([&] {
    listening(24, "thrower", static_cast<EventDispatcherObject*>(loaders.levels[0].infoEvents),
              "uncaughtError", false, 9);
    actions["thrower"] = [&](EventObject*) { core->throwAtom(str("listener failed")); };
    core->lines.clear();
    coreplayer::propagateUncaughtErrorEvent(core, context(), event("x"), movie);
    EXPECT_EQ(trail(), (Trail{"I1c@I1/1", "L0c@L0/1", "thrower@T0/2", "T0b@T0/2", "L0b@L0/3", "I1b@I1/3"}));
    EXPECT_EQ(core->lines, std::vector<std::string>{});
  });
}

TEST_F(UncaughtErrorTest, WithoutAnUncaughtErrorListenerNoEventIsBuilt) {
  run([&] {
    EXPECT_TRUE(core->hasUncaughtErrorListeners());
    while (core->hasUncaughtErrorListeners()) core->decrementUncaughtErrorListeners();
    countAllocations();
    EXPECT_TRUE(coreplayer::dispatchUncaughtError(core, toplevel, context(), korvex::kNullObjectAtom, movie));
    EXPECT_TRUE(coreplayer::offerUnhandledEvent(t0, event("ioError")));
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_UncaughtErrorEvent)), 0);
    EXPECT_TRUE(log.empty());
  });
}

}  // namespace
}  // namespace natives_testing
