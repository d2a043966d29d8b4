// Number to text and text to number over 10^6 values, against the double-conversion library (Debian
// libdouble-conversion-dev) on the same values in the same run: the shortest round-trip text of the
// language's ToString, the correctly rounded reading of that text, and the fixed, precision and exponential
// forms. Two last runs check the fast digit paths (shortest, and the placed forms at every precision)
// against the big-integer generator on 10^7 doubles each (10^5 in the short check, TARRO_BENCH_SMOKE set); a
// difference fails the binary.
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

// Text of every value through the project's formatter and through the peer's converter.
template <class Project, class Peer>
void compareToText(benchmark::State& state, const std::vector<double>& v, Project&& project, Peer&& peer) {
  tarro::bench::compareWithPeer(
      state,
      [&] {
        char buf[korvex::kDoubleTextCapacity];
        size_t total = 0;
        for (double d : v) total += static_cast<size_t>(project(d, buf));
        benchmark::DoNotOptimize(total);
      },
      [&] {
        char buf[128];
        size_t total = 0;
        for (double d : v) {
          double_conversion::StringBuilder builder(buf, sizeof buf);
          peer(d, &builder);
          total += static_cast<size_t>(builder.position());
        }
        benchmark::DoNotOptimize(total);
      });
}

void BM_NumberToTextVsDoubleConversion(benchmark::State& state) {
  const auto& peer = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  compareToText(
      state, values(), [](double d, char* buf) { return korvex::formatDoubleShortest(d, buf); },
      [&](double d, double_conversion::StringBuilder* b) { peer.ToShortest(d, b); });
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

// Values for the fixed, precision and exponential forms: short decimal fractions and doubles of random
// magnitude from 1e-6 to 1e15, such as toFixed, toPrecision and toExponential are given.
const std::vector<double>& placedValues() {
  static const std::vector<double> v = [] {
    std::vector<double> out;
    out.reserve(kValues);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-6, 15);
    while (out.size() < kValues) {
      uint64_t bits = random();
      double d = out.size() % 2
                     ? static_cast<double>(static_cast<int64_t>(bits % 20000000) - 10000000) / 1000.0
                     : std::pow(10.0, exponent(random)) * (bits >> 63 ? -1 : 1);
      out.push_back(d);
    }
    return out;
  }();
  return v;
}

// One of the three placed forms against the peer's converter of the same form and precision.
template <class Peer>
void comparePlacedForm(benchmark::State& state, int32_t mode, int32_t precision, Peer&& peer) {
  compareToText(
      state, placedValues(),
      [&](double d, char* buf) { return korvex::formatDouble(d, mode, precision, buf); }, peer);
}

void BM_FixedTextVsDoubleConversion(benchmark::State& state) {
  const auto& peer = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  comparePlacedForm(state, korvex::DTOSTR_FIXED, 2,
                    [&](double d, double_conversion::StringBuilder* b) { peer.ToFixed(d, 2, b); });
}

void BM_PrecisionTextVsDoubleConversion(benchmark::State& state) {
  const auto& peer = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  comparePlacedForm(state, korvex::DTOSTR_PRECISION, 6,
                    [&](double d, double_conversion::StringBuilder* b) { peer.ToPrecision(d, 6, b); });
}

void BM_ExponentialTextVsDoubleConversion(benchmark::State& state) {
  const auto& peer = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  comparePlacedForm(state, korvex::DTOSTR_EXPONENTIAL, 4,
                    [&](double d, double_conversion::StringBuilder* b) { peer.ToExponential(d, 4, b); });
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

// The fixed, precision and exponential forms through the 128-bit generator against the big-integer one, on
// doubles with a random form and precision each: random bit patterns, random magnitudes with the share of
// decimal fractions, and halfway cases such as 1.005 whose rounding digit lies far beyond the places; then
// the fixed form on the halfway points of its last place.
void BM_FastPlacedDigitsEqualTheExactGenerator(benchmark::State& state) {
  const int64_t count = std::getenv("TARRO_BENCH_SMOKE") ? 100000 : 10000000;
  std::mt19937_64 random(20261220);
  std::uniform_real_distribution<double> exponent(-9, 22);
  int64_t checked = 0;
  auto check = [&](double d, int32_t mode, int32_t precision, bool roundsOnlyWrittenPlaces) {
    char fast[korvex::kDoubleTextCapacity];
    char exact[korvex::kDoubleTextCapacity];
    int32_t a = korvex::formatDouble(d, mode, precision, fast, roundsOnlyWrittenPlaces);
    int32_t b = korvex::formatDoubleExact(d, mode, precision, exact, roundsOnlyWrittenPlaces);
    checked++;
    if (a == b && std::memcmp(fast, exact, static_cast<size_t>(a)) == 0) return;
    if (differences++ < 10)
      std::fprintf(stderr, "%a mode %d precision %d: fast %.*s, exact %.*s\n", d, mode, precision,
                   static_cast<int>(a), fast, static_cast<int>(b), exact);
  };
  for (auto _ : state) {
    while (checked < count) {
      uint64_t bits = random();
      double d;
      switch (checked % 4) {
        case 0:
          std::memcpy(&d, &bits, sizeof d);
          break;
        case 1:
          d = std::pow(10.0, exponent(random));
          break;
        case 2:
          d = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) / 1e6;
          break;
        default:
          // n + 5 / 10^j: the digit after the j-th place is a 5 in decimal, not in binary.
          d = static_cast<double>(bits % 100000) +
              (static_cast<double>(bits >> 40 & 0xFFFF) * 10 + 5) /
                  std::pow(10.0, static_cast<double>(5 + (bits >> 60) % 4));
          break;
      }
      if (!std::isfinite(d)) continue;
      if (bits >> 62 & 1) d = -d;
      int32_t mode = korvex::DTOSTR_FIXED + static_cast<int32_t>(random() % 3);
      int32_t precision = static_cast<int32_t>(random() % 22);
      if (mode == korvex::DTOSTR_PRECISION && precision == 0) precision = 1;
      if (mode != korvex::DTOSTR_PRECISION && precision > 20) precision = 20;
      check(d, mode, precision, (bits >> 61 & 1) == 0);
    }
    // The fixed form at every place count on the halfway points of its last place and their neighbours,
    // where the direct writer's rounding decides.
    for (int64_t n = 0; n < count / 20; n++) {
      uint64_t bits = random();
      int32_t places = static_cast<int32_t>(n % 21);
      double halfway =
          (static_cast<double>(bits % (uint64_t{1} << (bits >> 58))) + 0.5) / std::pow(10.0, places);
      if (bits >> 57 & 1) halfway = -halfway;
      for (double d : {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, halfway * 2)})
        check(d, korvex::DTOSTR_FIXED, places, (bits & 1) == 0);
    }
  }
  state.counters["checked"] = static_cast<double>(checked);
  state.counters["differences"] = differences;
  if (differences) state.SkipWithError("the fast placed digits differ from the exact generator's");
}

}  // namespace

BENCHMARK(BM_NumberToTextVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToNumberVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedTextVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecisionTextVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExponentialTextVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastShortestDigitsEqualTheExactGenerator)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPlacedDigitsEqualTheExactGenerator)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return differences ? 1 : 0;
}
