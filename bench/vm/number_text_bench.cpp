// Number to text and text to number over 10^6 values, against the double-conversion library (Debian
// libdouble-conversion-dev) on the same values in the same run: the shortest round-trip text of the
// language's ToString, and the correctly rounded reading of that text.
#include <double-conversion/double-conversion.h>

#include <cmath>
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

}  // namespace

BENCHMARK(BM_NumberToTextVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToNumberVsDoubleConversion)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
