// The first engine's global object as the player builds it: nothing enumerates, "_global" and
// capabilities' "Query" are gone, System.capabilities carries the query string, and a NetConnection
// starts unconnected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class GlobalObject : public ::testing::Test {
 protected:
  void SetUp() override { p = world.makePlayer(); }
  void TearDown() override { p->closeProtected(); }
  PropertyEntry* own(ScriptObject* o, const char* name) { return o->findOwn(p->internName(name), true); }
  ScriptObject* object(ScriptObject* o, const char* name) {
    PropertyEntry* e = own(o, name);
    return e ? atomObject(e->plainValue()) : nullptr;
  }
  std::string text(ScriptObject* o, const char* name) {
    PropertyEntry* e = own(o, name);
    StringRep16* s = e ? atomString(e->plainValue()) : nullptr;
    if (!s) return "<none>";
    char* t = duplicateStringText(s);
    std::string r(t);
    QZgc::systemFree(t);
    return r;
  }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
};

TEST_F(GlobalObject, BuiltOnceWithoutGlobalAndNothingEnumerates) {
  p->enter([&] {
    EXPECT_EQ(p->getGlobalObject(false), nullptr);
    ScriptObject* g = p->getGlobalObject(true);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(p->getGlobalObject(true), g);
    EXPECT_EQ(own(g, "_global"), nullptr);
    for (const char* name : {"ASnative", "ASconstructor", "Object", "Function", "NaN", "Infinity", "Date",
                             "System", "NetConnection", "SharedObject"})
      EXPECT_NE(own(g, name), nullptr) << name;
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, g, false);
    int count = 0;
    while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
      EXPECT_TRUE(slot->attributes() & kPropDontEnum);
      count++;
    }
    EXPECT_EQ(count, 10);
    EXPECT_FALSE(p->buildingGlobal);
  });
}

TEST_F(GlobalObject, CapabilitiesCarryTheQueryString) {
  p->enter([&] {
    ScriptObject* caps = object(object(p->getGlobalObject(true), "System"), "capabilities");
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(own(caps, "Query"), nullptr);
    const std::string server = text(caps, "serverString");
    EXPECT_EQ(server, p->capabilitiesString);
    EXPECT_EQ(server.rfind("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=", 0), 0u) << server;
    // The density of the default device: a phone at scale 2.
    for (const char* part : {"&PT=Desktop", "&WD=t", "&TLS=t", "&ML=5.1", "&DP=326"})
      EXPECT_NE(server.find(part), std::string::npos) << part;
    const std::string v = server.substr(server.find("&V=") + 3);
    EXPECT_EQ(v.find(' '), std::string::npos);
    EXPECT_NE(v.find("%20"), std::string::npos);
    EXPECT_NE(v.find("%2C"), std::string::npos);
    EXPECT_EQ(text(caps, "playerType"), "Desktop");
    EXPECT_EQ(text(caps, "version"), CorePlayer::platformVersionText());
  });
}

TEST_F(GlobalObject, ANewConnectionIsNotConnected) {
  p->enter([&] {
    ScriptObject* nc = object(p->getGlobalObject(true), "NetConnection");
    ASSERT_NE(nc, nullptr);
    ScriptObject* prototype = object(nc, "prototype");
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(object(prototype, "constructor"), nc);
    EXPECT_EQ(text(prototype, "proxyType"), "none");
    EXPECT_NE(object(prototype, "farNonce"), nullptr);

    ScriptObject* instance = p->legacyBridge()->createScriptObject();
    NativeCallInfo call;
    call.player = p;
    call.thisValue = objectAtom(instance);
    call.constructing = true;
    nc->native()(call);
    PropertyEntry* connected = own(instance, "isConnected");
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->plainValue(), kFalseValue);
    EXPECT_EQ(connected->attributes() & 7, 7u);
    // The rest of the construction is the class dispatcher's (tests/net/rtmp/connection).
  });
}

TEST_F(GlobalObject, ObjectFunctionAndTheClassesComeFromTheNativeTable) {
  p->enter([&] {
    ScriptObject* g = p->getGlobalObject(true);
    ScriptObject* function = object(g, "Function");
    ASSERT_NE(function, nullptr);
    ScriptObject* functionPrototype = object(function, "prototype");
    ASSERT_NE(functionPrototype, nullptr);
    for (const char* name : {"Object", "Function"}) {
      ScriptObject* f = object(g, name);
      ASSERT_NE(f, nullptr) << name;
      // Class 101's dispatcher is not linked yet: its table entry still makes the function.
      EXPECT_EQ(f->native(), object(g, "Object")->native()) << name;
      EXPECT_NE(f->native(), nullptr) << name;
      EXPECT_EQ(f->nativeIndex(), 9u) << name;
      EXPECT_EQ(object(f, "__proto__"), functionPrototype) << name;
      EXPECT_NE(object(f, "prototype"), nullptr) << name;
      EXPECT_EQ(f->globalName(), p->internName(name)) << name;
    }
    EXPECT_TRUE(own(g, "Function")->attributes() & kPropVersion6);
    ScriptObject* date = object(g, "Date");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->nativeIndex(), 256u);
    EXPECT_NE(object(date, "prototype"), nullptr);
    ScriptObject* connect = object(object(object(g, "NetConnection"), "prototype"), "farID");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->nativeIndex(), 8u);
    EXPECT_EQ(g->debuggerKey(), ScriptObject::kGlobalDebuggerKey);
  });
}

TEST_F(GlobalObject, PrivateBytesReadsWholePagesAndIgnoresStores) {
  p->enter([&] {
    ScriptObject* system = object(p->getGlobalObject(true), "System");
    ASSERT_NE(system, nullptr);
    LegacyBridge& bridge = *p->legacyBridge();
    auto read = [&] {
      ScriptAtom v = kUndefinedValue;
      EXPECT_TRUE(bridge.getPropertyByName(system, "privateBytes", &v, 0, nullptr));
      return bridge.toNumber(v, false);
    };
    const double bytes = read();
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(std::fmod(bytes, 4096.0), 0.0);
    system->setSlot(p->internName("privateBytes"), intAtom(5), 0);
    const double again = read();
    EXPECT_NE(again, 5.0);
    EXPECT_EQ(std::fmod(again, 4096.0), 0.0);
  });
}

TEST_F(GlobalObject, NativesCalledThroughTheBridgeSeeThePlayerAndOneDepthLimit) {
  static CorePlayer* seen = nullptr;
  p->enter([&] {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* f = bridge.newNativeFunction([](NativeCallInfo& call) { seen = call.player; }, 0);
    bridge.callFunction(nullptr, nullptr, kUndefinedValue, 0, false, f, kCallPlain);
    bridge.actionStack().pop();
    EXPECT_EQ(seen, p);
    // A movie's script limits replace the depth of every kind of call.
    p->setMaxRecursionDepth(32);
    EXPECT_EQ(bridge.callDepthLimit, 32);
    EXPECT_EQ(p->maxRecursionDepth, 32);
  });
}

}  // namespace
}  // namespace tarro::testing
