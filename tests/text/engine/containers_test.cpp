// The status word, DynArray and OperandStack: first error wins, exact codes, conversions and growth.
#include <gtest/gtest.h>

#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/core/dyn_array.h"
#include "text/engine/fontengine/core/operand_stack.h"

namespace fontengine {
namespace {

TEST(EngineStatus, FirstErrorWinsAndNoWordIsIgnored) {
  EngineError status = 0;
  setEngineError(&status, 0x463302);
  setEngineError(&status, 0x703302);
  EXPECT_EQ(status, 0x463302u);
  setEngineError(nullptr, 0x703302);
  EXPECT_EQ(engineErrorCode(0x1BA, 0x06, kKindOutOfMemory), 0x1BA0601u);
}

struct StackTest : ::testing::Test {
  EngineError status = 0;
  OperandStack* stack = OperandStack::create(systemEngineAllocator(), &status);
  ~StackTest() override { OperandStack::destroy(stack); }
};

TEST_F(StackTest, The49thPushIsDroppedAndItsCodeIsKept) {
  for (int i = 0; i < 48; ++i) stack->pushInteger(i);
  stack->pushInteger(48);
  EXPECT_EQ(stack->count(), 48u);
  EXPECT_EQ(status, 0x463302u);
  stack->pushFixed(1);
  stack->drop(100);
  EXPECT_EQ(status, 0x463302u);
  EXPECT_EQ(stack->popInteger(), 47);
}

TEST_F(StackTest, OverflowCodesPerType) {
  struct Case {
    void (*push)(OperandStack*, int32_t);
    EngineError code;
  } cases[] = {{[](OperandStack* s, int32_t v) { s->pushFixed(v); }, 0x543302},
               {[](OperandStack* s, int32_t v) { s->pushFraction(v); }, 0x623302}};
  for (const Case& c : cases) {
    stack->clear();
    status = 0;
    for (int i = 0; i < 49; ++i) c.push(stack, i);
    EXPECT_EQ(status, c.code);
  }
}

TEST_F(StackTest, PoppingAnIntegerOverAFixedGivesZeroAndLeavesTheEntry) {
  stack->pushFixed(0x20000);
  EXPECT_EQ(stack->popInteger(), 0);
  EXPECT_EQ(status, 0x703302u);
  EXPECT_EQ(stack->count(), 1u);
  EXPECT_EQ(stack->popFixed(), 0x20000);
}

TEST_F(StackTest, EmptyAndIndexFailures) {
  struct Case {
    int32_t (*op)(OperandStack*);
    EngineError code;
  } cases[] = {
      {[](OperandStack* s) { return s->popInteger(); }, 0x703302},
      {[](OperandStack* s) { return s->popFixed(); }, 0x7E3302},
      {[](OperandStack* s) { return s->popFraction(); }, 0x933302},
      {[](OperandStack* s) { return s->fixedAt(0); }, 0xBE3302},
      {[](OperandStack* s) {
         s->drop(1);
         return 0;
       },
       0xE23302},
  };
  for (const Case& c : cases) {
    status = 0;
    EXPECT_EQ(c.op(stack), 0);
    EXPECT_EQ(status, c.code);
  }
}

TEST_F(StackTest, ConversionsBetweenTypes) {
  stack->pushFraction(0x40000000);  // 1.0 in 2.30
  stack->pushInteger(3);
  stack->pushInteger(-2);
  EXPECT_EQ(stack->fixedAt(0), 65536);
  EXPECT_EQ(stack->fixedAt(2), -2 * 65536);
  stack->drop(1);
  EXPECT_EQ(stack->popFraction(), static_cast<int32_t>(0xC0000000));  // 3 × 2^30 wraps
  EXPECT_EQ(stack->popFixed(), 65536);
  EXPECT_EQ(operandAsFraction({0x10000, kOperandFixed}), 0x40000000);
  EXPECT_EQ(operandAsFixed({-0x40000000, kOperandFraction}), -65536);
  EXPECT_EQ(status, 0u);
}

struct ArrayTest : ::testing::Test {
  EngineError status = 0;
  fonttest::CountingAllocator allocator;
  DynArray array{};
  void SetUp() override { array.init(&allocator.base, &status, sizeof(uint32_t)); }
  void TearDown() override {
    array.release();
    EXPECT_EQ(allocator.live, 0);
  }
  uint32_t value(uint32_t i) { return *static_cast<uint32_t*>(array.at(i)); }
};

TEST_F(ArrayTest, AFullArrayGrowsByExactlyTen) {
  for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(array.append(&i));
  EXPECT_EQ(array.capacity, 10u);
  uint32_t v = 10;
  array.append(&v);
  EXPECT_EQ(array.capacity, 20u);
  EXPECT_EQ(array.byteCapacity, 80u);
  EXPECT_EQ(array.size(), 11u);
  EXPECT_EQ(value(10), 10u);
}

TEST_F(ArrayTest, InsertAtCountAppendsAndBeyondFails) {
  uint32_t a = 1, b = 2, c = 3;
  array.append(&a);
  array.append(&b);
  ASSERT_TRUE(array.insert(2, &c));
  EXPECT_EQ(value(2), 3u);
  ASSERT_TRUE(array.insert(0, &c));
  EXPECT_EQ((std::vector<uint32_t>{value(0), value(1), value(2), value(3)}),
            (std::vector<uint32_t>{3, 1, 2, 3}));
  EXPECT_FALSE(array.insert(5, &a));
  EXPECT_EQ(status, 0xD62B02u);
  EXPECT_EQ(array.size(), 4u);
}

TEST_F(ArrayTest, RangeFailuresKeepTheArray) {
  uint32_t a = 7;
  array.append(&a);
  EXPECT_FALSE(array.remove(1));
  EXPECT_EQ(status, 0xF72B02u);
  status = 0;
  EXPECT_EQ(value(3), 0u);  // a harmless element
  EXPECT_EQ(status, 0x982B02u);
  status = 0;
  EXPECT_FALSE(array.reserve(0));
  EXPECT_EQ(status, 0x5B2B02u);
  ASSERT_TRUE(array.remove(0));
  EXPECT_EQ(array.size(), 0u);
}

TEST_F(ArrayTest, AllocatorFailureKeepsTheOldStorage) {
  for (uint32_t i = 0; i < 10; ++i) array.append(&i);
  allocator.failFrom = 0;
  uint32_t v = 99;
  EXPECT_FALSE(array.append(&v));
  EXPECT_EQ(status, 0x642B01u);
  EXPECT_EQ(array.size(), 10u);
  EXPECT_EQ(value(9), 9u);
}

}  // namespace
}  // namespace fontengine
