// The player's local connections through its idle step: two players of one process, each with the real
// parts, meet on the global scope's shared segment; the sender's idle step posts, the listener's idle step
// delivers, and a player's teardown takes its names out of the table. A first-engine object of a real
// player hears a message's method with its arguments.
#include "net/localconnection/player_local_connections.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/localconnection/legacy_object_services.h"
#include "net/localconnection/local_connection_header.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/player_parts.h"
#include "tests/net/localconnection/local_connection_fakes.h"
#include "tests/player/test_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {
namespace {

using localconnection_testing::FakeObjects;
using localconnection_testing::messageTo;
using localconnection_testing::Sender;

TEST(LocalConnectionScopes, EachScopeHasItsOwnSegmentName) {
  EXPECT_EQ(perUserLocalConnectionKey(0), 3071522579u);
  EXPECT_EQ(perUserLocalConnectionKey(1000), 3418588408u);
  EXPECT_EQ(perUserLocalConnectionKey(1073774593), 1u) << "the user id whose hash is 0";
  EXPECT_EQ(localConnectionSegmentName(true, 1073774593), "vexil-localconnection-1");
  EXPECT_EQ(localConnectionSegmentName(false, 1000), "vexil-localconnection-1396788804");
  EXPECT_EQ(localConnectionSegmentName(true, 1000), "vexil-localconnection-3418588408");
}

TEST(PlayerLocalConnections, TwoPlayersExchangeAMessageThroughTheirIdleSteps) {
  PlayerParts parts;
  tarro::testing::TestPlayerWorld world(parts);
  tarro::testing::TestPlayer* listening = world.makePlayer();
  tarro::testing::TestPlayer* sending = world.makePlayer();
  // Both play, as a loaded movie makes them, so their ticks run the idle step.
  listening->playing = sending->playing = true;
  const std::string name = "_lc" + std::to_string(getpid());
  std::vector<std::string> heard;
  std::unique_ptr<FakeObjects> objects;

  EXPECT_EQ(PlayerLocalConnections::manager(listening, false, false), nullptr) << "none before first use";
  listening->enter([&] {
    objects = std::make_unique<FakeObjects>(world.gc.get());
    ScriptObject* owner = objects->make(0);
    LocalConnectionManager* m = PlayerLocalConnections::manager(listening, false, true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(PlayerLocalConnections::manager(listening, false, false), m) << "made once";
    EXPECT_NE(PlayerLocalConnections::manager(listening, true, true), m) << "the per-user scope is another";
    void* at = world.gc->alloc(sizeof(LegacyLocalConnectionReceiver), QZgc::kZero | QZgc::kContainsPointers);
    ASSERT_TRUE(
        m->connect(new (at) LegacyLocalConnectionReceiver(objects.get(), owner, VexilString(name.c_str()))));
  });
  sending->enter([&] {
    LocalConnectionManager* m = PlayerLocalConnections::manager(sending, false, true);
    EXPECT_EQ(m->listenerVersion(name.c_str(), 0), 3);
    const std::vector<uint8_t> message = messageTo(name);
    ASSERT_TRUE(
        m->queueMessage(std::make_unique<Sender>(&heard), 3, message.data(), uint32_t(message.size())));
  });
  sending->doPlayTick(false);
  EXPECT_EQ(heard, std::vector<std::string>{"status"});
  listening->doPlayTick(false);
  EXPECT_EQ(objects->delivered.size(), 1u);

  tarro::testing::TestPlayerWorld::destroyPlayer(listening);
  sending->enter([&] {
    EXPECT_EQ(PlayerLocalConnections::manager(sending, false, false)->listenerVersion(name.c_str(), 0), 0)
        << "the listener's teardown closed its name";
  });
  tarro::testing::TestPlayerWorld::destroyPlayer(sending);
}

// What the first-engine receiver heard: its methods' calls with their arguments as text.
std::vector<std::string> calls;
bool allowAnswer = true;
void receiverMethod(NativeCallInfo& call) {
  static const char* const names[] = {"hello", "allowInsecureDomain"};
  std::string line = std::string(names[call.index]) + "(";
  for (int32_t i = 0; i < call.argc; i++) {
    char* t = call.player->legacyBridge()->atomToCString(call.args[i]);
    line += (i ? "," : "") + std::string(t ? t : "");
    if (t) QZgc::systemFree(t);
  }
  calls.push_back(line + ")");
  if (call.index == 1) call.result = allowAnswer ? kTrueValue : kFalseValue;
}

// A first-engine listener of a real player receives a message through the segment: the receiver (of no
// security context, so that a message without the https flag is insecure) is asked allowInsecureDomain with
// the sender's domain, and when it agrees the method of the message is called on
// the object with the message's AMF0 arguments in their order; when it refuses nothing is called. A
// message whose arguments run past its end is dropped.
TEST(PlayerLocalConnections, AFirstEngineListenerIsCalledWithTheMessagesArguments) {
  PlayerParts parts;
  tarro::testing::TestPlayerWorld world(parts);
  tarro::testing::TestPlayer* p = world.makePlayer();
  const std::string name = "_lcargs" + std::to_string(getpid());
  PlayerLegacyObjectServices services(p);
  LegacyBridge& bridge = *p->legacyBridge();
  ScriptObject* receiver = nullptr;
  LocalConnectionManager* m = nullptr;
  p->enter([&] {
    receiver = bridge.createScriptObject();
    p->legacyBridge()->actionStack().push(objectAtom(receiver));  // kept on the stack for the test
    bridge.defineNativeFunction(receiver, p->internName("hello"), &receiverMethod, 0);
    bridge.defineNativeFunction(receiver, p->internName("allowInsecureDomain"), &receiverMethod, 1);
    m = PlayerLocalConnections::manager(p, false, true);
    void* at = world.gc->alloc(sizeof(LegacyLocalConnectionReceiver), QZgc::kZero | QZgc::kContainsPointers);
    ASSERT_TRUE(
        m->connect(new (at) LegacyLocalConnectionReceiver(&services, receiver, VexilString(name.c_str()))));
  });
  // A format-8 message from a remote sender of a.example calling hello("one", 2, true), cut short by
  // `cut` bytes.
  std::vector<std::string> statuses;
  auto send = [&](size_t cut) {
    p->enter([&] {
      LegacyAmf0Serializer writer(bridge, false);
      LocalConnectionHeader header;
      header.format = 8;
      header.target = name;
      header.domain = "a.example";
      header.version = 10;
      header.method = "hello";
      writeLocalConnectionHeader(writer.stream, header);
      for (ScriptAtom a : {kTrueValue, bridge.numberToAtom(2), bridge.cstringToNameAtom("one", 10)})
        writer.writeValue(a, false);
      const uint32_t length = uint32_t(writer.stream.position - int32_t(cut));
      ASSERT_TRUE(m->queueMessage(std::make_unique<Sender>(&statuses), 3, writer.stream.data, length));
    });
    p->enter([&] { m->idle(); });  // posts it
    p->enter([&] { m->idle(); });  // takes it for its listener
  };
  struct Case {
    bool allow;
    size_t cut;
    std::vector<std::string> heard;
  };
  for (const Case& c : std::vector<Case>{{true, 0, {"allowInsecureDomain(a.example)", "hello(one,2,true)"}},
                                         {false, 0, {"allowInsecureDomain(a.example)"}},
                                         {true, 1, {"allowInsecureDomain(a.example)"}}}) {
    calls.clear();
    allowAnswer = c.allow;
    send(c.cut);
    EXPECT_EQ(calls, c.heard) << c.allow << " " << c.cut;
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"status", "status", "status"}));
  p->enter([&] {
    m->closeAll();
    bridge.actionStack().pop();
  });
  tarro::testing::TestPlayerWorld::destroyPlayer(p);
}

}  // namespace
}  // namespace coreplayer
