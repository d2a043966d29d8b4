#include "platform/ios/app/extension_selection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/log.h"
#include "tests/platform/ios/app/temp_bundle.h"

using tarro::testing::TempBundle;

namespace {

std::string platformEntry(const std::string& name, const std::string& library) {
  return "<platform name='" + name + "'><applicationDeployment><nativeLibrary>" + library +
         "</nativeLibrary><initializer>Init</initializer></applicationDeployment></platform>";
}

void writeExtension(const TempBundle& b, const std::string& id, const std::string& entries) {
  b.write("META-INF/TARRO/extensions/" + id + "/META-INF/NEX/extension.xml",
          "<extension><id>" + id + "</id><platforms>" + entries + "</platforms></extension>");
}

class LogCapture {
 public:
  LogCapture() {
    host::setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~LogCapture() { host::setLogSink({}); }
  std::vector<std::string> lines;
};

}  // namespace

TEST(ExtensionSelection, PlatformEntryWinsElseTheLastDefault) {
  TempBundle b;
  writeExtension(b, "a.first", platformEntry("default", "d.a") + platformEntry("iPhone-ARM", "ios.a"));
  writeExtension(b, "b.twice", platformEntry("default", "one.a") + platformEntry("default", "two.a"));
  writeExtension(b, "c.other", platformEntry("Android-ARM", "x.jar"));
  writeExtension(b, "d.early", platformEntry("iPhone-ARM", "early.a") + platformEntry("default", "late.a"));
  writeExtension(b, "e.broken", "<platform>");
  const auto chosen = ios::selectExtensionPlatforms(
      ios::extensionsRoot(b.bundle()),
      {"a.first", "missing.folder", "b.twice", "c.other", "d.early", "e.broken"});
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->size(), 3u);
  EXPECT_EQ((*chosen)[0].extensionId, "a.first");
  EXPECT_EQ((*chosen)[0].platformName, "iPhone-ARM");
  EXPECT_EQ((*chosen)[0].nativeLibName, "ios.a");
  EXPECT_EQ((*chosen)[0].initializerName, "Init");
  EXPECT_TRUE((*chosen)[0].isAppDeployed);
  EXPECT_EQ((*chosen)[1].extensionId, "b.twice");
  EXPECT_EQ((*chosen)[1].nativeLibName, "two.a");
  EXPECT_EQ((*chosen)[2].extensionId, "d.early");
  EXPECT_EQ((*chosen)[2].nativeLibName, "early.a");
  EXPECT_FALSE(ios::selectExtensionPlatforms(ios::extensionsRoot(b.bundle()), {}).has_value());
}

TEST(ExtensionSelection, IdsThatCouldNameAnotherFolderAreRefusedWithOneLine) {
  TempBundle b;
  // A descriptor that ".." or "/" would reach if ids were used as paths unchecked.
  b.write("META-INF/TARRO/extensions/nested/x/META-INF/NEX/extension.xml",
          "<extension><platforms>" + platformEntry("default", "x.a") + "</platforms></extension>");
  b.write("META-INF/TARRO/META-INF/NEX/extension.xml",
          "<extension><platforms>" + platformEntry("default", "up.a") + "</platforms></extension>");
  writeExtension(b, ".hidden", platformEntry("default", "h.a"));
  for (const std::string id : {"", "nested/x", "..", "a..b", ".hidden"}) {
    LogCapture log;
    const auto chosen = ios::selectExtensionPlatforms(ios::extensionsRoot(b.bundle()), {id});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->empty()) << id;
    EXPECT_EQ(log.lines.size(), 1u) << id;
  }
}
