// The code tables of the Spark bitstream (the baseline tables of the H.263 family: macroblock type and
// chroma pattern for I and P pictures, luma pattern, vector differences, transform coefficients), the
// zigzag scan and the quantiser changes; and the decoding trees built from them, once per process and
// shared by every decoder. The encoder writes from the same code lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace coreplayer::vcodec::spark {

struct VlcCode {
  uint8_t length;
  uint16_t bits;
};

// Values in table order. Intra MCBPC: 0-3 type 3 with CBPC 0-3, 4-7 type 4, 8 stuffing. Inter MCBPC: type x 4
// + CBPC for types 0-4, 20 stuffing. CBPY: the intra luma pattern. TCOEF: 0-101 (LAST, RUN, LEVEL) without
// the sign bit that follows, 102 the escape.
extern const VlcCode kIntraMcbpc[9];
extern const VlcCode kInterMcbpc[21];
extern const VlcCode kCbpy[16];
// Vector-difference codes by magnitude in half pixels (0-32); a non-zero magnitude is followed by its sign
// bit (1 negative). +32 has no code: the range is -32..31.
extern const VlcCode kMvdMagnitude[33];
extern const VlcCode kTcoef[103];
extern const uint8_t kTcoefRun[102];
extern const uint8_t kTcoefLevel[102];
constexpr int32_t kTcoefFirstLast = 58;  // values from here on have LAST = 1
constexpr int32_t kTcoefEscape = 102;
constexpr int32_t kIntraStuffing = 8;
constexpr int32_t kInterStuffing = 20;
extern const uint8_t kZigzag[64];
extern const int8_t kQuantiserChange[4];

// A decoding tree: levels of 256 entries indexed by the next 8 bits. An entry with a child descends; else
// it holds the value and the code's whole length (0: not a code).
struct VlcEntry {
  uint16_t child;  // node index + 1, 0 for a leaf
  int16_t value;
  uint8_t length;
};
class SparkVlcTable {
 public:
  // One code per value: values first, first + 1, ...; a code of length 0 is skipped.
  void build(const VlcCode* codes, int32_t count, int32_t first);
  void add(uint32_t bits, int32_t length, int32_t value);
  const VlcEntry* node(int32_t index) const { return &entries_[size_t(index) * 256]; }

 private:
  std::vector<VlcEntry> entries_;
};

struct SparkCodeTrees {
  SparkVlcTable intraMcbpc, interMcbpc, cbpy, mvd, tcoef;
};

// The trees, built on first use and never changed or freed afterwards.
const SparkCodeTrees& sparkCodeTrees();
// One reference less on a count that never goes below 0; answers what is left. The shared tables' counts
// are kept only for their callers: the tables stay once built.
inline int32_t dropReference(std::atomic<int32_t>& count) {
  int32_t n = count.load();
  while (n > 0 && !count.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0 ? n - 1 : 0;
}

// The decoders' reference on the trees (the count is kept; the trees stay).
void acquireCodeTrees();
int32_t releaseCodeTrees();

}  // namespace coreplayer::vcodec::spark
