// Filter lists of placement records: reading, copying and comparing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/soft/filter_blur.h"
#include "render/soft/filter_core.h"
#include "render/soft/filter_list.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using filtertest::Record;

// One record of each identifier 0..7, parameters zero (a convolution of 1 x 1, gradients without stops).
Record allEight() {
  Record r;
  r.u8(8);
  auto zeros = [&](int n) {
    for (int i = 0; i < n; i++) r.u8(0);
  };
  r.u8(0), zeros(23);                 // drop shadow
  r.u8(1), zeros(9);                  // blur
  r.u8(2), zeros(15);                 // glow
  r.u8(3), zeros(27);                 // bevel
  r.u8(4), r.u8(0), zeros(19);        // gradient glow
  r.u8(5), r.u8(1).u8(1), zeros(17);  // convolution
  r.u8(6), zeros(80);                 // colour matrix
  r.u8(7), r.u8(0), zeros(19);        // gradient bevel
  return r;
}

std::vector<int32_t> types(const FilterList& l) {
  std::vector<int32_t> out;
  for (const BitmapFilterCore* f = l.head; f; f = f->next) out.push_back(f->filterType());
  return out;
}

TEST(FilterListRecord, CountsIdentifiersAndTruncation) {
  Record empty;
  empty.u8(0).u8(0xEE);
  SwfBitParser p = empty.parser();
  FilterList none;
  EXPECT_EQ(none.readSwf(p), 1) << "the position after the count byte";
  EXPECT_EQ(none.count, 0);

  Record eight = allEight();
  p = eight.parser();
  FilterList all;
  EXPECT_EQ(all.readSwf(p), int32_t(eight.bytes.size()));
  EXPECT_FALSE(p.error);
  EXPECT_EQ(types(all), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  Record unknown;
  unknown.u8(2).u8(9).u8(1);
  for (int i = 0; i < 9; i++) unknown.u8(0);
  p = unknown.parser();
  FilterList skipped;
  EXPECT_EQ(skipped.readSwf(p), int32_t(unknown.bytes.size())) << "identifier 9 reads nothing further";
  EXPECT_EQ(types(skipped), std::vector<int32_t>{1});

  // The tag ends before the count is reached: 0, what was read stays.
  Record shortList = eight;
  shortList.bytes[0] = 9;
  p = shortList.parser();
  FilterList cut;
  EXPECT_EQ(cut.readSwf(p), 0);
  EXPECT_EQ(cut.count, 8);

  // A record cut inside a filter fails with the stream's error flag.
  Record truncated;
  truncated.u8(1).u8(1).u8(0).u8(0);
  p = truncated.parser();
  FilterList broken;
  EXPECT_EQ(broken.readSwf(p), 0);
  EXPECT_TRUE(p.error);

  // The last record lacks its final flags byte.
  Record lastByteMissing = eight;
  lastByteMissing.bytes.pop_back();
  p = lastByteMissing.parser();
  FilterList seven;
  EXPECT_EQ(seven.readSwf(p), 0);
  EXPECT_TRUE(p.error);
  EXPECT_EQ(seven.count, 7);

  SwfBitParser failed = empty.parser();
  failed.error = true;
  EXPECT_EQ(FilterList().readSwf(failed), 0) << "the position, unchanged";
}

TEST(FilterListRecord, ThePlacementCodecMakesAndFreesLists) {
  Record eight = allEight();
  SwfBitParser p = eight.parser();
  const FilterListCodec& codec = placementFilterListCodec();
  void* list = codec.read(p);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<FilterList*>(list)->count, 8);
  EXPECT_EQ(p.position, int32_t(eight.bytes.size()));
  codec.destroy(list);

  SwfBitParser nothing;
  EXPECT_EQ(codec.read(nothing), nullptr);
  EXPECT_TRUE(nothing.error);
}

TEST(FilterListCopy, AssignClonesInOrderAndEqualsComparesInStep) {
  auto blur = [](double x) {
    auto b = std::make_unique<BlurFilterCore>();
    b->blurX = x;
    return b;
  };
  Record eight = allEight();
  SwfBitParser p = eight.parser();
  FilterList a;
  a.readSwf(p);
  FilterList b;
  b.append(blur(3));
  b.assign(a);
  EXPECT_EQ(types(b), types(a));
  EXPECT_NE(b.head, a.head) << "clones, not the same cores";
  EXPECT_TRUE(a.equals(b));
  b.assign(b);
  EXPECT_EQ(b.count, 8);

  FilterList x, y;
  x.append(blur(2));
  x.append(blur(4));
  y.append(blur(4));
  y.append(blur(2));
  EXPECT_TRUE(x.equals(x));
  EXPECT_FALSE(x.equals(y)) << "the same filters in another order";
  y.clear();
  y.append(blur(2));
  EXPECT_FALSE(x.equals(y));
  y.append(blur(4));
  EXPECT_TRUE(x.equals(y));
}

}  // namespace
}  // namespace coreplayer
