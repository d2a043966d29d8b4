// XMLDocument's parse and print on a player's VM core, against libxml2 reading the same text into its tree
// and dumping it back, in the same run. The tokenizer is the real natives' (XMLParser over the core
// library's markup scanner).
//
// The workload: a catalogue document of about 256 KB (16 KB under TARRO_BENCH_SMOKE): records of nested
// elements with two or three attributes each, text with entities, a CDATA section and a comment per record.
// Parse: `parseXML` of the text into one document, against xmlReadMemory building its tree.
// Print: `toString` of the parsed document, against xmlDocDumpMemory of the peer's tree.
// The ratio is the project's time over libxml2's; the project side also pays for the script node objects,
// attribute objects and collected strings that the peer does not make.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/compare.h"
#include "bench/scripts/platform/core_world.h"
#include "bench/xml_peer.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"

namespace {

using korvex::Atom;

size_t documentBytes() {
  return std::getenv("TARRO_BENCH_SMOKE") ? size_t{16} << 10 : size_t{256} << 10;
}

std::string catalogue() {
  return tarro::bench::xmlCatalogue(documentBytes());
}

// A new XMLDocument (run inside the world's entry).
Atom newDocument(tarro::bench::CoreWorld& w) {
  return w.construct(w.toplevel->platformClass(scripts_platform_ids::kClass_XMLDocument));
}

void Parse(benchmark::State& state) {
  const std::string xml = catalogue();
  tarro::bench::CoreWorld w;
  w.run([&] {
    Atom doc = newDocument(w);
    w.keep[3] = w.object(doc);
    Atom source = w.str(xml.c_str());
    w.keep[4] = reinterpret_cast<void*>(korvex::atomPointer(source));
    tarro::bench::compareWithPeer(
        state, [&] { w.call(doc, "parseXML", {source}); }, [&] { tarro::bench::peerParseOnce(xml); });
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void Print(benchmark::State& state) {
  const std::string xml = catalogue();
  xmlDocPtr peer = tarro::bench::readPeerXml(xml);
  tarro::bench::CoreWorld w;
  size_t ourBytes = 0;
  int peerBytes = 0;
  w.run([&] {
    Atom doc = newDocument(w);
    w.keep[3] = w.object(doc);
    w.call(doc, "parseXML", {w.str(xml.c_str())});
    tarro::bench::compareWithPeer(
        state, [&] { ourBytes = w.text(w.call(doc, "toString")).size(); },
        [&] { peerBytes = tarro::bench::peerDumpOnce(peer); });
  });
  xmlFreeDoc(peer);
  state.counters["bytes"] = double(ourBytes);
  state.counters["peer_bytes"] = peerBytes;
}

BENCHMARK(Parse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Print)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
