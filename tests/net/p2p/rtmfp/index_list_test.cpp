// Index lists in golden bytes: the ranges a list adds, what malformed or overflowing lists do, and the lists
// written for a range and for a whole set.
#include "net/p2p/rtmfp/index_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/range_set.h"
#include "rtmfp_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rtmfp_test::Ranges;
using rtmfp_test::rangesOf;
using rtmfp_test::vlu;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(IndexList, ReadingAddsItsRanges) {
  struct Case {
    Bytes list;
    bool ok;
    Ranges ranges;
  };
  const uint64_t top = ~uint64_t(0);
  const Case cases[] = {
      {{7}, true, {{7, 7}}},
      {{5, 2, 0, 1}, true, {{5, 7}, {9, 10}}},
      {{3, 6}, true, {{3, 9}}},
      {{5, 2, 0}, true, {{5, 7}}},  // a final gap
      {{0, 0, 3, 0}, true, {{0, 0}, {5, 5}}},
      {concat({vlu(300), {0x81, 0x00}}), true, {{300, 428}}},
      {{0x80}, false, {}},
      {{5, 2, 0x80}, false, {{5, 7}}},
      {concat({vlu(top), {1}}), false, {}},
      {concat({vlu(top - 1), {0}, {0}}), false, {{top - 1, top - 1}}},  // the next range starts past the top
      {{}, false, {}},
  };
  for (const Case& c : cases) {
    rtmfp::RangeSet set;
    EXPECT_EQ(rtmfp::readIndexList(c.list.data(), c.list.data() + c.list.size(), &set), c.ok)
        << ::testing::PrintToString(c.list);
    EXPECT_EQ(rangesOf(set), c.ranges) << ::testing::PrintToString(c.list);
  }
}

TEST(IndexList, WritingARangeAndASet) {
  rtmfp::ByteBuffer range(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  ASSERT_TRUE(rtmfp::appendIndexRange(3, 9, &range));
  EXPECT_EQ(Bytes(range.data(), range.data() + range.length()), (Bytes{3, 6}));
  rtmfp::ByteBuffer single(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  ASSERT_TRUE(rtmfp::appendIndexRange(7, 7, &single));
  EXPECT_EQ(Bytes(single.data(), single.data() + single.length()), (Bytes{7}));
  EXPECT_FALSE(rtmfp::appendIndexRange(9, 3, &single));

  struct Case {
    Ranges ranges;
    Bytes list;
  };
  const Case cases[] = {
      {{{7, 7}}, {7}},
      {{{5, 7}, {9, 10}}, {5, 2, 0, 1}},
      {{{0, 0}, {5, 5}, {300, 428}}, concat({{0, 0, 3, 0}, vlu(300 - 5 - 2), {0x81, 0x00}})},
  };
  for (const Case& c : cases) {
    rtmfp::RangeSet set;
    for (const auto& [low, high] : c.ranges) set.addRange(low, high);
    rtmfp::ByteBuffer out(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
    ASSERT_TRUE(rtmfp::appendIndexList(set, &out));
    const Bytes written(out.data(), out.data() + out.length());
    EXPECT_EQ(written, c.list);
    rtmfp::RangeSet back;
    EXPECT_TRUE(rtmfp::readIndexList(written.data(), written.data() + written.size(), &back));
    EXPECT_EQ(rangesOf(back), c.ranges);
  }
  rtmfp::RangeSet empty;
  rtmfp::ByteBuffer out(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  EXPECT_FALSE(rtmfp::appendIndexList(empty, &out));
}

}  // namespace
