// URLVariables' decoder and encoder on a player's VM core, against libcurl's unescape and escape over the
// same pairs in the same run. The multi-byte escapes of vexil.utils are the event natives' (UTF-8 while
// the code page is off).
//
// The workload: 10,000 query strings of 20 pairs each (names k0..k19; values mixing letters, "+", spaces,
// %-escapes and UTF-8 text), made once from a fixed seed.
// Decode: `new URLVariables(query)` for every query (split, "+" to space, unescape, one dynamic property
// per pair), against splitting the same queries in C++ and passing each name and value, "+" replaced,
// to curl_easy_unescape.
// Encode: `toString` of each decoded object, against curl_easy_escape of the same names and values joined
// with "=" and "&".
// The ratio is the project's time over libcurl's; the project side also pays for the script objects,
// property stores and collected strings that the peer does not make.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/compare.h"
#include "bench/scripts/platform/core_world.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace {

using korvex::Atom;

constexpr int kQueries = 10000;
constexpr int kPairs = 20;

struct Pair {
  std::string name;
  std::string value;  // decoded
};

// The raw query text and its decoded pairs.
struct Query {
  std::string text;
  std::vector<Pair> pairs;
};

std::vector<Query> makeQueries() {
  std::mt19937 random(84);
  const char* const pieces[] = {"abc", "x",      "Hello",     "42",  "+", "%20",
                                "%2B", "%C3%A9", "%E2%82%AC", "-_.", "q"};
  const char* const decoded[] = {"abc", "x",        "Hello",        "42",  " ", " ",
                                 "+",   "\xC3\xA9", "\xE2\x82\xAC", "-_.", "q"};
  std::vector<Query> queries(kQueries);
  for (Query& q : queries) {
    for (int p = 0; p < kPairs; p++) {
      Pair pair{"k", ""};
      pair.name += std::to_string(p);
      std::string raw;
      for (int n = 1 + int(random() % 6); n > 0; n--) {
        size_t k = random() % std::size(pieces);
        raw += pieces[k];
        pair.value += decoded[k];
      }
      if (p) q.text += '&';
      q.text += pair.name + "=" + raw;
      q.pairs.push_back(std::move(pair));
    }
  }
  return queries;
}

const std::vector<Query>& queries() {
  static const std::vector<Query> all = makeQueries();
  return all;
}

using tarro::bench::CoreWorld;

// The peer's decode of one query: split, "+" to space, curl_easy_unescape.
size_t curlDecode(CURL* curl, const std::string& text) {
  size_t bytes = 0;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(start, end - start);
    size_t equals = pair.find('=');
    for (std::string part : {pair.substr(0, equals), pair.substr(equals + 1)}) {
      for (char& c : part)
        if (c == '+') c = ' ';
      int length = 0;
      char* out = curl_easy_unescape(curl, part.data(), int(part.size()), &length);
      bytes += size_t(length);
      curl_free(out);
    }
    if (end == text.size()) return bytes;
    start = end + 1;
  }
}

// The peer's encode of one query's pairs.
std::string curlEncode(CURL* curl, const std::vector<Pair>& pairs) {
  std::string out;
  for (const Pair& p : pairs) {
    if (!out.empty()) out += '&';
    char* name = curl_easy_escape(curl, p.name.data(), int(p.name.size()));
    char* value = curl_easy_escape(curl, p.value.data(), int(p.value.size()));
    out += name;
    out += '=';
    out += value;
    curl_free(name);
    curl_free(value);
  }
  return out;
}

void Decode(benchmark::State& state) {
  CoreWorld w;
  CURL* curl = curl_easy_init();
  w.run([&] {
    korvex::ClassClosure* variables = w.toplevel->platformClass(scripts_platform_ids::kClass_URLVariables);
    korvex::ArrayObject* held = korvex::ArrayClass::of(w.toplevel)->newArray();
    w.keep[3] = held;
    for (const Query& q : queries()) held->push(w.str(q.text.c_str()));
    size_t sink = 0;
    tarro::bench::compareWithPeer(
        state,
        [&] {
          for (uint32_t i = 0; i < held->getLength(); i++)
            benchmark::DoNotOptimize(w.construct(variables, {held->getUintProperty(i)}));
        },
        [&] {
          for (const Query& q : queries()) sink += curlDecode(curl, q.text);
        });
    benchmark::DoNotOptimize(sink);
  });
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries * kPairs);
}

void Encode(benchmark::State& state) {
  CoreWorld w;
  CURL* curl = curl_easy_init();
  w.run([&] {
    korvex::ClassClosure* variables = w.toplevel->platformClass(scripts_platform_ids::kClass_URLVariables);
    korvex::ArrayObject* decoded = korvex::ArrayClass::of(w.toplevel)->newArray();
    w.keep[3] = decoded;
    for (const Query& q : queries()) decoded->push(w.construct(variables, {w.str(q.text.c_str())}));
    size_t sink = 0;
    tarro::bench::compareWithPeer(
        state,
        [&] {
          for (uint32_t i = 0; i < decoded->getLength(); i++)
            benchmark::DoNotOptimize(w.call(decoded->getUintProperty(i), "toString"));
        },
        [&] {
          for (const Query& q : queries()) sink += curlEncode(curl, q.pairs).size();
        });
    benchmark::DoNotOptimize(sink);
  });
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries * kPairs);
}

BENCHMARK(Decode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Encode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
