// Number to text and text to number over 10^6 values, against the double-conversion library (Debian
// libdouble-conversion-dev) on the same values in the same run: the shortest round-trip text of the
// language's ToString, and the correctly rounded reading of that text. A last run checks the fast
// shortest-digit path against the big-integer generator on 10^7 doubles (10^5 in the short check,
// TARRO_BENCH_SMOKE set); a difference fails the binary.
#include <double-conversion/double-conversion.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "vm/core/number_conversion.h"

namespace {

constexpr int kValues = 1000000;

// Random finite doubles over the whole range, and a share of short decimal fractions such as scripts
// print most.
const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::vector<double> out;
    out.reserve(kValues);
    std::mt19937_64 random(42);
    while (out.size() < kValues) {
      uint64_t bits = random();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (out.size() % 2) d = static_cast<double>(static_cast<int64_t>(bits % 20000000) - 10000000) / 1000.0;
      if (std::isfinite(d)) out.push_back(d);
    }
    return out;
  }();
  return v;
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    out.reserve(kValues);
    char buf[32];
    for (double d : values()) out.emplace_back(buf, korvex::formatDoubleShortest(d, buf));
    return out;
  }();
  return t;
}

void BM_NumberToTextVsDoubleConversion(benchmark::State& state) {
  const auto& v = values();
  const auto& peer = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        char buf[32];
        size_t total = 0;
        for (double d : v) total += static_cast<size_t>(korvex::formatDoubleShortest(d, buf));
        benchmark::DoNotOptimize(total);
      },
      [&] {
        char buf[64];
        size_t total = 0;
        for (double d : v) {
          double_conversion::StringBuilder builder(buf, sizeof buf);
          peer.ToShortest(d, &builder);
          total += static_cast<size_t>(builder.position());
        }
        benchmark::DoNotOptimize(total);
      });
}

void BM_TextToNumberVsDoubleConversion(benchmark::State& state) {
  const auto& t = texts();
  double_conversion::StringToDoubleConverter peer(
      double_conversion::StringToDoubleConverter::ALLOW_LEADING_SPACES |
          double_conversion::StringToDoubleConverter::ALLOW_TRAILING_SPACES,
      0.0, std::nan(""), "Infinity", "NaN");
  tarro::bench::compareWithPeer(
      state,
      [&] {
        double sum = 0;
        for (const std::string& s : t)
          sum += korvex::stringToNumber(reinterpret_cast<const uint8_t*>(s.data()),
                                        static_cast<int32_t>(s.size()));
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        double sum = 0;
        int used;
        for (const std::string& s : t)
          sum += peer.StringToDouble(s.data(), static_cast<int>(s.size()), &used);
        benchmark::DoNotOptimize(sum);
      });
}

int differences = 0;

// Random bit patterns over every magnitude, short decimal fractions, and each power of two with its two
// neighbours (where the lower gap is half the upper one), each through the fast path and the exact one.
void BM_FastShortestDigitsEqualTheExactGenerator(benchmark::State& state) {
  const int64_t count = std::getenv("TARRO_BENCH_SMOKE") ? 100000 : 10000000;
  std::mt19937_64 random(20261219);
  int64_t checked = 0;
  auto check = [&](double d) {
    char fast[32];
    char exact[32];
    int32_t a = korvex::formatDoubleShortest(d, fast);
    int32_t b = korvex::formatDoubleShortestExact(d, exact);
    checked++;
    if (a == b && std::memcmp(fast, exact, static_cast<size_t>(a)) == 0) return;
    if (differences++ < 10)
      std::fprintf(stderr, "%a: fast %.*s, exact %.*s\n", d, static_cast<int>(a), fast, static_cast<int>(b),
                   exact);
  };
  for (auto _ : state) {
    for (int e = -1074; e <= 1023; e++) {
      double power = std::ldexp(1.0, e);
      check(power);
      check(std::nextafter(power, 0.0));
      check(-std::nextafter(power, INFINITY));
    }
    while (checked < count) {
      uint64_t bits = random();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (checked % 4 == 0)
        d = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) / 1e6;
      if (std::isfinite(d)) check(d);
    }
  }
  state.counters["checked"] = static_cast<double>(checked);
  state.counters["differences"] = differences;
  if (differences) state.SkipWithError("the fast shortest digits differ from the exact generator's");
}

}  // namespace

BENCHMARK(BM_NumberToTextVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToNumberVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastShortestDigitsEqualTheExactGenerator)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return differences ? 1 : 0;
}
