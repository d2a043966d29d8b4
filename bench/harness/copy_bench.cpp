// Sample of the comparison convention: a byte-wise copy loop against the C library's memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/compare.h"

namespace {

void byteCopy(unsigned char* dst, const unsigned char* src, size_t n) {
  for (size_t i = 0; i < n; i++) dst[i] = src[i];
}

void BM_CopyVsMemcpy(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> src(n, 0x5a), dst(n);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        byteCopy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CopyVsMemcpy)->Arg(4096)->Arg(1 << 20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
