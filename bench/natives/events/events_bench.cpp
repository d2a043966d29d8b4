// Event dispatch against GLib's signals, both sides in the same run (ratios in the `ratio` counter):
//   EnterFrameBroadcast: the frame broadcast to 1000 dispatchers with one no-op listener each, against
//     g_signal_emit on 1000 objects with one no-op handler each;
//   AddRemovePairs: 10 000 addEventListener/removeEventListener pairs on one dispatcher, against
//     g_signal_connect/g_signal_handler_disconnect on one object;
//   DispatchWithoutListener: dispatchEventFunction of an event that no listener on the path hears, against
//     g_signal_emit with no handler connected.
// The listeners are method closures of a bytecode method that returns at once.
#include <benchmark/benchmark.h>
#include <glib-object.h>

#include <memory>
#include <vector>

#include "bench/compare.h"
#include "eventbench_movie/eventbench_movie_natives.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/compiled_stub.h"
#include "vm/core/class_closure.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/shared_bodies.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

// ---- the peer: a GObject type with one signal carrying a pointer
struct PeerEmitter {
  GObject parent;
};
struct PeerEmitterClass {
  GObjectClass parent;
};
G_DEFINE_TYPE(PeerEmitter, peer_emitter, G_TYPE_OBJECT)
static guint peerSignal = 0;
static void peer_emitter_class_init(PeerEmitterClass* k) {
  peerSignal = g_signal_new("enter-frame", G_TYPE_FROM_CLASS(k), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                            nullptr, G_TYPE_NONE, 1, G_TYPE_POINTER);
}
static void peer_emitter_init(PeerEmitter*) {}
static void peerNoop(PeerEmitter*, gpointer, gpointer) {}

namespace {

using coreplayer::EventDispatcherObject;
using korvex::Atom;

constexpr int kDispatchers = 1000;
constexpr int kPairs = 10000;

// A player whose core booted the platform library and the benchmark's listener block.
class EventBenchWorld {
 public:
  EventBenchWorld() {
    static korvex::CompiledLibraryRecord* const records[] = {&eventbench_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    player = world.makePlayer();
    player->enter([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
      core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
      coreplayer::installEventHooks(core);
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      movie->setRootMovie(movie, false);
      movie->actionScript3 = movie->securityContextAS3 = true;
      movie->swfVersion = 10;
      std::vector<uint8_t> stub = tarro::support::stubOf(eventbench_movie::record);
      core->loadAbcBlock(stub.data(), int32_t(stub.size()), movie, false);
      movieContext = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                           core->scriptHooks()->securityContextOf(movie));
      coreplayer::PlayerToplevel* toplevel = core->toplevel();
      eventClass = toplevel->platformClasses()->lazyGetClass(scripts_platform_ids::kClass_Event);
      dispatcherClass =
          toplevel->platformClasses()->lazyGetClass(scripts_platform_ids::kClass_EventDispatcher);
      korvex::ClassClosure* noop =
          toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "eventbench.Noop");
      korvex::Atom argv[1] = {noop->toAtom()};
      listenerObject = object(noop->construct(0, argv));
      listener = object(toplevel->getPublicProperty(listenerObject, core->internStringLatin1("onEvent")));
      enterFrame = core->internStringLatin1("enterFrame");
      // Root memory: the zero-count reaper spares what it holds, as it spares the stack.
      keep = static_cast<void**>(player->gc->allocRootMemory(kKeepSlots * sizeof(void*)));
      keep[0] = movieContext;
      keep[1] = eventClass;
      keep[2] = dispatcherClass;
      keep[3] = listenerObject;
      keep[4] = listener;
    });
  }
  ~EventBenchWorld() {
    player->enter([&] { player->gc->freeRootMemory(keep); });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
    korvex::setCompiledLibraryList(nullptr, 0);
  }
  // The work runs inside the player as code of the root movie (registrations need a code context).
  template <class Work>
  void run(Work&& work) {
    player->enter([&] {
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(movieContext));
      work();
    });
  }
  static korvex::ScriptObject* object(Atom a) {
    return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
  }
  EventDispatcherObject* newDispatcher() {
    Atom argv[2] = {dispatcherClass->toAtom(), korvex::kNullObjectAtom};
    return static_cast<EventDispatcherObject*>(object(dispatcherClass->construct(1, argv)));
  }
  coreplayer::EventObject* newEvent(korvex::String* type) {
    Atom argv[2] = {eventClass->toAtom(), type->toAtom()};
    return static_cast<coreplayer::EventObject*>(object(eventClass->construct(1, argv)));
  }

  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerCodeContext* movieContext = nullptr;
  korvex::ClassClosure* eventClass = nullptr;
  korvex::ClassClosure* dispatcherClass = nullptr;
  korvex::ScriptObject* listenerObject = nullptr;
  korvex::ScriptObject* listener = nullptr;
  korvex::String* enterFrame = nullptr;
  static constexpr int kKeepSlots = kDispatchers + 16;
  void** keep = nullptr;  // slots 16 on are the benchmark's
};

void EnterFrameBroadcast(benchmark::State& state) {
  EventBenchWorld w;
  std::vector<EventDispatcherObject*> dispatchers;
  w.run([&] {
    for (int i = 0; i < kDispatchers; i++) {
      EventDispatcherObject* d = w.newDispatcher();
      w.keep[16 + i] = d;
      d->addEventListener(w.enterFrame, w.listener, false, 0, false);
      dispatchers.push_back(d);
    }
  });
  std::vector<gpointer> peers;
  for (int i = 0; i < kDispatchers; i++) {
    gpointer o = g_object_new(peer_emitter_get_type(), nullptr);
    g_signal_connect(o, "enter-frame", G_CALLBACK(peerNoop), nullptr);
    peers.push_back(o);
  }
  int payload = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          for (EventDispatcherObject* d : dispatchers) coreplayer::broadcastEvent(d, w.enterFrame, nullptr);
        });
      },
      [&] {
        for (gpointer o : peers) g_signal_emit(o, peerSignal, 0, &payload);
      });
  for (gpointer o : peers) g_object_unref(o);
}

void AddRemovePairs(benchmark::State& state) {
  EventBenchWorld w;
  EventDispatcherObject* d = nullptr;
  w.run([&] {
    d = w.newDispatcher();
    w.keep[16] = d;
  });
  gpointer peer = g_object_new(peer_emitter_get_type(), nullptr);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.run([&] {
          for (int i = 0; i < kPairs; i++) {
            d->addEventListener(w.enterFrame, w.listener, false, 0, false);
            d->removeEventListener(w.enterFrame, w.listener, false);
          }
        });
      },
      [&] {
        for (int i = 0; i < kPairs; i++) {
          gulong id = g_signal_connect(peer, "enter-frame", G_CALLBACK(peerNoop), nullptr);
          g_signal_handler_disconnect(peer, id);
        }
      });
  g_object_unref(peer);
}

void DispatchWithoutListener(benchmark::State& state) {
  EventBenchWorld w;
  EventDispatcherObject* d = nullptr;
  coreplayer::EventObject* e = nullptr;
  w.run([&] {
    d = w.newDispatcher();
    e = w.newEvent(w.enterFrame);
    w.keep[16] = d;
    w.keep[17] = e;
  });
  gpointer peer = g_object_new(peer_emitter_get_type(), nullptr);
  int payload = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        // Nobody hears it, so its target stays unset and the same event goes out every time.
        w.run([&] {
          for (int i = 0; i < kDispatchers; i++) coreplayer::dispatchEventFunction(d, e);
        });
      },
      [&] {
        for (int i = 0; i < kDispatchers; i++) g_signal_emit(peer, peerSignal, 0, &payload);
      });
  g_object_unref(peer);
}

BENCHMARK(EnterFrameBroadcast)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(AddRemovePairs)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DispatchWithoutListener)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
