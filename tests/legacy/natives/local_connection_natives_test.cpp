// The first engine's LocalConnection objects on a real player: the class made as content's class library
// makes it (a native constructor and its methods on the prototype), connects and sends through the player's
// own managers and the user's shared segment, and the messages and their onStatus answers arrive in the
// player's idle steps as its ticks run them.
#include "net/localconnection/legacy_local_connection.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "net/localconnection/player_local_connections.h"
#include "tests/legacy/legacy_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// The class's constructor with its methods on its prototype (method numbers as names' positions).
struct LocalConnectionClass {
  explicit LocalConnectionClass(LegacyPlayer& w) : w(w) {
    w.run([&] {
      constructor =
          w.keep(w.bridge().defineNativeClass(&legacyLocalConnectionNative, kLocalConnectionConstruct));
      ScriptObject* prototype = w.objectNamed(constructor, "prototype");
      static const char* const names[] = {"connect", "send", "close", "domain", "getPerUser", "setPerUser"};
      for (uint64_t i = 0; i < 6; i++)
        w.bridge().defineNativeFunction(prototype, w.name16(names[i]), &legacyLocalConnectionNative, i);
    });
  }
  ScriptObject* make() {
    ScriptObject* o = nullptr;
    w.run([&] { o = atomObject(w.construct(objectAtom(constructor), {})); });
    return o;
  }
  // A method of the object called as content calls it: what it answered, as text.
  std::string call(ScriptObject* o, const char* method, std::vector<ScriptAtom> args = {}) {
    std::string answer;
    w.run([&] {
      ScriptAtom f = kUndefinedValue;
      w.bridge().getPropertyByName(o, method, &f, 0, nullptr);
      answer = w.text(w.callValue(f, objectAtom(o), args, false));
    });
    return answer;
  }
  LegacyPlayer& w;
  ScriptObject* constructor = nullptr;
};

std::string unique(const char* name) {
  return name + std::to_string(getpid());
}

// Content of w.a.example whose objects have their contexts in the security layer's table.
class LegacyLocalConnectionTest : public ::testing::Test {
 protected:
  TestHome home{"legacy-lc"};
  LegacyPlayer w{home.path, 8, {}, "http://w.a.example/m.swf", "", true};
  LocalConnectionClass lc{w};
};

TEST_F(LegacyLocalConnectionTest, ConnectsUnderItsDomainAndRefusesTakenAndMalformedNames) {
  ASSERT_TRUE(w.started());
  ScriptObject* first = lc.make();
  ScriptObject* second = lc.make();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, kObjectLocalConnection);
  const std::string plain = unique("lc");
  const std::string underscored = "_" + plain;

  struct Case {
    ScriptObject* object;
    ScriptAtom name;
    const char* answer;
  };
  for (const Case& c : std::vector<Case>{{first, w.text16("a:b"), "false"},
                                         {first, w.text16(""), "false"},
                                         {first, intAtom(7), "false"},
                                         {first, w.text16(underscored), "true"},
                                         {second, w.text16(underscored), "false"},
                                         {second, w.text16(plain), "true"}})
    EXPECT_EQ(lc.call(c.object, "connect", {c.name}), c.answer) << w.text(c.name);
  w.run([&] {
    LocalConnectionManager* m = PlayerLocalConnections::manager(w.player(), false, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->listenerVersion(underscored.c_str(), 0), 3) << "a name with '_' is kept as it is";
    EXPECT_EQ(m->listenerVersion(("a.example:" + plain).c_str(), 0), 3) << "others get the superdomain";
    EXPECT_EQ(m->listenerVersion(plain.c_str(), 0), 0);
  });
  EXPECT_EQ(lc.call(first, "domain"), "w.a.example") << "version 8 content uses its exact domain";

  EXPECT_EQ(lc.call(first, "close"), "true");
  EXPECT_EQ(lc.call(first, "close"), "false") << "no longer registered";
  EXPECT_EQ(lc.call(second, "connect", {w.text16(underscored)}), "false") << "one name per object";
  EXPECT_EQ(lc.call(first, "connect", {w.text16(underscored)}), "true") << "the closed name is free again";
  EXPECT_EQ(lc.call(first, "close"), "true");

  w.player()->networkingMode = 2;
  EXPECT_EQ(lc.call(first, "connect", {w.text16(underscored)}), "false");
  EXPECT_EQ(lc.call(first, "send", {w.text16(underscored), w.text16("m")}), "false");
}

// A send reaches a listener of the same player through the segment: the method is called on the listening
// object with the arguments in their order, and the sender hears "status"; a send to a name nobody listens
// to is answered "error". Reserved method names, in any case, are refused at once.
TEST_F(LegacyLocalConnectionTest, ASendCallsTheListenersMethodAndReportsItsStatus) {
  ASSERT_TRUE(w.started());
  ScriptObject* listener = lc.make();
  ScriptObject* sender = lc.make();
  const ScriptAtom hello = w.recorder("hello");
  const ScriptAtom onStatus = w.recorder("onStatus", kUndefinedValue, [&](NativeCallInfo& call) {
    ScriptAtom level = kUndefinedValue;
    w.bridge().getPropertyByName(atomObject(call.args[0]), "level", &level, 0, nullptr);
    w.log.push_back("level " + w.text(level));
  });
  w.run([&] {
    listener->setSlot(w.name16("hello"), hello, 0);
    sender->setSlot(w.name16("onStatus"), onStatus, 0);
  });
  const std::string name = unique("lcsend");
  ASSERT_EQ(lc.call(listener, "connect", {w.text16(name)}), "true");

  for (const char* reserved : {"allowdomain", "CONNECT", "onStatus"})
    EXPECT_EQ(lc.call(sender, "send", {w.text16(name), w.text16(reserved)}), "false") << reserved;
  EXPECT_EQ(lc.call(sender, "send", {w.text16(name)}), "false") << "no method";

  // What the ticks made the objects hear: the listener's calls with their arguments, the sender's levels.
  auto heard = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : w.log)
      if (line.rfind("hello", 0) == 0)
        lines.push_back("hello" + line.substr(line.find(']') + 1));
      else if (line.rfind("level", 0) == 0)
        lines.push_back(line);
    w.log.clear();
    return lines;
  };
  EXPECT_EQ(lc.call(sender, "send", {w.text16(name), w.text16("hello"), w.text16("one"), intAtom(2)}),
            "true");
  w.playing().runFor(100, 10);
  EXPECT_EQ(heard(), (std::vector<std::string>{"level status", "hello one 2"}));

  EXPECT_EQ(lc.call(sender, "send", {w.text16(unique("nobody")), w.text16("hello")}), "true");
  w.playing().runFor(100, 10);
  EXPECT_EQ(heard(), std::vector<std::string>{"level error"});
  EXPECT_EQ(lc.call(listener, "close"), "true");
}

// isPerUser chooses the per-user scope until the object is first used; a change afterwards is refused with
// the player's diagnostic.
TEST(LegacyLocalConnection, IsPerUserIsFixedByTheFirstUse) {
  TestHome home("legacy-lc-peruser");
  LegacyPlayer w(home.path, 8);
  ASSERT_TRUE(w.started());
  LocalConnectionClass lc(w);
  ScriptObject* o = lc.make();
  EXPECT_EQ(lc.call(o, "getPerUser"), "false");
  lc.call(o, "setPerUser", {kTrueValue});
  EXPECT_EQ(lc.call(o, "getPerUser"), "true");
  const std::string name = unique("_lcuser");
  ASSERT_EQ(lc.call(o, "connect", {w.text16(name)}), "true");
  w.run([&] {
    EXPECT_EQ(PlayerLocalConnections::manager(w.player(), true, false)->listenerVersion(name.c_str(), 0), 3);
    EXPECT_EQ(PlayerLocalConnections::manager(w.player(), false, false), nullptr);
  });
  const size_t before = w.consoleLines().size();
  lc.call(o, "setPerUser", {kFalseValue});
  EXPECT_EQ(lc.call(o, "getPerUser"), "true");
  EXPECT_EQ(w.consoleLines().size(), before + 1) << "the refused change is reported";
  EXPECT_EQ(lc.call(o, "close"), "true");
}

}  // namespace
}  // namespace tarro::testing
