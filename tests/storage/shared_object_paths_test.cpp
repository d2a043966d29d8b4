// Shared-object paths: keys and file paths by the rules for names, domains, content and local paths,
// escaping, long components and long paths, and the storage directory with its random name.
#include <gtest/gtest.h>

#include "tests/storage/shared_object_world.h"

namespace coreplayer::storage::testing {
namespace {

class SharedObjectPathsTest : public SharedObjectWorld {
 protected:
  std::string root1() {
    std::string r;
    createSharedObjectDirectory(&r, 1, *list);
    return r;
  }
  bool build(const std::string& url, const std::string& name, SharedObjectPaths* out,
             const std::string* localPath = nullptr) {
    return buildSharedObjectPath(*list, nullptr, &url, nullptr, localPath, name, true, out, false);
  }
};

TEST_F(SharedObjectPathsTest, KeysAndPathsOfWebContent) {
  const std::string base = root1();
  ASSERT_FALSE(base.empty());
  const std::string longPart(40, 'c');
  const struct Case {
    const char* url;
    const char* name;
    std::string key;       // empty: not checked
    std::string relative;  // the path under root 1
  } cases[] = {
      {"http://example.test/games/puzzle.swf", "x", "/example.test/x/games/puzzle.swf",
       "/example.test/games/puzzle.swf/x.sol"},
      {"http://example.test/games/puzzle.swf?level=2", "x", "/example.test/x/games/puzzle.swf",
       "/example.test/games/puzzle.swf/x.sol"},
      {"http://example.test/games/puzzle.swf", "a/b", "/example.test/#a/b/games/puzzle.swf",
       "/example.test/games/puzzle.swf/#a/b.sol"},
      {"http://localhost/p.swf", "x", "/#localhost/x/p.swf", "/#localhost/p.swf/x.sol"},
      {"http://example.test/caf\xC3\xA9.swf", "x", "", "/example.test/cafC#3A#9.swf/x.sol"},
      {"http://example.test/a/%2e%2e/b.swf", "x", "", "/example.test/a/%2e%2e/b.swf/x.sol"},
  };
  for (const Case& c : cases) {
    SharedObjectPaths p;
    ASSERT_TRUE(build(c.url, c.name, &p)) << c.url;
    if (!c.key.empty()) EXPECT_EQ(p.key, c.key) << c.url;
    EXPECT_EQ(p.path, base + c.relative) << c.url;
    EXPECT_TRUE(p.storageKey.empty()) << "short paths keep no storage key";
  }
  // A component of 40 characters: its first 9, "#/", its last 31.
  SharedObjectPaths p;
  ASSERT_TRUE(build("http://example.test/" + longPart + "/g.swf", "x", &p));
  EXPECT_EQ(p.path,
            base + "/example.test/" + std::string(9, 'c') + "#/" + std::string(31, 'c') + "/g.swf/x.sol");
}

TEST_F(SharedObjectPathsTest, RefusedInputs) {
  const char* refusedNames[] = {"a b", "a#b", "a:b", "a\x01z", "", "a//b", "../a", "a/../b"};
  for (const char* name : refusedNames) {
    SharedObjectPaths p;
    EXPECT_FALSE(build("http://example.test/g.swf", name, &p)) << name;
  }
  EXPECT_FALSE(isValidSharedObjectName(std::string(65536, 'n'))) << "too long for its u16 count: refused";
  EXPECT_TRUE(isValidSharedObjectName(std::string(65535, 'n')));
  const char* climbing[] = {
      "http://example.test/%2e%2e/g.swf",
      "http://example.test/a/%2e%2e/%2e%2e/g.swf",
      "http://example.test/%u002e%u002e/g.swf",
      "http://example.test/%c0%ae%c0%ae/g.swf",
      "http://example.test/a%2f%2e%2e%5c%2e%2e/g.swf",
  };
  for (const char* url : climbing) {
    SharedObjectPaths p;
    EXPECT_FALSE(build(url, "x", &p)) << url;
  }
}

TEST_F(SharedObjectPathsTest, LocalPathsAndDomains) {
  const std::string base = root1();
  SharedObjectPaths p;
  const std::string slash = "/";
  ASSERT_TRUE(build("http://example.test/games/puzzle.swf", "x", &p, &slash))
      << "the local path / accepts all";
  EXPECT_EQ(p.path, base + "/example.test/x.sol");
  const std::string games = "/games";
  ASSERT_TRUE(build("http://example.test/games/puzzle.swf", "x", &p, &games));
  EXPECT_EQ(p.path, base + "/example.test/games/x.sol");
  const std::string other = "/other";
  EXPECT_FALSE(build("http://example.test/games/puzzle.swf", "x", &p, &other));

  // A movie of a file URL stores under "localhost".
  SharedObjectContext file;
  file.url = "file:///home/u/game/Main.swf";
  file.rootUrl = file.url;
  file.sandboxType = 1;
  ASSERT_TRUE(buildSharedObjectPath(*list, &file, nullptr, nullptr, nullptr, "x", true, &p, false));
  EXPECT_EQ(p.domainDir, base + "/localhost");
  // The secure flag changes the extension.
  const std::string url = "http://example.test/g.swf";
  ASSERT_TRUE(buildSharedObjectPath(*list, nullptr, &url, nullptr, nullptr, "x", true, &p, true));
  EXPECT_EQ(p.path, base + "/example.test/g.swf/x.ssl");
}

TEST_F(SharedObjectPathsTest, ApplicationContentUsesItsStorageDirectory) {
  std::string appStorage;
  ASSERT_TRUE(applicationStorageDirectory(*files, "com.example.game", "PUB1", &appStorage));
  EXPECT_EQ(appStorage, home + "/Library/Application Support/com.example.game.PUB1/Local Store");
  SharedObjectContext app;
  app.url = "app:/Main.swf";
  app.rootUrl = app.url;
  app.sandboxType = 5;
  app.storageRoot = appStorage;
  app.storageDomainDir = "#SharedObjects";
  app.storageKeyPrefix = "#appid/com.example.game";
  SharedObjectPaths p;
  ASSERT_TRUE(buildSharedObjectPath(*list, &app, nullptr, nullptr, nullptr, "progress", true, &p, false));
  EXPECT_EQ(p.path, appStorage + "/#SharedObjects/Main.swf/progress.sol");
  EXPECT_EQ(p.key, "/#appid/com.example.game/progress/Main.swf");
  EXPECT_EQ(p.domainDir, appStorage + "/#SharedObjects");
}

TEST_F(SharedObjectPathsTest, LongPathsGetHashedNames) {
  const std::string base = root1();
  const std::string url =
      "http://example.test/" + std::string(150, 'a') + "/" + std::string(150, 'b') + "/g.swf";
  SharedObjectPaths p;
  ASSERT_TRUE(build(url, "x", &p));
  const std::string key =
      "/example.test/" + std::string(150, 'a') + "/" + std::string(150, 'b') + "/g.swf/x.sol";
  EXPECT_EQ(p.storageKey, key);
  const std::string dir = base + "/example.test/" + hashedDirectoryName(key);
  EXPECT_EQ(hashedDirectoryName(key).size(), 18u);
  EXPECT_EQ(p.path, dir + "/00000001.sol");
  EXPECT_TRUE(p.existingPath.empty());

  // Another object's file takes number 1: the next free number is found by listing.
  TestOwner& o = owner(3, 0);
  set(data(o), "a", integer(1));
  cores.push_back(std::make_unique<SharedObjectCoreAS3>(*list, o));
  SharedObjectCore& other = *cores.back();
  other.name = "x";
  other.storageKey = "/example.test/another/x.sol";
  std::filesystem::create_directories(dir);
  Bytes otherImage = image(other);
  ASSERT_TRUE(files->writeFileBytes(dir + "/00000001.sol", otherImage.data(), otherImage.size(), 1));
  ASSERT_TRUE(build(url, "x", &p));
  EXPECT_EQ(p.path, dir + "/00000002.sol");
  EXPECT_TRUE(p.existingPath.empty());

  // Our own file, found by its tag 3 (ASCII case ignored).
  other.storageKey = key;
  Bytes ours = image(other);
  ASSERT_TRUE(files->writeFileBytes(dir + "/00000007.sol", ours.data(), ours.size(), 1));
  ASSERT_TRUE(build(url, "x", &p));
  EXPECT_EQ(p.path, dir + "/00000007.sol");
  EXPECT_EQ(p.existingPath, p.path);
}

TEST_F(SharedObjectPathsTest, RandomDirectoryIsFoundAgain) {
  const std::string first = root1();
  ASSERT_FALSE(first.empty());
  const std::string name = first.substr(first.find_last_of('/') + 1);
  ASSERT_EQ(name.size(), 8u);
  for (char c : name) {
    EXPECT_NE(std::string("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").find(c), std::string::npos) << name;
  }
  EXPECT_EQ(first, home + "/Documents/#SharedObjects/" + name);
  openSandbox();
  EXPECT_EQ(root1(), first) << "the next start lists it again";
  std::filesystem::remove_all(first);
  openSandbox();
  const std::string fresh = root1();
  EXPECT_FALSE(fresh.empty());
  EXPECT_TRUE(exists(fresh));
}

}  // namespace
}  // namespace coreplayer::storage::testing
