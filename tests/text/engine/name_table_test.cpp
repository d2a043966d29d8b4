// The family-name walk: which records are delivered in which order, conversions, and the walk's limits.
#include <gtest/gtest.h>

#include "tests/text/engine/face_fixture.h"
#include "text/engine/fontengine/face/name_table.h"

namespace fontengine {
namespace {

using fonttest::ByteVector;
using fonttest::NameEntry;
using fonttest::Tables;
using fonttest::utf16;

struct CollectNames : FamilyNameVisitor {
  std::vector<std::u16string> names;
  int answer = 1;
  CollectNames() : FamilyNameVisitor{visitName} {}
  static int visitName(FamilyNameVisitor* self, const uint16_t* units, uint32_t length, int, int,
                       uint32_t capacity, void*) {
    auto* me = static_cast<CollectNames*>(self);
    EXPECT_EQ(capacity, 512u);
    me->names.emplace_back(units, units + length);
    return me->answer;
  }
};

struct NameTest : fonttest::FaceTest {
  CollectNames visitor;
  int walk(const std::vector<NameEntry>& entries) {
    Tables t = fonttest::minimalFont();
    t["name"] = fonttest::nameTable(entries);
    EXPECT_TRUE(open(t));
    return FontFace::enumerateFamilyNames(&status, face, &visitor);
  }
};

TEST_F(NameTest, PreferredNameFirstThenWindowsNamesInOrder) {
  EXPECT_EQ(walk({{3, 1, 1031, 1, utf16(u"Schrift")},
                  {1, 0, 0, 1, {'M', 'a', 'c'}},
                  {3, 1, 1033, 2, utf16(u"Regular")},
                  {3, 0, 1036, 1, utf16(u"Police")},
                  {3, 1, 1033, 1, utf16(u"Font")},
                  {3, 10, 1033, 1, utf16(u"Full")}}),
            1);
  EXPECT_EQ(visitor.names, (std::vector<std::u16string>{u"Font", u"Schrift", u"Police"}));
  EXPECT_EQ(status, 0u);
}

TEST_F(NameTest, AGermanOnlyNameIsDeliveredAndTheMacintoshNameIsNot) {
  EXPECT_EQ(walk({{1, 0, 0, 1, {'M', 'a', 'c'}}, {3, 1, 1031, 1, utf16(u"Schrift")}}), 1);
  EXPECT_EQ(visitor.names, (std::vector<std::u16string>{u"Schrift"}));
}

TEST_F(NameTest, MacintoshNamesAreConvertedFromMacRoman) {
  EXPECT_EQ(walk({{1, 0, 0, 1, {'O', 0xBD, 0x8A, 0xF0, 0xDB}}}), 1);
  EXPECT_EQ(visitor.names, (std::vector<std::u16string>{{u'O', 0x2126, 0xE4, 0xE0F0, 0x20AC}}));
}

TEST_F(NameTest, OddAndOverlongStrings) {
  ByteVector odd = utf16(u"ABCD");
  odd.push_back('E');
  ByteVector overlong = utf16(std::u16string(600, u'x'));
  EXPECT_EQ(walk({{3, 1, 1033, 1, overlong}, {3, 1, 1031, 1, odd}}), 1);
  EXPECT_EQ(visitor.names, (std::vector<std::u16string>{u"ABCD"}));
  EXPECT_EQ(status, 0u);
}

TEST_F(NameTest, AVisitorStopsTheWalk) {
  visitor.answer = 0;
  EXPECT_EQ(walk({{3, 1, 1033, 1, utf16(u"One")}, {3, 1, 1031, 1, utf16(u"Two")}}), 0);
  EXPECT_EQ(visitor.names.size(), 1u);
  visitor.answer = 2;
  visitor.names.clear();
  EXPECT_EQ(FontFace::enumerateFamilyNames(&status, face, &visitor), 1);
  EXPECT_EQ(visitor.names.size(), 2u);
  EXPECT_EQ(status, 0x4FE0603u);
}

TEST_F(NameTest, MalformedNameTables) {
  // A string running past the table ends the walk with 0x8A4D07; a header promising more records than the
  // table holds is refused before any record is read.
  std::vector<NameEntry> entries{{3, 1, 1031, 1, utf16(u"Ok")}, {3, 1, 1036, 1, utf16(u"Cut")}};
  Tables t = fonttest::minimalFont();
  ByteVector name = fonttest::nameTable(entries);
  name.resize(name.size() - 1);
  t["name"] = name;
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::enumerateFamilyNames(&status, face, &visitor), 1);
  EXPECT_EQ(visitor.names, (std::vector<std::u16string>{u"Ok"}));
  EXPECT_EQ(status, 0x8A4D07u);

  // The preferred record itself running past the table: the plain code 7, and the walk still delivers the
  // rest.
  std::vector<NameEntry> preferredLast{{3, 1, 1031, 1, utf16(u"Ok")}, {3, 1, 1033, 1, utf16(u"Cut")}};
  name = fonttest::nameTable(preferredLast);
  name.resize(name.size() - 1);
  t["name"] = name;
  ASSERT_TRUE(open(t));
  visitor.names.clear();
  EXPECT_EQ(FontFace::enumerateFamilyNames(&status, face, &visitor), 1);
  EXPECT_EQ(status, 0x7u);
  EXPECT_EQ(visitor.names, (std::vector<std::u16string>{u"Ok"}));

  fonttest::Bytes header;
  header.u16(0).u16(100).u16(0).zeros(12);
  ByteSpan span{header.data.data(), static_cast<int64_t>(header.size()), 0, nullptr};
  status = 0;
  uint32_t count, offset;
  const uint8_t* first;
  readNameHeader(&status, &span, &count, &offset, &first);
  EXPECT_EQ(status, 0x594D07u);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace fontengine
