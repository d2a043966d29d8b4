// The bundle writer: what the shell's own readers find in a written bundle (Info.plist through the bundle and
// its descriptor, the movie, the packaged descriptor, the extension folders), and the bundle around a bare
// movie with its refusals.
#include "tools/bundle/bundle_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/descriptor_namespaces.h"
#include "platform/services/extension_descriptor.h"
#include "tools/bundle/sample_movies.h"

namespace tarro::bundle {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BundleWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bundle_writer_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const BundleSpec& spec) {
    std::string path, error;
    EXPECT_TRUE(writeBundle(dir.string(), spec, &path, &error)) << error;
    return path;
  }

  fs::path dir;
};

TEST_F(BundleWriterTest, TheShellReadsTheSettingsTheMovieAndTheDescriptor) {
  BundleSpec spec;
  spec.movie = samples::sampleMovie();
  spec.info.set("UIStatusBarHidden", host::PlistValue::boolean(false));
  const std::string path = write(spec);
  EXPECT_EQ(path, (dir / "Sample.app").string());

  host::PlistStatus status = host::PlistStatus::kIoError;
  host::Bundle bundle = host::Bundle::load(path, &status);
  EXPECT_EQ(status, host::PlistStatus::kOk);
  EXPECT_EQ(bundle.executableName(), "Sample");
  host::CTAppDescriptor descriptor(bundle, host::DeviceInfo{});
  EXPECT_EQ(descriptor.appID(), "com.quarnel.tarro.Sample");
  EXPECT_EQ(descriptor.initialWindowContent(), "Sample.swf");
  EXPECT_EQ(descriptor.version(), "1.0");
  EXPECT_FALSE(descriptor.wantsFullScreen());  // an extra key replaces the default
  EXPECT_TRUE(descriptor.extensions().empty());

  const std::string movie = readText(fs::path(path) / "Sample.swf");
  EXPECT_EQ(std::vector<uint8_t>(movie.begin(), movie.end()), spec.movie);

  const std::string xml = readText(fs::path(path) / "META-INF/TARRO/application.xml");
  EXPECT_NE(xml.find("xmlns=\"" + host::descriptorNamespaceURI(host::kRuntimeDescriptorVersion) + "\""),
            std::string::npos);
  EXPECT_NE(xml.find("<id>com.quarnel.tarro.Sample</id>"), std::string::npos);
  EXPECT_NE(xml.find("<content>Sample.swf</content>"), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 15), "</application>\n");
}

TEST_F(BundleWriterTest, DescriptorFormsAndARewrittenBundle) {
  struct Case {
    DescriptorForm form;
    bool present;
    bool complete;
  };
  const Case cases[] = {{DescriptorForm::kWellFormed, true, true},
                        {DescriptorForm::kMalformed, true, false},
                        {DescriptorForm::kAbsent, false, false}};
  for (const Case& c : cases) {
    BundleSpec spec;
    spec.name = "Forms";
    spec.bundleId = "org.example.forms";
    spec.descriptor = c.form;
    const fs::path xml = fs::path(write(spec)) / "META-INF/TARRO/application.xml";
    EXPECT_EQ(fs::exists(xml), c.present);
    if (!c.present) continue;
    const std::string text = readText(xml);
    EXPECT_NE(text.find("<id>org.example.forms</id>"), std::string::npos);
    EXPECT_EQ(text.find("</application>") != std::string::npos, c.complete);
  }
}

TEST_F(BundleWriterTest, ExtensionsAreListedAndGetTheirFolders) {
  BundleSpec spec;
  spec.extensions = {
      {"com.example.Both",
       {{"default", "libD.a", "initD", ""}, {"iPhone-ARM", "libA.a", "initA", "finA"}},
       "",
       true},
      {"com.example.Raw", {}, "<extension><broken", true},
      {"com.example.Missing", {{"default", "libM.a", "initM", ""}}, "", false},
  };
  const fs::path root = write(spec);
  host::CTAppDescriptor descriptor(host::Bundle::load(root.string()), host::DeviceInfo{});
  EXPECT_EQ(descriptor.extensions(),
            (std::vector<std::string>{"com.example.Both", "com.example.Raw", "com.example.Missing"}));

  const fs::path extensions = root / "META-INF/TARRO/extensions";
  const std::string both = readText(extensions / "com.example.Both/META-INF/NEX/extension.xml");
  EXPECT_EQ(both, extensionDescriptorText(spec.extensions[0]));
  // Entries keep their order; an empty finalizer is left out.
  const size_t first = both.find("<platform name=\"default\">");
  const size_t second = both.find("<platform name=\"iPhone-ARM\">");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(both.find("<nativeLibrary>libA.a</nativeLibrary>"), std::string::npos);
  EXPECT_NE(both.find("<initializer>initD</initializer>"), std::string::npos);
  EXPECT_EQ(both.find("<finalizer>finA</finalizer>"), both.rfind("<finalizer>"));
  // The shell's descriptor reader finds the entries as written.
  coreplayer::CTExtensionDescriptor read;
  ASSERT_TRUE(
      read.initWithContentsOfFile((extensions / "com.example.Both/META-INF/NEX/extension.xml").string()));
  ASSERT_EQ(read.platformInfoArray().size(), 2u);
  const coreplayer::CTExtensionPlatform& d = read.platformInfoArray()[0];
  const coreplayer::CTExtensionPlatform& a = read.platformInfoArray()[1];
  EXPECT_EQ(d.platformName, "default");
  EXPECT_EQ(d.nativeLibrary, "libD.a");
  EXPECT_EQ(d.initializerName, "initD");
  EXPECT_FALSE(d.finalizerName.has_value());
  EXPECT_EQ(a.platformName, "iPhone-ARM");
  EXPECT_EQ(a.finalizerName.value_or(""), "finA");
  EXPECT_TRUE(a.extIsAppDeployed);
  EXPECT_EQ(readText(extensions / "com.example.Raw/META-INF/NEX/extension.xml"), "<extension><broken");
  EXPECT_FALSE(fs::exists(extensions / "com.example.Missing"));
}

TEST_F(BundleWriterTest, NamesThatAreNotOneFolderAreRefused) {
  for (const char* name : {"", ".", "..", "a/b"}) {
    BundleSpec spec;
    spec.name = name;
    std::string path, error;
    EXPECT_FALSE(writeBundle(dir.string(), spec, &path, &error)) << name;
    EXPECT_EQ(error, "bad bundle name \"" + std::string(name) + "\"");
  }
  for (const char* id : {"", ".hidden", "../up", "a/b"}) {
    BundleSpec spec;
    spec.extensions = {{id, {}, "", true}};
    std::string path, error;
    EXPECT_FALSE(writeBundle(dir.string(), spec, &path, &error)) << id;
    EXPECT_EQ(error, "bad extension id \"" + std::string(id) + "\"");
  }
  EXPECT_EQ(defaultBundleId("my movie_2.v1"), "com.quarnel.tarro.my-movie-2.v1");
}

TEST_F(BundleWriterTest, ABareMovieBecomesTheRootOfADefaultBundle) {
  fs::create_directories(dir);
  const std::vector<uint8_t> movie = samples::movingSquareMovie();
  const fs::path file = dir / "moving square.swf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));

  std::string path, error;
  ASSERT_TRUE(writeMovieBundle(file.string(), (dir / "tmp").string(), &path, &error)) << error;
  EXPECT_EQ(path, (dir / "tmp" / "moving square.app").string());
  host::CTAppDescriptor descriptor(host::Bundle::load(path), host::DeviceInfo{});
  EXPECT_EQ(descriptor.appID(), "com.quarnel.tarro.moving-square");
  EXPECT_EQ(descriptor.initialWindowContent(), "moving square.swf");
  const std::string copied = readText(fs::path(path) / "moving square.swf");
  EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end()), movie);
  EXPECT_TRUE(fs::exists(fs::path(path) / "META-INF/TARRO/application.xml"));

  // The runtime's own resources go along, byte for byte (the editing menu's words among them).
  const std::string strings = readText(fs::path(path) / "Versions/1.0/Resources/ContentUIText.xml");
  EXPECT_EQ(strings, readText(fs::path(TARRO_SOURCE_DIR) / "platform/ios/resources/ContentUIText.xml"));
  EXPECT_NE(strings.find("EDIT__SELECT_ALL"), std::string::npos);
}

TEST_F(BundleWriterTest, FilesThatAreNotMoviesAreRefusedWithOneLine) {
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"random.swf", std::string("\x93\x11\xfe\x02garbage bytes", 17), " is not a movie"},
      {"short.swf", "FWS", " is not a movie"},
      {"empty.swf", "", " is not a movie"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    std::string path, error;
    EXPECT_FALSE(writeMovieBundle((dir / c.name).string(), (dir / "tmp").string(), &path, &error)) << c.name;
    EXPECT_EQ(error, (dir / c.name).string() + c.reason);
  }
  std::string path, error;
  EXPECT_FALSE(writeMovieBundle((dir / "absent.swf").string(), (dir / "tmp").string(), &path, &error));
  EXPECT_EQ(error, "cannot read " + (dir / "absent.swf").string());
  EXPECT_FALSE(writeMovieBundle(dir.string(), (dir / "tmp").string(), &path, &error));
  EXPECT_EQ(error, "cannot read " + dir.string());
  EXPECT_FALSE(fs::exists(dir / "tmp"));
}

}  // namespace
}  // namespace tarro::bundle
