// Loading extensions from their folders: the library path and what a missing library, an unsafe name or a
// repeated id give, the registered directory, and finding the initialiser by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/services/extensions/extension.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/platform/services/extensions/extension_world.h"
#include "tests/platform/services/extensions/test_extensions.h"
#include "tests/support/movie_builder.h"

namespace extension_testing {
namespace {

namespace fs = std::filesystem;
using coreplayer::Extension;

class ExtensionLoadingTest : public ExtensionWorld {
 protected:
  void SetUp() override {
    ExtensionWorld::SetUp();
    resetProbe();
    root_ = fs::temp_directory_path() / ("ext_load_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override {
    coreplayer::setHideNexSymbolsForTesting(-1);
    fs::remove_all(root_);
    ExtensionWorld::TearDown();
  }
  // An extension folder with a library.swf for the platform: a minimal script movie (FileAttributes with
  // the script bit, nothing else), or other bytes.
  std::string folder(const std::string& name, const std::string& platform, bool library = true,
                     bool scriptMovie = true) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir / "META-INF" / "NEX" / platform);
    if (library) {
      tarro::testing::MovieBuilder movie;
      movie.fileAttributes(scriptMovie ? 0x08 : 0).showFrame().end();
      const auto bytes = movie.plain();
      std::ofstream(dir / "META-INF" / "NEX" / platform / "library.swf", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return dir.string();
  }
  korvex::String* s(const std::string& text) { return core->newStringUTF8Cstr(text.c_str()); }
  Extension* load(const std::string& id, const std::string& dir, const std::string& platform,
                  bool appDeployed, const std::string& initializer = "probeInit") {
    return coreplayer::loadExtension(toplevel, s(id), s(dir), s("file://" + dir), s(platform), appDeployed,
                                     s("libProbe.a"), s(initializer), s(""));
  }

  fs::path root_;
};

TEST_F(ExtensionLoadingTest, ALoadedExtensionIsRegisteredUnderItsDirectory) {
  run([&] {
    const std::string path = folder("probe", "iPhone-ARM");
    Extension* device = load("probe", path, "iPhone-ARM", false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->directory, path);
    EXPECT_EQ(device->state, Extension::kNotInitialized);
    EXPECT_EQ(coreplayer::findExtension(core, s("probe")), device);
    // A second extension of the id is not registered; the first stays.
    EXPECT_EQ(load("probe", path, "iPhone-ARM", true), nullptr);
    EXPECT_EQ(coreplayer::findExtension(core, s("probe")), device);
    EXPECT_EQ(coreplayer::findExtension(core, nullptr), nullptr);

    const std::string appPath = folder("app", "default");
    Extension* app = load("app", appPath, "default", true);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->directory, "file://" + appPath);
  });
}

TEST_F(ExtensionLoadingTest, NothingIsRegisteredWithoutALibraryOrForAnUnsafeName) {
  run([&] {
    EXPECT_EQ(load("nolib", folder("nolib", "iPhone-ARM", false), "iPhone-ARM", false), nullptr);
    EXPECT_EQ(coreplayer::findExtension(core, s("nolib")), nullptr);
    // A movie without the script bit has no script context to define the extension's classes in.
    EXPECT_EQ(load("plain", folder("plain", "iPhone-ARM", true, false), "iPhone-ARM", false), nullptr);
    // A library for another platform is not this platform's.
    EXPECT_EQ(load("other", folder("other", "Android-ARM"), "iPhone-ARM", false), nullptr);
    // A directory in place of the file.
    const std::string dir = folder("dir", "iPhone-ARM", false);
    fs::create_directories(fs::path(dir) / "META-INF" / "NEX" / "iPhone-ARM" / "library.swf");
    EXPECT_EQ(load("dir", dir, "iPhone-ARM", false), nullptr);
    const std::string path = folder("safe", "iPhone-ARM");
    for (const char* id : {"", "../safe", "a/b", ".hidden", "a..b"})
      EXPECT_EQ(load(id, path, "iPhone-ARM", false), nullptr) << id;
    for (const char* platform : {"", "..", "x/../iPhone-ARM", ".iPhone-ARM"})
      EXPECT_EQ(load("safe", path, platform, false), nullptr) << platform;
    EXPECT_EQ(coreplayer::findExtension(core, s("safe")), nullptr);
  });
}

TEST_F(ExtensionLoadingTest, TheInitializerIsFoundByItsNameOrItsHiddenName) {
  run([&] {
    struct Case {
      const char* id;
      const char* initializer;
      int hide;
      int initializerCalls;
    } cases[] = {
        {"probe", "probeInit", 0, 1},    // the name alone
        {"probe", "hiddenInit", 1, 1},   // "probe_hiddenInit"
        {"probe", "probeInit", 1, 0},    // "probe_probeInit" is not in the table
        {"probe", "missingInit", 0, 0},  // not in the table: initialised without entry points
    };
    int n = 0;
    for (const Case& c : cases) {
      resetProbe();
      coreplayer::setHideNexSymbolsForTesting(c.hide);
      const std::string id = std::string(c.id);
      // Each case under its own id so that each is a new record.
      auto* record = coreplayer::extensionTableOf(player).add(std::make_unique<coreplayer::StaticExtension>(
          id + std::to_string(n), "/d", false, "", c.initializer, ""));
      // The id prefix of a hidden name is the record's id.
      const_cast<std::string&>(record->extensionId) = id;
      record->ensureInitialized();
      EXPECT_EQ(record->state, Extension::kInitialized) << c.initializer;
      EXPECT_EQ(gProbe.initializerCalls, c.initializerCalls) << c.initializer << " hide " << c.hide;
      n++;
    }
  });
}

TEST_F(ExtensionLoadingTest, WithoutAnInitializerContextsHaveNoFunctions) {
  run([&] {
    ASSERT_NE(load("bare", folder("bare", "iPhone-ARM"), "iPhone-ARM", false, "missingInit"), nullptr);
    auto* cls = static_cast<coreplayer::ExtensionContextClass*>(
        platformClass(scripts_platform_ids::kClass_ExtensionContext));
    ExtensionContextObject* c =
        scripts_platform::natives::ExtensionContext_static_private__createExtensionContext(cls, s("bare"),
                                                                                           s(""));
    ASSERT_NE(c, nullptr);
    keep[2] = c;
    EXPECT_EQ(coreplayer::findExtension(core, s("bare"))->state, Extension::kInitialized);
    EXPECT_EQ(
        errorOf([&] { scripts_platform::natives::ExtensionContext_private__call(c, s("echo"), nullptr); }),
        3500);
  });
}

}  // namespace
}  // namespace extension_testing
