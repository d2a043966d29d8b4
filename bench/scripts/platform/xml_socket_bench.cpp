// XMLSocket's framing (its compiled scanAndSendEvent, over the receive ByteArray) on a player's VM core,
// against a memchr framer over a std::string fed the same chunks in the same run. The inner socket is the
// fuzz target's feed socket (fuzz/xml_socket_scan/movie/): a Socket whose received bytes are a pending
// ByteArray, so each chunk arrives as one scan, as a "socketData" event would bring it.
//
// Workloads, made once:
// - LargeMessage: one message of 1 MiB in 1 KiB chunks, its zero byte in the last one.
// - SmallMessages: 100,000 messages of 12 to 17 bytes ("<m>N</m>" and its zero byte) in 1 KiB chunks, most
//   messages whole inside a chunk and one split at each chunk boundary.
// The project side pays for the "data" events (a DataEvent and a collected string per message) that the peer
// does not make; the peer only copies each message into a std::string.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/scripts/platform/core_world.h"
#include "benchxmlsocket_movie/benchxmlsocket_movie_natives.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using tarro::bench::CoreWorld;

constexpr size_t kChunk = 1024;

std::vector<std::string> chunksOf(const std::string& wire) {
  std::vector<std::string> chunks;
  for (size_t at = 0; at < wire.size(); at += kChunk) chunks.push_back(wire.substr(at, kChunk));
  return chunks;
}

std::string largeWire() {
  std::string wire(size_t(1) << 20, 'x');
  wire.back() = '\0';
  return wire;
}

std::string smallWire() {
  std::string wire;
  for (int i = 0; i < 100000; i++) {
    wire += "<m>" + std::to_string(i) + "</m>";
    wire += '\0';
  }
  return wire;
}

// The peer: the pending text grows by each chunk; memchr finds each zero byte from where the last scan
// stopped, and every message before it is copied out.
struct MemchrFramer {
  std::string pending;
  size_t scanned = 0;
  size_t messages = 0;
  void feed(const std::string& chunk) {
    pending += chunk;
    size_t start = 0;
    while (const void* zero = std::memchr(pending.data() + scanned, 0, pending.size() - scanned)) {
      const size_t end = size_t(static_cast<const char*>(zero) - pending.data());
      std::string message(pending, start, end - start);
      benchmark::DoNotOptimize(message.data());
      messages++;
      start = scanned = end + 1;
    }
    pending.erase(0, start);
    scanned = pending.size();
  }
};

void frame(benchmark::State& state, const std::string& wire) {
  static korvex::CompiledLibraryRecord* const records[] = {&benchxmlsocket_movie::record};
  korvex::setCompiledLibraryList(records, 1);
  const std::vector<std::string> chunks = chunksOf(wire);
  size_t expected = 0;
  for (char c : wire) expected += c == '\0';
  CoreWorld w;
  w.run([&] {
    coreplayer::ScriptPlayer* movie = w.player->rootMovie();
    w.keep[2] = movie;
    tarro::support::loadMovieBlock(w.core, movie, benchxmlsocket_movie::record);
    korvex::ClassClosure* feed =
        w.toplevel->resolveClassByName(w.core->domainEnvOfMovie(movie), "fuzz.FeedSocket");
    korvex::ClassClosure* collector =
        w.toplevel->resolveClassByName(w.core->domainEnvOfMovie(movie), "fuzz.Collector");
    w.keep[3] = feed;
    w.keep[4] = collector;
    // As the movie's code: a socket is made for the code that asks for it.
    auto* context =
        coreplayer::PlayerCodeContext::create(w.player->gc, w.core->domainEnvOfMovie(movie), movie, movie);
    korvex::MethodFrame code(w.core, static_cast<korvex::CodeContext*>(context));
    Atom xml = w.construct(w.toplevel->platformClass(ids::kClass_XMLSocket));
    Atom inner = w.construct(feed);
    w.keep[5] = w.object(xml);
    w.keep[6] = w.object(inner);
    w.object(xml)->coerceAndSetSlot(ids::kSlot_XMLSocket_private__internalSocket, inner);
    w.call(collector->toAtom(), "listen", {xml});
    // The chunks as byte arrays, rewound before each pass.
    korvex::ArrayObject* held = korvex::ArrayClass::of(w.toplevel)->newArray();
    w.keep[7] = held;
    korvex::ClassClosure* byteArrays = w.toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
    for (const std::string& chunk : chunks) {
      auto* b = static_cast<korvex::ByteArrayObject*>(w.object(w.construct(byteArrays)));
      b->array().setLength(uint32_t(chunk.size()));
      std::memcpy(b->array().writableBytesAt(0), chunk.data(), chunk.size());
      held->push(b->toAtom());
    }
    korvex::MethodEnv* scan = w.object(xml)->vtable()->method(ids::kDisp_XMLSocket_private_scanAndSendEvent);
    MemchrFramer peer;
    size_t sent = 0;
    tarro::bench::compareWithPeer(
        state,
        [&] {
          korvex::ArrayObject* messages = korvex::ArrayClass::of(w.toplevel)->newArray();
          w.keep[8] = messages;
          w.set(collector->toAtom(), "messages", messages->toAtom());
          for (uint32_t i = 0; i < held->getLength(); i++) {
            Atom chunk = held->getUintProperty(i);
            static_cast<korvex::ByteArrayObject*>(w.object(chunk))->array().setPosition(0);
            w.set(feed->toAtom(), "pending", chunk);
            Atom argv[2] = {xml, korvex::kNullObjectAtom};
            scan->coerceEnter(1, argv);
          }
          sent += messages->getLength();
        },
        [&] {
          for (const std::string& chunk : chunks) peer.feed(chunk);
        });
    if (sent != expected * size_t(state.iterations()) || peer.messages != sent)
      state.SkipWithError("the framers disagree on the messages");
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}

void LargeMessage(benchmark::State& state) {
  static const std::string wire = largeWire();
  frame(state, wire);
}

void SmallMessages(benchmark::State& state) {
  static const std::string wire = smallWire();
  frame(state, wire);
}

}  // namespace

BENCHMARK(LargeMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SmallMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
