// The Spark code lists and the decoding trees built from them.
#include "media/codecs/spark_tables.h"

#include <atomic>
#include <mutex>

namespace coreplayer::vcodec::spark {

const VlcCode kIntraMcbpc[9] = {{1, 1}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {6, 1}, {6, 2}, {6, 3}, {9, 1}};

const VlcCode kInterMcbpc[21] = {
    {1, 1}, {4, 3}, {4, 2}, {6, 5},  // type 0
    {3, 3}, {7, 7}, {7, 6}, {9, 5},  // type 1
    {3, 2}, {7, 5}, {7, 4}, {8, 5},  // type 2
    {5, 3}, {8, 4}, {8, 3}, {7, 3},  // type 3
    {6, 4}, {9, 4}, {9, 3}, {9, 2},  // type 4
    {9, 1},                          // stuffing
};

const VlcCode kCbpy[16] = {{4, 3}, {5, 5}, {5, 4}, {4, 9},  {5, 3}, {4, 7}, {6, 2}, {4, 11},
                           {5, 2}, {6, 3}, {4, 5}, {4, 10}, {4, 4}, {4, 8}, {4, 6}, {2, 3}};

const VlcCode kMvdMagnitude[33] = {
    {1, 1},   {2, 1},   {3, 1},   {4, 1},   {6, 3},   {7, 5},   {7, 4},   {7, 3},   {9, 11}, {9, 10}, {9, 9},
    {10, 17}, {10, 16}, {10, 15}, {10, 14}, {10, 13}, {10, 12}, {10, 11}, {10, 10}, {10, 9}, {10, 8}, {10, 7},
    {10, 6},  {10, 5},  {10, 4},  {11, 7},  {11, 6},  {11, 5},  {11, 4},  {11, 3},  {11, 2}, {12, 3}, {12, 2},
};

const VlcCode kTcoef[103] = {
    {2, 0x2},   {4, 0xf},   {6, 0x15},  {7, 0x17},  {8, 0x1f},  {9, 0x25},  {9, 0x24},  {10, 0x21},
    {10, 0x20}, {11, 0x7},  {11, 0x6},  {11, 0x20}, {3, 0x6},   {6, 0x14},  {8, 0x1e},  {10, 0xf},
    {11, 0x21}, {12, 0x50}, {4, 0xe},   {8, 0x1d},  {10, 0xe},  {12, 0x51}, {5, 0xd},   {9, 0x23},
    {10, 0xd},  {5, 0xc},   {9, 0x22},  {12, 0x52}, {5, 0xb},   {10, 0xc},  {12, 0x53}, {6, 0x13},
    {10, 0xb},  {12, 0x54}, {6, 0x12},  {10, 0xa},  {6, 0x11},  {10, 0x9},  {6, 0x10},  {10, 0x8},
    {7, 0x16},  {12, 0x55}, {7, 0x15},  {7, 0x14},  {8, 0x1c},  {8, 0x1b},  {9, 0x21},  {9, 0x20},
    {9, 0x1f},  {9, 0x1e},  {9, 0x1d},  {9, 0x1c},  {9, 0x1b},  {9, 0x1a},  {11, 0x22}, {11, 0x23},
    {12, 0x56}, {12, 0x57}, {4, 0x7},   {9, 0x19},  {11, 0x5},  {6, 0xf},   {11, 0x4},  {6, 0xe},
    {6, 0xd},   {6, 0xc},   {7, 0x13},  {7, 0x12},  {7, 0x11},  {7, 0x10},  {8, 0x1a},  {8, 0x19},
    {8, 0x18},  {8, 0x17},  {8, 0x16},  {8, 0x15},  {8, 0x14},  {8, 0x13},  {9, 0x18},  {9, 0x17},
    {9, 0x16},  {9, 0x15},  {9, 0x14},  {9, 0x13},  {9, 0x12},  {9, 0x11},  {10, 0x7},  {10, 0x6},
    {10, 0x5},  {10, 0x4},  {11, 0x24}, {11, 0x25}, {11, 0x26}, {11, 0x27}, {12, 0x58}, {12, 0x59},
    {12, 0x5a}, {12, 0x5b}, {12, 0x5c}, {12, 0x5d}, {12, 0x5e}, {12, 0x5f}, {7, 0x3},
};

const uint8_t kTcoefRun[102] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,
    4,  4,  5,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 0,  0,  0,  1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
};

const uint8_t kTcoefLevel[102] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3,
    1, 2, 1, 2, 1, 2, 1, 2, 1, 1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 2, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const int8_t kQuantiserChange[4] = {-1, -2, 1, 2};

void SparkVlcTable::add(uint32_t bits, int32_t length, int32_t value) {
  if (entries_.empty()) entries_.resize(256);
  int32_t node = 0;
  int32_t left = length;
  // Descend one level per full 8 bits of the code that follow.
  while (left > 8) {
    const uint32_t index = (bits >> (left - 8)) & 0xFF;
    VlcEntry& e = entries_[size_t(node) * 256 + index];
    if (!e.child) {
      entries_.resize(entries_.size() + 256);
      // resize may move the entries: index again.
      entries_[size_t(node) * 256 + index].child = uint16_t(entries_.size() / 256 - 1 + 1);
    }
    node = entries_[size_t(node) * 256 + index].child - 1;
    left -= 8;
  }
  const uint32_t prefix = (bits << (8 - left)) & 0xFF;
  for (uint32_t i = 0; i < (1u << (8 - left)); i++) {
    VlcEntry& e = entries_[size_t(node) * 256 + prefix + i];
    e.value = int16_t(value);
    e.length = uint8_t(length);
  }
}

void SparkVlcTable::build(const VlcCode* codes, int32_t count, int32_t first) {
  for (int32_t i = 0; i < count; i++)
    if (codes[i].length) add(codes[i].bits, codes[i].length, first + i);
}

namespace {
std::atomic<int32_t> treeReferences{0};
}

const SparkCodeTrees& sparkCodeTrees() {
  static SparkCodeTrees trees;
  static std::once_flag once;
  std::call_once(once, [] {
    trees.intraMcbpc.build(kIntraMcbpc, 9, 0);
    trees.interMcbpc.build(kInterMcbpc, 21, 0);
    trees.cbpy.build(kCbpy, 16, 0);
    trees.tcoef.build(kTcoef, 103, 0);
    // Each magnitude with its sign bit; the one code of magnitude 32 is the negative one.
    trees.mvd.add(kMvdMagnitude[0].bits, kMvdMagnitude[0].length, 0);
    for (int32_t m = 1; m <= 32; m++) {
      const VlcCode c = kMvdMagnitude[m];
      if (m < 32) trees.mvd.add(uint32_t(c.bits) << 1, c.length + 1, m);
      trees.mvd.add(uint32_t(c.bits) << 1 | 1, c.length + 1, -m);
    }
  });
  return trees;
}

void acquireCodeTrees() {
  sparkCodeTrees();
  treeReferences.fetch_add(1);
}

int32_t releaseCodeTrees() {
  return dropReference(treeReferences);
}

}  // namespace coreplayer::vcodec::spark
