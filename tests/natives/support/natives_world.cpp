// The harness's player, probe movie and counters, and the probe library's recording listener.
#include "tests/natives/support/natives_world.h"

#include "nativestest_movie/nativestest_movie_natives.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/method_closure.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/gc.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {

NativesWorld* NativesWorld::current = nullptr;

void NativesWorld::SetUp() {
  static korvex::CompiledLibraryRecord* const records[] = {&nativestest_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  current = this;
  player = world.makePlayer();
  player->enter([&] {
    core = tarro::support::bootPlatformCore<CapturingCore>(player);
    toplevel = core->toplevel();
    keep = static_cast<void**>(player->gc->allocRootMemory(kKeepSlots * sizeof(void*)));
    movie = player->rootMovie();
    keep[0] = movie;
    tarro::support::loadMovieBlock(core, movie, nativestest_movie::record);
  });
}

void NativesWorld::TearDown() {
  player->enter([&] {
    if (player->gc->allocationObserver == &counter) player->gc->allocationObserver = nullptr;
    player->gc->freeRootMemory(keep);
    keep = nullptr;
  });
  tarro::testing::TestPlayerWorld::destroyPlayer(player);
  korvex::setCompiledLibraryList(nullptr, 0);
  current = nullptr;
}

korvex::ClassClosure* NativesWorld::movieClass(const char* name) {
  return toplevel->resolveClassByName(core->domainEnvOfMovie(movie), name);
}

Atom NativesWorld::newListener(const char* name) {
  return construct(movieClass("nativestest.Listener"), {str(name)});
}

Atom NativesWorld::separateClosure(Atom closure, Atom receiver) {
  korvex::MethodClosure* mc = object(closure)->asMethodClosure();
  return korvex::MethodClosure::create(mc->vtable(), mc->getDelegate(), mc->callEnvironment(),
                                       receiver == korvex::kEmptyAtom ? mc->savedReceiver() : receiver)
      ->toAtom();
}

Atom NativesWorld::newEvent(const char* type, bool bubbles, bool cancelable) {
  Atom caller = movieClass("nativestest.Caller")->toAtom();
  return call(caller, "newEvent",
              {type ? str(type) : korvex::kNullObjectAtom, bubbles ? korvex::kTrueAtom : korvex::kFalseAtom,
               cancelable ? korvex::kTrueAtom : korvex::kFalseAtom});
}

Atom NativesWorld::newDispatcher(Atom target) {
  return call(movieClass("nativestest.Caller")->toAtom(), "newDispatcher", {target});
}

void NativesWorld::add(Atom dispatcher, const char* type, Atom listener, bool useCapture, int32_t priority,
                       bool weak) {
  call(movieClass("nativestest.Caller")->toAtom(), "add",
       {dispatcher, type ? str(type) : korvex::kNullObjectAtom, listener,
        useCapture ? korvex::kTrueAtom : korvex::kFalseAtom, integer(priority),
        weak ? korvex::kTrueAtom : korvex::kFalseAtom});
}

void NativesWorld::remove(Atom dispatcher, const char* type, Atom listener, bool useCapture) {
  call(movieClass("nativestest.Caller")->toAtom(), "remove",
       {dispatcher, type ? str(type) : korvex::kNullObjectAtom, listener,
        useCapture ? korvex::kTrueAtom : korvex::kFalseAtom});
}

bool NativesWorld::has(Atom dispatcher, const char* type) {
  return call(movieClass("nativestest.Caller")->toAtom(), "has", {dispatcher, str(type)}) ==
         korvex::kTrueAtom;
}

bool NativesWorld::dispatch(Atom dispatcher, Atom event) {
  return call(movieClass("nativestest.Caller")->toAtom(), "dispatch", {dispatcher, event}) ==
         korvex::kTrueAtom;
}

std::vector<std::string> NativesWorld::names() const {
  std::vector<std::string> out;
  for (const Delivery& d : log) out.push_back(d.listener);
  return out;
}

void NativesWorld::countAllocations() {
  counter = AllocationCounter();
  player->gc->allocationObserver = &counter;
}

int64_t NativesWorld::constructed(korvex::ClassClosure* cls) {
  auto it = counter.byType.find(reinterpret_cast<uintptr_t>(cls->ivtable()));
  return it == counter.byType.end() ? 0 : it->second;
}

// The zero-count objects that only the (unscanned) stack could name go first; then twice: what the first
// collection only released (counts of the objects it freed) the second one frees.
void NativesWorld::collect() {
  player->gc->reapZeroCountTable(false);
  player->gc->collect(false, false);
  player->gc->collect(false, false);
}

}  // namespace natives_testing

namespace nativestest_movie::compiled {

// Runs the test's action "readExternal" (with no event), when it has one.
void Externalized_readExternal(korvex::ScriptObject*, korvex::ScriptObject*, korvex::MethodEnv*) {
  natives_testing::NativesWorld* world = natives_testing::NativesWorld::current;
  auto action = world->actions.find("readExternal");
  if (action != world->actions.end()) action->second(nullptr);
}

void Listener_handle(korvex::ScriptObject* self, korvex::Atom value, korvex::MethodEnv*) {
  natives_testing::NativesWorld* world = natives_testing::NativesWorld::current;
  auto* event = korvex::isObject(value) ? natives_testing::NativesWorld::eventOf(value) : nullptr;
  std::string name = world->text(world->get(self->toAtom(), "name"));
  world->log.push_back({name, event && event->type() ? world->text(event->type()->toAtom()) : std::string(),
                        event ? event->eventPhase() : 0, event ? event->currentTarget() : nullptr});
  auto action = world->actions.find(name);
  if (action != world->actions.end()) action->second(event);
}

}  // namespace nativestest_movie::compiled
