// Named segments within one process and across two: objects of one name share one mapping and one lock
// nesting, only the first attachment of the machine creates the segment, and the last detachment of the
// machine removes both names. Every test uses names of its own process, removed again at the end.
#include "platform/host/ipc/shared_segment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using host::SharedSegment;

constexpr size_t kSize = 4096;

class SharedSegmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = "tarro-segment-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SharedSegment::unlinkNames(base);
  }
  void TearDown() override { SharedSegment::unlinkNames(base); }

  std::string suffix() const { return base + "." + std::to_string(getuid()); }
  bool segmentNamed() const { return std::filesystem::exists("/dev/shm/" + suffix()); }
  bool semaphoreNamed() const { return std::filesystem::exists("/dev/shm/sem." + suffix() + ".lock"); }

  // The lock as another thread sees it: taken without waiting, and given back at once.
  static bool freeForAnotherThread(SharedSegment& segment) {
    bool taken = false;
    std::thread other([&] {
      taken = segment.lock(0);
      if (taken) segment.unlock();
    });
    other.join();
    return taken;
  }

  std::string base;
};

TEST_F(SharedSegmentTest, ObjectsOfOneNameShareOneMappingAndOnlyTheFirstCreatesIt) {
  SharedSegment first;
  SharedSegment second;
  ASSERT_TRUE(first.open(base, kSize));
  EXPECT_TRUE(first.created());
  std::memcpy(first.data(), "ready", 6);
  ASSERT_TRUE(second.open(base, kSize));
  EXPECT_FALSE(second.created()) << "the second attachment finds the block made";
  EXPECT_EQ(second.data(), first.data()) << "one mapping";
  EXPECT_STREQ(reinterpret_cast<const char*>(second.data()), "ready");
  EXPECT_EQ(first.attachments(), 2);
  SharedSegment other;
  EXPECT_FALSE(other.open(base, kSize * 2)) << "the same name at another size";
  EXPECT_EQ(first.attachments(), 2);
}

TEST_F(SharedSegmentTest, TheLastDetachmentRemovesTheNames) {
  SharedSegment first;
  SharedSegment second;
  ASSERT_TRUE(first.open(base, kSize));
  ASSERT_TRUE(second.open(base, kSize));
  first.close();
  EXPECT_EQ(second.attachments(), 1);
  EXPECT_TRUE(segmentNamed()) << "the second still holds it";
  EXPECT_TRUE(semaphoreNamed());
  second.close();
  EXPECT_FALSE(segmentNamed());
  EXPECT_FALSE(semaphoreNamed());
  SharedSegment again;
  ASSERT_TRUE(again.open(base, kSize));
  EXPECT_TRUE(again.created()) << "the next opener starts a new segment";
}

// Another process's attachment keeps the names past this process's last detachment; that process's own
// last detachment then removes them.
TEST_F(SharedSegmentTest, AnotherProcesssAttachmentKeepsTheNames) {
  int attached[2];
  int release[2];
  ASSERT_EQ(pipe(attached), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  if (child == 0) {
    // No test framework here: the answer is the exit code.
    SharedSegment segment;
    const char ok = segment.open(base, kSize) ? 'y' : 'n';
    if (write(attached[1], &ok, 1) != 1) _exit(3);
    char go;
    if (read(release[0], &go, 1) != 1) _exit(4);
    segment.close();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  char ok = 0;
  ASSERT_EQ(read(attached[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  {
    SharedSegment mine;
    ASSERT_TRUE(mine.open(base, kSize));
    EXPECT_FALSE(mine.created()) << "the other process made it";
  }
  EXPECT_TRUE(segmentNamed()) << "the other process still has it";
  EXPECT_TRUE(semaphoreNamed());
  ASSERT_EQ(write(release[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(segmentNamed());
  EXPECT_FALSE(semaphoreNamed());
  for (int fd : {attached[0], attached[1], release[0], release[1]}) close(fd);
}

// The nesting is the thread's and the name's: a second object of the name nests without waiting, another
// thread gets the lock only after the outermost unlock, and a segment of another name has a lock of its own.
TEST_F(SharedSegmentTest, LockNestingCountsPerThreadAndPerName) {
  SharedSegment first;
  SharedSegment second;
  SharedSegment otherKind;
  ASSERT_TRUE(first.open(base, kSize));
  ASSERT_TRUE(second.open(base, kSize));
  ASSERT_TRUE(otherKind.open(base + "-global", kSize));
  ASSERT_TRUE(first.lock(0));
  EXPECT_TRUE(second.lock(0)) << "nested: no wait on the semaphore";
  EXPECT_TRUE(otherKind.lock(0)) << "another name, another semaphore";
  EXPECT_FALSE(freeForAnotherThread(first));
  second.unlock();
  EXPECT_FALSE(freeForAnotherThread(first)) << "the inner unlock posts nothing";
  first.unlock();
  EXPECT_TRUE(freeForAnotherThread(second)) << "the outermost unlock posts";
  otherKind.unlock();
  EXPECT_TRUE(freeForAnotherThread(otherKind));
  otherKind.close();
  SharedSegment::unlinkNames(base + "-global");
}

}  // namespace
