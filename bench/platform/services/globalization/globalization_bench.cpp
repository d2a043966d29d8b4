// The locale library beside ICU on the same UTF-16 buffers: sorting words with the collator, formatting
// numbers and dates with reused formatters, and listing a service's locales over ICU's whole list.
#include <benchmark/benchmark.h>

#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "platform/host/locale/locale_services.h"
#include "platform/services/globalization/number_services.h"
#include "platform/services/globalization/text_services.h"

namespace {

using namespace globalization;

LocaleId* enUs() {
  host::locale::setAvailableLocaleIdentifiers(std::vector<std::string>{"en_US"});
  host::locale::setCurrentLocaleIdentifier("en_US");
  LocaleStatus s = 0;
  return createLocaleId("en-US", &s);
}

std::vector<std::u16string> words(size_t n) {
  std::mt19937 random(7);
  std::vector<std::u16string> out;
  for (size_t i = 0; i < n; ++i) {
    std::u16string w;
    const size_t length = 3 + random() % 8;
    for (size_t k = 0; k < length; ++k) {
      const char16_t c = char16_t(u'a' + random() % 26);
      w.push_back(random() % 3 == 0 ? char16_t(c - 32) : c);
    }
    out.push_back(w);
  }
  return out;
}

void CollatorSort(benchmark::State& state) {
  LocaleId* locale = enUs();
  LocaleStatus s = 0;
  CollatorState* ours = openCollator(locale, &s);
  UErrorCode e = U_ZERO_ERROR;
  UCollator* icu = ucol_open("en_US", &e);
  const std::vector<std::u16string> input = words(20000);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        std::vector<std::u16string> v = input;
        std::sort(v.begin(), v.end(), [&](const std::u16string& a, const std::u16string& b) {
          return compareStrings(ours, a.c_str(), int32_t(a.size()), b.c_str(), int32_t(b.size()), &s) < 0;
        });
        benchmark::DoNotOptimize(v.data());
      },
      [&] {
        std::vector<std::u16string> v = input;
        std::sort(v.begin(), v.end(), [&](const std::u16string& a, const std::u16string& b) {
          return ucol_strcoll(icu, a.c_str(), int32_t(a.size()), b.c_str(), int32_t(b.size())) == UCOL_LESS;
        });
        benchmark::DoNotOptimize(v.data());
      });
  ucol_close(icu);
  closeCollator(ours);
  releaseLocaleId(locale);
  releaseAvailableLocales();
}
BENCHMARK(CollatorSort)->UseManualTime()->Unit(benchmark::kMillisecond);

void FormatNumber(benchmark::State& state) {
  LocaleId* locale = enUs();
  LocaleStatus s = 0;
  NumberFormatterState* ours = openNumberFormatter(kDecimalKind, locale, &s);
  UErrorCode e = U_ZERO_ERROR;
  UNumberFormat* icu = unum_open(UNUM_DECIMAL, nullptr, 0, "en_US", nullptr, &e);
  char16_t buffer[64];
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < 100000; ++i) formatDouble(ours, i * 1.25, 0, buffer, 64, &s);
      },
      [&] {
        for (int i = 0; i < 100000; ++i) unum_formatDouble(icu, i * 1.25, buffer, 64, nullptr, &e);
      });
  unum_close(icu);
  closeNumberFormatter(ours);
  releaseLocaleId(locale);
  releaseAvailableLocales();
}
BENCHMARK(FormatNumber)->UseManualTime()->Unit(benchmark::kMillisecond);

void FormatDateTime(benchmark::State& state) {
  LocaleId* locale = enUs();
  LocaleStatus s = 0;
  DateFormatterState* ours = openDateFormatter(kStyleLong, kStyleShort, locale, &s);
  UErrorCode e = U_ZERO_ERROR;
  UDateFormat* icu = udat_open(UDAT_SHORT, UDAT_LONG, "en_US", u"UTC", 3, nullptr, 0, &e);
  char16_t buffer[128];
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < 10000; ++i)
          formatDateTime(ours, DateFields{2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0, true},
                         buffer, 128, &s);
      },
      [&] {
        for (int i = 0; i < 10000; ++i)
          udat_format(icu, 946684800000.0 + i * 86400000.0, buffer, 128, nullptr, &e);
      });
  udat_close(icu);
  closeDateFormatter(ours);
  releaseLocaleId(locale);
  releaseAvailableLocales();
}
BENCHMARK(FormatDateTime)->UseManualTime()->Unit(benchmark::kMillisecond);

// Absolute: the "numberformat" locales over ICU's whole list (each one matched against all), beside a plain
// loop over ICU's list.
void AvailableNumberFormatLocales(benchmark::State& state) {
  host::locale::setAvailableLocaleIdentifiers(std::nullopt);
  host::locale::setCurrentLocaleIdentifier("en_US");
  releaseAvailableLocales();
  size_t listed = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        LocaleStatus s = 0;
        LocaleEnumerator* e = openLocaleEnumerator("numberformat", &s);
        listed = 0;
        while (nextAvailableLocale(e, &s)) ++listed;
        closeLocaleEnumerator(e);
      },
      [&] {
        size_t n = 0;
        for (int32_t i = 0; i < uloc_countAvailable(); ++i) n += uloc_getAvailable(i) != nullptr;
        benchmark::DoNotOptimize(n);
      });
  state.counters["listed"] = double(listed);
  releaseAvailableLocales();
}
BENCHMARK(AvailableNumberFormatLocales)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
