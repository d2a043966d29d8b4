// The legacy XML text form on the real player of the legacy test world, against libxml2 on the same text
// in the same run. The workload: a catalogue of about 1 MB (16 KB under TARRO_BENCH_SMOKE): records of
// nested elements with two or three attributes each, text with entities, a CDATA section and a comment per
// record. Parse: `parseXml` of the text into one document, against xmlReadMemory building its tree. Write:
// `serializeDocument` of the parsed document into one string, against xmlDocDumpMemory of the peer's tree.
// The ratio is the project's time over libxml2's; the project side also pays for its collected strings and
// attribute objects.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/compare.h"
#include "bench/xml_peer.h"
#include "legacy/xml/xml_node.h"
#include "legacy/xml/xml_text.h"
#include "tests/legacy/legacy_player.h"

namespace {

using namespace coreplayer;
using tarro::testing::LegacyPlayer;
using tarro::testing::TestHome;

size_t documentBytes() {
  return std::getenv("TARRO_BENCH_SMOKE") ? size_t{16} << 10 : size_t{1} << 20;
}

std::string catalogue() {
  return tarro::bench::xmlCatalogue(documentBytes());
}

struct World {
  World() : home("legacy-xml-bench"), player(home.path, 8), xml(catalogue()) {
    player.run([&] {
      source = atomString(player.text16(xml));
      player.keep(source);
      document = player.keep(XmlDocument::make(player.bridge(), nullptr, nullptr));
    });
  }
  TestHome home;
  LegacyPlayer player;
  std::string xml;
  StringRep16* source = nullptr;
  XmlDocument* document = nullptr;
};

void Parse(benchmark::State& state) {
  World w;
  w.player.run([&] {
    tarro::bench::compareWithPeer(
        state, [&] { parseXml(w.document, w.source, w.player.bridge()); },
        [&] { tarro::bench::peerParseOnce(w.xml); });
  });
  state.counters["status"] = w.document->status;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.xml.size()));
}

void Write(benchmark::State& state) {
  World w;
  xmlDocPtr peer = tarro::bench::readPeerXml(w.xml);
  size_t ourUnits = 0;
  int peerBytes = 0;
  w.player.run([&] {
    parseXml(w.document, w.source, w.player.bridge());
    tarro::bench::compareWithPeer(
        state,
        [&] {
          std::u16string buffer;
          serializeDocument(w.player.bridge(), w.document, buffer);
          ourUnits = xmlBufferText(w.player.bridge(), buffer).length();
        },
        [&] { peerBytes = tarro::bench::peerDumpOnce(peer); });
  });
  xmlFreeDoc(peer);
  state.counters["units"] = double(ourUnits);
  state.counters["peer_bytes"] = peerBytes;
}

BENCHMARK(Parse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
