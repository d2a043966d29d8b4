// JSON parse and stringify of 20 MB of mixed documents (objects, arrays, strings with escapes and
// non-ASCII text, integers, fractions, booleans, null) against rapidjson on the same text in the same run.
// The project parses into script values on a core booted with the builtin library and writes them back;
// rapidjson parses into its DOM and writes that.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bench/compare.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/json_parse.h"
#include "vm/lib/json_stringify.h"
#include "vm/lib/vm_string.h"

namespace {

constexpr size_t kTextBytes = 20u << 20;

class BenchCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override {}
  void stackOverflow() override {}
};

struct JsonWorld {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<BenchCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* toplevel = nullptr;

  JsonWorld() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<BenchCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(256 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    toplevel = core->initToplevel(nullptr);
    keep[0] = toplevel;
  }
};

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

JsonWorld& world() {
  static JsonWorld* w = new JsonWorld();
  return *w;
}

const std::string& text() {
  static const std::string t = mixedDocuments();
  return t;
}

void BM_JsonParse(benchmark::State& state) {
  JsonWorld& w = world();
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
  JsonWorld& w = world();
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
