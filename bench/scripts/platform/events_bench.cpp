// The event members of the platform library on a player's VM core, over the real event natives (the
// pointer events' own natives are still the test fakes).
//
// The peers are the bytecode twins of bench/scripts/platform/movie/event_twins.asd: the same constructor,
// clone and dispatchEvent bodies as a movie's bytecode, run by the interpreter. A movie's subclass cannot
// call the library's private natives, so the twins reach them through compiled members of their own, each
// one line of C++ below that calls the library's native; the twins extend Event and EventDispatcher only
// so that their instances are the natives' objects.
//
// NewEventAndDispatch/0: `new Event` and `dispatchEvent` to a dispatcher with one listener through the
// compiled members, against `new TwinEvent` and the twin dispatcher's `dispatchEvent`: the ratio is the
// compiled members' time over the interpreted bodies'.
// NewEventAndDispatch/1: the same compiled members against the events handed straight to the native
// dispatchEventFunction: the ratio is what the script half (the target test, the method-table calls)
// costs over the native delivery.
//
// NewPointerEvent: `new MouseEvent` with coordinates and `new TouchEvent` with every argument (samples
// included), through the compiled constructors, against the twins' bytecode constructors.
// `bytes_per_event` and `twin_bytes_per_event` are the bytes the collector allocates per event on each
// side (the object and whatever the constructor allocates, boxed Numbers included).
//
// ColdClassInitialisation: a fresh core that then creates Stage, MovieClip, SimpleButton, MouseEvent,
// TouchEvent, Point, Rectangle and Matrix (with their scripts and bases), against creating the bare core
// (each in a world of its own):
// `init_ms` is the cold initialisation's own milliseconds, the time a fresh core and its initialisation,
// and the ratio that over a bare core's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>

#include "bench/compare.h"
#include "benchplatform_movie/benchplatform_movie_natives.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/player/test_player.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_root.h"

// ---- the twins' way to the library's natives

namespace benchplatform_movie::compiled {

namespace {

// The movie's block names the imported native types in korvex, where they are only declared; the twins'
// instances are the event natives' own objects.
coreplayer::EventObject* native(korvex::EventObject* event) {
  return reinterpret_cast<coreplayer::EventObject*>(event);
}
coreplayer::EventDispatcherObject* native(korvex::EventDispatcherObject* dispatcher) {
  return reinterpret_cast<coreplayer::EventDispatcherObject*>(dispatcher);
}
// The touch twin extends TouchEvent, so its instances are touch event objects.
coreplayer::TouchEventObject* touchNative(korvex::EventObject* event) {
  return reinterpret_cast<coreplayer::TouchEventObject*>(event);
}
coreplayer::MouseEventObject* mouseNative(korvex::EventObject* event) {
  return reinterpret_cast<coreplayer::MouseEventObject*>(event);
}

}  // namespace

namespace platform = scripts_platform::natives;

void TwinEvent_private_ctor(korvex::EventObject* self, korvex::String* type, bool bubbles, bool cancelable,
                            korvex::MethodEnv*) {
  platform::Event_private_ctor(native(self), type, bubbles, cancelable);
}
void TwinDispatcher_private_ctor(korvex::EventDispatcherObject* self, korvex::ScriptObject* target,
                                 korvex::MethodEnv*) {
  platform::EventDispatcher_private_ctor(native(self), target);
}
bool TwinDispatcher_private_dispatchEventFunction(korvex::EventDispatcherObject* self,
                                                  korvex::EventObject* event, korvex::MethodEnv*) {
  return platform::EventDispatcher_private_dispatchEventFunction(native(self), native(event));
}
void TwinMouseEvent_set_localX(korvex::EventObject* self, double value, korvex::MethodEnv*) {
  platform::MouseEvent_set_localX(mouseNative(self), value);
}
void TwinMouseEvent_set_localY(korvex::EventObject* self, double value, korvex::MethodEnv*) {
  platform::MouseEvent_set_localY(mouseNative(self), value);
}
void TwinTouchEvent_set_localX(korvex::EventObject* self, double value, korvex::MethodEnv*) {
  platform::TouchEvent_set_localX(touchNative(self), value);
}
void TwinTouchEvent_set_localY(korvex::EventObject* self, double value, korvex::MethodEnv*) {
  platform::TouchEvent_set_localY(touchNative(self), value);
}
void TwinTouchEvent_private_setSamples(korvex::EventObject* self, korvex::ByteArrayObject* bytes,
                                       korvex::MethodEnv*) {
  platform::TouchEvent_private_setSamples(touchNative(self), bytes);
}

}  // namespace benchplatform_movie::compiled

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

// A player with its VM core (the builtin library booted, the platform library loaded, the event natives'
// hooks installed) and, unless bare, the twins' movie block in its root movie.
class CoreWorld : public tarro::support::ScriptAccess<CoreWorld> {
 public:
  explicit CoreWorld(bool bare = false) {
    static korvex::CompiledLibraryRecord* const records[] = {&benchplatform_movie::record};
    if (!bare) korvex::setCompiledLibraryList(records, 1);
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      toplevel = core->toplevel();
      root = std::make_unique<QZgc::GCRoot>(player->gc, keep, sizeof keep);
      if (bare) return;
      movie = player->rootMovie();
      keep[2] = movie;
      tarro::support::loadMovieBlock(core, movie, benchplatform_movie::record);
    });
  }
  ~CoreWorld() {
    player->enter([&] { root.reset(); });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
    korvex::setCompiledLibraryList(nullptr, 0);
  }
  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }
  korvex::ClassClosure* libraryClass(int32_t index) {
    return toplevel->platformClasses()->lazyGetClass(index);
  }
  korvex::ClassClosure* movieClass(const char* name) {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(movie), name);
  }
  // Registers listener for type on d from the movie's bytecode (registration takes its code context).
  void listen(Atom d, Atom type, Atom listener) {
    call(movieClass("bench.Listen")->toAtom(), "add", {d, type, listener});
  }

  // A world (platform globals and collector heap) of its own, as each test has: a few cores made one
  // after the other in one world stop finding the builtin definitions while they boot.
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  std::unique_ptr<QZgc::GCRoot> root;
  Atom thrown = 0;
  void* keep[16] = {};
};

constexpr int kEventsPerBatch = 1000;

void NewEventAndDispatch(benchmark::State& state) {
  CoreWorld w;
  const bool againstNative = state.range(0) != 0;
  w.run([&] {
    korvex::ClassClosure* event = w.libraryClass(ids::kClass_Event);
    korvex::ClassClosure* dispatcher = w.libraryClass(ids::kClass_EventDispatcher);
    korvex::ClassClosure* twinEvent = w.movieClass("bench.TwinEvent");
    korvex::ClassClosure* twinDispatcher = w.movieClass("bench.TwinDispatcher");
    w.keep[3] = event;
    w.keep[4] = twinEvent;
    // Function.prototype is an empty function: the listener costs a call and nothing more.
    Atom listener = w.get(w.toplevel->functionClass()->toAtom(), "prototype");
    Atom type = w.str("tick");
    w.keep[5] = w.object(listener);
    w.keep[6] = w.object(type);
    Atom d = w.construct(dispatcher);
    Atom twin = w.construct(twinDispatcher);
    w.keep[7] = w.object(d);
    w.keep[8] = w.object(twin);
    w.listen(d, type, listener);
    w.listen(twin, type, listener);
    // Both sides deliver: the dispatch sets each event's target.
    for (auto [sender, cls] : {std::pair{d, event}, std::pair{twin, twinEvent}}) {
      Atom e = w.construct(cls, {type});
      w.call(sender, "dispatchEvent", {e});
      if (w.get(e, "target") != sender) state.SkipWithError("an event was not delivered");
    }
    auto compiled = [&] {
      for (int i = 0; i < kEventsPerBatch; i++)
        benchmark::DoNotOptimize(w.call(d, "dispatchEvent", {w.construct(event, {type})}));
    };
    if (againstNative) {
      tarro::bench::compareWithPeer(state, compiled, [&] {
        auto* native = static_cast<coreplayer::EventDispatcherObject*>(w.object(d));
        for (int i = 0; i < kEventsPerBatch; i++)
          benchmark::DoNotOptimize(scripts_platform::natives::EventDispatcher_private_dispatchEventFunction(
              native, static_cast<coreplayer::EventObject*>(w.object(w.construct(event, {type})))));
      });
    } else {
      tarro::bench::compareWithPeer(state, compiled, [&] {
        for (int i = 0; i < kEventsPerBatch; i++)
          benchmark::DoNotOptimize(w.call(twin, "dispatchEvent", {w.construct(twinEvent, {type})}));
      });
    }
  });
  state.SetItemsProcessed(state.iterations() * kEventsPerBatch);
  state.SetLabel(againstNative ? "against dispatchEventFunction" : "against bytecode twin");
}
BENCHMARK(NewEventAndDispatch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void NewPointerEvent(benchmark::State& state) {
  CoreWorld w;
  const bool touch = state.range(0) != 0;
  double bytes = 0, twinBytes = 0;
  w.run([&] {
    korvex::ClassClosure* pointer = w.libraryClass(touch ? ids::kClass_TouchEvent : ids::kClass_MouseEvent);
    korvex::ClassClosure* twin = w.movieClass(touch ? "bench.TwinTouchEvent" : "bench.TwinMouseEvent");
    w.keep[3] = pointer;
    w.keep[4] = twin;
    Atom type = w.str(touch ? "touchMove" : "mouseMove");
    w.keep[5] = w.object(type);
    Atom samples = w.construct(w.toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    w.keep[6] = w.object(samples);
    for (double f : {0.25, 0.5, 0.75}) w.call(samples, "writeFloat", {w.num(f)});
    Atom intent = w.str("pen");
    w.keep[7] = w.object(intent);
    const Atom t = korvex::kTrueAtom, f = korvex::kFalseAtom, n = korvex::kNullObjectAtom;
    auto make = [&](korvex::ClassClosure* cls) {
      return touch ? w.construct(cls, {type,
                                       t,
                                       f,
                                       w.integer(1),
                                       t,
                                       w.num(10.5),
                                       w.num(20.25),
                                       w.num(2),
                                       w.num(3),
                                       w.num(0.5),
                                       n,
                                       f,
                                       f,
                                       f,
                                       f,
                                       f,
                                       w.num(1e3),
                                       intent,
                                       samples,
                                       f})
                   : w.construct(cls, {type, t, f, w.num(10.5), w.num(20.25)});
    };
    auto batch = [&](korvex::ClassClosure* cls) {
      for (int i = 0; i < kEventsPerBatch; i++) benchmark::DoNotOptimize(make(cls));
    };
    // What the collector allocates for one event, its boxed values included.
    auto bytesPerEvent = [&](korvex::ClassClosure* cls) {
      tarro::support::AllocationCounter counter;
      w.player->gc->allocationObserver = &counter;
      for (int i = 0; i < kEventsPerBatch; i++) benchmark::DoNotOptimize(make(cls));
      w.player->gc->allocationObserver = nullptr;
      return double(counter.bytes) / kEventsPerBatch;
    };
    // Both constructors store the same values.
    for (korvex::ClassClosure* cls : {pointer, twin}) {
      auto* e = static_cast<coreplayer::EventObject*>(w.object(make(cls)));
      double x = touch ? scripts_platform::natives::TouchEvent_get_localX(
                             static_cast<coreplayer::TouchEventObject*>(e))
                       : scripts_platform::natives::MouseEvent_get_localX(
                             static_cast<coreplayer::MouseEventObject*>(e));
      if (x != 10.5 || w.text(w.get(e->toAtom(), "type")) != w.text(type))
        state.SkipWithError("a constructor did not store its arguments");
    }
    bytes = bytesPerEvent(pointer);
    twinBytes = bytesPerEvent(twin);
    tarro::bench::compareWithPeer(
        state, [&] { batch(pointer); }, [&] { batch(twin); });
  });
  state.counters["bytes_per_event"] = bytes;
  state.counters["twin_bytes_per_event"] = twinBytes;
  state.SetItemsProcessed(state.iterations() * kEventsPerBatch);
  state.SetLabel(touch ? "TouchEvent" : "MouseEvent");
}
BENCHMARK(NewPointerEvent)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ColdClassInitialisation(benchmark::State& state) {
  const int32_t classes[] = {ids::kClass_Stage,      ids::kClass_MovieClip,  ids::kClass_SimpleButton,
                             ids::kClass_MouseEvent, ids::kClass_TouchEvent, ids::kClass_Point,
                             ids::kClass_Rectangle,  ids::kClass_Matrix};
  double initialisationSeconds = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        CoreWorld w(true);
        auto t0 = std::chrono::steady_clock::now();
        w.run([&] {
          for (int32_t index : classes) benchmark::DoNotOptimize(w.libraryClass(index));
        });
        initialisationSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      },
      [&] { CoreWorld w(true); });
  state.counters["init_ms"] =
      benchmark::Counter(initialisationSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ColdClassInitialisation)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
