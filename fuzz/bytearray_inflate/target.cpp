// Fuzzes in-place decompression of untrusted bytes: the first byte picks zlib, raw deflate or LZMA, the rest
// is the byte array's content. A refused input must leave the array exactly as it was; an accepted one must
// survive compressing and decompressing again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/vm_core_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/random_pool.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/bytearray_buffer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The array inside a collector root, as a script object holds its record.
struct RootedArray : korvex::ByteArray, QZgc::GCRoot {
  RootedArray(korvex::StreamToplevel* t, QZgc::GC* gc) : ByteArray(t, gc), GCRoot(gc) {
    set(this, sizeof(*this));
  }
};

std::vector<uint8_t> contents(const korvex::ByteArray& a) {
  const uint8_t* p = a.bytes();
  return p ? std::vector<uint8_t>(p, p + a.length()) : std::vector<uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool cookies = (korvex::initRandomCookies(), true);
  (void)cookies;
  // Lives for the whole process and is never torn down.
  static tarro::support::VmWorld& world = *new tarro::support::VmWorld;
  static korvex::StreamToplevel& toplevel = *new korvex::StreamToplevel(world.core.get());
  if (size < 1 || size > (1 << 16)) return 0;
  auto algorithm = static_cast<korvex::CompressionAlgorithm>(data[0] % 3);
  const uint8_t* body = data + 1;
  auto n = static_cast<uint32_t>(size - 1);
  // The LZMA header's claimed size is honoured up to what a byte array holds; keep the harness's memory
  // bounded by skipping claims above 64 MiB.
  if (algorithm == korvex::CompressionAlgorithm::kLzma && n >= 9) {
    uint32_t claimed =
        uint32_t{body[5]} | uint32_t{body[6]} << 8 | uint32_t{body[7]} << 16 | uint32_t{body[8]} << 24;
    if (claimed > (64u << 20)) return 0;
  }
  RootedArray a(&toplevel, world.gc.get());
  if (n) a.write(body, n);
  a.setPosition(n / 2);
  std::vector<uint8_t> before = contents(a);
  try {
    a.uncompress(algorithm);
  } catch (korvex::ScriptThrow&) {
    check(contents(a) == before);
    check(a.position() == n / 2);
    return 0;
  }
  std::vector<uint8_t> plain = contents(a);
  a.compress(algorithm);
  a.uncompress(algorithm);
  check(contents(a) == plain);
  return 0;
}
