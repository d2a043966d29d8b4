// JSON parse and stringify of 20 MB of mixed documents (objects, arrays, strings with escapes and
// non-ASCII text, integers, fractions, booleans, null) against rapidjson on the same text in the same run.
// The project parses into script values on a core booted with the builtin library and writes them back;
// rapidjson parses into its DOM and writes that.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/compare.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "tests/support/library_world.h"
#include "vm/lib/json_parse.h"
#include "vm/lib/json_stringify.h"
#include "vm/lib/vm_string.h"

namespace {

constexpr size_t kTextBytes = 20u << 20;

// One array of records of every kind of value, about kTextBytes long, the same on every run.
std::string mixedDocuments() {
  std::mt19937 random(17);
  const char* const words[] = {"alpha",
                               "b\\u00e9ta",
                               "gamma \\\"quoted\\\"",
                               "caf\xC3\xA9",
                               "line\\nbreak",
                               "\xE4\xB8\xAD\xE6\x96\x87",
                               "tab\\there",
                               "plain text of some length"};
  std::string out = "[";
  for (int record = 0; out.size() < kTextBytes; record++) {
    if (record) out += ',';
    out.append("{\"id\":").append(std::to_string(record));
    out.append(",\"name\":\"").append(words[random() % 8]).append("\"");
    out.append(",\"score\":").append(std::to_string(int(random() % 100000) - 50000));
    out.append(".").append(std::to_string(random() % 1000));
    out += ",\"ok\":";
    out += random() % 2 ? "true" : "false";
    out += ",\"none\":null,\"tags\":[";
    for (int i = 0, n = int(random() % 5); i < n; i++) {
      if (i) out += ',';
      out.append("\"").append(words[random() % 8]).append("\"");
    }
    out.append("],\"nested\":{\"x\":").append(std::to_string(random() % 1000));
    out.append(",\"y\":[1,2.5,-3e2,{\"z\":\"").append(words[random() % 8]).append("\"}]}}");
  }
  out += "]";
  return out;
}

tarro::support::LibraryWorld& world() {
  static auto* w = new tarro::support::LibraryWorld(256 * 1024);
  return *w;
}

const std::string& text() {
  static const std::string t = mixedDocuments();
  return t;
}

void BM_JsonParse(benchmark::State& state) {
  tarro::support::LibraryWorld& w = world();
  korvex::String* source =
      w.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text().data()), int32_t(text().size()));
  w.keep[1] = source;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        korvex::Atom v = korvex::parseJson(w.toplevel, source);
        benchmark::DoNotOptimize(v);
      },
      [&] {
        rapidjson::Document d;
        d.Parse(text().data(), text().size());
        benchmark::DoNotOptimize(d.IsArray());
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
  w.keep[1] = nullptr;
}
BENCHMARK(BM_JsonParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_JsonStringify(benchmark::State& state) {
  tarro::support::LibraryWorld& w = world();
  korvex::String* source =
      w.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text().data()), int32_t(text().size()));
  w.keep[1] = source;
  korvex::Atom value = korvex::parseJson(w.toplevel, source);
  w.keep[2] = reinterpret_cast<void*>(korvex::atomPointer(value));
  korvex::String* empty = w.core->internStringLatin1("");
  rapidjson::Document d;
  d.Parse(text().data(), text().size());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        korvex::String* s = korvex::stringifyJson(w.toplevel, value, nullptr, nullptr, empty, nullptr);
        benchmark::DoNotOptimize(s);
      },
      [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetSize());
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
  w.keep[1] = w.keep[2] = nullptr;
}
BENCHMARK(BM_JsonStringify)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
