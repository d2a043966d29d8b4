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
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <string>

#include "bench/compare.h"
#include "bench/scripts/platform/core_world.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"

namespace {

using korvex::Atom;

size_t documentBytes() {
  return std::getenv("TARRO_BENCH_SMOKE") ? size_t{16} << 10 : size_t{256} << 10;
}

std::string catalogue() {
  std::string xml = "<?xml version=\"1.0\"?><catalogue>";
  for (int i = 0; xml.size() < documentBytes(); i++) {
    const std::string n = std::to_string(i);
    xml += "<record id=\"r" + n + "\" kind=\"" + (i % 3 ? "book" : "disc") + "\"><title lang=\"en\">Title " +
           n + " &amp; more</title><price currency=\"EUR\" net=\"" + std::to_string(i % 97) + "\">" +
           std::to_string(10 + i % 50) + ".95</price><!-- note " + n + " --><notes><![CDATA[<b>raw</b> " + n +
           "]]></notes><empty/></record>";
  }
  return xml + "</catalogue>";
}

// A new XMLDocument (run inside the world's entry).
Atom newDocument(tarro::bench::CoreWorld& w) {
  return w.construct(w.toplevel->platformClass(scripts_platform_ids::kClass_XMLDocument));
}

constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void Parse(benchmark::State& state) {
  const std::string xml = catalogue();
  tarro::bench::CoreWorld w;
  w.run([&] {
    Atom doc = newDocument(w);
    w.keep[3] = w.object(doc);
    Atom source = w.str(xml.c_str());
    w.keep[4] = reinterpret_cast<void*>(korvex::atomPointer(source));
    tarro::bench::compareWithPeer(
        state, [&] { w.call(doc, "parseXML", {source}); },
        [&] {
          xmlDocPtr peer = xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8", kReadOptions);
          benchmark::DoNotOptimize(peer);
          xmlFreeDoc(peer);
        });
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void Print(benchmark::State& state) {
  const std::string xml = catalogue();
  xmlDocPtr peer = xmlReadMemory(xml.data(), int(xml.size()), nullptr, "UTF-8", kReadOptions);
  tarro::bench::CoreWorld w;
  size_t ourBytes = 0;
  int peerBytes = 0;
  w.run([&] {
    Atom doc = newDocument(w);
    w.keep[3] = w.object(doc);
    w.call(doc, "parseXML", {w.str(xml.c_str())});
    tarro::bench::compareWithPeer(
        state, [&] { ourBytes = w.text(w.call(doc, "toString")).size(); },
        [&] {
          xmlChar* out = nullptr;
          xmlDocDumpMemory(peer, &out, &peerBytes);
          benchmark::DoNotOptimize(out);
          xmlFree(out);
        });
  });
  xmlFreeDoc(peer);
  state.counters["bytes"] = double(ourBytes);
  state.counters["peer_bytes"] = peerBytes;
}

BENCHMARK(Parse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Print)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
