// The texture container's decoders against their peers on one 2048 x 2048 level: the DXT1 and DXT5 block
// decoders against libsquish's DecompressImage, an LZMA word plane (the reader's whole DXT1 section) against
// liblzma decoding the same stream, and a tiled JPEG XR plane (the reader's whole format-0 level, decoded in
// its child process) against the JPEG XR library decoding the same file in this one.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <squish.h>

#include <cstdint>
#include <vector>

#include "bench/compare.h"
#include "platform/host/threads/background_threads.h"
#include "render/stage3d/atf/atf_reader.h"
#include "render/stage3d/atf/block_decoders.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"
#include "tests/render/stage3d/atf/support/jxr_writer.h"

// The library's header defines min and max as macros: it comes after every other header, and they go.
#include <JXRGlue.h>
#undef min
#undef max

namespace {

using namespace coreplayer;
using atf_testing::Bytes;

constexpr uint32_t kSide = 2048;
constexpr size_t kBlocks = size_t(kSide / 4) * (kSide / 4);

// Blocks of a smooth picture with noise: endpoints drift across the level, indices vary.
Bytes blocksOf(size_t blockSize) {
  Bytes b(kBlocks * blockSize);
  uint32_t seed = 777;
  for (size_t i = 0; i < kBlocks; ++i) {
    const uint32_t x = uint32_t(i % (kSide / 4)), y = uint32_t(i / (kSide / 4));
    uint8_t* p = &b[i * blockSize];
    for (size_t k = 0; k < blockSize; ++k) {
      seed = seed * 1664525u + 1013904223u;
      p[k] = uint8_t(seed >> 24);
    }
    uint8_t* c = p + blockSize - 8;
    const uint16_t c0 = uint16_t((x / 16) << 11 | (y / 8) << 5 | 31), c1 = uint16_t(c0 / 2);
    c[0] = uint8_t(c0), c[1] = uint8_t(c0 >> 8), c[2] = uint8_t(c1), c[3] = uint8_t(c1 >> 8);
  }
  return b;
}

void blockDecode(benchmark::State& state, bool alpha) {
  const Bytes blocks = blocksOf(alpha ? 16 : 8);
  std::vector<uint8_t> ours(size_t(kSide) * kSide * 4), theirs(ours.size());
  tarro::bench::compareWithPeer(
      state,
      [&] {
        if (alpha)
          decodeDxt5Blocks(blocks.data(), ours.data(), kSide, kSide);
        else
          decodeDxt1Blocks(blocks.data(), ours.data(), kSide, kSide);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        squish::DecompressImage(theirs.data(), kSide, kSide, blocks.data(),
                                alpha ? squish::kDxt5 : squish::kDxt1);
        benchmark::DoNotOptimize(theirs.data());
      });
}

// The reader's decode of a whole container for target 0 (the level's planes), with the given background
// workers (none by default), against `peer`.
template <typename Peer>
void compareWithReader(benchmark::State& state, const Bytes& container, Peer&& peer,
                       host::BackgroundThreadManager* workers = nullptr) {
  AtfReader reader(78, container.data(), container.size(), true, 0, workers);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        if (!reader.decode(kAtfTargetDxt, UINT64_MAX)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(reader.output());
      },
      peer);
}

void BM_Dxt1Blocks(benchmark::State& state) {
  blockDecode(state, false);
}
void BM_Dxt5Blocks(benchmark::State& state) {
  blockDecode(state, true);
}

// The DXT1 index plane of the level, as LZMA: the container (the plane in the reader's form) and the same
// stream in liblzma's own form, with its size field back.
void BM_LzmaWordPlane(benchmark::State& state) {
  const Bytes blocks = blocksOf(8);
  Bytes indices;
  for (size_t i = 0; i < kBlocks; ++i) indices.insert(indices.end(), &blocks[i * 8 + 4], &blocks[i * 8 + 8]);
  const Bytes plane = atf_testing::AtfWriter::lzma(indices);
  Bytes alone(plane.begin(), plane.begin() + 5);
  alone.insert(alone.end(), 8,
               0xFF);  // the size field as the encoder wrote it: unknown, an end marker follows
  alone.insert(alone.end(), plane.begin() + 5, plane.end());
  atf_testing::AtfWriter w(2, 11, 11, 2);
  w.plane(plane).emptyPlanes(10);
  w.emptyPlanes(11);
  std::vector<uint8_t> out(indices.size());
  compareWithReader(state, w.finish(), [&] {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) state.SkipWithError("liblzma refused");
    s.next_in = alone.data();
    s.avail_in = alone.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) state.SkipWithError("liblzma failed");
    lzma_end(&s);
    benchmark::DoNotOptimize(out.data());
  });
}

// A tiled 24bppBGR picture as the one plane of a format-0 level, its tile rows merged on the given number
// of workers (1: the pool of a one-processor machine, which has none).
void BM_JpegXrPlane(benchmark::State& state) {
  host::BackgroundThreadManager workers(int(state.range(0)));
  Bytes pixels(size_t(kSide) * kSide * 3);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kSide + x) * 3];
      p[0] = uint8_t(x / 8), p[1] = uint8_t(y / 8), p[2] = uint8_t((x + y) / 16 + ((x * 7 + y * 13) & 7));
    }
  const Bytes file = atf_testing::jxrEncode(0x0C, kSide, kSide, pixels, false, 8);
  atf_testing::AtfWriter w(0, 11, 11, 1);
  w.plane(file);
  std::vector<uint8_t> theirs(pixels.size());
  compareWithReader(
      state, w.finish(),
      [&] {
        PKImageDecode* decoder = nullptr;
        WMPStream* stream = nullptr;
        PKImageDecode_Create_WMP(&decoder);
        CreateWS_Memory(&stream, const_cast<uint8_t*>(file.data()), file.size());
        decoder->Initialize(decoder, stream);
        decoder->fStreamOwner = TRUE;
        const PKRect all{0, 0, I32(kSide), I32(kSide)};
        decoder->Copy(decoder, &all, theirs.data(), kSide * 3);
        decoder->Release(&decoder);
        benchmark::DoNotOptimize(theirs.data());
      },
      &workers);
}

BENCHMARK(BM_Dxt1Blocks)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5Blocks)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaWordPlane)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegXrPlane)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
