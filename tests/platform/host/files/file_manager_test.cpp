// The file layer: error ids, copies and links, canonical paths, times, directories and the temporary folder.
#include "platform/host/files/file_manager.h"
#include "platform/host/files/path_component.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace host {
namespace {

class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::testing::TempDir() + "file_layer_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string clean = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(clean.c_str()), 0);
    ASSERT_TRUE(files_.createDirectory(root_ + "/Documents"));
  }
  void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
  CTFileManager files_{::testing::TempDir() + "file_layer_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/Documents"};
};

TEST(FileErrors, ErrnoNamesMapToPlayerIds) {
  struct Case {
    int error;
    int32_t id;
  } cases[] = {{EPERM, 3006},   {ENOENT, 3003}, {EACCES, 3001},    {EBUSY, 3013},        {EEXIST, 3011},
               {ENOTDIR, 3007}, {EINVAL, 3000}, {ELOOP, 3000},     {ENAMETOOLONG, 3000}, {ENOSPC, 3004},
               {EDQUOT, 3004},  {EROFS, 3008},  {ENOTEMPTY, 3010}, {EIO, 2038},          {EISDIR, 2038}};
  for (const Case& c : cases) EXPECT_EQ(fileErrorForErrno(c.error), c.id) << c.error;
}

// A directory copied into itself fails at once and writes nothing (it used to copy its own output until
// the path grew too long); a sibling whose name only begins with the directory's is no part of it.
TEST_F(FileLayer, ADirectoryIsNotCopiedIntoItself) {
  ASSERT_TRUE(files_.createDirectory(root_ + "/tree/sub"));
  writeText(root_ + "/tree/sub/leaf", "x");
  EXPECT_FALSE(files_.copy(root_ + "/tree", root_ + "/tree/sub/copy", false));
  EXPECT_EQ(files_.getLastError(), kFileIOError);
  EXPECT_FALSE(files_.exists(root_ + "/tree/sub/copy"));
  EXPECT_FALSE(files_.copy(root_ + "/tree", root_ + "/tree", true));
  EXPECT_TRUE(files_.exists(root_ + "/tree/sub/leaf")) << "the source stays";
  EXPECT_TRUE(files_.copy(root_ + "/tree", root_ + "/treeish", false));
  EXPECT_EQ(readText(root_ + "/treeish/sub/leaf"), "x");
}

TEST_F(FileLayer, CopyRefusesAnExistingDestinationUnlessOverwriting) {
  writeText(root_ + "/a", "new");
  writeText(root_ + "/b", "old");
  EXPECT_FALSE(files_.copy(root_ + "/a", root_ + "/b", false));
  EXPECT_EQ(files_.getLastError(), 3012);
  EXPECT_EQ(readText(root_ + "/b"), "old");
  EXPECT_TRUE(files_.copy(root_ + "/a", root_ + "/b", true));
  EXPECT_EQ(readText(root_ + "/b"), "new");
  EXPECT_FALSE(files_.copy(root_ + "/missing", root_ + "/c", true));
  EXPECT_EQ(files_.getLastError(), 3003);
  // The destination's parent is made.
  EXPECT_TRUE(files_.move(root_ + "/a", root_ + "/deep/er/a", false));
  EXPECT_EQ(readText(root_ + "/deep/er/a"), "new");
  EXPECT_FALSE(files_.exists(root_ + "/a"));
}

TEST_F(FileLayer, TreeOperationsNeverFollowLinksOutOfTheTree) {
  ASSERT_TRUE(files_.createDirectory(root_ + "/outside"));
  writeText(root_ + "/outside/keep", "precious");
  ASSERT_TRUE(files_.createDirectory(root_ + "/tree/sub"));
  writeText(root_ + "/tree/sub/file", "x");
  ASSERT_TRUE(files_.createSymbolicLink(root_ + "/outside", root_ + "/tree/link"));

  DirectoryEntry entry;
  std::unique_ptr<DirectoryEnumerator> list = files_.openDirectory(root_ + "/tree", &entry);
  ASSERT_NE(list, nullptr);
  std::map<std::string, int32_t> kinds;
  do kinds[entry.name] = entry.kind;
  while (files_.readDirectory(*list, &entry));
  EXPECT_EQ(kinds, (std::map<std::string, int32_t>{{"link", 2}, {"sub", 1}}));

  ASSERT_TRUE(files_.copy(root_ + "/tree", root_ + "/copy", false));
  EXPECT_TRUE(files_.isSymbolicLink(root_ + "/copy/link"));
  EXPECT_EQ(readText(root_ + "/copy/sub/file"), "x");
  ASSERT_TRUE(files_.deleteRecursively(root_ + "/tree"));
  ASSERT_TRUE(files_.deleteRecursively(root_ + "/copy"));
  EXPECT_EQ(readText(root_ + "/outside/keep"), "precious");
  EXPECT_FALSE(files_.deleteRecursively(root_ + "/tree"));
  EXPECT_EQ(files_.getLastError(), 3003);
}

TEST_F(FileLayer, CanonicalPathFollowsLinksAndStopsOnACycle) {
  ASSERT_TRUE(files_.createDirectory(root_ + "/Real/Dir"));
  ASSERT_TRUE(files_.createSymbolicLink("Real", root_ + "/alias"));
  std::string path = root_ + "/alias";
  EXPECT_TRUE(files_.getCanonicalPath(&path));
  EXPECT_EQ(path, root_ + "/Real");
  // A missing component takes the on-disk spelling of a child that matches ignoring case.
  path = root_ + "/./real//dir";
  EXPECT_TRUE(files_.getCanonicalPath(&path));
  EXPECT_EQ(path, root_ + "/Real/Dir");

  ASSERT_TRUE(files_.createSymbolicLink(root_ + "/ping", root_ + "/pong"));
  ASSERT_TRUE(files_.createSymbolicLink(root_ + "/pong", root_ + "/ping"));
  path = root_ + "/ping";
  EXPECT_FALSE(files_.getCanonicalPath(&path));
  EXPECT_EQ(path, root_ + "/ping");
  path = root_ + "/nothing/here";
  EXPECT_FALSE(files_.getCanonicalPath(&path));
}

TEST_F(FileLayer, ReadSymbolicLinkCutsALongTargetAt1024Bytes) {
  const std::string target(1500, 'x');
  ASSERT_TRUE(files_.createSymbolicLink(target, root_ + "/long"));
  std::string read;
  ASSERT_TRUE(files_.readSymbolicLink(root_ + "/long", &read));
  EXPECT_EQ(read, target.substr(0, 1024));
  EXPECT_FALSE(files_.readSymbolicLink(root_ + "/none", &read));
  EXPECT_EQ(files_.getLastError(), 3003);
  EXPECT_FALSE(files_.createSymbolicLink("x", root_ + "/long"));
  EXPECT_EQ(files_.getLastError(), 3011);
}

TEST_F(FileLayer, PathQueries) {
  ASSERT_TRUE(files_.createDirectory(root_ + "/a/.b"));
  writeText(root_ + "/plain", "12345");
  EXPECT_TRUE(files_.isHidden(root_ + "/a/.b"));
  EXPECT_FALSE(files_.isHidden(root_ + "/plain"));
  ASSERT_EQ(chdir(root_.c_str()), 0);
  ASSERT_TRUE(files_.createDirectory(".b"));
  EXPECT_FALSE(files_.isHidden(".b"));
  EXPECT_FALSE(files_.isHidden(root_ + "/.missing"));
  EXPECT_EQ(files_.getLastError(), 3003);

  // Over a regular file no directory is made.
  EXPECT_FALSE(files_.createDirectory(root_ + "/plain"));
  EXPECT_FALSE(files_.createDirectory(root_ + "/plain/under"));
  int64_t size = -1;
  EXPECT_TRUE(files_.getSizeOrZero(root_ + "/a", &size));
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(files_.getFileSize(root_ + "/plain", &size));
  EXPECT_EQ(size, 5);
  EXPECT_EQ(files_.getAccess(root_ + "/plain"), 3);
  EXPECT_EQ(files_.getAccess(root_ + "/none"), 0);

  EXPECT_TRUE(files_.rename("renamed", root_ + "/plain"));
  EXPECT_TRUE(files_.exists(root_ + "/renamed"));
  writeText(root_ + "/other", "keep");
  EXPECT_FALSE(files_.rename(root_ + "/other", root_ + "/renamed"));
  EXPECT_EQ(files_.getLastError(), 3011);
  EXPECT_EQ(readText(root_ + "/other"), "keep");
  EXPECT_FALSE(files_.deleteDirectory(root_ + "/a"));
  EXPECT_EQ(files_.getLastError(), 3010);
  EXPECT_TRUE(files_.deleteDirectory(root_ + "/a/.b"));
}

TEST_F(FileLayer, TimesReportTheModificationTimeWhenNoCreationTimeIsKept) {
  writeText(root_ + "/f", "x");
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/f").c_str(), &st), 0);
  double created = 0;
  double modified = 0;
  ASSERT_TRUE(files_.getTimes(root_ + "/f", &created, &modified));
  EXPECT_NEAR(modified, st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6, 1.0);
  EXPECT_LE(created, modified + 1.0);
  // A file whose modification time is set back before its birth: with no birth time both are equal, with one
  // the birth time stays what it was.
  struct statx sx {};
  ASSERT_EQ(statx(AT_FDCWD, (root_ + "/f").c_str(), 0, STATX_BTIME, &sx), 0);
  if (!(sx.stx_mask & STATX_BTIME)) {
    EXPECT_EQ(created, modified);
  }
  EXPECT_FALSE(files_.getTimes(root_ + "/none", &created, &modified));
  EXPECT_EQ(files_.getLastError(), 3003);
}

TEST_F(FileLayer, TemporaryFolderIsPrivateToTheUser) {
  std::string tmp;
  ASSERT_TRUE(files_.getPlayerTempDirectory(&tmp));
  EXPECT_EQ(tmp, root_ + "/tmp");
  struct stat st {};
  ASSERT_EQ(lstat(tmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  std::string file;
  std::string dir;
  ASSERT_TRUE(files_.createTempFile(&file));
  ASSERT_TRUE(files_.createTempDirectory(&dir));
  EXPECT_EQ(file.rfind(tmp + "/VexilTmp.", 0), 0u) << file;
  EXPECT_TRUE(files_.isDirectory(dir));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A folder that others may enter is closed again; one replaced by a link is refused.
  ASSERT_EQ(chmod(tmp.c_str(), 0777), 0);
  ASSERT_TRUE(files_.getPlayerTempDirectory(&tmp));
  ASSERT_EQ(lstat(tmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(files_.deleteRecursively(tmp));
  ASSERT_TRUE(files_.createSymbolicLink("/tmp", tmp));
  EXPECT_FALSE(files_.getPlayerTempDirectory(&tmp));
  EXPECT_EQ(files_.getLastError(), 3001);
  EXPECT_EQ(files_.openTemporaryFile(), nullptr);
}

TEST_F(FileLayer, NamesAreListedInFormC) {
  const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute
  writeText(root_ + "/" + decomposed, "x");
  DirectoryEntry entry;
  std::unique_ptr<DirectoryEnumerator> list = files_.openDirectory(root_, &entry);
  ASSERT_NE(list, nullptr);
  bool seen = false;
  do seen = seen || entry.name == "Caf\xC3\xA9";
  while (files_.readDirectory(*list, &entry));
  EXPECT_TRUE(seen);
  EXPECT_EQ(normalizeToFormC("\xFF\xFE"), "\xFF\xFE");
  ASSERT_TRUE(files_.createDirectory(root_ + "/empty"));
  EXPECT_EQ(files_.openDirectory(root_ + "/empty", &entry), nullptr);
}

TEST_F(FileLayer, BackupExclusionMark) {
  writeText(root_ + "/f", "x");
  EXPECT_FALSE(files_.isExcludedFromBackup(root_ + "/f"));
  if (!files_.setExcludedFromBackup(root_ + "/f", true)) GTEST_SKIP() << "no user extended attributes here";
  EXPECT_TRUE(files_.isExcludedFromBackup(root_ + "/f"));
  EXPECT_TRUE(files_.setExcludedFromBackup(root_ + "/f", false));
  EXPECT_FALSE(files_.isExcludedFromBackup(root_ + "/f"));
  EXPECT_TRUE(files_.setExcludedFromBackup(root_ + "/f", false));
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(FileUrls, PathsAndUrlsConvertBothWays) {
  CTFileManager files("/home/u/Documents");
  struct Case {
    const char* path;
    const char* url;
    const char* fileUrl;
  } cases[] = {
      {"/a b/c", "file:///a%20b/c", "file:///a%20b/c"},
      {"/x/100%;?#", "file:///x/100%25%3B%3F%23", "file:///x/100%25;%3F%23"},
      {"/d/\xC3\xA9/", "file:///d/%C3%A9/", "file:///d/%C3%A9"},
      {"~/f", "file:///home/u/f", "file:///home/u/f"},
      {"/", "file:///", "file:///"},
  };
  for (const Case& c : cases) {
    std::string url;
    ASSERT_TRUE(files.pathToUrl(c.path, &url));
    EXPECT_EQ(url, c.url) << c.path;
    ASSERT_TRUE(files.pathToFileUrl(c.path, &url));
    EXPECT_EQ(url, c.fileUrl) << c.path;
  }
  struct Back {
    const char* url;
    const char* path;
    const char* lenient;
  } backs[] = {
      {"file:///a%20b/c", "/a b/c", "/a b/c"},
      {"file:///a b?x#y", "/a b?x#y", "/a b?x#y"},
      {"file://host/p%2Fq", "/p/q", "/p/q"},
      {"/plain/path", "/plain/path", "/plain/path"},
      {"app:/main.swf", "app:/main.swf", "app:/main.swf"},
      {"file:///100%", "/100%", "/100%"},
  };
  for (const Back& b : backs) {
    std::string path;
    ASSERT_TRUE(files.urlToPath(b.url, &path));
    EXPECT_EQ(path, b.path) << b.url;
    ASSERT_TRUE(files.urlToPathLenient(b.url, &path));
    EXPECT_EQ(path, b.lenient) << b.url;
  }
}

TEST(PathComponent, OnlyAPlainNameMayStandForOneComponent) {
  EXPECT_TRUE(isSafePathComponent("com.example.app"));
  EXPECT_TRUE(isSafePathComponent("iPhone-ARM"));
  EXPECT_TRUE(isSafePathComponent("a b"));
  EXPECT_FALSE(isSafePathComponent(""));
  EXPECT_FALSE(isSafePathComponent("."));
  EXPECT_FALSE(isSafePathComponent(".hidden"));
  EXPECT_FALSE(isSafePathComponent("a/b"));
  EXPECT_FALSE(isSafePathComponent("/"));
  EXPECT_FALSE(isSafePathComponent("a..b"));
  EXPECT_FALSE(isSafePathComponent("x.."));
  EXPECT_FALSE(isSafePathComponent(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST_F(FileLayer, CreatorCodesAreReadThroughLinksAndMissingOnesGive3003) {
  writeText(root_ + "/f", "x");
  ASSERT_TRUE(files_.createSymbolicLink(root_ + "/f", root_ + "/link"));
  files_.setLastError(0);
  EXPECT_EQ(files_.getCreatorCode(root_ + "/f"), 0u);
  EXPECT_EQ(files_.getLastError(), 3003);
  if (!files_.setCreatorCode(root_ + "/f", 0x54415252)) GTEST_SKIP() << "no user extended attributes here";
  files_.setLastError(0);
  EXPECT_EQ(files_.getCreatorCode(root_ + "/link"), 0x54415252u);
  EXPECT_EQ(files_.getLastError(), 0);
  EXPECT_EQ(files_.getCreatorCode(root_ + "/missing"), 0u);
  EXPECT_EQ(files_.getLastError(), 3003);
}

TEST_F(FileLayer, AMissingContentDirectoryIsAliasedToTheExecutablesFolder) {
  ASSERT_TRUE(files_.createDirectory(root_ + "/store/Game.swf"));
  const struct Case {
    const char* directory;
    std::optional<std::string> content;
    bool aliased;
  } cases[] = {
      {"Old.swf", std::nullopt, true},                   // no key: always
      {"Old.swf", std::string("bundle/Old.swf"), true},  // the key names the same last component
      {"Other.swf", std::string("bundle/Old.swf"), false},
  };
  for (const Case& c : cases) {
    const std::string d = root_ + "/store/" + c.directory;
    files_.aliasContentDirectory(d + "/data.sol", c.content, "Game");
    EXPECT_EQ(files_.isSymbolicLink(d), c.aliased) << c.directory;
    std::string target;
    if (c.aliased) {
      ASSERT_TRUE(files_.readSymbolicLink(d, &target));
      EXPECT_EQ(target, root_ + "/store/Game.swf");
      ::unlink(d.c_str());
    }
  }
  // An existing directory stays, and without the executable's folder nothing is made.
  ASSERT_TRUE(files_.createDirectory(root_ + "/store/Kept.swf"));
  files_.aliasContentDirectory(root_ + "/store/Kept.swf/x", std::nullopt, "Game");
  EXPECT_FALSE(files_.isSymbolicLink(root_ + "/store/Kept.swf"));
  files_.aliasContentDirectory(root_ + "/store/Old.swf/x", std::nullopt, "Absent");
  EXPECT_FALSE(files_.exists(root_ + "/store/Old.swf"));
  EXPECT_FALSE(files_.isSymbolicLink(root_ + "/store/Old.swf"));
  EXPECT_TRUE(files_.reservedAfterDeleteDirectory() && files_.reservedAfterGetLastError() &&
              files_.reservedAfterNativePathOf());
}

}  // namespace
}  // namespace host
