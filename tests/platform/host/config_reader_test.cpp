// The configuration file reader: line scan, key matching, value parsers and encodings; and the file
// manager's base operations it reads through.
#include "platform/host/config/config_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/host/files/file_manager.h"

namespace host {
namespace {

// Records the value of each known key, the way a player handler would (longer keys tested first).
struct Settings {
  std::map<std::string, std::string> values;
  static void handle(void* context, const char* line, const char* text, int32_t length) {
    auto* s = static_cast<Settings*>(context);
    if (const char* v = matchPrefixNoCase(line, "MaxWarnings")) {
      s->values["MaxWarnings"] = std::to_string(parseConfigInt(v, text, length));
    } else if (const char* v = matchPrefixNoCase(line, "TraceOutputFileName")) {
      s->values["TraceOutputFileName"] = parseConfigString(v, text, length);
    } else if (const char* v = matchPrefixNoCase(line, "ErrorReportingEnable")) {
      s->values["ErrorReportingEnable"] = parseConfigBool(v, text, length) ? "true" : "false";
    } else if (const char* v = matchPrefixNoCase(line, "Proxy")) {
      s->values["Proxy"] += "[" + parseConfigString(v, text, length) + "]";
    }
  }
};

Settings scan(const std::string& text) {
  Settings s;
  forEachConfigLine(text.c_str(), static_cast<int32_t>(text.size()), &Settings::handle, &s);
  return s;
}

TEST(ConfigLines, TableOfLinesAndWhatTheySet) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // null: not set
  };
  const Case cases[] = {
      {"MaxWarnings=7", "MaxWarnings", "7"},
      {"   maxwarnings = 7", "MaxWarnings", "7"},
      {"\tMAXWARNINGS 7", "MaxWarnings", "7"},
      {"MaxWarnings==7", "MaxWarnings", "7"},
      {"#MaxWarnings=7", "MaxWarnings", nullptr},
      {"  # MaxWarnings=7", "MaxWarnings", nullptr},
      {"9MaxWarnings=7", "MaxWarnings", "7"},
      {"MaxWarnings=7 #c", "MaxWarnings", "7"},
      {"MaxWarnings=-12x", "MaxWarnings", "-12"},
      {"MaxWarnings=abc", "MaxWarnings", "0"},
      {"MaxWarnings=99999999999", "MaxWarnings", "2147483647"},
      {"Other=1 MaxWarnings=7", "MaxWarnings", nullptr},
      {"TraceOutputFileName=trace.txt #c  ", "TraceOutputFileName", "trace.txt #c"},
      {"TraceOutputFileName=   ", "TraceOutputFileName", ""},
      {"TraceOutputFileName", "TraceOutputFileName", ""},
      {"ErrorReportingEnable=1", "ErrorReportingEnable", "true"},
      {"ErrorReportingEnable=yes", "ErrorReportingEnable", "true"},
      {"ErrorReportingEnable=yesterday", "ErrorReportingEnable", "true"},
      {"ErrorReportingEnable=true", "ErrorReportingEnable", "true"},
      {"ErrorReportingEnable=True", "ErrorReportingEnable", "false"},
      {"ErrorReportingEnable=YES", "ErrorReportingEnable", "false"},
      {"ErrorReportingEnable=on", "ErrorReportingEnable", "false"},
      {"ErrorReportingEnable=", "ErrorReportingEnable", "false"},
      {"MaxWarnings=1\r\nMaxWarnings=2\nMaxWarnings=3", "MaxWarnings", "3"},
      {"Proxy=a\nProxy=b", "Proxy", "[a][b]"},
  };
  for (const Case& c : cases) {
    Settings s = scan(c.text);
    auto it = s.values.find(c.key);
    if (c.value) {
      ASSERT_NE(it, s.values.end()) << c.text;
      EXPECT_EQ(it->second, c.value) << c.text;
    } else {
      EXPECT_EQ(it, s.values.end()) << c.text;
    }
  }
}

TEST(ConfigLines, ValueParsersStayInsideTheText) {
  // The value runs to the text's length, not to a later NUL.
  const char text[] = "MaxWarnings=12345";
  Settings s;
  forEachConfigLine(text, 14, &Settings::handle, &s);
  EXPECT_EQ(s.values["MaxWarnings"], "12");
}

TEST(ConfigLines, VerboseSettingIsAllBitsWhenTrueElseTheWordParser) {
  const std::string on = "=yes";
  EXPECT_EQ(parseVerboseSetting(on.c_str(), on.c_str(), 4), 0xFFFFFFFFu);
  const std::string words = "= parse,interp";
  EXPECT_EQ(parseVerboseSetting(words.c_str(), words.c_str(), static_cast<int32_t>(words.size())), 0u);
  setVerboseWordsParser(
      [](const char* w, size_t n) { return std::string(w, n) == "parse,interp" ? 6u : 0u; });
  EXPECT_EQ(parseVerboseSetting(words.c_str(), words.c_str(), static_cast<int32_t>(words.size())), 6u);
  setVerboseWordsParser(nullptr);
}

class ConfigFiles : public ::testing::Test {
 protected:
  // Per test, so that tests running side by side never share a file.
  std::string path(const char* name) {
    return ::testing::TempDir() + "/config_reader_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }
  void write(const std::string& p, const std::string& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  Settings read(const std::string& bytes, bool* ok = nullptr) {
    std::string p = path("file.cfg");
    write(p, bytes);
    Settings s;
    bool result = readConfigFile(files, p, &Settings::handle, &s);
    if (ok) *ok = result;
    std::remove(p.c_str());
    return s;
  }
  CTFileManager files{::testing::TempDir()};
};

std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

TEST_F(ConfigFiles, EveryEncodingReadsTheSameKeys) {
  const std::string plain = "MaxWarnings=7\nTraceOutputFileName=t.txt\n";
  for (const std::string& bytes : {plain, "\xEF\xBB\xBF" + plain, utf16(plain, true), utf16(plain, false)}) {
    Settings s = read(bytes);
    EXPECT_EQ(s.values["MaxWarnings"], "7");
    EXPECT_EQ(s.values["TraceOutputFileName"], "t.txt");
  }
}

TEST_F(ConfigFiles, MacRomanBytesAreConvertedAndLaterLinesStillRead) {
  Settings s = read("TraceOutputFileName=caf\x8E\nMaxWarnings=3\n");
  EXPECT_EQ(s.values["TraceOutputFileName"], "caf\xC3\xA9");
  EXPECT_EQ(s.values["MaxWarnings"], "3");
}

TEST_F(ConfigFiles, EmptyOrCommentOnlyFilesReadButSetNothingAndMissingFilesFail) {
  bool ok = false;
  EXPECT_TRUE(read("", &ok).values.empty());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(read("# MaxWarnings=7\n\n   # x\n", &ok).values.empty());
  EXPECT_TRUE(ok);
  Settings s;
  EXPECT_FALSE(readConfigFile(files, path("missing.cfg"), &Settings::handle, &s));
}

TEST(FileManagerBase, ClampsAndOpenFlags) {
  int32_t i = -1;
  EXPECT_TRUE(clampToInt32(2147483648LL, &i));
  EXPECT_EQ(i, 2147483647);
  EXPECT_FALSE(clampToInt32(-1, &i));
  EXPECT_EQ(i, 0);
  uint32_t u = 0;
  EXPECT_TRUE(clampToUint32(1LL << 33, &u));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_FALSE(clampToUint32(5, &u));
  EXPECT_EQ(u, 5u);
  struct Case {
    uint32_t flags;
    bool valid;
  };
  const Case cases[] = {{0, false},   {0x01, true}, {0x02, true}, {0x11, false},  {0x05, false},
                        {0x12, true}, {0xF2, true}, {0x03, true}, {0x102, false}, {0x08, false}};
  for (const Case& c : cases) EXPECT_EQ(isValidOpenFlags(c.flags), c.valid) << std::hex << c.flags;
}

class FakeDisk : public CTFileManager {
 public:
  using CTFileManager::CTFileManager;
  double free = 1e12;
  double freeSpace(const std::string&) override { return free; }
};

TEST(FileManagerBase, WholeFilesAndTheFreeSpaceGuard) {
  FakeDisk files(::testing::TempDir() + "/fm_docs");
  std::string p = ::testing::TempDir() + "/fm_test/sub/file.bin";
  ASSERT_TRUE(files.createParentDirectory(p));
  ASSERT_TRUE(files.writeFileBytes(p, "abc", 3, 1));
  ASSERT_TRUE(files.writeFileBytes(p, "de", 2, 0));
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  ASSERT_TRUE(files.readEntireFile(p, &bytes, &length));
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("abcde\0\0", 7));
  char three[3];
  EXPECT_TRUE(files.readFileBytes(p, three, 3));
  char six[6];
  EXPECT_FALSE(files.readFileBytes(p, six, 6));
  // Exactly 100 MiB free is not enough.
  files.free = kMinimumFreeBytesForWrites;
  EXPECT_FALSE(files.writeFileBytes(p, "x", 1, 0));
  ASSERT_TRUE(files.readEntireFile(p, &bytes, &length));
  EXPECT_EQ(length, 5u);
  files.free = kMinimumFreeBytesForWrites + 1;
  EXPECT_TRUE(files.writeFileBytes(p, "", 0, 1));
  ASSERT_TRUE(files.readEntireFile(p, &bytes, &length));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0}));
  EXPECT_FALSE(files.readEntireFile(p + ".missing", &bytes, &length));
  EXPECT_FALSE(files.createParentDirectory("nofolder"));
}

TEST(FileManagerBase, LogDirectoryAndPathResolution) {
  CTFileManager files(::testing::TempDir() + "/fm_docs2/Documents");
  std::string logs;
  ASSERT_TRUE(files.logDirectory(&logs));
  EXPECT_EQ(logs, ::testing::TempDir() + "/fm_docs2/Documents/Logs");
  CTFileManager none("");
  EXPECT_FALSE(none.logDirectory(&logs));
  EXPECT_TRUE(logs.empty());
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/a/b", "/a/b"}, {"/a/./b//c/", "/a/b/c"}, {"/a/../../b", "/b"}, {"a/../../b", "../b"}};
  for (const Case& c : cases) {
    std::string path = c.in;
    EXPECT_TRUE(files.resolvePathFully(&path)) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

}  // namespace
}  // namespace host
