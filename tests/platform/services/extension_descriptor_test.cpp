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
      "",                                       // no root
      "<extension>",                            // never closed
      "<extension></extensions>",               // mismatched close
      "<n:extension xmlns:n='u'></extension>",  // close without the prefix
      "<other/>",                               // wrong root
      "<extension/><extension/>",               // two roots
      "text<extension/>",                       // text outside the root
      "<extension><a b='1></extension>",        // broken tag
      "<!DOCTYPE extension [<!ENTITY x 'y'>]><extension><id>&x;</id></extension>",  // a document type
      "<!DOCTYPE extension SYSTEM 'file:///etc/passwd'><extension/>",               // an external one
  };
  for (const char* text : cases) {
    CTExtensionDescriptor d;
    EXPECT_FALSE(parse(text, &d)) << text;
    EXPECT_TRUE(d.platformInfoArray().empty()) << text;
    EXPECT_TRUE(d.extensionId().empty()) << text;
  }
}

TEST(ExtensionDescriptor, ElementsCountWhereverTheyOccur) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;  // "name|library|initializer|finalizer|deployed;" per entry
  } cases[] = {
      {"a platform without a name",
       "<extension><platforms><platform><initializer>i</initializer></platform></platforms></extension>",
       "||i|-|0;"},
      {"fields outside a deployment",
       "<extension><platforms><platform name='a'><nativeLibrary>l</nativeLibrary><initializer>i"
       "</initializer><finalizer>f</finalizer></platform></platforms></extension>",
       "a|l|i|f|0;"},
      {"a repeated field: the later text replaces",
       "<extension><platforms><platform name='a'><initializer>i</initializer><initializer>j"
       "</initializer></platform></platforms></extension>",
       "a||j|-|0;"},
      {"the last deployment decides",
       "<extension><platforms><platform name='a'><deviceDeployment/><applicationDeployment/></platform>"
       "<platform name='b'><applicationDeployment/><deviceDeployment/></platform></platforms></extension>",
       "a|||-|1;b|||-|0;"},
      {"a second platforms starts a new list",
       "<extension><platforms><platform name='a'/></platforms><platforms><platform name='b'/></platforms>"
       "</extension>",
       "b|||-|0;"},
      {"a platform outside platforms still counts",
       "<extension><platform name='a'/><x><platform name='b'><y><initializer>i</initializer></y></platform>"
       "</x></extension>",
       "a|||-|0;b||i|-|0;"},
      {"text split across runs and sections is one value",
       "<extension><platforms><platform name='a'><initializer>in<![CDATA[it]]>&amp;go</initializer>"
       "</platform></platforms></extension>",
       "a||init&go|-|0;"},
      {"text after a child element is not the field's",
       "<extension><platforms><platform name='a'><initializer>i<b/>j</initializer></platform></platforms>"
       "</extension>",
       "a||i|-|0;"},
      {"an empty finalizer is none",
       "<extension><platforms><platform name='a'><finalizer></finalizer></platform></platforms></extension>",
       "a|||-|0;"},
  };
  for (const Case& c : cases) {
    CTExtensionDescriptor d;
    ASSERT_TRUE(parse(c.text, &d)) << c.name;
    std::string got;
    for (const auto& p : d.platformInfoArray())
      got += p.platformName + "|" + p.nativeLibrary + "|" + p.initializerName + "|" +
             p.finalizerName.value_or("-") + "|" + (p.extIsAppDeployed ? "1" : "0") + ";";
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ExtensionDescriptor, AnUndeclaredEntityIsNotExpanded) {
  CTExtensionDescriptor d;
  ASSERT_TRUE(parse("<extension><id>&x;&amp;</id></extension>", &d));
  EXPECT_EQ(d.extensionId(), "&x;&");
}

TEST(ExtensionDescriptor, IdVersionAndTheRootNamespace) {
  struct Case {
    const char* text;
    const char* uri;
  } cases[] = {
      {"<extension xmlns='urn:default'><id>x</id></extension>", "urn:default"},
      {"<n:extension xmlns='urn:d' xmlns:n='urn:n'><n:id>x</n:id></n:extension>", "urn:n"},
      {"<extension><id>x</id></extension>", ""},
      // A prefix bound on an inner element is not in scope at the root.
      {"<n:extension xmlns:n='urn:outer'><a xmlns:n='urn:inner'/><n:id>x</n:id></n:extension>", "urn:outer"},
  };
  for (const Case& c : cases) {
    CTExtensionDescriptor d;
    ASSERT_TRUE(parse(c.text, &d)) << c.text;
    EXPECT_EQ(d.namespaceURI(), c.uri) << c.text;
    EXPECT_EQ(d.extensionId(), "x") << c.text;
  }
  CTExtensionDescriptor d;
  ASSERT_TRUE(parse(kTwoPlatforms, &d));
  EXPECT_EQ(d.namespaceURI(), "http://ns.example.com/extension/3.1");
  EXPECT_EQ(d.extensionId(), "com.example.Vibes");
  EXPECT_EQ(d.versionNumber(), "1.0.0");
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
