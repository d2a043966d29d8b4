#include "player/core/net/local_connection_segment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/core/net/local_connection_shared_memory.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

using Segment = LocalConnectionSegment;

class FakePlatform : public LocalConnectionPlatform {
 public:
  bool lock() override {
    if (refuse) return false;
    depth++;
    return true;
  }
  void unlock() override { depth--; }
  int32_t clock() override { return now; }
  int32_t timeout() override { return 300; }
  bool refuse = false;
  int depth = 0;
  int32_t now = 1000;
};

class LocalConnectionSegmentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(segment.attach(memory.data(), true)); }
  void TearDown() override { EXPECT_EQ(platform.depth, 0); }

  // An AMF0 message whose first value is the target name (marker 2, or 12 for the long form).
  static std::vector<uint8_t> message(const std::string& target, bool longForm = false,
                                      const char* rest = "x") {
    std::vector<uint8_t> m;
    uint32_t n = static_cast<uint32_t>(target.size());
    if (longForm) {
      m = {12, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    } else {
      m = {2, uint8_t(n >> 8), uint8_t(n)};
    }
    m.insert(m.end(), target.begin(), target.end());
    m.insert(m.end(), rest, rest + std::strlen(rest));
    return m;
  }
  int32_t send(const std::vector<uint8_t>& m, int32_t senderVersion = 9, int32_t expected = 3,
               int32_t kind = 1) {
    return segment.sendMessage(m.data(), static_cast<uint32_t>(m.size()), senderVersion, expected, kind);
  }
  uint32_t pendingLength() {
    uint32_t n;
    std::memcpy(&n, memory.data() + 12, 4);
    return n;
  }
  char* table() { return reinterpret_cast<char*>(memory.data() + Segment::kTableOffset); }

  std::vector<uint8_t> memory = std::vector<uint8_t>(Segment::kSegmentSize, 0xEE);
  FakePlatform platform;
  Segment segment{&platform};
};

TEST_F(LocalConnectionSegmentTest, InitialisationAndRegistrationLayout) {
  EXPECT_TRUE(segment.isReady());
  EXPECT_EQ(memory[0], 1);
  EXPECT_EQ(memory[4], 1);
  EXPECT_EQ(pendingLength(), 0u);
  ASSERT_TRUE(segment.addName("host:chat", 1, 5, '3'));
  EXPECT_EQ(std::memcmp(table(), "host:chat\0::3\0::6\0\0", 19), 0);
  EXPECT_EQ(segment.registrationVersion("HOST:Chat", 0), 3);
  EXPECT_EQ(segment.registrationVersion("other", 0), 0);
  EXPECT_EQ(segment.findRegistration("other", 0), static_cast<int32_t>(Segment::kTableOffset + 18));
}

TEST_F(LocalConnectionSegmentTest, ConflictRuleBetweenKinds) {
  struct Case {
    int32_t first, second;
    bool secondSucceeds;
  };
  const Case cases[] = {
      {1, 1, false}, {1, 0, true},  {0, 1, true},  {0, 2, false}, {2, 1, true},  {0, 0, false},
      {3, 1, false}, {1, 3, false}, {5, 0, false}, {5, 1, false}, {5, 2, false}, {5, 4, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(segment.attach(memory.data(), true));
    ASSERT_TRUE(segment.addName("name", c.first, c.first, '3'));
    EXPECT_EQ(segment.addName("NAME", c.second, c.second, '3'), c.secondSucceeds)
        << "kind " << c.first << " then " << c.second;
  }
  // Kind 5 ("application") blocks every later registration; a lookup of kind 3 finds any registration.
  ASSERT_TRUE(segment.attach(memory.data(), true));
  ASSERT_TRUE(segment.addName("n", 1, 1, '3'));
  EXPECT_EQ(segment.findRegistration("n", 3), static_cast<int32_t>(Segment::kTableOffset));
  // A registration written without its suffixes blocks every lookup and counts as version 1.
  ASSERT_TRUE(segment.attach(memory.data(), true));
  std::memcpy(table(), "bare\0\0", 6);
  EXPECT_FALSE(segment.addName("bare", 1, 1, '3'));
  EXPECT_EQ(segment.registrationVersion("bare", 1), 1);
}

TEST_F(LocalConnectionSegmentTest, RemoveCompactsAndListFilters) {
  ASSERT_TRUE(segment.addName("ab:one", 1, 1, '3'));
  ASSERT_TRUE(segment.addName("ab:two", 1, 1, '3'));
  ASSERT_TRUE(segment.addName("b:three", 1, 1, '3'));  // ':' as the second character: never listed
  ASSERT_TRUE(segment.addName("cd:three", 1, 1, '3'));
  int32_t count = 0;
  const char** names = segment.listNames(&count, "AB:", nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0], "ab:one");
  EXPECT_STREQ(names[1], "ab:two");
  QZgc::systemFree(names);
  names = segment.listNames(&count, nullptr, "THREE");
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "cd:three");
  QZgc::systemFree(names);
  EXPECT_EQ(segment.listNames(&count, "zz", nullptr), nullptr);
  EXPECT_EQ(count, 0);

  EXPECT_FALSE(segment.removeName("ab:two", 0));  // kind 0 passes over the kind-1 registration
  ASSERT_TRUE(segment.removeName("ab:two", 1));
  EXPECT_EQ(std::memcmp(table(), "ab:one\0::3\0::2\0b:three\0::3\0::2\0cd:three\0::3\0::2\0\0", 48), 0);
  EXPECT_FALSE(segment.removeName("ab:two", 1));
}

TEST_F(LocalConnectionSegmentTest, FullTableAndRefusedLockAndBadNames) {
  std::string name(200, 'n');
  int added = 0;
  for (int i = 0; i < 200; i++) {
    std::string n = name + std::to_string(i);
    if (!segment.addName(n.c_str(), 1, 1, '3')) break;
    added++;
  }
  EXPECT_GT(added, 100);
  EXPECT_LT(added, 200);  // the last entries did not fit
  EXPECT_FALSE(segment.addName("short", 1, 1, '3') && segment.addName(name.c_str(), 1, 1, '3'));
  EXPECT_FALSE(segment.addName("", 1, 1, '3'));
  EXPECT_FALSE(segment.addName("::x", 1, 1, '3'));
  platform.refuse = true;
  EXPECT_FALSE(segment.addName("free", 0, 0, '3'));
  EXPECT_FALSE(segment.removeName(name.c_str(), 1));
  EXPECT_EQ(send(message("free")), Segment::kSendFailed);
  EXPECT_EQ(segment.findRegistration("x", 1), -1);
}

TEST_F(LocalConnectionSegmentTest, MessagesReachRegisteredNamesOnly) {
  ASSERT_TRUE(segment.addName("listener", 1, 1, '3'));
  char target[64];
  EXPECT_FALSE(segment.readTargetName(target, sizeof target));  // nothing pending
  EXPECT_EQ(send(message("nobody")), Segment::kNotDelivered);
  EXPECT_EQ(pendingLength(), 0u);  // cleared at once

  auto m = message("listener", true);
  EXPECT_EQ(send(m), Segment::kSent);
  ASSERT_TRUE(segment.readTargetName(target, sizeof target));
  EXPECT_STREQ(target, "listener");
  EXPECT_FALSE(segment.readTargetName(target, 8));             // too small for the name and its NUL
  EXPECT_EQ(send(message("listener")), Segment::kSendFailed);  // the slot is busy
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(segment.peekMessage(&data, &length));
  EXPECT_EQ(std::vector<uint8_t>(data, data + length), m);
  ASSERT_TRUE(segment.clearMessage());
  EXPECT_FALSE(segment.peekMessage(&data, &length));
  EXPECT_EQ(data, nullptr);

  // Version rules: a sender below 9 is always sent; otherwise the listener's version must match, and
  // senders above 10 have a mismatched message cleared.
  EXPECT_EQ(send(message("listener"), 8, 1), Segment::kSent);
  segment.clearMessage();
  EXPECT_EQ(send(message("listener"), 10, 1), Segment::kNotDelivered);
  EXPECT_NE(pendingLength(), 0u);
  segment.clearMessage();
  EXPECT_EQ(send(message("listener"), 11, 1), Segment::kNotDelivered);
  EXPECT_EQ(pendingLength(), 0u);

  // A message whose target cannot be read counts as sent; sendMessage checks its own length.
  std::vector<uint8_t> odd = {7, 0, 0};
  EXPECT_EQ(send(odd), Segment::kSent);
  segment.clearMessage();
  std::vector<uint8_t> huge = message("listener", false, std::string(Segment::kMessageCapacity, 'x').c_str());
  EXPECT_EQ(send(huge), Segment::kSendFailed);
  EXPECT_EQ(pendingLength(), 0u);
}

TEST_F(LocalConnectionSegmentTest, StaleMessagesTakeTheirTargetsRegistrationsAlong) {
  ASSERT_TRUE(segment.addName("gone", 1, 1, '3'));
  ASSERT_TRUE(segment.addName("gone", 0, 0, '3'));
  ASSERT_TRUE(segment.addName("stays", 1, 1, '3'));
  ASSERT_EQ(send(message("gone")), Segment::kSent);
  platform.now += 300;
  EXPECT_FALSE(segment.expireMessage());  // not older than the time-out yet
  platform.now += 1;
  EXPECT_TRUE(segment.expireMessage());
  EXPECT_EQ(pendingLength(), 0u);
  EXPECT_EQ(segment.registrationVersion("gone", 3), 0);
  EXPECT_EQ(segment.registrationVersion("stays", 3), 3);
  EXPECT_FALSE(segment.expireMessage());
}

TEST_F(LocalConnectionSegmentTest, HostileSegmentContentsStayInBounds) {
  // A table without any NUL, and a length field far past the slot.
  std::memset(table(), 'A', Segment::kTableSize);
  uint32_t big = 0xFFFFFFF0u;
  std::memcpy(memory.data() + 12, &big, 4);
  memory[16] = 12;  // long string whose length runs past the slot
  memory[17] = memory[18] = memory[19] = memory[20] = 0x7F;
  int32_t count = 5;
  const char** names = segment.listNames(&count, nullptr, nullptr);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(segment.registrationVersion("A", 3), 0);
  char target[1024];
  EXPECT_FALSE(segment.readTargetName(target, sizeof target));
  const uint8_t* data;
  uint32_t length;
  ASSERT_TRUE(segment.peekMessage(&data, &length));
  EXPECT_EQ(length, Segment::kMessageCapacity);
  memory[17] = memory[18] = memory[19] = memory[20] = 0xFF;  // the -1 length
  EXPECT_FALSE(segment.readTargetName(target, sizeof target));
  platform.now += 100000;
  EXPECT_TRUE(segment.expireMessage());  // a stale slot is cleared even when its target cannot be read
  EXPECT_EQ(pendingLength(), 0u);
  // The unterminated string is where the table ends: a new registration starts the table afresh there.
  ASSERT_TRUE(segment.addName("x", 1, 1, '3'));
  names = segment.listNames(&count, nullptr, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "x");
  QZgc::systemFree(names);

  // A name truncated at the segment's end, then a stray suffix: scans skip them and stop at the end.
  ASSERT_TRUE(segment.attach(memory.data(), true));
  std::memcpy(table(), "::3\0ok\0::3\0::2\0", 16);
  std::memset(table() + 16, 'B', Segment::kTableSize - 16);
  EXPECT_EQ(segment.registrationVersion("ok", 1), 3);
  EXPECT_TRUE(segment.removeName("ok", 1));
  EXPECT_EQ(std::memcmp(table(), "::3\0\0", 5), 0);
  EXPECT_EQ(table()[16], 'B');
  EXPECT_FALSE(segment.removeName("ok", 1));
}

// Two processes of this user meet in the real segment: the parent registers a listener, a forked child
// opens the same segment and sends it a message.
TEST(LocalConnectionSharedMemory, TwoProcessesExchangeAMessage) {
  const std::string base = "vexil-lc-test-" + std::to_string(getpid());
  host::SharedSegment::unlinkNames(base);
  SharedMemoryLocalConnection parent;
  ASSERT_TRUE(parent.open(base));
  ASSERT_TRUE(parent.segment().isReady());
  ASSERT_TRUE(parent.segment().addName("local:receiver", 1, 1, '3'));

  // Owner-only and named for this user.
  std::string shmPath = "/dev/shm/" + base + "." + std::to_string(getuid());
  struct stat st;
  ASSERT_EQ(stat(shmPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(("/dev/shm/sem." + base + "." + std::to_string(getuid()) + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string payload = "\x02\x00\x0elocal:receiver\x02\x00\x05hello";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SharedMemoryLocalConnection sender;
    int code = 1;
    if (sender.open(base) && sender.segment().isReady()) {
      auto bytes = reinterpret_cast<const uint8_t*>(payload.data());
      for (int i = 0; i < 200 && code != 0; i++) {
        if (sender.segment().sendMessage(bytes, static_cast<uint32_t>(payload.size()), 9, 3, 1) ==
            LocalConnectionSegment::kSent) {
          code = 0;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    }
    _exit(code);
  }
  std::string received;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received.empty() && std::chrono::steady_clock::now() < deadline) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (parent.segment().peekMessage(&data, &length)) {
      received.assign(reinterpret_cast<const char*>(data), length);
      parent.segment().clearMessage();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int status = -1;
  for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_EQ(received, payload);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  parent.close();
  host::SharedSegment::unlinkNames(base);
}

// Two channels of one process on one name share one block: the second finds the first's names (it did not
// initialise the block again); the segment stays while either is open and its names go with the last.
TEST(LocalConnectionSharedMemory, TwoChannelsOfOneProcessShareOneBlock) {
  const std::string base = "vexil-lc-two-" + std::to_string(getpid());
  host::SharedSegment::unlinkNames(base);
  const std::string shmPath = "/dev/shm/" + base + "." + std::to_string(getuid());
  struct stat st;
  auto first = std::make_unique<SharedMemoryLocalConnection>();
  ASSERT_TRUE(first->open(base));
  ASSERT_TRUE(first->segment().addName("local:first", 1, 1, '3'));
  SharedMemoryLocalConnection second;
  ASSERT_TRUE(second.open(base));
  EXPECT_EQ(second.segment().registrationVersion("local:first", 1), 3) << "the block was kept as it was";
  first.reset();
  EXPECT_EQ(stat(shmPath.c_str(), &st), 0) << "the second channel keeps the segment";
  EXPECT_EQ(second.segment().registrationVersion("local:first", 1), 3);
  second.close();
  EXPECT_NE(stat(shmPath.c_str(), &st), 0) << "the last channel removes its names";
  host::SharedSegment::unlinkNames(base);
}

TEST(LocalConnectionSharedMemory, ASegmentOpenToOthersIsRefused) {
  const std::string base = "vexil-lc-open-" + std::to_string(getpid());
  host::SharedSegment::unlinkNames(base);
  std::string name = "/" + base + "." + std::to_string(getuid());
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  ASSERT_EQ(ftruncate(fd, LocalConnectionSegment::kSegmentSize), 0);
  close(fd);
  SharedMemoryLocalConnection connection;
  EXPECT_FALSE(connection.open(base));
  host::SharedSegment::unlinkNames(base);
  EXPECT_TRUE(connection.open(base));
  connection.close();
  host::SharedSegment::unlinkNames(base);
}

}  // namespace
}  // namespace coreplayer
