// 1 MB of UTF-16 text (Latin letters, accents, punctuation of the 0x80..0x9F range) to windows-1252 and back:
// the platform's conversions against glibc's iconv and against ICU's converter opened once and used directly.
// Each benchmark reports its peer's time and the ratio ours / peer.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "platform/ios/view/code_pages.h"
#include "vm/gc/fixed_malloc.h"

namespace {

constexpr size_t kUnits = 512 * 1024;  // 1 MB of UTF-16

// Zero-terminated units that windows-1252 holds, mostly ASCII as text is.
const std::vector<char16_t>& text() {
  static const std::vector<char16_t> units = [] {
    const std::u16string pattern =
        u"Ein Bericht \u00FCber caf\u00E9s \u2013 \u201Cn\u00E4chste\u201D \u20AC 12,50\u2026 ";
    std::vector<char16_t> u;
    while (u.size() < kUnits) u.insert(u.end(), pattern.begin(), pattern.end());
    u.resize(kUnits);
    u.push_back(0);
    return u;
  }();
  return units;
}

// The same text in windows-1252, NUL-terminated.
const std::string& bytes() {
  static const std::string b = [] {
    char* converted = ios::convertUtf16ToCodePage(text().data(), 1252);
    std::string s(converted);
    QZgc::systemFree(converted);
    return s;
  }();
  return b;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() { iconv_close(cd_); }
  size_t run(const void* in, size_t inBytes, void* out, size_t outBytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* i = static_cast<char*>(const_cast<void*>(in));
    char* o = static_cast<char*>(out);
    iconv(cd_, &i, &inBytes, &o, &outBytes);
    return size_t(o - static_cast<char*>(out));
  }

 private:
  iconv_t cd_;
};

UConverter* icuWindows1252() {
  static UConverter* c = [] {
    UErrorCode error = U_ZERO_ERROR;
    return ucnv_open("windows-1252", &error);
  }();
  return c;
}

// Our two directions, each freeing what it made.
void ourEncode() {
  char* r = ios::convertUtf16ToCodePage(text().data(), 1252);
  benchmark::DoNotOptimize(r);
  QZgc::systemFree(r);
}
void ourDecode() {
  char16_t* r = ios::convertCodePageToUtf16(bytes().c_str(), 1252);
  benchmark::DoNotOptimize(r);
  QZgc::systemFree(r);
}

void BM_ToWindows1252VsIconv(benchmark::State& state) {
  Iconv cd("WINDOWS-1252", "UTF-16LE");
  std::vector<char> out(kUnits + 1);
  tarro::bench::compareWithPeer(state, ourEncode, [&] {
    benchmark::DoNotOptimize(cd.run(text().data(), kUnits * 2, out.data(), out.size()));
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnits * 2));
}

void BM_ToWindows1252VsIcu(benchmark::State& state) {
  std::vector<char> out(kUnits + 1);
  tarro::bench::compareWithPeer(state, ourEncode, [&] {
    UErrorCode error = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_fromUChars(icuWindows1252(), out.data(), int32_t(out.size()),
                                             reinterpret_cast<const UChar*>(text().data()), int32_t(kUnits),
                                             &error));
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnits * 2));
}

void BM_FromWindows1252VsIconv(benchmark::State& state) {
  Iconv cd("UTF-16LE", "WINDOWS-1252");
  std::vector<char16_t> out(bytes().size() + 1);
  tarro::bench::compareWithPeer(state, ourDecode, [&] {
    benchmark::DoNotOptimize(cd.run(bytes().data(), bytes().size(), out.data(), out.size() * 2));
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}

void BM_FromWindows1252VsIcu(benchmark::State& state) {
  std::vector<char16_t> out(bytes().size() + 1);
  tarro::bench::compareWithPeer(state, ourDecode, [&] {
    UErrorCode error = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_toUChars(icuWindows1252(), reinterpret_cast<UChar*>(out.data()),
                                           int32_t(out.size()), bytes().data(), int32_t(bytes().size()),
                                           &error));
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes().size()));
}

}  // namespace

BENCHMARK(BM_ToWindows1252VsIconv)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToWindows1252VsIcu)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromWindows1252VsIconv)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromWindows1252VsIcu)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
