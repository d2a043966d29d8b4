// Reading 10 MB through an InputMediaStream in rounds of 8 KB, against read(2) of the same bytes from a file
// in rounds of 8 KB, in the same run. The stream is opened over an in-memory source on a booted platform
// core; each round drains the player's messages (which release the next steps of the stream's bytes) and
// reads what is there through the readBytes native, as the generated thunk calls it. No frame is played:
// the rounds are bound to the messages only. Counters: `ratio` (stream time / read(2) time) and `MB/s` of
// the stream.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/natives/display/bitmap_bench_world.h"
#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_buffer.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"

namespace {

namespace sp = scripts_platform::natives;
using tarro::bench::benchWorld;
using tarro::bench::BitmapBenchWorld;

constexpr uint32_t kTotal = 10u << 20;
constexpr uint32_t kRound = 8192;

std::vector<uint8_t> content() {
  std::vector<uint8_t> bytes(kTotal);
  for (uint32_t i = 0; i < kTotal; ++i) bytes[i] = uint8_t(i * 2654435761u >> 24);
  return bytes;
}

// The bytes in memory, loaded at once.
class MemorySource final : public coreplayer::MediaDataSource {
 public:
  explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool read(uint8_t* destination, uint32_t offset, uint32_t size) override {
    if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
    std::copy_n(bytes_.data() + offset, size, destination);
    return true;
  }
  bool isLoaded() const override { return true; }
  uint32_t availableSize() const override { return uint32_t(bytes_.size()); }
  bool load() override { return true; }

 private:
  const std::vector<uint8_t>& bytes_;
};

// One whole read of the stream: open, then rounds of draining and reading 8 KB; the bytes read.
uint64_t readThroughStream(BitmapBenchWorld& w, const std::vector<uint8_t>& bytes,
                           korvex::ByteArrayObject* into) {
  coreplayer::InputMediaStreamObject* stream = nullptr;
  w.run([&] {
    stream = coreplayer::newInputMediaStream(w.whole, std::make_unique<MemorySource>(bytes));
    w.keep[3] = stream;
    sp::InputMediaStream_open(stream);
  });
  uint64_t read = 0;
  while (read < kTotal) {
    w.player->processAsyncMessages(1000);
    w.run([&] {
      for (;;) {
        const uint32_t available = sp::InputMediaStream_get_bytesAvailable(stream);
        // A whole round, or the last bytes.
        if (available == 0 || (available < kRound && read + available < kTotal)) break;
        const uint32_t n = std::min(kRound, available);
        into->array().setLength(0);
        sp::InputMediaStream_readBytes(stream, into, 0, n);
        read += n;
      }
    });
  }
  w.run([&] { w.keep[3] = nullptr; });
  return read;
}

uint64_t readThroughFile(const std::string& path, std::vector<uint8_t>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), kRound);
    if (n <= 0) break;
    total += uint64_t(n);
  }
  ::close(fd);
  return total;
}

void BM_ReadInRoundsOf8K(benchmark::State& state) {
  BitmapBenchWorld& w = benchWorld();
  const std::vector<uint8_t> bytes = content();
  char path[] = "/tmp/tarro_input_media_stream_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    state.SkipWithError("cannot write the file");
    return;
  }
  ::close(fd);
  korvex::ByteArrayObject* into = nullptr;
  w.run([&] {
    auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(w.core->toplevel());
    korvex::ClassClosure* bytesClass = toplevel->builtinClass(korvex::kAmfByteArrayClassIndex);
    korvex::Atom args[1] = {bytesClass->toAtom()};
    into = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(bytesClass->construct(0, args)));
    w.keep[4] = into;
  });
  std::vector<uint8_t> buffer(kRound);
  uint64_t ours = 0, peer = 0;
  double seconds = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        const auto t0 = std::chrono::steady_clock::now();
        ours = readThroughStream(w, bytes, into);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      },
      [&] { peer = readThroughFile(path, buffer); });
  ::unlink(path);
  if (ours != kTotal || peer != kTotal) state.SkipWithError("a side read the wrong count");
  state.counters["MB/s"] = seconds > 0 ? double(kTotal) * double(state.iterations()) / seconds / 1e6 : 0;
}

}  // namespace

BENCHMARK(BM_ReadInRoundsOf8K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
