#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ios/app/app_file_loader.h"
#include "platform/ios/app/sandbox_home.h"
#include "tests/platform/ios/app/temp_bundle.h"

using tarro::testing::TempBundle;

TEST(AppFileResolution, AppUrlsNeverLeaveTheBundle) {
  TempBundle b;
  const std::string movie = b.write("Sample.swf", "FWS\x0a");
  b.write("sub/inner.swf", "FWS\x0a");
  TempBundle::writeAt(b.base() + "/secret.txt", "outside");
  TempBundle::writeAt(b.base() + "/Sample.app-evil/x.swf", "outside");
  std::filesystem::create_symlink(b.base() + "/secret.txt", b.bundle() + "/file_link");
  std::filesystem::create_symlink(b.base(), b.bundle() + "/dir_link");
  std::filesystem::create_symlink("sub/inner.swf", b.bundle() + "/inner_link.swf");
  struct Case {
    std::string url;
    bool resolves;
  } cases[] = {
      {"app:/Sample.swf", true},
      {"app:/sub/../Sample.swf", true},
      {"app:/inner_link.swf", true},  // a link that stays inside
      {"app:/../secret.txt", false},
      {"app:/sub/../../secret.txt", false},
      {"app:/%2e%2e/secret.txt", false},
      {"app:/../Sample.app-evil/x.swf", false},
      {"app:/file_link", false},
      {"app:/dir_link/secret.txt", false},
      {"app:/missing.swf", false},
      {"file:///etc/passwd", false},
      {"http://127.0.0.1/Sample.swf", false},
  };
  for (const Case& c : cases) {
    std::string file;
    EXPECT_EQ(ios::appFileOfUrl(b.bundle(), c.url, &file), c.resolves) << c.url;
  }
  std::string file;
  ASSERT_TRUE(ios::appFileOfUrl(b.bundle(), "app:/Sample.swf", &file));
  EXPECT_EQ(file, std::filesystem::canonical(movie).string());
}

TEST(SandboxHome, HomeHoldsTheFoldersAndALinkToTheBundle) {
  TempBundle b;
  const std::string data = b.base() + "/data";
  ios::SandboxHome home;
  ASSERT_TRUE(ios::createSandboxHome(data, "com.example.sample", b.bundle(), &home));
  EXPECT_EQ(home.home, data + "/com.example.sample");
  for (const char* folder :
       {"Documents/Logs", "Library/Application Support", "Library/Preferences", "Library/Caches", "tmp"})
    EXPECT_TRUE(std::filesystem::is_directory(home.home + "/" + folder)) << folder;
  EXPECT_EQ(home.preferencesFile, home.home + "/Library/Preferences/com.example.sample.plist");
  ASSERT_TRUE(std::filesystem::is_symlink(home.home + "/Sample.app"));
  EXPECT_EQ(std::filesystem::canonical(home.home + "/Sample.app"), std::filesystem::canonical(b.bundle()));
  // A second launch reuses the home.
  ASSERT_TRUE(ios::createSandboxHome(data, "com.example.sample", b.bundle(), &home));
  std::string documents;
  ASSERT_TRUE(ios::sandboxFileManager(data, "com.example.sample")->documentsDirectory(&documents));
  EXPECT_EQ(documents, home.documents);
}

TEST(SandboxHome, BundleIdsThatCouldNameAnotherFolderAreRefused) {
  TempBundle b;
  ios::SandboxHome home;
  for (const std::string id : {"", "..", "a/b", ".hidden", "x..y"})
    EXPECT_FALSE(ios::createSandboxHome(b.base() + "/data", id, b.bundle(), &home)) << id;
  EXPECT_FALSE(std::filesystem::exists(b.base() + "/data/a"));
}
