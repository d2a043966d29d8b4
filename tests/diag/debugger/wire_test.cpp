// The debugger's byte buffer, message framing and bounded reading of the tool's commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/report_writer.h"

namespace diag {
namespace {

std::vector<uint8_t> bytesOf(const DataRecorder& r) {
  return {r.data(), r.data() + r.length()};
}

uint32_t u32At(const DataRecorder& r, int offset) {
  MessageReader reader({r.data() + offset, static_cast<size_t>(r.length() - offset)});
  return reader.readU32();
}

TEST(DataRecorder, NullAndEmptyStringsEachWriteOneZeroByte) {
  DataRecorder r;
  r.appendCString(nullptr);
  r.appendCString("");
  r.appendString("");
  EXPECT_EQ(bytesOf(r), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(DataRecorder, IntegersAreLittleEndian) {
  DataRecorder r;
  r.appendU16(0x0102);
  r.appendU32(0x03040506);
  r.appendU64(0x0708090A0B0C0D0Eull);
  EXPECT_EQ(bytesOf(r), (std::vector<uint8_t>{2, 1, 6, 5, 4, 3, 0xE, 0xD, 0xC, 0xB, 0xA, 9, 8, 7}));
}

TEST(DataRecorder, GrowsFromTheWrittenLengthAndKeepsWhatItHeld) {
  DataRecorder r;
  std::vector<uint8_t> first(1020);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7);
  r.appendBytes(first.data(), first.size());
  EXPECT_EQ(r.capacity(), 1024);
  const char ten[] = "0123456789";
  r.appendBytes(ten, 10);
  EXPECT_EQ(r.capacity(), 10 + 2 * 1020 + 8192);
  EXPECT_EQ(r.length(), 1030);
  EXPECT_EQ(std::memcmp(r.data(), first.data(), first.size()), 0);
  EXPECT_EQ(std::memcmp(r.data() + 1020, ten, 10), 0);
}

TEST(DataRecorder, ConsumeMovesTheRestToTheFrontAndClearWipesTheBlock) {
  DataRecorder r;
  r.appendString("secret");
  r.consume(3);
  EXPECT_EQ(bytesOf(r), (std::vector<uint8_t>{'r', 'e', 't', 0}));
  r.clear();
  EXPECT_EQ(r.length(), 0);
  for (int i = 0; i < r.capacity(); ++i) ASSERT_EQ(r.data()[i], 0) << i;
}

TEST(ReportWriter, PayloadLengthsOfFixedMessages) {
  struct Case {
    const char* name;
    void (*write)(DataRecorder&);
    Report id;
    uint32_t payload;
  };
  const Case cases[] = {
      {"property abc", [](DataRecorder& r) { writeProperty(r, 0x1122334455667788ull, 3, "abc"); },
       Report::Property, 14},
      {"version", [](DataRecorder& r) { writeVersion(r, 10); }, Report::Version, 5},
      {"global placed", [](DataRecorder& r) { writeGlobalObjectPlaced(r); }, Report::ObjectPlaced, 12},
      {"no breakpoints", [](DataRecorder& r) { writeBreakpointsSet(r, {}, false); }, Report::BreakpointsSet,
       4},
      {"paused", [](DataRecorder& r) { writeEmptyReport(r, Report::Paused); }, Report::Paused, 0},
      {"option", [](DataRecorder& r) { writeNamedValueReport(r, Report::Option, "a", "bc"); }, Report::Option,
       5},
      {"break reason", [](DataRecorder& r) { writeBreakReason(r, 0, 0xFFFF, ~0u, ~0u, ~0u); },
       Report::BreakReason, 16},
  };
  for (const Case& c : cases) {
    DataRecorder r;
    c.write(r);
    EXPECT_EQ(u32At(r, 0), c.payload) << c.name;
    EXPECT_EQ(u32At(r, 4), static_cast<uint32_t>(c.id)) << c.name;
    EXPECT_EQ(static_cast<uint32_t>(r.length()), c.payload + kFrameHeaderSize) << c.name;
  }
}

TEST(ReportWriter, VersionCarriesTheObjectIdWidthAndGlobalItsShortId) {
  DataRecorder r;
  writeVersion(r, 19);
  EXPECT_EQ(u32At(r, 8), 19u);
  EXPECT_EQ(r.data()[12], 8);
  DataRecorder g;
  writeGlobalObjectPlaced(g);
  EXPECT_EQ(u32At(g, 8), 0xFFFFFFFEu);
  EXPECT_STREQ(reinterpret_cast<const char*>(g.data() + 12), "_global");
}

TEST(Locations, NarrowAndWideForms) {
  // Stored breakpoints are narrow words: script 3 line 40, script 0xFFFF line 1.
  const uint32_t stored[] = {(40u << 16) | 3, (1u << 16) | 0xFFFF};
  DataRecorder narrow;
  writeBreakpointsSet(narrow, stored, false);
  EXPECT_EQ(u32At(narrow, 0), 4u + 2 * 4);
  EXPECT_EQ(u32At(narrow, 12), stored[0]);
  DataRecorder wide;
  writeBreakpointsSet(wide, stored, true);
  EXPECT_EQ(u32At(wide, 0), 4u + 2 * 8);
  const uint32_t split[] = {3, 40, 0xFFFF, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(u32At(wide, 12 + 4 * i), split[i]) << i;

  MessageReader readNarrow({narrow.data() + 12, 4});
  EXPECT_EQ(readLocation(readNarrow, false), (CodeLocation{3, 40}));
  MessageReader readWide({wide.data() + 12, 8});
  EXPECT_EQ(readLocation(readWide, true), (CodeLocation{3, 40}));
}

TEST(MessageReader, ShortPayloadReadsZerosAndEmptyStringsFromThenOn) {
  // CommandGetVariable: id, u64 object, name, optional flags.
  DataRecorder full;
  full.appendU32(static_cast<uint32_t>(Command::GetVariable));
  full.appendU64(77);
  full.appendString("x");
  MessageReader noFlags({full.data(), static_cast<size_t>(full.length())});
  EXPECT_EQ(noFlags.readU32(), 25u);
  EXPECT_EQ(noFlags.readU64(), 77u);
  EXPECT_EQ(noFlags.readString(), "x");
  EXPECT_TRUE(noFlags.atEnd());
  EXPECT_FALSE(noFlags.failed());

  // Cut inside the name: the name is empty, and a later number that would fit is still 0.
  const uint8_t cut[] = {25, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
  MessageReader shortOne(cut);
  EXPECT_EQ(shortOne.readU32(), 25u);
  EXPECT_EQ(shortOne.readU64(), 1u);
  EXPECT_EQ(shortOne.readString(), "");
  EXPECT_TRUE(shortOne.failed());
  EXPECT_EQ(shortOne.readU8(), 0);

  // A message too short for its id reads id 0.
  const uint8_t tiny[] = {4, 0};
  MessageReader noId(tiny);
  EXPECT_EQ(noId.readU32(), 0u);
}

std::vector<uint8_t> frame(uint32_t id, std::vector<uint8_t> payload) {
  DataRecorder r;
  r.appendU32(static_cast<uint32_t>(payload.size()));
  r.appendU32(id);
  r.appendBytes(payload.data(), payload.size());
  return bytesOf(r);
}

TEST(MessageFramer, CutsMessagesWhateverTheReadsLooksLike) {
  std::vector<uint8_t> stream = frame(27, {'a', 0});
  std::vector<uint8_t> second = frame(23, {});
  stream.insert(stream.end(), second.begin(), second.end());
  // Every split of the two messages into three reads yields the same two messages in order.
  for (size_t a = 0; a <= stream.size(); ++a) {
    for (size_t b = a; b <= stream.size(); ++b) {
      MessageFramer framer;
      std::vector<std::vector<uint8_t>> got;
      const size_t cuts[] = {0, a, b, stream.size()};
      for (int i = 0; i < 3; ++i) {
        framer.append(stream.data() + cuts[i], cuts[i + 1] - cuts[i]);
        std::span<const uint8_t> m;
        while (framer.front(&m) == MessageFramer::Status::kMessage) {
          got.emplace_back(m.begin(), m.end());
          framer.drop();
        }
      }
      ASSERT_EQ(got.size(), 2u) << a << " " << b;
      EXPECT_EQ(got[0], (std::vector<uint8_t>{27, 0, 0, 0, 'a', 0}));
      EXPECT_EQ(got[1], (std::vector<uint8_t>{23, 0, 0, 0}));
      EXPECT_EQ(framer.buffered(), 0);
    }
  }
}

TEST(MessageFramer, OversizedLengthWordsBreakTheStreamBeforeAllocating) {
  const uint32_t lengths[] = {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF8u, kMaxReceivedPayload + 1};
  for (uint32_t length : lengths) {
    MessageFramer framer;
    DataRecorder r;
    r.appendU32(length);
    r.appendU32(28);
    framer.append(r.data(), r.length());
    std::span<const uint8_t> m;
    EXPECT_EQ(framer.front(&m), MessageFramer::Status::kBroken) << length;
    EXPECT_FALSE(framer.append("x", 1)) << length;
  }
  MessageFramer atLimit;
  DataRecorder r;
  r.appendU32(kMaxReceivedPayload);
  r.appendU32(28);
  atLimit.append(r.data(), r.length());
  std::span<const uint8_t> m;
  EXPECT_EQ(atLimit.front(&m), MessageFramer::Status::kNeedMore);
}

}  // namespace
}  // namespace diag
