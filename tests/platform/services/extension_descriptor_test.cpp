#include "platform/services/extension_descriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using coreplayer::CTExtensionDescriptor;

namespace {

bool parse(const std::string& text, CTExtensionDescriptor* d) {
  return d->initWithText(text.data(), text.size());
}

const char* const kTwoPlatforms = R"(<?xml version="1.0" encoding="utf-8"?>
<extension xmlns="http://ns.example.com/extension/3.1">
  <id>com.example.Vibes</id>
  <versionNumber>1.0.0</versionNumber>
  <platforms>
    <platform name="default"><applicationDeployment/></platform>
    <platform name="iPhone-ARM">
      <applicationDeployment>
        <nativeLibrary>libVibes.a</nativeLibrary>
        <initializer>VibesInit</initializer>
        <finalizer><![CDATA[VibesFini]]></finalizer>
      </applicationDeployment>
    </platform>
    <platform name="Android-ARM">
      <deviceDeployment><nativeLibrary>v.jar</nativeLibrary><initializer>a.b.C</initializer></deviceDeployment>
    </platform>
  </platforms>
</extension>
)";

}  // namespace

TEST(ExtensionDescriptor, ReadsEveryPlatformEntryInOrder) {
  CTExtensionDescriptor d;
  ASSERT_TRUE(parse(kTwoPlatforms, &d));
  const auto& p = d.platformInfoArray();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].platformName, "default");
  EXPECT_TRUE(p[0].extIsAppDeployed);
  EXPECT_EQ(p[0].nativeLibrary, "");
  EXPECT_FALSE(p[0].finalizerName.has_value());
  EXPECT_EQ(p[1].platformName, "iPhone-ARM");
  EXPECT_EQ(p[1].nativeLibrary, "libVibes.a");
  EXPECT_EQ(p[1].initializerName, "VibesInit");
  EXPECT_EQ(p[1].finalizerName, "VibesFini");
  EXPECT_TRUE(p[1].extIsAppDeployed);
  EXPECT_EQ(p[2].platformName, "Android-ARM");
  EXPECT_FALSE(p[2].extIsAppDeployed);
  EXPECT_FALSE(p[2].finalizerName.has_value());
}

TEST(ExtensionDescriptor, PrefixedNamesAndEntitiesAreRead) {
  CTExtensionDescriptor d;
  ASSERT_TRUE(
      parse("<n:extension xmlns:n='u'><n:platforms><n:platform name='a&amp;b'><n:applicationDeployment>"
            "<n:nativeLibrary>x&lt;y</n:nativeLibrary><n:initializer>i</n:initializer>"
            "</n:applicationDeployment></n:platform></n:platforms></n:extension>",
            &d));
  ASSERT_EQ(d.platformInfoArray().size(), 1u);
  EXPECT_EQ(d.platformInfoArray()[0].platformName, "a&b");
  EXPECT_EQ(d.platformInfoArray()[0].nativeLibrary, "x<y");
}

TEST(ExtensionDescriptor, MalformedInputFailsTheWholeRead) {
  const char* const cases[] = {
      "",                          // no root
      "<extension>",               // never closed
      "<extension></extensions>",  // mismatched close
      "<other/>",                  // wrong root
      "<extension/><extension/>",  // two roots
      "text<extension/>",          // text outside the root
      "<extension><platforms><platform><applicationDeployment/></platform></platforms></"
      "extension>",                                                         // no
                                                                            // name
      "<extension><platforms><platform name=''/></platforms></extension>",  // empty name
      "<extension><platforms><platform "
      "name='a'><applicationDeployment><nativeLibrary>l</nativeLibrary>"
      "</applicationDeployment></platform></platforms></extension>",  // library without
                                                                      // initializer
      "<extension><platforms><platform "
      "name='a'><applicationDeployment><initializer>i</initializer>"
      "<initializer>j</initializer><nativeLibrary>l</nativeLibrary></applicationDeployment></"
      "platform>"
      "</platforms></extension>",  // a field twice
      "<extension><platforms><platform "
      "name='a'><applicationDeployment/><deviceDeployment/></platform>"
      "</platforms></extension>",         // two deployments
      "<extension><a b='1></extension>",  // broken tag
      "<extension><platforms><platform "
      "name='a'><applicationDeployment><nativeLibrary><platforms><platform "
      "name='b'/></platforms></nativeLibrary></applicationDeployment></platform></platforms></"
      "extension>",  // nested
  };
  for (const char* text : cases) {
    CTExtensionDescriptor d;
    EXPECT_FALSE(parse(text, &d)) << text;
    EXPECT_TRUE(d.platformInfoArray().empty()) << text;
  }
}

TEST(ExtensionDescriptor, NulBytesDepthAndSizeAreRefused) {
  CTExtensionDescriptor d;
  std::string nul("<extension>\0</extension>", 24);
  EXPECT_FALSE(parse(nul, &d));
  std::string deep;
  for (size_t i = 0; i < CTExtensionDescriptor::kMaxDepth + 1; i++) deep += "<extension>";
  EXPECT_FALSE(parse(deep, &d));
  std::string big = "<extension>" + std::string(CTExtensionDescriptor::kMaxFileBytes, ' ') + "</extension>";
  EXPECT_FALSE(parse(big, &d));
}

TEST(ExtensionDescriptor, FileReadIsCappedAndMissingFilesFail) {
  const auto dir = std::filesystem::temp_directory_path() / ("ext_desc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto good = dir / "extension.xml";
  std::ofstream(good) << kTwoPlatforms;
  CTExtensionDescriptor d;
  EXPECT_TRUE(d.initWithContentsOfFile(good.string()));
  EXPECT_EQ(d.platformInfoArray().size(), 3u);
  EXPECT_FALSE(d.initWithContentsOfFile((dir / "missing.xml").string()));
  EXPECT_TRUE(d.platformInfoArray().empty());
  EXPECT_FALSE(d.initWithContentsOfFile(dir.string()));  // a directory
  const auto big = dir / "big.xml";
  std::ofstream(big) << "<extension>" << std::string(CTExtensionDescriptor::kMaxFileBytes, ' ')
                     << "</extension>";
  EXPECT_FALSE(d.initWithContentsOfFile(big.string()));
  std::filesystem::remove_all(dir);
}
