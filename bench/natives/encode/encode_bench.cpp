// BitmapData.encode of a whole 1024 x 1024 bitmap against the libraries called directly on the same pixels
// with the same settings, in the same run (ratios in the `ratio` counter):
//   Png: PNGEncoderOptions (normal compression) on a transparent bitmap, against libpng's writer at the
//     encoder's zlib settings on the straight rows made beforehand;
//   Jpeg: JPEGEncoderOptions quality 80 on an opaque bitmap, against libturbojpeg's tjCompress2 at quality
//     80, 4:2:0, from the same BGRX rows.
// The bitmaps' pixels are smooth gradients with a little noise, as a photograph; the native is called as
// the generated thunk calls it, into a byte array emptied before each round.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>

#include "bench/compare.h"
#include "bench/media/codecs/libpng_writer.h"
#include "bench/natives/display/bitmap_bench_world.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"

namespace {

namespace sp = scripts_platform::natives;
using tarro::bench::benchWorld;
using tarro::bench::BitmapBenchWorld;
constexpr int kSide = BitmapBenchWorld::kSide;
constexpr int kJpegQuality = 80;

// The bitmap's pixels as gradients with a few bits of noise (premultiplied when transparent).
void paint(coreplayer::SBitmapCore* c, bool transparent) {
  uint32_t seed = 7;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t a = transparent ? 160 + ((x + y) / 32 & 63) + (seed >> 30) : 255;
      const uint32_t r = ((x / 4 + (seed >> 27 & 7)) & 255) * a / 255;
      const uint32_t g = ((y / 4 + (seed >> 24 & 7)) & 255) * a / 255;
      const uint32_t b = (((x + y) / 8 + (seed >> 21 & 7)) & 255) * a / 255;
      c->row(y)[x] = a << 24 | r << 16 | g << 8 | b;
    }
}

struct EncodeCase {
  coreplayer::BitmapDataObject* bitmap = nullptr;
  korvex::Atom options = 0;
  korvex::ByteArrayObject* bytes = nullptr;
};

// A bitmap, its options object (of the platform class `optionsClass`, constructed with `args`) and a byte
// array, kept in the world's slots from `slot` on.
EncodeCase makeCase(BitmapBenchWorld& w, int slot, bool transparent, int32_t optionsClass,
                    std::initializer_list<korvex::Atom> args) {
  EncodeCase c;
  c.bitmap = w.bitmap(slot, transparent);
  w.run([&] {
    paint(c.bitmap->bitmapCore(), transparent);
    auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(w.core->toplevel());
    korvex::ClassClosure* cls = toplevel->platformClass(optionsClass);
    std::vector<korvex::Atom> argv{cls->toAtom()};
    argv.insert(argv.end(), args);
    c.options = cls->construct(int32_t(argv.size() - 1), argv.data());
    korvex::ClassClosure* bytesClass = toplevel->builtinClass(korvex::kAmfByteArrayClassIndex);
    korvex::Atom bytesArgs[1] = {bytesClass->toAtom()};
    c.bytes =
        reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(bytesClass->construct(0, bytesArgs)));
    w.keep[3 + slot + 1] = reinterpret_cast<void*>(korvex::atomPointer(c.options));
    w.keep[3 + slot + 2] = c.bytes;
  });
  return c;
}

// One encode through the native; the size written.
size_t encodeThroughNative(BitmapBenchWorld& w, EncodeCase& c) {
  size_t written = 0;
  w.run([&] {
    c.bytes->array().setLength(0);
    auto* rect = reinterpret_cast<coreplayer::RectangleObject*>(w.whole);
    sp::BitmapData_encode(c.bitmap, rect, c.options, c.bytes);
    written = c.bytes->array().length();
  });
  benchmark::DoNotOptimize(written);
  return written;
}

void BM_Png(benchmark::State& state) {
  BitmapBenchWorld& w = benchWorld();
  EncodeCase c = makeCase(w, 0, true, scripts_platform_ids::kClass_PNGEncoderOptions, {korvex::kFalseAtom});
  coreplayer::SBitmapCore* core = c.bitmap->bitmapCore();
  const tarro::bench::StraightRows rows(core->row(0), kSide, kSide, core->rowStride());
  size_t ours = 0, peer = 0;
  tarro::bench::compareWithPeer(
      state, [&] { ours = encodeThroughNative(w, c); },
      [&] { peer = tarro::bench::libpngEncode(rows, false); });
  state.counters["bytes"] = double(ours);
  state.counters["peer_bytes"] = double(peer);
}

void BM_Jpeg(benchmark::State& state) {
  BitmapBenchWorld& w = benchWorld();
  EncodeCase c = makeCase(w, 3, false, scripts_platform_ids::kClass_JPEGEncoderOptions,
                          {korvex::intToAtom(kJpegQuality)});
  coreplayer::SBitmapCore* core = c.bitmap->bitmapCore();
  tjhandle tj = tjInitCompress();
  unsigned char* file = tjAlloc(int(tjBufSize(kSide, kSide, TJSAMP_420)));
  size_t ours = 0;
  unsigned long peer = 0;
  tarro::bench::compareWithPeer(
      state, [&] { ours = encodeThroughNative(w, c); },
      [&] {
        peer = tjBufSize(kSide, kSide, TJSAMP_420);
        tjCompress2(tj, reinterpret_cast<const unsigned char*>(core->row(0)), kSide, core->rowStride() * 4,
                    kSide, TJPF_BGRX, &file, &peer, TJSAMP_420, kJpegQuality, TJFLAG_NOREALLOC);
      });
  tjFree(file);
  tjDestroy(tj);
  state.counters["bytes"] = double(ours);
  state.counters["peer_bytes"] = double(peer);
}

}  // namespace

BENCHMARK(BM_Png)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Jpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
