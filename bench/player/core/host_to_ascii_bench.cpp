// hostToAscii over a set of mixed hosts (ASCII, Latin with diacritics, Cyrillic, CJK, Hangul) against ICU's
// uidna_nameToASCII with the STD3 rules on the same UTF-16 text; reports ours / ICU.
#include <unicode/uidna.h>

#include <string>
#include <vector>

#include "bench/compare.h"
#include "player/core/util/host_to_ascii.h"

namespace {

const std::vector<std::u16string>& hosts() {
  static const std::vector<std::u16string> h = {u"www.example.com",
                                                u"b\u00FCcher.example",
                                                u"m\u00FCnchen.de",
                                                u"\u043F\u0440\u0438\u043C\u0435\u0440.test",
                                                u"\u4F8B\u3048.jp",
                                                u"\uD55C\uAD6D.kr",
                                                u"caf\u00E9-bar.fr",
                                                u"cdn.assets.example.org",
                                                u"\u00E0\u00E1\u00E2\u00E3.xyz"};
  return h;
}

void BM_HostToAscii(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU's IDNA is not available");
    return;
  }
  char out[1024];
  UChar icu[1024];
  int64_t bytes = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const std::u16string& h : hosts()) {
          int32_t length = sizeof out, error = 0;
          coreplayer::hostToAscii(h.data(), int32_t(h.size()), out, &length, &error);
          bytes += length;
        }
        benchmark::DoNotOptimize(out);
      },
      [&] {
        for (const std::u16string& h : hosts()) {
          UIDNAInfo info = UIDNA_INFO_INITIALIZER;
          UErrorCode e = U_ZERO_ERROR;
          uidna_nameToASCII(idna, reinterpret_cast<const UChar*>(h.data()), int32_t(h.size()), icu, 1024,
                            &info, &e);
        }
        benchmark::DoNotOptimize(icu);
      });
  benchmark::DoNotOptimize(bytes);
  uidna_close(idna);
}
BENCHMARK(BM_HostToAscii)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
