// The local-connection manager: the names listeners and sends meet under, connecting and closing, the
// message size limit, the onStatus answer of a send, the sandbox rule of the table, the time-out of a
// message nobody takes, and the exchange between two players' managers over one segment, in memory and
// through the user's shared segment with a second process.
#include "net/localconnection/local_connection_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/localconnection/local_connection_names.h"
#include "net/security/security_context_table.h"
#include "player/core/net/local_connection_shared_memory.h"
#include "tests/net/localconnection/local_connection_fakes.h"
#include "tests/net/security/plain_context_slots.h"
#include "tests/player/core/string_heap_fixture.h"
#include "vm/gc/gc.h"

namespace coreplayer {
namespace {

using localconnection_testing::FakeObjects;
using localconnection_testing::messageTo;
using localconnection_testing::Sender;

TEST(LocalConnectionNames, ListenerAndTargetNames) {
  struct Case {
    const char* name;
    bool accepted;
    const char* full;
  };
  const std::string domain = connectionDomain("http://w.a.example/m.swf", "", false);
  EXPECT_EQ(domain, "a.example");
  for (const Case& c : std::vector<Case>{
           {"a:b", false, ""}, {"", false, ""}, {"_x", true, "_x"}, {"x", true, "a.example:x"}}) {
    std::string full;
    EXPECT_EQ(listenerName(c.name, domain, &full), c.accepted) << c.name;
    if (c.accepted) EXPECT_EQ(full, c.full) << c.name;
  }
  EXPECT_EQ(targetName("x", domain), "a.example:x");
  EXPECT_EQ(targetName("_x", domain), "_x");
  EXPECT_EQ(targetName("b.example:x", domain), "b.example:x");
  EXPECT_EQ(connectionDomain("file:///tmp/m.swf", "", false), "localhost");
  EXPECT_EQ(connectionDomain("http://w.a.example/m.swf", "app#bundle", false), "app#bundle");
  EXPECT_EQ(connectionDomain("http://w.a.example/m.swf", "", true), "w.a.example");

  EXPECT_TRUE(sendAllowed("_x", "hello", "a.example"));
  for (const char* refused :
       {"connect", "SEND", "close", "domain", "allowDomain", "allowinsecuredomain", "onStatus"})
    EXPECT_FALSE(sendAllowed("_x", refused, "a.example")) << refused;
  EXPECT_FALSE(sendAllowed("", "hello", "a.example"));
  EXPECT_FALSE(sendAllowed("_x", "", "a.example"));
  EXPECT_FALSE(sendAllowed("_x", "hello", ""));
}

class Transport : public LocalConnectionPlatform {
 public:
  bool lock() override { return !refuse; }
  void unlock() override {}
  int32_t clock() override { return now; }
  int32_t timeout() override { return 300; }
  bool refuse = false;
  int32_t now = 1000;
};

struct Host : LocalConnectionHost {
  void collect(bool full) override {
    collections.push_back(full);
    if (contexts) currentDuringCollections.push_back(contexts->slots().current());
  }
  void showLocalSecurityPrompt(const LocalConnectionDelivery&) override { prompts++; }
  SecurityContextTable* securityContexts() override { return contexts; }
  std::vector<bool> collections;
  int prompts = 0;
  SecurityContextTable* contexts = nullptr;
  std::vector<QZgc::GCObject*> currentDuringCollections;
};

class LocalConnectionManagerTest : public testing::String16Test {
 protected:
  void SetUp() override {
    String16Test::SetUp();
    objects = std::make_unique<FakeObjects>(gc.get());
    segment.attach(memory.data(), true);
    first = manager();
    second = manager();
  }
  void TearDown() override {
    first.reset();
    second.reset();
    objects.reset();
    String16Test::TearDown();
  }
  LegacyLocalConnectionReceiver* listener(ScriptObject* owner, const char* name) {
    void* at = gc->alloc(sizeof(LegacyLocalConnectionReceiver), QZgc::kZero | QZgc::kContainsPointers);
    return new (at) LegacyLocalConnectionReceiver(objects.get(), owner, VexilString(name));
  }
  std::unique_ptr<LocalConnectionManager> manager() {
    return std::make_unique<LocalConnectionManager>(gc.get(), &transport, &segment, &host);
  }
  bool send(LocalConnectionManager& m, const std::string& target, int32_t sandbox = 0, size_t total = 0) {
    const std::vector<uint8_t> bytes = messageTo(target, total);
    return m.queueMessage(std::make_unique<Sender>(&heard, sandbox), 3, bytes.data(), uint32_t(bytes.size()));
  }

  std::unique_ptr<FakeObjects> objects;
  std::vector<uint8_t> memory = std::vector<uint8_t>(LocalConnectionSegment::kSegmentSize);
  Transport transport;
  LocalConnectionSegment segment{&transport};
  Host host;
  std::vector<std::string> heard;
  // Two players' managers over the one segment.
  std::unique_ptr<LocalConnectionManager> first, second;
};

TEST_F(LocalConnectionManagerTest, ANameListensOnceUntilItsObjectIsGone) {
  ScriptObject* a = objects->make(0);
  ScriptObject* b = objects->make(0);
  ASSERT_TRUE(first->connect(listener(a, "a.example:x")));
  EXPECT_EQ(segment.registrationVersion("a.example:x", 0), 3);
  EXPECT_FALSE(first->connect(listener(a, "_other"))) << "the object already listens";
  // The name is taken (from another player too), even after the reap and the full collection it asks for.
  EXPECT_FALSE(second->connect(listener(b, "A.EXAMPLE:X")));
  EXPECT_EQ(host.collections, (std::vector<bool>{false, true}));

  // Once the first object is gone, its player's idle work removes the entry and the name is free again.
  objects->unload(a);
  first->idle();
  EXPECT_EQ(first->listenerCount(), 0u);
  EXPECT_EQ(segment.registrationVersion("a.example:x", 0), 0);
  EXPECT_TRUE(second->connect(listener(b, "a.example:x")));

  EXPECT_TRUE(second->close(b));
  EXPECT_EQ(segment.registrationVersion("a.example:x", 0), 0);
  EXPECT_FALSE(second->close(b));
}

TEST_F(LocalConnectionManagerTest, WithoutTheLockAConnectIsMadeButNothingRegistered) {
  transport.refuse = true;
  EXPECT_TRUE(first->connect(listener(objects->make(0), "_x")));
  EXPECT_EQ(first->listenerCount(), 0u);
  transport.refuse = false;
  EXPECT_EQ(segment.registrationVersion("_x", 0), 0);
}

// What a connect's collections finalise runs in no security context; the caller's comes back afterwards.
TEST_F(LocalConnectionManagerTest, AConnectRunsWithNoCurrentSecurityContext) {
  // A marker stands for the caller's context in the slots.
  testing::PlainContextSlots slots;
  SecurityContextTable contexts(gc.get(), SecuritySettings{});
  contexts.setSlots(&slots);
  host.contexts = &contexts;
  auto* caller = reinterpret_cast<QZgc::GCObject*>(objects->make(0));
  slots.c = slots.e = caller;
  ASSERT_TRUE(first->connect(listener(objects->make(0), "_taken")));
  EXPECT_FALSE(second->connect(listener(objects->make(0), "_taken")));
  EXPECT_EQ(host.currentDuringCollections, (std::vector<QZgc::GCObject*>{nullptr, nullptr}));
  EXPECT_EQ(contexts.slots().current(), caller);
  EXPECT_EQ(contexts.slots().effective(), caller);
  host.contexts = nullptr;
}

TEST_F(LocalConnectionManagerTest, MessagesUpTo40960BytesAreQueued) {
  EXPECT_FALSE(send(*first, "_x", 0, 40961));
  EXPECT_TRUE(send(*first, "_x", 0, 40960));
  EXPECT_EQ(first->queuedCount(), 1u);
}

// A send to a name nobody listens under hears "error"; one posted for a listener hears "status", and the
// listener's player takes the message on its next idle step and hands it to the listener's object.
TEST_F(LocalConnectionManagerTest, SendsAreReportedAndDelivered) {
  ASSERT_TRUE(send(*first, "_nobody"));
  first->idle();
  EXPECT_EQ(heard, std::vector<std::string>{"error"});

  ScriptObject* receiver = objects->make(0);
  ASSERT_TRUE(second->connect(listener(receiver, "_chat")));
  ASSERT_TRUE(send(*first, "_chat"));
  ASSERT_TRUE(send(*first, "_chat"));
  first->idle();
  EXPECT_EQ(heard, (std::vector<std::string>{"error", "status"}));
  first->idle();  // the slot is busy: the second message waits
  EXPECT_EQ(first->queuedCount(), 1u);
  second->idle();
  ASSERT_EQ(objects->delivered.size(), 1u);
  EXPECT_EQ(objects->delivered[0].first, receiver);
  EXPECT_EQ(objects->delivered[0].second, std::string("\x02\x00\x05_chat", 8));
  first->idle();
  EXPECT_EQ(heard, (std::vector<std::string>{"error", "status", "status"}));
  EXPECT_EQ(host.prompts, 0);
}

// A local-with-file listener (sandbox 1) and remote or local-with-network senders (0, 2) never meet, even
// under one name; another local-with-file sender reaches it.
TEST_F(LocalConnectionManagerTest, LocalWithFileListenersHearNoNetworkSenders) {
  ASSERT_TRUE(second->connect(listener(objects->make(1), "_files")));
  for (int32_t sandbox : {0, 2}) {
    EXPECT_EQ(first->listenerVersion("_files", sandbox), 0) << sandbox;
    ASSERT_TRUE(send(*first, "_files", sandbox));
    first->idle();
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"error", "error"}));
  second->idle();
  EXPECT_TRUE(objects->delivered.empty());
  EXPECT_EQ(first->listenerVersion("_files", 1), 3);
  ASSERT_TRUE(send(*first, "_files", 1));
  first->idle();
  second->idle();
  EXPECT_EQ(objects->delivered.size(), 1u);
}

// A message that no player takes within the time-out is dropped by the next idle step of any player, and
// every entry of its target leaves the table.
TEST_F(LocalConnectionManagerTest, AMessageNobodyTakesExpires) {
  ASSERT_TRUE(segment.addName("_stale", 0, 0, '3'));
  ASSERT_TRUE(send(*first, "_stale"));
  first->idle();
  ASSERT_EQ(heard, std::vector<std::string>{"status"});
  ScriptObject* other = objects->make(0);
  ASSERT_TRUE(second->connect(listener(other, "_other")));
  transport.now += 300;
  second->idle();
  EXPECT_EQ(segment.registrationVersion("_stale", 0), 3) << "not yet past the time-out";
  transport.now += 1;
  second->idle();
  EXPECT_EQ(segment.registrationVersion("_stale", 0), 0);
  const uint8_t* pending = nullptr;
  uint32_t length = 0;
  EXPECT_FALSE(segment.peekMessage(&pending, &length));
  EXPECT_TRUE(objects->delivered.empty());
}

TEST_F(LocalConnectionManagerTest, CloseAllEmptiesTheTableOfThePlayersNames) {
  ASSERT_TRUE(first->connect(listener(objects->make(0), "_one")));
  ASSERT_TRUE(first->connect(listener(objects->make(0), "_two")));
  ASSERT_TRUE(second->connect(listener(objects->make(0), "_three")));
  first->closeAll();
  EXPECT_EQ(first->listenerCount(), 0u);
  EXPECT_EQ(segment.registrationVersion("_one", 0), 0);
  EXPECT_EQ(segment.registrationVersion("_two", 0), 0);
  EXPECT_EQ(segment.registrationVersion("_three", 0), 3);
}

// A second process, on the user's shared segment, sends to the test's listener and waits for the answer
// the test's player sends back to its own name.
TEST_F(LocalConnectionManagerTest, ASecondProcessExchangesMessagesThroughTheSharedSegment) {
  const std::string base = "tarro-lc-test-" + std::to_string(getpid());
  host::SharedSegment::unlinkNames(base);
  SharedMemoryLocalConnection shared;
  ASSERT_TRUE(shared.open(base));
  LocalConnectionManager mine(gc.get(), &shared, &shared.segment(), &host);
  ScriptObject* receiver = objects->make(0);
  ASSERT_TRUE(mine.connect(listener(receiver, "_parent")));

  const pid_t child = fork();
  if (child == 0) {
    // Only the segment protocol here: no collector, no test framework.
    SharedMemoryLocalConnection other;
    if (!other.open(base) || !other.segment().addName("_child", 0, 0, '3')) _exit(2);
    const std::vector<uint8_t> hello = messageTo("_parent", 20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sent = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!sent)
        sent = other.segment().sendMessage(hello.data(), uint32_t(hello.size()), 10, 3, 0) ==
               LocalConnectionSegment::kSent;
      char target[LocalConnectionSegment::kNameBufferSize];
      if (sent && other.segment().readTargetName(target, sizeof target) && std::string(target) == "_child")
        _exit(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _exit(3);
  }
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool answered = false;
  while (std::chrono::steady_clock::now() < deadline && heard.empty()) {
    mine.idle();
    if (!answered && !objects->delivered.empty()) {
      const std::vector<uint8_t> reply = messageTo("_child", 12);
      answered = mine.queueMessage(std::make_unique<Sender>(&heard), 3, reply.data(), uint32_t(reply.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(objects->delivered.size(), 1u);
  EXPECT_EQ(objects->delivered[0].second.substr(0, 10), std::string("\x02\x00\x07_parent", 10));
  EXPECT_EQ(heard, std::vector<std::string>{"status"});
  mine.closeAll();
  host::SharedSegment::unlinkNames(base);
}

}  // namespace
}  // namespace coreplayer
