// Property lists: reading XML and binary files, refusing malformed and hostile input, and the platform's
// conversions of setting values.
#include "platform/host/plist/property_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace host {
namespace {

const std::string kData = TARRO_TEST_DATA "/data";

void expectFixture(const PlistValue& info) {
  ASSERT_TRUE(info.isDict());
  EXPECT_EQ(*info.find("CFBundleIdentifier")->asString(), "com.example.puzzle");
  EXPECT_EQ(*info.find("CTMaxSWFMajorVersion")->asInteger(), 30);
  EXPECT_EQ(*info.find("CTAutoOrients")->asBoolean(), true);
  EXPECT_DOUBLE_EQ(*info.find("Ratio")->asReal(), 1.5);
  EXPECT_EQ(info.find("Icon")->asData()->bytes, (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(info.find("Built")->asDate()->secondsSince1970, 1577934245.0);  // 2020-01-02 03:04:05 UTC
  const PlistValue::Array& extensions = *info.find("Extensions")->asArray();
  ASSERT_EQ(extensions.size(), 3u);
  EXPECT_EQ(*extensions[1].asInteger(), 12);
  EXPECT_EQ(*info.find("Nested")->find("Depth")->asArray()->at(0).find("x")->asInteger(), -7);
}

TEST(PropertyListFiles, XmlAndBinaryFixturesReadTheSame) {
  PlistValue xml, binary;
  ASSERT_EQ(readPropertyListFile(kData + "/Game.app/Info.plist", &xml), PlistStatus::kOk);
  ASSERT_EQ(readPropertyListFile(kData + "/Binary.app/Info.plist", &binary), PlistStatus::kOk);
  expectFixture(xml);
  expectFixture(binary);
  EXPECT_EQ(xml, binary);
}

TEST(PropertyListFiles, WrittenXmlAndBinaryReadBackEqual) {
  PlistValue original;
  ASSERT_EQ(readPropertyListFile(kData + "/Game.app/Info.plist", &original), PlistStatus::kOk);
  for (const std::string& bytes : {writeXmlPropertyList(original), writeBinaryPropertyList(original)}) {
    PlistValue again;
    ASSERT_EQ(parsePropertyList(bytes.data(), bytes.size(), &again), PlistStatus::kOk);
    EXPECT_EQ(again, original);
  }
}

TEST(PropertyListFiles, MissingFileIsNotFound) {
  PlistValue value = PlistValue::string("left over");
  EXPECT_EQ(readPropertyListFile(kData + "/none/Info.plist", &value), PlistStatus::kNotFound);
  EXPECT_TRUE(value.isNone());
}

std::string nestedArrays(int depth) {
  std::string text = "<plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>";
}

// A binary list whose objects each reference the next one twice: a few hundred bytes that expand to 2^40
// nodes when shared objects are copied.
std::string doublingBinary(int levels) {
  std::string body = "bplist00";
  std::vector<uint16_t> offsets;
  for (int i = 0; i < levels; ++i) {
    offsets.push_back(static_cast<uint16_t>(body.size()));
    body += static_cast<char>(0xA2);
    body += static_cast<char>(i + 1);
    body += static_cast<char>(i + 1);
  }
  offsets.push_back(static_cast<uint16_t>(body.size()));
  body += static_cast<char>(0x09);
  size_t table = body.size();
  for (uint16_t o : offsets) {
    body += static_cast<char>(o >> 8);
    body += static_cast<char>(o & 0xFF);
  }
  std::string trailer(32, '\0');
  trailer[6] = 2;
  trailer[7] = 1;
  auto put64 = [&](int at, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) trailer[at + i] = static_cast<char>(v & 0xFF);
  };
  put64(8, offsets.size());
  put64(16, 0);
  put64(24, table);
  return body + trailer;
}

TEST(PropertyListRefusals, TableOfMalformedAndHostileInputs) {
  struct Case {
    const char* name;
    std::string bytes;
    PlistStatus status;
  };
  std::string cyclic = doublingBinary(3);
  cyclic[8 + 3 * 2 + 1] = 0;  // the last array's references point back at the first
  cyclic[8 + 3 * 2 + 2] = 0;
  std::string truncated = writeBinaryPropertyList(PlistValue::array({PlistValue::string("abc")}));
  truncated.resize(truncated.size() - 40);
  const Case cases[] = {
      {"empty", "", PlistStatus::kMalformed},
      {"text", "hello", PlistStatus::kMalformed},
      {"unclosed xml", "<plist><dict><key>a</key>", PlistStatus::kMalformed},
      {"nul key reference", "<plist><dict><key>a&#0;b</key><true/></dict></plist>", PlistStatus::kMalformed},
      {"nul key byte", std::string("<plist><dict><key>a\0b</key><true/></dict></plist>", 49),
       PlistStatus::kMalformed},
      {"nesting 300", nestedArrays(300), PlistStatus::kTooDeep},
      {"nesting 200", nestedArrays(200), PlistStatus::kOk},
      {"huge xml", std::string(kMaxXmlPlistBytes + 1, ' '), PlistStatus::kTooLarge},
      {"binary header only", "bplist00", PlistStatus::kMalformed},
      {"binary truncated", truncated, PlistStatus::kMalformed},
      {"binary doubling", doublingBinary(40), PlistStatus::kTooLarge},
      {"binary cycle", cyclic, PlistStatus::kMalformed},
  };
  for (const Case& c : cases) {
    PlistValue value;
    EXPECT_EQ(parsePropertyList(c.bytes.data(), c.bytes.size(), &value), c.status) << c.name;
  }
}

TEST(PropertyListConversions, BoolAndIntValuesFollowThePlatformRules) {
  struct Case {
    PlistValue value;
    std::optional<bool> asBool;
    std::optional<int32_t> asInt;
  };
  const Case cases[] = {
      {PlistValue::boolean(true), true, 1},
      {PlistValue::boolean(false), false, 0},
      {PlistValue::integer(7936), true, 7936},
      {PlistValue::integer(0), false, 0},
      {PlistValue::integer(1LL << 40), true, INT32_MAX},
      {PlistValue::real(0.5), true, 0},
      {PlistValue::real(-3.9), true, -3},
      {PlistValue::string("YES"), true, 0},
      {PlistValue::string("true"), true, 0},
      {PlistValue::string("  42abc"), true, 42},
      {PlistValue::string("-17"), true, -17},
      {PlistValue::string("0"), false, 0},
      {PlistValue::string("0001"), true, 1},
      {PlistValue::string("NO"), false, 0},
      {PlistValue::string(""), false, 0},
      {PlistValue::string("99999999999"), true, INT32_MAX},
      {PlistValue::array(), std::nullopt, std::nullopt},
      {PlistValue::dict(), std::nullopt, std::nullopt},
      {PlistValue::data({1}), std::nullopt, std::nullopt},
      {PlistValue::date(0), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.boolValue(), c.asBool) << writeXmlPropertyList(c.value);
    EXPECT_EQ(c.value.intValue(), c.asInt) << writeXmlPropertyList(c.value);
  }
}

TEST(PropertyListRefusals, BinaryKeysMustBeStringsWithoutNul) {
  // Found by the fuzzer: dictionary keys the parser's key accessor cannot take.
  for (const char* name : {"binary_key_not_string.bplist", "binary_key_nul.bplist"}) {
    PlistValue value;
    EXPECT_EQ(
        readPropertyListFile(std::string(TARRO_TEST_DATA) + "/../../../fuzz/plist/corpus/" + name, &value),
        PlistStatus::kMalformed)
        << name;
  }
}

TEST(PropertyListFiles, AtomicWriteReplacesTheFile) {
  std::string path = ::testing::TempDir() + "/defaults_test.plist";
  PlistValue value = PlistValue::dict();
  value.set("KPIsAccelerometerMuted", PlistValue::boolean(true));
  ASSERT_EQ(writePropertyListFile(path, value), PlistStatus::kOk);
  PlistValue read;
  ASSERT_EQ(readPropertyListFile(path, &read), PlistStatus::kOk);
  EXPECT_EQ(read, value);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace host
