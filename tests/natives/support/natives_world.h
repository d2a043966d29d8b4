// The shared harness of the natives' tests: a test player whose core boots the builtin library and the real
// platform library with the natives linked and their hooks installed, and a movie whose block is the probe
// library (decl/): its Listener's compiled `handle` records every call into `log` (the listeners are method
// closures of Listener objects), and its Caller's bytecode calls the platform members with the movie's code
// context, as a movie's own code would. Around them: a construct counter per class and an allocation count
// (through the collector's allocation observer), and the trace lines of the core.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/player/test_player.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/script_access.h"
#include "vm/core/class_closure.h"

namespace natives_testing {

using korvex::Atom;

// One call of a Listener's handle: the listener's name, the event's type, phase and current target.
struct Delivery {
  std::string listener;
  std::string type;
  uint32_t phase;
  korvex::ScriptObject* currentTarget;
};

// A core whose trace lines the test reads.
class CapturingCore : public coreplayer::PlayerAvmCore {
 public:
  using coreplayer::PlayerAvmCore::PlayerAvmCore;
  void traceLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Counts the objects made while it is installed, all of them and per virtual table.
using tarro::support::AllocationCounter;

class NativesWorld : public ::testing::Test, public tarro::support::ScriptAccess<NativesWorld> {
  friend class tarro::support::ScriptAccess<NativesWorld>;

 public:
  NativesWorld() = default;
  // A world whose player is built with `parts` (the real parts: a main display list that shows its nodes).
  explicit NativesWorld(coreplayer::PlayerParts& parts) : world(parts) {}

  // What a Listener named `name` does after its call was logged (stop the event, throw, remove another).
  std::map<std::string, std::function<void(coreplayer::EventObject*)>> actions;
  std::vector<Delivery> log;
  static NativesWorld* current;
  static coreplayer::EventObject* eventOf(Atom a) { return static_cast<coreplayer::EventObject*>(object(a)); }

 protected:
  void SetUp() override;
  void TearDown() override;

  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }

  // ---- the probe library's classes and callers
  korvex::ClassClosure* movieClass(const char* name);
  korvex::ClassClosure* platformClass(int32_t index) { return toplevel->platformClass(index); }
  // A new Listener; keep it in a `keep` slot for as long as it must live.
  Atom newListener(const char* name);
  // The listener closure `handle` of a Listener (each read may give the closure made before).
  Atom handlerOf(Atom listener) { return get(listener, "handle"); }
  // A closure of the same method and receiver that is a separate object; with a receiver, the method
  // bound to that receiver. Neither enters the method's closure cache, whose keys would keep the receiver
  // alive.
  Atom separateClosure(Atom closure, Atom receiver = korvex::kEmptyAtom);
  // new Event(type, bubbles, cancelable) and new EventDispatcher(target), made by the movie's code.
  Atom newEvent(const char* type, bool bubbles = false, bool cancelable = false);
  Atom newDispatcher(Atom target = korvex::kNullObjectAtom);
  // The Caller's members: addEventListener, removeEventListener, hasEventListener and dispatchEvent called
  // by the movie's bytecode.
  void add(Atom dispatcher, const char* type, Atom listener, bool useCapture = false, int32_t priority = 0,
           bool weak = false);
  void remove(Atom dispatcher, const char* type, Atom listener, bool useCapture = false);
  bool has(Atom dispatcher, const char* type);
  bool dispatch(Atom dispatcher, Atom event);
  // The listener names of the log, in order.
  std::vector<std::string> names() const;

  // ---- counters
  void countAllocations();
  // Objects made of the class (exactly, not its subclasses) since countAllocations.
  int64_t constructed(korvex::ClassClosure* cls);
  // Full collections without a stack scan (the collection count moves, dead weak targets go).
  void collect();

  static coreplayer::EventDispatcherObject* dispatcherOf(Atom a) {
    return static_cast<coreplayer::EventDispatcherObject*>(object(a));
  }

  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  CapturingCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  AllocationCounter counter;
  Atom thrown = 0;
  // Roots for what a test keeps across allocations (root memory, so the zero-count reaper spares them too):
  // keep[0] the movie, keep[1] the last thrown object.
  static constexpr size_t kKeepSlots = 32;
  void** keep = nullptr;
};

}  // namespace natives_testing
