// File objects: the common open, position bookkeeping, checked writes and the free-space rule.
#include "platform/host/files/vexil_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/host/files/file_manager.h"

namespace host {
namespace {

// Counts every call and can fail or shorten writes.
class ScriptedCalls : public FileCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    return ++calls, FileCalls::open(path, flags, mode);
  }
  ssize_t read(int fd, void* buffer, size_t count) override {
    return ++calls, FileCalls::read(fd, buffer, count);
  }
  ssize_t write(int fd, const void* buffer, size_t count) override {
    ++calls;
    if (writes.empty()) return FileCalls::write(fd, buffer, count);
    const int step = writes.front();
    writes.erase(writes.begin());
    if (step < 0) {
      errno = -step;
      return -1;
    }
    return FileCalls::write(fd, buffer, std::min(count, static_cast<size_t>(step)));
  }
  off_t seek(int fd, off_t offset, int whence) override {
    ++calls;
    if (whence == SEEK_SET) ++seeksToPosition;
    return FileCalls::seek(fd, offset, whence);
  }
  int truncate(int fd, off_t length) override { return ++calls, FileCalls::truncate(fd, length); }
  int sync(int fd) override { return ++calls, FileCalls::sync(fd); }
  int close(int fd) override { return ++calls, FileCalls::close(fd); }

  int calls = 0;
  int seeksToPosition = 0;
  // Each write call takes the next step: a byte limit, or -errno to fail.
  std::vector<int> writes;
};

class FreeSpace : public CTFileManager {
 public:
  using CTFileManager::CTFileManager;
  double freeSpace(const std::string&) override { return free; }
  double free = 1e12;
};

class FileObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string clean = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(clean.c_str()), 0);
    ASSERT_TRUE(files_.createDirectory(root_ + "/Documents"));
    files_.useFileCalls(calls_);
  }
  void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_ = ::testing::TempDir() + "file_objects_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::shared_ptr<ScriptedCalls> calls_ = std::make_shared<ScriptedCalls>();
  FreeSpace files_{root_ + "/Documents"};
};

TEST_F(FileObjects, ColonPathsOpenOnlyForReading) {
  writeText(root_ + "/c", "colon");
  std::string colon = root_.substr(1);
  for (char& ch : colon) ch = ch == '/' ? ':' : ch;
  colon += ":c";
  std::unique_ptr<VexilFile> file = files_.openFile(colon, kOpenRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->getPath(), root_ + "/c");
  EXPECT_EQ(files_.openFile(colon, kOpenRead | kOpenWrite), nullptr);
  EXPECT_EQ(files_.getLastError(), 3003);
}

TEST_F(FileObjects, OpenRefusals) {
  struct Case {
    uint32_t flags;
    const char* name;
  } invalid[] = {{0x10, "create without write"},
                 {0x11, "read and create"},
                 {0x41, "read and append"},
                 {0x00, "neither read nor write"},
                 {0x106, "a bit outside 0xF3"}};
  for (const Case& c : invalid) {
    calls_->calls = 0;
    EXPECT_EQ(files_.openFile(root_ + "/new", c.flags), nullptr) << c.name;
    EXPECT_EQ(calls_->calls, 0) << c.name;
    EXPECT_FALSE(files_.exists(root_ + "/new")) << c.name;
  }
  EXPECT_EQ(files_.openFile(root_ + "/none", kOpenRead), nullptr);
  EXPECT_EQ(files_.getLastError(), 3003);
  EXPECT_EQ(files_.openFile(root_, kOpenRead), nullptr);
  EXPECT_EQ(files_.getLastError(), 3006);
  EXPECT_EQ(files_.openFile(root_ + "/no/such/dir/f", kOpenWrite | kOpenCreate), nullptr);
  EXPECT_EQ(files_.getLastError(), 2038);
}

TEST_F(FileObjects, AppendLeavesThePositionAtZeroUntilTheFirstRead) {
  writeText(root_ + "/f", "abcdef");
  std::unique_ptr<VexilFile> file = files_.openFile(root_ + "/f", kOpenRead | kOpenWrite | kOpenAppend);
  ASSERT_NE(file, nullptr);
  int64_t position = -1;
  int64_t size = -1;
  file->getPosition(&position);
  file->getSize(&size);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(size, 6);
  calls_->seeksToPosition = 0;
  char buffer[4] = {};
  size_t n = 0;
  ASSERT_TRUE(file->read(buffer, 3, &n));
  EXPECT_EQ(std::string(buffer, n), "abc");
  EXPECT_EQ(calls_->seeksToPosition, 1);
  ASSERT_TRUE(file->read(buffer, 3, &n));
  EXPECT_EQ(std::string(buffer, n), "def");
  EXPECT_EQ(calls_->seeksToPosition, 1);
  ASSERT_TRUE(file->read(buffer, 3, &n));
  EXPECT_EQ(n, 0u);
}

TEST_F(FileObjects, SeekOrigins) {
  writeText(root_ + "/f", "0123456789");
  std::unique_ptr<VexilFile> file = files_.openFile(root_ + "/f", kOpenRead);
  ASSERT_NE(file, nullptr);
  struct Case {
    int64_t offset;
    int origin;
    bool ok;
    int64_t position;
    int32_t error;
  } cases[] = {
      {4, 1, true, 4, 0},
      {2, 0, true, 6, 0},
      {-3, 2, true, 7, 0},
      {-1, 1, false, 7, 2038},
      {-8, 0, false, 7, 2038},
      {INT64_MAX, 0, false, 7, 2038},
      {INT64_MAX, 1, true, INT64_MAX, 0},
      {0, 1, true, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t at = -1;
    EXPECT_EQ(file->seek(c.offset, c.origin, &at), c.ok) << c.offset << " from " << c.origin;
    int64_t position = -1;
    file->getPosition(&position);
    EXPECT_EQ(position, c.position) << c.offset << " from " << c.origin;
    EXPECT_EQ(at, c.position);
    EXPECT_EQ(file->getLastError(), c.error);
  }
}

TEST_F(FileObjects, WritesExtendTruncateAndAppend) {
  std::unique_ptr<VexilFile> file = files_.openFile(root_ + "/f", kOpenRead | kOpenWrite | kOpenCreate);
  ASSERT_NE(file, nullptr);
  int64_t at = 0;
  ASSERT_TRUE(file->seek(3, 1, &at));
  ASSERT_TRUE(file->write("xy", 2));
  EXPECT_EQ(readText(root_ + "/f"), std::string("\0\0\0xy", 5));
  int64_t size = 0;
  file->getSize(&size);
  EXPECT_EQ(size, 5);
  ASSERT_TRUE(file->seek(1, 1, &at));
  ASSERT_TRUE(file->truncate());
  ASSERT_TRUE(file->append("end", 3));
  ASSERT_TRUE(file->sync());
  EXPECT_EQ(readText(root_ + "/f"), std::string("\0end", 4));
  file->getSize(&size);
  EXPECT_EQ(size, 4);
}

TEST_F(FileObjects, FailedWritesAnswerFalseWithTheirId) {
  struct Case {
    std::vector<int> writes;
    bool ok;
    int32_t error;
    const char* written;
  } cases[] = {
      {{-EIO}, false, 2038, ""},         {{-ENOSPC}, false, 3004, ""},
      {{-EDQUOT}, false, 3004, ""},      {{2, 0}, false, 2038, "ab"},  // a write that stops making progress
      {{2, -ENOSPC}, false, 3004, "ab"},                               // the disk fills half way
      {{1, 2, 3}, true, 0, "abcdef"},                                  // short writes are repeated
  };
  for (const Case& c : cases) {
    std::unique_ptr<VexilFile> file = files_.openFile(root_ + "/f", kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_NE(file, nullptr);
    calls_->writes = c.writes;
    EXPECT_EQ(file->write("abcdef", 6), c.ok) << c.written;
    EXPECT_EQ(file->getLastError(), c.error) << c.written;
    EXPECT_EQ(readText(root_ + "/f"), c.written);
    calls_->writes.clear();
  }
}

TEST_F(FileObjects, FreeSpaceRuleRefusesAtTheThreshold) {
  std::unique_ptr<VexilFile> file = files_.openFile(root_ + "/f", kOpenWrite | kOpenCreate);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(files_.minimumFreeBytesForWrites(), 104857600.0);
  files_.free = 104857600.0;
  EXPECT_FALSE(file->writeWithSpaceCheck("a", 1));
  EXPECT_EQ(file->getLastError(), 3004);
  EXPECT_FALSE(file->appendWithSpaceCheck("a", 1));
  files_.free = 104857601.0;
  EXPECT_TRUE(file->appendWithSpaceCheck("a", 1));
  files_.setMinimumFreeBytesForWrites(1e13);
  EXPECT_FALSE(file->writeWithSpaceCheck("b", 1));
  EXPECT_EQ(readText(root_ + "/f"), "a");
  // The whole-file helper writes through the same rule.
  EXPECT_FALSE(files_.writeFileBytes(root_ + "/g", "x", 1, 1));
}

TEST_F(FileObjects, TemporaryFilesGoWhenClosed) {
  std::string path;
  {
    std::unique_ptr<VexilFile> file = files_.openTemporaryFile();
    ASSERT_NE(file, nullptr);
    path = file->getPath();
    EXPECT_EQ(path.rfind(root_ + "/tmp/temp.", 0), 0u) << path;
    ASSERT_TRUE(file->write("t", 1));
    EXPECT_TRUE(files_.exists(path));
  }
  EXPECT_FALSE(files_.exists(path));
}

}  // namespace
}  // namespace host
