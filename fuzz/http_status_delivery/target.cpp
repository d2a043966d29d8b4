// Fuzzes the HTTP response status delivery (the URL natives' entry into the script half) with arbitrary
// header text (taken as UTF-8): on a dispatcher without a listener and on one whose movie listener counts
// what it receives, the delivery never throws, the listener receives exactly one event, whose headers are no
// more than the text has lines, and the core's frame chains are as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_http_status_movie/fuzz_http_status_movie_natives.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

korvex::Multiname publicName(korvex::AvmCore* core, const char* name) {
  return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(name));
}

struct World {
  World() {
    static korvex::CompiledLibraryRecord* const records[] = {&fuzz_http_status_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(8 * sizeof(void*)));
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      keep[0] = movie;
      tarro::support::loadMovieBlock(core, movie, fuzz_http_status_movie::record);
      coreplayer::PlayerToplevel* toplevel = core->toplevel();
      counter = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "fuzz.Counter");
      keep[1] = counter;
      korvex::ClassClosure* dispatcher = core->toplevel()->platformClass(ids::kClass_EventDispatcher);
      Atom argv[1] = {dispatcher->toAtom()};
      silent = objectOf(dispatcher->construct(0, argv));
      listened = objectOf(dispatcher->construct(0, argv));
      keep[2] = silent;
      keep[3] = listened;
      korvex::Multiname listen = publicName(core, "listen");
      Atom listenArgs[3] = {counter->toAtom(), listened->toAtom(),
                            core->internStringLatin1("httpResponseStatus")->toAtom()};
      toplevel->callProperty(counter->toAtom(), listen, 2, listenArgs);
    });
  }
  Atom read(Atom object, const char* name) {
    korvex::Multiname property = publicName(core, name);
    return core->toplevel()->getProperty(object, property, korvex::toVTable(core->toplevel(), object));
  }
  int32_t received() { return korvex::AvmCore::toInt32(read(counter->toAtom(), "count")); }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  korvex::ClassClosure* counter = nullptr;
  korvex::ScriptObject* silent = nullptr;
  korvex::ScriptObject* listened = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

// True when work threw a script value.
template <class Work>
bool throws(korvex::AvmCore* core, Work&& work) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    work();
    frame.endTry();
    return false;
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    return true;
  }
}

size_t lineCount(const uint8_t* data, size_t size) {
  size_t lines = 1;
  for (size_t i = 0; i + 1 < size; i++)
    if (data[i] == '\r' && data[i + 1] == '\n') lines++;
  return lines;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  World& w = world();
  w.player->enter([&] {
    korvex::AvmCore* core = w.core;
    korvex::MethodFrame* const frames = core->currentMethodFrame;
    korvex::ExceptionFrame* const tries = core->exceptionFrame;
    korvex::String* text = core->newStringUTF8(data, int32_t(size));
    w.keep[4] = text;
    korvex::String* url = core->internStringLatin1("http://127.0.0.1/");
    auto* silent = reinterpret_cast<coreplayer::EventDispatcherObject*>(w.silent);
    auto* listened = reinterpret_cast<coreplayer::EventDispatcherObject*>(w.listened);
    if (throws(core, [&] { silent->deliverHttpStatus(200, url, url, text); })) std::abort();
    int32_t before = w.received();
    if (throws(core, [&] { listened->deliverHttpStatus(404, url, url, text); })) std::abort();
    if (w.received() != before + 1) std::abort();
    // The headers of the last event: at most one per line of the text.
    Atom headers = w.read(w.read(w.counter->toAtom(), "last"), "responseHeaders");
    if (!korvex::isObject(headers) || objectOf(headers)->asArray()->getLength() > lineCount(data, size))
      std::abort();
    w.keep[4] = nullptr;
    if (core->currentMethodFrame != frames || core->exceptionFrame != tries) std::abort();
  });
  return 0;
}
