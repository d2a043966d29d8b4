// Strings and regular expressions against plain C++ and raw PCRE2 on the same data in the same run:
// appending 10^6 one-character strings, indexOf and split over 1 MB (substrings against string views), and a
// global RegExp replace over 1 MB against a PCRE2 match loop with the same compiled options (which isolates
// the wrapper's overhead: the UTF-8 copy, the index conversions and the result string).
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/compare.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "tests/support/library_world.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/regexp_object.h"
#include "vm/lib/vm_string.h"

namespace {

using namespace korvex;

constexpr int kAppends = 1000000;
constexpr size_t kMegabyte = 1 << 20;

// The library world and the two class objects the benchmarks use.
struct LibraryWorld : tarro::support::LibraryWorld {
  LibraryWorld() {
    stringClass = static_cast<StringClass*>(toplevel->builtinClass(scripts_core_ids::kClass_String));
    regexpClass = RegExpClass::of(toplevel);
    keep[1] = stringClass;
    keep[2] = regexpClass;
  }
  StringClass* stringClass = nullptr;
  RegExpClass* regexpClass = nullptr;
};

LibraryWorld& world() {
  static LibraryWorld* w = new LibraryWorld();
  return *w;
}

// 1 MB of comma-separated words of 3 to 9 letters, ASCII.
const std::string& megabyteText() {
  static const std::string text = [] {
    std::string s;
    s.reserve(kMegabyte);
    uint32_t x = 12345;
    while (s.size() + 10 < kMegabyte) {
      x = x * 1103515245 + 12345;
      int n = 3 + int(x >> 28) % 7;
      for (int i = 0; i < n; i++) s += char('a' + (x >> (i * 3)) % 26);
      s += ',';
    }
    s += "needle";
    return s;
  }();
  return text;
}

String* megabyteString() {
  LibraryWorld& w = world();
  if (!w.keep[3]) w.keep[3] = w.core->newStringLatin1(megabyteText().data(), int32_t(megabyteText().size()));
  return static_cast<String*>(w.keep[3]);
}

void BM_StringAppendVsStdString(benchmark::State& state) {
  AvmCore* core = world().core.get();
  String* unit = core->newStringLatin1("x", 1);
  world().keep[4] = unit;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        String* s = core->emptyString();
        for (int i = 0; i < kAppends; i++) s = String::append(s, unit);
        benchmark::DoNotOptimize(s->length());
      },
      [&] {
        std::string s;
        for (int i = 0; i < kAppends; i++) s += 'x';
        benchmark::DoNotOptimize(s.size());
      });
}
BENCHMARK(BM_StringAppendVsStdString)->UseManualTime()->Unit(benchmark::kMillisecond);

// The object life each one-unit append needs, alone: 10^6 counted objects of a string's size, each born
// into the zero-count table and reaped dead, against the same peer as the append. The ratio bounds what
// the append's own work can bring its ratio down to.
struct CountedLikeString : QZgc::RCObject {
  CountedLikeString(uintptr_t a, uintptr_t b, int32_t c) : a_(a), b_(b), c_(c) {}
  uintptr_t a_;
  uintptr_t b_;
  int32_t c_;
  uint32_t d_ = 0;
};
static_assert(sizeof(CountedLikeString) == sizeof(String));

void BM_CountedObjectLifeVsStdString(benchmark::State& state) {
  QZgc::GC* gc = world().core->gc();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        CountedLikeString* last = nullptr;
        for (int i = 0; i < kAppends; i++) {
          last = QZgc::newRC<CountedLikeString>(gc, uintptr_t(i), reinterpret_cast<uintptr_t>(last), i);
          benchmark::DoNotOptimize(last);
        }
      },
      [&] {
        std::string s;
        for (int i = 0; i < kAppends; i++) s += 'x';
        benchmark::DoNotOptimize(s.size());
      });
}
BENCHMARK(BM_CountedObjectLifeVsStdString)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StringIndexOfVsFind(benchmark::State& state) {
  String* text = megabyteString();
  String* needle = world().core->newStringLatin1("needle");
  world().keep[5] = needle;
  std::string_view peer(megabyteText());
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(text->indexOf(needle, 0)); },
      [&] { benchmark::DoNotOptimize(peer.find("needle")); });
}
BENCHMARK(BM_StringIndexOfVsFind)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StringSplitVsViews(benchmark::State& state) {
  LibraryWorld& w = world();
  String* text = megabyteString();
  Atom comma = w.core->newStringLatin1(",")->toAtom();
  w.keep[6] = reinterpret_cast<void*>(atomPointer(comma));
  std::string_view peer(megabyteText());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        ArrayObject* parts =
            scripts_core::natives::String_static_private__split(w.stringClass, text, comma, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(parts->getLength());
      },
      [&] {
        std::vector<std::string_view> parts;
        parts.reserve(megabyteText().size() / 4);
        size_t from = 0;
        for (;;) {
          size_t at = peer.find(',', from);
          parts.emplace_back(
              peer.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
          if (at == std::string_view::npos) break;
          from = at + 1;
        }
        benchmark::DoNotOptimize(parts.size());
      });
}
BENCHMARK(BM_StringSplitVsViews)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer: the same pattern and options through PCRE2 directly, a global replace into a std::string.
std::string rawGlobalReplace(const pcre2_code* code, pcre2_match_data* data, pcre2_match_context* context,
                             const std::string& subject, const std::string& with) {
  std::string out;
  out.reserve(subject.size());
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  size_t position = 0;
  while (position <= subject.size()) {
    int rc = pcre2_match(code, bytes, subject.size(), position, PCRE2_NO_UTF_CHECK, data, context);
    if (rc < 0) break;
    PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
    out.append(subject, position, v[0] - position);
    out += with;
    position = v[1] > v[0] ? v[1] : v[1] + 1;
  }
  if (position < subject.size()) out.append(subject, position, std::string::npos);
  return out;
}

void BM_RegExpGlobalReplaceVsPcre2(benchmark::State& state) {
  LibraryWorld& w = world();
  const char* source = "[aeiou]+";
  RegExpObject* re = w.regexpClass->newRegExp(w.core->newStringLatin1(source), w.core->newStringLatin1("g"));
  w.keep[7] = re;
  String* with = w.core->newStringLatin1("_");
  w.keep[8] = with;
  String* text = megabyteString();

  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                                   kRegexUtf | kRegexWrapperOptions, &error, &offset, nullptr);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, kRegexMatchLimit);
  pcre2_set_depth_limit(context, kRegexDepthLimit);

  size_t projectLength = 0, peerLength = 0;
  tarro::bench::compareWithPeer(
      state, [&] { projectLength = size_t(re->replaceWithString(text, with)->length()); },
      [&] { peerLength = rawGlobalReplace(code, data, context, megabyteText(), "_").size(); });
  if (projectLength != peerLength) state.SkipWithError("the two replacements differ");
  pcre2_match_context_free(context);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
}
BENCHMARK(BM_RegExpGlobalReplaceVsPcre2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
