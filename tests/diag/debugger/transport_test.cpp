// The debugger transport against the test tool on 127.0.0.1: framing of what arrives, the player switches
// before what goes out, the selection of the active player by the tool, and the socket thread's lifetime.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "diag/debugger/player_debugger_agent.h"
#include "tests/diag/debugger/debugger_client.h"
#include "tests/support/loopback_listener.h"

namespace diag {
namespace {

using tarro::testing::CommandBuilder;
using tarro::testing::DebuggerClient;
using tarro::testing::DebuggerMessage;

constexpr int kWaitMs = 5000;

// An agent whose connection was accepted from the tool's end; the tool is `client`.
struct Connected {
  Connected() {
    tarro::support::LoopbackListener listener;
    PlayerDebuggerAgent::setOutgoingPortForTesting(listener.port());
    rootId = agent->registerPlayer(nullptr, &rootQueue, true);
    agent->remote().start(&rootQueue, -1);
    agent->remote().connect("127.0.0.1", PlayerDebuggerAgent::outgoingPort());
    client.adopt(listener.accept(kWaitMs));
    DebuggerSocketEvent event;
    connected = rootQueue.waitPop(&event, kWaitMs) &&
                event.kind == DebuggerSocketEvent::Kind::ConnectResult && event.status == 0;
    PlayerDebuggerAgent::setOutgoingPortForTesting(0);
  }

  // The next event of a queue, which must be a message; its id and payload.
  static std::vector<uint8_t> nextData(DebuggerSocketEventQueue& queue) {
    DebuggerSocketEvent event;
    if (!queue.waitPop(&event, kWaitMs) || event.kind != DebuggerSocketEvent::Kind::Data) return {};
    return event.bytes;
  }

  DebuggerSocketEventQueue rootQueue;
  std::unique_ptr<PlayerDebuggerAgent> agent = std::make_unique<PlayerDebuggerAgent>(nullptr);
  uint32_t rootId = 0;
  DebuggerClient client;
  bool connected = false;
};

std::vector<uint8_t> idAndPayload(Command id, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> bytes = DebuggerClient::frame(id, payload);
  return {bytes.begin() + 4, bytes.end()};
}

TEST(DebuggerTransport, TwoMessagesInOneReadAreTwoEventsInOrder) {
  Connected c;
  ASSERT_TRUE(c.connected);
  std::vector<uint8_t> both = DebuggerClient::frame(Command::GetOption, CommandBuilder().str("a").bytes());
  std::vector<uint8_t> second = DebuggerClient::frame(Command::ResumeProcessing);
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(c.client.sendRaw(both));
  EXPECT_EQ(Connected::nextData(c.rootQueue), idAndPayload(Command::GetOption, {'a', 0}));
  EXPECT_EQ(Connected::nextData(c.rootQueue), idAndPayload(Command::ResumeProcessing));
}

TEST(DebuggerTransport, MessageSplitOverThreeReadsIsQueuedOnceAfterItsLastPart) {
  Connected c;
  ASSERT_TRUE(c.connected);
  std::vector<uint8_t> whole =
      DebuggerClient::frame(Command::SetOption, CommandBuilder().str("x").str("y").bytes());
  const size_t cuts[] = {0, 3, 9, whole.size()};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.client.sendRaw({whole.begin() + cuts[i], whole.begin() + cuts[i + 1]}));
    DebuggerSocketEvent early;
    if (i < 2) EXPECT_FALSE(c.rootQueue.waitPop(&early, 30)) << "queued after part " << i;
  }
  EXPECT_EQ(Connected::nextData(c.rootQueue), idAndPayload(Command::SetOption, {'x', 0, 'y', 0}));
  EXPECT_TRUE(c.rootQueue.empty());
}

TEST(DebuggerTransport, PlayerSwitchGoesBeforeTheFirstMessageOfEachNewPlayer) {
  Connected c;
  ASSERT_TRUE(c.connected);
  const uint8_t body[] = {0, 0, 0, 0, static_cast<uint8_t>(Report::Paused), 0, 0, 0};
  RemoteDebugger& remote = c.agent->remote();
  for (uint32_t player : {5u, 5u, 0u, 7u}) remote.send(player, body, sizeof body);
  remote.flush();
  // The first message of the connection's life is announced too: the last id starts at 0.
  const uint32_t expected[][2] = {{62, 5}, {25, 0}, {25, 0}, {25, 0}, {62, 7}, {25, 0}};
  for (const auto& [id, player] : expected) {
    std::optional<DebuggerMessage> m = c.client.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, id);
    if (id == 62) EXPECT_EQ(m->reader().readU32(), player);
  }

  // A new connection keeps the last id: 7 again is not announced, 5 is.
  c.client.close();
  tarro::support::LoopbackListener listener;
  remote.close();
  remote.start(&c.rootQueue, -1);
  remote.connect("127.0.0.1", listener.port());
  c.client.adopt(listener.accept(kWaitMs));
  DebuggerSocketEvent event;
  while (c.rootQueue.waitPop(&event, kWaitMs) && event.kind != DebuggerSocketEvent::Kind::ConnectResult) {
  }
  ASSERT_EQ(event.status, 0);
  remote.send(7, body, sizeof body);
  remote.send(5, body, sizeof body);
  remote.flush();
  const uint32_t after[] = {25, 62, 25};
  for (uint32_t id : after) {
    std::optional<DebuggerMessage> m = c.client.read();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, id);
  }
}

TEST(DebuggerTransport, SelectPlayerRoutesItselfAndLaterMessagesToTheSelectedPlayer) {
  Connected c;
  ASSERT_TRUE(c.connected);
  DebuggerSocketEventQueue childQueue;
  uint32_t child = c.agent->registerPlayer(nullptr, &childQueue, false);
  ASSERT_NE(child, c.rootId);

  // Unknown id: nothing changes, the message reaches the active (root) player.
  ASSERT_TRUE(c.client.send(Command::SelectPlayer, CommandBuilder().u32(999)));
  EXPECT_EQ(Connected::nextData(c.rootQueue), idAndPayload(Command::SelectPlayer, {0xE7, 3, 0, 0}));
  EXPECT_EQ(c.agent->activePlayer(), c.rootId);

  ASSERT_TRUE(c.client.send(Command::SelectPlayer, CommandBuilder().u32(child)));
  ASSERT_TRUE(c.client.send(Command::ListPlayers));
  EXPECT_EQ(Connected::nextData(childQueue),
            idAndPayload(Command::SelectPlayer, CommandBuilder().u32(child).bytes()));
  EXPECT_EQ(Connected::nextData(childQueue), idAndPayload(Command::ListPlayers));
  EXPECT_EQ(c.agent->activePlayer(), child);
  EXPECT_TRUE(c.rootQueue.empty());
  // The agent goes first: the queues must outlive the socket thread.
  c.agent.reset();
}

TEST(DebuggerTransport, OversizedLengthWordClosesTheConnection) {
  const uint32_t lengths[] = {0x80000000u, 0xFFFFFFFFu, (16u << 20) + 1};
  for (uint32_t length : lengths) {
    Connected c;
    ASSERT_TRUE(c.connected);
    CommandBuilder header;
    header.u32(length).u32(static_cast<uint32_t>(Command::SetOption));
    ASSERT_TRUE(c.client.sendRaw(header.bytes()));
    DebuggerSocketEvent event;
    ASSERT_TRUE(c.rootQueue.waitPop(&event, kWaitMs)) << length;
    EXPECT_EQ(event.kind, DebuggerSocketEvent::Kind::Closed) << length;
    EXPECT_TRUE(c.client.closedByPeer()) << length;
    EXPECT_EQ(c.agent->remote().state(), 0) << length;
  }
}

TEST(DebuggerTransport, AcceptedDescriptorIsConnectedAtOnce) {
  tarro::support::LoopbackListener listener;
  DebuggerClient client;
  ASSERT_TRUE(client.connect(listener.port()));
  DebuggerSocketEventQueue queue;
  PlayerDebuggerAgent agent(nullptr);
  ASSERT_TRUE(agent.remote().start(&queue, listener.accept(kWaitMs)));
  DebuggerSocketEvent event;
  ASSERT_TRUE(queue.waitPop(&event, kWaitMs));
  EXPECT_EQ(event.kind, DebuggerSocketEvent::Kind::ConnectResult);
  EXPECT_EQ(event.status, 0);
  EXPECT_EQ(agent.remote().state(), 3);
  ASSERT_TRUE(client.send(Command::GetBreakReason));
  EXPECT_EQ(Connected::nextData(queue), idAndPayload(Command::GetBreakReason));
}

TEST(DebuggerTransport, RefusedConnectIsAFailedResultAndDropsWhatIsSent) {
  DebuggerSocketEventQueue queue;
  PlayerDebuggerAgent agent(nullptr);
  int port;
  {
    tarro::support::LoopbackListener closedSoon;
    port = closedSoon.port();
  }
  agent.remote().start(&queue, -1);
  agent.remote().connect("127.0.0.1", port);
  DebuggerSocketEvent event;
  ASSERT_TRUE(queue.waitPop(&event, kWaitMs));
  EXPECT_EQ(event.kind, DebuggerSocketEvent::Kind::ConnectResult);
  EXPECT_NE(event.status, 0);
  EXPECT_EQ(agent.remote().state(), 0);
  const uint8_t body[8] = {};
  agent.remote().send(1, body, sizeof body);
  agent.remote().flush();
}

TEST(DebuggerTransport, DestroyingTheAgentStopsTheSocketThread) {
  std::weak_ptr<RemoteDebugger> remote;
  {
    Connected c;
    ASSERT_TRUE(c.connected);
    remote = c.agent->remote().weak_from_this();
    c.agent.reset();
    // The socket thread held the last other reference: it has ended (within the stop's 2 s).
    EXPECT_TRUE(remote.expired());
    EXPECT_TRUE(c.client.closedByPeer());
  }
}

// The main thread sends and flushes while the socket thread receives and queues.
TEST(DebuggerTransport, SendingAndReceivingAtOnce) {
  Connected c;
  ASSERT_TRUE(c.connected);
  constexpr int kCount = 200;
  std::thread tool([&] {
    for (int i = 0; i < kCount; ++i)
      c.client.send(Command::GetSwf, CommandBuilder().u16(static_cast<uint16_t>(i)));
  });
  const uint8_t body[] = {0, 0, 0, 0, static_cast<uint8_t>(Report::Paused), 0, 0, 0};
  int received = 0;
  for (int i = 0; i < kCount; ++i) {
    c.agent->remote().send(c.rootId, body, sizeof body);
    c.agent->remote().flush();
    DebuggerSocketEvent event;
    while (c.rootQueue.pop(&event)) ++received;
  }
  tool.join();
  DebuggerSocketEvent event;
  while (received < kCount && c.rootQueue.waitPop(&event, kWaitMs)) ++received;
  EXPECT_EQ(received, kCount);
  int read = 0;
  while (read < kCount + 1 && c.client.read()) ++read;
  EXPECT_EQ(read, kCount + 1);  // with the one player switch
}

}  // namespace
}  // namespace diag
