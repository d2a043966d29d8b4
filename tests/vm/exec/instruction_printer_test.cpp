// The text of one instruction in verbose traces: operands from the pool by kind, branch targets as absolute
// offsets, indices outside their pool and instructions cut short by the code end printed as invalid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/vm/core/core_fixture.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/exec/opcode_table.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {
namespace {

class InstructionPrinterTest : public CoreTest {
 protected:
  // Strings 1 "x", 2 "foo"; namespace 1 "pkg"; multiname 1 pkg::x; int 1 -1, uint 1 5, double 1 1.5.
  void SetUp() override {
    CoreTest::SetUp();
    block = {0xFF, 1, 'x', 3, 'f', 'o', 'o', 0x07, 1, 1};
    pool = PoolObject::create(core.get(), block.data(), block.size());
    root = std::make_unique<QZgc::GCRoot>(gc.get(), &pool, sizeof pool);
    pool->addStringEntry(1);
    pool->addStringEntry(3);
    pool->addNamespace(
        Namespace::create(gc.get(), kUndefinedAtom, core->internStringLatin1("pkg"), kPublicNamespace, 0));
    pool->addMultinameEntry(7);
    pool->addInt(-1);
    pool->addUint(5);
    pool->addDouble(1.5);
  }
  void TearDown() override {
    root.reset();
    CoreTest::TearDown();
  }
  std::string print(std::vector<uint8_t> code, int32_t offset = 0) {
    StringBuffer out(core.get());
    printInstruction(out, code.data(), code.data() + code.size(), offset, pool);
    return out.c_str();
  }
  std::vector<uint8_t> block;
  PoolObject* pool = nullptr;
  std::unique_ptr<QZgc::GCRoot> root;
};

TEST_F(InstructionPrinterTest, OperandsByKind) {
  struct Case {
    std::vector<uint8_t> code;
    int32_t offset;
    const char* text;
  } cases[] = {
      {{OP_getproperty, 1}, 0, "getproperty pkg::x"},
      {{OP_callproperty, 1, 2}, 0, "callproperty pkg::x 2"},
      {{OP_pushstring, 2}, 0, "pushstring \"foo\""},
      {{OP_pushbyte, 0xFD}, 0, "pushbyte -3"},
      {{OP_pushint, 1}, 0, "pushint -1"},
      {{OP_pushuint, 1}, 0, "pushuint 5"},
      {{OP_pushdouble, 1}, 0, "pushdouble 1.5"},
      {{OP_pushnamespace, 1}, 0, "pushnamespace pkg"},
      {{OP_getlocal, 3}, 0, "getlocal 3"},
      {{OP_returnvoid}, 0, "returnvoid"},
      // Branches: the target counts from the end of the 4-byte instruction; lookupswitch from its start.
      {{OP_jump, 2, 0, 0}, 10, "jump 16"},
      {{OP_iftrue, 0xFC, 0xFF, 0xFF}, 10, "iftrue 10"},
      {{OP_lookupswitch, 9, 0, 0, 1, 5, 0, 0, 7, 0, 0}, 20, "lookupswitch default:29 maxcase:1 25 27"},
  };
  for (const Case& c : cases) EXPECT_EQ(print(c.code, c.offset), c.text) << c.text;
}

TEST_F(InstructionPrinterTest, IndicesOutsideThePoolAndShortCode) {
  struct Case {
    std::vector<uint8_t> code;
    const char* text;
  } cases[] = {
      {{OP_getproperty, 9}, "getproperty invalid multiname index 9"},
      {{OP_pushstring, 9}, "pushstring invalid string index=9"},
      {{OP_pushint, 0}, "pushint invalid index=0"},
      {{OP_pushdouble, 7}, "pushdouble invalid_index=7"},
      {{OP_newfunction, 5}, "newfunction invalid method_id=5"},
      {{OP_callstatic, 5, 1}, "callstatic invalid method_id=5 argc=1"},
      // The case table runs past the end of the code.
      {{OP_lookupswitch, 9, 0, 0, 3, 5, 0, 0}, "lookupswitch invalid"},
      {{OP_jump, 2}, "jump invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(print(c.code), c.text) << c.text;
}

// The operand decoders every reader of code shares: a variable-length integer of one to five bytes, low
// seven bits first, and a signed little-endian 24-bit branch offset; each leaves the pointer past what it
// read.
TEST(OperandDecoding, VariableLengthIntegersAndBranchOffsets) {
  struct U30Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
  } u30Cases[] = {
      {{0x00}, 0},
      {{0x7F}, 127},
      {{0x80, 0x01}, 128},
      {{0xFF, 0x7F}, 16383},
      {{0xFF, 0xFF, 0x03}, 65535},
      {{0x80, 0x80, 0x80, 0x01}, 1u << 21},
      {{0x81, 0x80, 0x80, 0x80, 0x00}, 1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu},
  };
  for (const U30Case& c : u30Cases) {
    std::vector<uint8_t> code = c.bytes;
    code.push_back(0xEE);  // the next instruction's byte is not read
    const uint8_t* p = code.data();
    EXPECT_EQ(readOperandU30(p), c.value) << c.value;
    EXPECT_EQ(p - code.data(), ptrdiff_t(c.bytes.size())) << c.value;
  }
  struct S24Case {
    uint8_t bytes[3];
    int32_t value;
  } s24Cases[] = {
      {{0x00, 0x00, 0x00}, 0},        {{0x34, 0x12, 0x00}, 0x1234},  {{0xFF, 0xFF, 0x7F}, 8388607},
      {{0x00, 0x00, 0x80}, -8388608}, {{0xFF, 0xFF, 0xFF}, -1},      {{0xFE, 0xFF, 0xFF}, -2},
      {{0x00, 0x01, 0xFF}, -65280},   {{0xFF, 0x00, 0x01}, 0x100FF},
  };
  for (const S24Case& c : s24Cases) {
    uint8_t code[4] = {c.bytes[0], c.bytes[1], c.bytes[2], 0xEE};
    const uint8_t* p = code;
    EXPECT_EQ(readOperandS24(p), c.value) << c.value;
    EXPECT_EQ(p, code + 3) << c.value;
  }
}

}  // namespace
}  // namespace korvex::testing
