// The bridge and the SharedObject natives over the natives' shared world (the real platform library with
// the natives linked), with the real shared-object list over a documents directory of the test's own: the
// conversions between the engines, invoke and its security-context scope, and the natives' checks and
// results through the compiled members.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/telemetry.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/shared_object_connection.h"
#include "net/security/security_context.h"
#include "net/security/security_services.h"
#include "platform/host/files/file_manager.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "storage/sharedobject/natives/shared_object_natives.h"
#include "storage/sharedobject/natives/shared_object_object.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_remote.h"
#include "tests/natives/support/natives_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/date_object.h"

namespace natives_testing {
namespace {

namespace fs = std::filesystem;
using coreplayer::ScriptAtom;
using korvex::Atom;

// A class of the native table that no subsystem here links (the host URL query); its dispatcher is put back
// after each test.
constexpr int32_t kProbeClass = 2198;

constexpr const char* kSharedHome = "TARRO_SHARED_OBJECT_TEST_HOME";

struct HomeParts : coreplayer::PlayerParts {
  HomeParts() {
    // A death test's child re-runs its test in a new process: it is given its parent's home.
    const char* shared = std::getenv(kSharedHome);
    home =
        shared ? fs::path(shared) : fs::temp_directory_path() / ("so-natives-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Documents");
    coreplayer::installSharedObjects(*this);
  }
  ~HomeParts() override { fs::remove_all(home); }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>((home / "Documents").string());
  }
  // The security-context table, for the cases that need real contexts.
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    if (!contexts) return PlayerParts::security(p);
    return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
  }
  fs::path home;
  bool contexts = false;
};

// The probe class's dispatcher: answers its argument count plus the method number times 1000, records
// the security context in force, and throws a script error for method 7.
struct Probe {
  QZgc::GCObject* contextSeen = nullptr;
  int32_t calls = 0;
  korvex::Toplevel* toplevel = nullptr;
};
Probe probe;

void probeDispatcher(coreplayer::NativeCallInfo& call) {
  probe.calls++;
  probe.contextSeen = call.player->currentSecurityContext;
  if (call.index == 7) probe.toplevel->throwError(2000);
  double sum = 0;
  for (int32_t i = 0; i < call.argc; i++) sum += coreplayer::atomDouble(call.args[i]);
  call.result =
      coreplayer::numberAtom(call.player->collector(), call.argc + 1000.0 * double(call.index) + sum);
}

class SharedObjectNativesTest : public NativesWorld {
 protected:
  SharedObjectNativesTest() : NativesWorld(parts) {}
  void SetUp() override {
    NativesWorld::SetUp();
    savedDispatcher = coreplayer::legacyNativeClass(kProbeClass);
    coreplayer::registerLegacyNativeClass(kProbeClass, &probeDispatcher);
    probe = Probe{};
    probe.toplevel = toplevel;
    player->rootMovie()->url = "http://example.test/game.swf";
  }
  void TearDown() override {
    coreplayer::registerLegacyNativeClass(kProbeClass, savedDispatcher);
    NativesWorld::TearDown();
  }
  coreplayer::NativeHandler savedDispatcher = nullptr;

  korvex::ClassClosure* sharedObjectClass() {
    return platformClass(scripts_platform_ids::kClass_SharedObject);
  }
  Atom getLocal(const char* name, Atom localPath = korvex::kNullObjectAtom, bool secure = false) {
    return call(sharedObjectClass()->toAtom(), "getLocal",
                {name ? str(name) : korvex::kNullObjectAtom, localPath,
                 secure ? korvex::kTrueAtom : korvex::kFalseAtom});
  }
  static coreplayer::SharedObjectObject* so(Atom a) {
    return static_cast<coreplayer::SharedObjectObject*>(object(a));
  }
  std::vector<std::string> solFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(parts.home))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    return out;
  }
  coreplayer::LegacyBridge* bridge() { return player->legacyBridge(); }

  HomeParts parts;
};

TEST(PointerHashtableTest, CapacityFollowsTheLiveEntries) {
  coreplayer::PointerHashtable shared(0);
  EXPECT_TRUE(shared.usesSharedTable());
  EXPECT_EQ(shared.capacity(), 4u);
  shared.put(reinterpret_cast<void*>(0x1000), 5);
  EXPECT_FALSE(shared.usesSharedTable()) << "the first entry leaves the shared table";
  EXPECT_EQ(shared.get(reinterpret_cast<void*>(0x1000)), 5u);

  coreplayer::PointerHashtable t;
  EXPECT_EQ(t.capacity(), 16u);
  std::vector<uintptr_t> keys;
  for (uintptr_t i = 1; i <= 9; i++) keys.push_back(i * 0x40);
  for (uintptr_t k : keys) t.put(reinterpret_cast<void*>(k), k + 1);
  EXPECT_EQ(t.capacity(), 32u) << "doubled once 2 x live passed the capacity";
  for (uintptr_t k : keys) ASSERT_EQ(t.get(reinterpret_cast<void*>(k)), k + 1);
  for (uintptr_t i = 0; i < 2; i++) t.remove(reinterpret_cast<void*>(keys[i]));
  EXPECT_EQ(t.capacity(), 32u) << "7 live entries are not below a fifth of 32";
  t.remove(reinterpret_cast<void*>(keys[2]));
  EXPECT_EQ(t.capacity(), 16u) << "6 live entries are";
  for (uintptr_t i = 3; i < 8; i++) t.remove(reinterpret_cast<void*>(keys[i]));
  EXPECT_EQ(t.capacity(), 16u) << "never halved under 16";
  EXPECT_EQ(t.get(reinterpret_cast<void*>(keys[8])), keys[8] + 1);
  EXPECT_FALSE(t.contains(reinterpret_cast<void*>(keys[0])));
}

TEST_F(SharedObjectNativesTest, ConversionsCrossTwinsWrappersAndGraphs) {
  run([&] {
    // A plain object crosses as a wrapper and comes back as itself.
    Atom plain = construct(toplevel->objectClass());
    keep[2] = object(plain);
    ScriptAtom wrapped = coreplayer::AVM1Bridge::toScriptAtom(core, plain, nullptr);
    ASSERT_NE(coreplayer::ScriptObjectWrapper::of(coreplayer::atomObject(wrapped)), nullptr);
    EXPECT_EQ(coreplayer::AVM1Bridge::fromScriptAtom(core, wrapped), plain);

    // A SharedObject gives its own twin; one without a twin gives undefined.
    Atom local = getLocal("conv");
    keep[3] = object(local);
    EXPECT_EQ(coreplayer::AVM1Bridge::toScriptAtom(core, local, nullptr),
              coreplayer::objectAtom(so(local)->legacyObject()));
    Atom bare = construct(sharedObjectClass());
    keep[4] = object(bare);
    EXPECT_EQ(coreplayer::AVM1Bridge::toScriptAtom(core, bare, nullptr), coreplayer::kUndefinedValue);

    // Primitives.
    const std::pair<Atom, const char*> primitives[] = {{korvex::kNullObjectAtom, "null"},
                                                       {korvex::kUndefinedAtom, "undefined"},
                                                       {korvex::kTrueAtom, "true"},
                                                       {integer(-7), "-7"},
                                                       {num(2.5), "2.5"},
                                                       {str("héllo"), "héllo"}};
    for (const auto& [value, expected] : primitives)
      EXPECT_EQ(text(coreplayer::AVM1Bridge::fromScriptAtom(
                    core, coreplayer::AVM1Bridge::toScriptAtom(core, value, nullptr))),
                expected);

    // A legacy graph: a.self = a, a.b and a.c the same object, a hidden and a function-valued property.
    coreplayer::LegacyBridge* b = bridge();
    const int32_t version = b->host().contentVersion();
    coreplayer::ScriptObject* a = b->createScriptObject();
    coreplayer::ScriptObject* shared = b->createScriptObject();
    keep[5] = a;
    a->setSlot(b->cstringToNameAtom("self", version), coreplayer::objectAtom(a), 0);
    a->setSlot(b->cstringToNameAtom("b", version), coreplayer::objectAtom(shared), 0);
    a->setSlot(b->cstringToNameAtom("c", version), coreplayer::objectAtom(shared), 0);
    a->setSlot(b->cstringToNameAtom("n", version), coreplayer::intAtom(3), 0);
    a->setSlot(b->cstringToNameAtom("hidden", version), coreplayer::intAtom(4), coreplayer::kPropDontEnum);
    a->setSlot(b->cstringToNameAtom("f", version),
               coreplayer::objectAtom(b->newNativeFunction(&probeDispatcher, 0)), 0);
    Atom converted = coreplayer::AVM1Bridge::fromScriptAtom(core, coreplayer::objectAtom(a));
    ASSERT_TRUE(korvex::isObject(converted));
    EXPECT_EQ(get(converted, "self"), converted) << "the cycle converts into a script cycle";
    EXPECT_EQ(get(converted, "b"), get(converted, "c")) << "an object reached twice converts once";
    EXPECT_EQ(number(get(converted, "n")), 3);
    EXPECT_EQ(get(converted, "hidden"), korvex::kUndefinedAtom);
    EXPECT_EQ(get(converted, "f"), korvex::kUndefinedAtom);

    // Legacy Dates: the stored time through TimeClip, or the current time when none is stored.
    auto legacyDate = [&](ScriptAtom stored) {
      coreplayer::ScriptObject* d = b->createScriptObject();
      keep[7] = d;
      d->kind = coreplayer::kObjectDate;
      d->setPrimitive(stored);
      Atom converted = coreplayer::AVM1Bridge::fromScriptAtom(core, coreplayer::objectAtom(d));
      return static_cast<korvex::DateObject*>(object(converted))->time();
    };
    EXPECT_TRUE(std::isnan(legacyDate(b->numberToAtom(8.64e15 + 1))));
    const double half = legacyDate(b->numberToAtom(-0.5));
    EXPECT_EQ(half, 0);
    EXPECT_FALSE(std::signbit(half)) << "-0 becomes +0";
    const double before = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
    EXPECT_GE(legacyDate(coreplayer::kUndefinedValue), before) << "no stored time: the current time";

    // Deep mode copies a script cycle into a legacy cycle.
    Atom cyclic = construct(toplevel->objectClass());
    keep[6] = object(cyclic);
    set(cyclic, "me", cyclic);
    set(cyclic, "v", integer(9));
    coreplayer::PointerHashtable map(16);
    ScriptAtom deep = coreplayer::AVM1Bridge::toScriptAtom(core, cyclic, &map);
    coreplayer::ScriptObject* copy = coreplayer::atomObject(deep);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(coreplayer::ScriptObjectWrapper::of(copy), nullptr);
    coreplayer::PropertyEntry* me = copy->findOwn(b->cstringToNameAtom("me", version), true);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->plainValue(), deep);
  });
}

TEST_F(SharedObjectNativesTest, InvokeReachesTheTwinsDispatcherInTheTwinsContext) {
  run([&] {
    Atom bare = construct(sharedObjectClass());
    keep[2] = object(bare);
    auto* o = so(bare);
    Atom args[2] = {integer(1), integer(2)};
    EXPECT_EQ(o->invoke(2, args, 2), korvex::kUndefinedAtom) << "no twin";
    EXPECT_EQ(probe.calls, 0);

    coreplayer::ScriptObjectWrapper* twin = coreplayer::AVM1Bridge::wrapScriptObject(player, o);
    QZgc::GCObject* own = player->rootMovie()->securityContext;
    twin->setSecurityContext(reinterpret_cast<QZgc::GCObject*>(twin), nullptr);
    o->setLegacyObject(twin);
    o->legacyClassId = 999999;
    EXPECT_EQ(o->invoke(2, args, 2), korvex::kUndefinedAtom) << "an unknown class id";
    o->legacyClassId = kProbeClass;
    EXPECT_EQ(number(o->invoke(2, args, 2)), 2 + 2000 + 3);
    EXPECT_EQ(probe.contextSeen, reinterpret_cast<QZgc::GCObject*>(twin)) << "the twin's context is in force";
    EXPECT_EQ(player->currentSecurityContext, nullptr);

    // 500 arguments sit on the native stack, 501 in the alloca area: the same answer.
    for (uint32_t n : {500u, 501u}) {
      korvex::ArrayObject* array = korvex::ArrayClass::of(toplevel)->newArray();
      keep[3] = array;
      for (uint32_t i = 0; i < n; i++) array->setUintProperty(i, integer(1));
      EXPECT_EQ(number(o->invokeWithArgsArray(1, array)), n + 1000.0 + n) << n;
    }

    // A script error unwinding through the call restores the context.
    player->currentSecurityContext = own;
    EXPECT_EQ(errorOf([&] { o->invoke(7, args, 0); }), 2000);
    EXPECT_EQ(player->currentSecurityContext, own);
    player->currentSecurityContext = nullptr;
  });
}

// An argument array of 2^29 elements ends through the collector's too-large-allocation abort: the entry
// is abandoned before the call (in a child process, whose heap the abort leaves behind).
TEST_F(SharedObjectNativesTest, AnArgumentArrayOf2To29ElementsAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool reached = false;
        run([&] {
          Atom local = getLocal("huge");
          keep[2] = object(local);
          korvex::ArrayObject* array = korvex::ArrayClass::of(toplevel)->newArray();
          keep[3] = array;
          array->setLengthProperty(1u << 29);
          so(local)->invokeWithArgsArray(1, array);
          reached = true;
        });
        std::_Exit(reached || probe.calls ? 1 : 3);
      },
      ::testing::ExitedWithCode(3), "too-large object");
}

TEST_F(SharedObjectNativesTest, GetLocalChecksItsArgumentsAndFindsTheSameObject) {
  run([&] {
    EXPECT_EQ(errorOf([&] { getLocal(nullptr); }), 2007);
    EXPECT_EQ(errorOf([&] { getLocal("has space"); }), 2134);
    EXPECT_EQ(errorOf([&] { getLocal("x", korvex::kNullObjectAtom, true); }), 2134) << "secure from http:";
    player->networkingMode = 2;
    EXPECT_EQ(errorOf([&] { getLocal("x"); }), 2146);
    player->networkingMode = 0;

    Atom first = getLocal("same");
    keep[2] = object(first);
    EXPECT_EQ(getLocal("same"), first);
    EXPECT_NE(getLocal("other"), first);

    EXPECT_EQ(errorOf([&] { set(first, "objectEncoding", integer(1)); }), 2008);
    EXPECT_EQ(errorOf([&] { set(first, "client", korvex::kNullObjectAtom); }), 2004);
    EXPECT_EQ(errorOf([&] { set(first, "client", integer(3)); }), 2004);
    EXPECT_EQ(
        errorOf([&] { call(sharedObjectClass()->toAtom(), "deleteAll", {str("http://example.test")}); }),
        2014);
    EXPECT_EQ(
        errorOf([&] { call(sharedObjectClass()->toAtom(), "getDiskUsage", {str("http://example.test")}); }),
        2014);
    EXPECT_EQ(get(sharedObjectClass()->toAtom(), "preventBackup"), korvex::kFalseAtom) << "below level 29";
    EXPECT_EQ(errorOf([&] { call(first, "invoke", {integer(2)}); }), 1069) << "content cannot reach invoke";
  });
}

// What "onStatus" of the legacy System object received: the info object's three fields.
std::vector<std::string> statusSeen;
coreplayer::LegacyBridge* statusBridge = nullptr;

void recordStatus(coreplayer::NativeCallInfo& call) {
  coreplayer::LegacyBridge* b = statusBridge;
  coreplayer::ScriptObject* info = call.argc > 0 ? coreplayer::atomObject(call.args[0]) : nullptr;
  if (!info) return;
  for (const char* key : {"code", "level", "description"}) {
    coreplayer::PropertyEntry* slot =
        info->findOwn(b->cstringToNameAtom(key, b->host().contentVersion()), true);
    char* value = slot ? b->atomToCString(slot->plainValue()) : nullptr;
    statusSeen.push_back(value ? value : "");
    if (value) QZgc::systemFree(value);
  }
}

TEST_F(SharedObjectNativesTest, ARefusedGetLocalReportsTheFailureToTheLegacySystemObject) {
  run([&] {
    coreplayer::LegacyBridge* b = statusBridge = bridge();
    const int32_t version = b->host().contentVersion();
    coreplayer::ScriptObject* global = player->getGlobalObject(true);
    ASSERT_NE(global, nullptr);
    coreplayer::ScriptObject* system = b->createScriptObject();
    global->setSlot(b->cstringToNameAtom("System", version), coreplayer::objectAtom(system), 0);
    b->defineNativeFunction(system, b->cstringToNameAtom("onStatus", version), &recordStatus, 0);
    statusSeen.clear();
    EXPECT_EQ(errorOf([&] { getLocal("has space"); }), 2134);
    EXPECT_EQ(statusSeen,
              (std::vector<std::string>{"SharedObject.Failed", "error", "Could not create shared object."}));
    statusSeen.clear();
    EXPECT_EQ(errorOf([&] { getLocal("x", korvex::kNullObjectAtom, true); }), 2134);
    EXPECT_EQ(statusSeen.size(), 3u) << "a secure object from http: content";
  });
}

TEST_F(SharedObjectNativesTest, ALegacyObjectBecomesALocalSharedObjectThroughTheDispatcher) {
  run([&] {
    coreplayer::LegacyBridge* b = bridge();
    const int32_t version = b->host().contentVersion();
    auto dispatch = [&](coreplayer::ScriptObject* self, int32_t method, std::vector<ScriptAtom> args) {
      return coreplayer::AVM1Bridge::callLegacyNative(player, nullptr, &coreplayer::legacySharedObjectNative,
                                                      self, nullptr, method, args.data(),
                                                      int32_t(args.size()));
    };
    auto text16 = [&](const char* t) {
      return coreplayer::stringAtom(
          coreplayer::VexilString16::fromUtf8(b->host().strings(), t, version).rep());
    };
    // 204: a plain legacy object becomes a local shared object with a data object of its own.
    coreplayer::ScriptObject* legacy = b->createScriptObject();
    keep[2] = legacy;
    EXPECT_EQ(dispatch(nullptr, 204,
                       {coreplayer::objectAtom(legacy), text16("old"), coreplayer::kNullValue,
                        coreplayer::kFalseValue}),
              coreplayer::kTrueValue);
    EXPECT_EQ(legacy->kind, coreplayer::storage::kObjectSharedObject);
    coreplayer::PropertyEntry* dataSlot = legacy->findOwn(b->cstringToNameAtom("data", version), true);
    ASSERT_NE(dataSlot, nullptr);
    coreplayer::ScriptObject* data = coreplayer::atomObject(dataSlot->plainValue());
    data->setSlot(b->cstringToNameAtom("level", version), coreplayer::intAtom(7), 0);
    EXPECT_EQ(dispatch(legacy, 2, {}), coreplayer::kTrueValue) << "the store marked the record dirty";
    EXPECT_EQ(dispatch(legacy, 999, {}), coreplayer::kUndefinedValue) << "an unknown method";
    ASSERT_EQ(solFiles(), (std::vector<std::string>{"old.sol"}));
    const double size = coreplayer::atomDouble(dispatch(legacy, 4, {}));
    EXPECT_GT(size, 20);
    EXPECT_EQ(dispatch(nullptr, 204,
                       {coreplayer::objectAtom(legacy), text16("again"), coreplayer::kNullValue,
                        coreplayer::kFalseValue}),
              coreplayer::kFalseValue)
        << "an object already bound";

    EXPECT_EQ(dispatch(nullptr, 207, {text16("http://example.test")}), coreplayer::kUndefinedValue)
        << "ordinary content gets no disk usage (the natives raise #2014)";
  });
}

// With the security-context table: privileged content (application content) reaches deleteAll and
// getDiskUsage of a domain.
class PrivilegedSharedObjectTest : public SharedObjectNativesTest {
 protected:
  PrivilegedSharedObjectTest() { parts.contexts = true; }
};

TEST_F(PrivilegedSharedObjectTest, DeleteAllAndGetDiskUsageServeApplicationContent) {
  run([&] {
    Atom saved = getLocal("progress");
    keep[2] = object(saved);
    set(get(saved, "data"), "level", integer(3));
    ASSERT_EQ(text(call(saved, "flush")), "flushed");
    ASSERT_EQ(solFiles().size(), 1u);
    EXPECT_EQ(
        errorOf([&] { call(sharedObjectClass()->toAtom(), "getDiskUsage", {str("http://example.test")}); }),
        2014)
        << "web content";

    coreplayer::ScriptPlayer* movie = player->rootMovie();
    const std::string webUrl = movie->url;
    movie->url = "app:/Main.swf";
    coreplayer::SecurityContext* app = player->securityServices()->findOrCreateMovieContext(
        movie, coreplayer::SecurityContextTable::kLocalWithFile, true);
    movie->url = webUrl;
    ASSERT_NE(app, nullptr);
    QZgc::GCObject* appContext = player->securityServices()->objectOf(app);
    ASSERT_TRUE(player->securityServices()->hasStoragePrivilege(appContext));
    coreplayer::CurrentContextScope scope(player, appContext);
    EXPECT_GE(number(call(sharedObjectClass()->toAtom(), "getDiskUsage", {str("http://example.test")})),
              1024);
    EXPECT_EQ(number(call(sharedObjectClass()->toAtom(), "deleteAll", {str("http://a.example.test")})), 0)
        << "\"http://a.\" stands for \"http://\"";
    EXPECT_TRUE(solFiles().empty());
  });
}

// The connection's side of a remote object: it keeps what was sent.
class FakeConnection : public coreplayer::SharedObjectConnection {
 public:
  explicit FakeConnection(uint32_t encoding) : encoding_(encoding) {}
  std::string uri() const override { return "rtmp://media.test/room"; }
  uint32_t objectEncoding() const override { return encoding_; }
  bool sendMessage(uint8_t, const uint8_t* body, int32_t length, uint32_t) override {
    sent++;
    last.assign(body, body + length);
    return true;
  }
  int32_t sent = 0;
  std::vector<uint8_t> last;

 private:
  uint32_t encoding_;
};

TEST_F(SharedObjectNativesTest, GetRemoteFindsItsRecordAndTheServerReachesItsData) {
  run([&] {
    auto getRemote = [&](Atom name, Atom persistence) {
      return call(sharedObjectClass()->toAtom(), "getRemote",
                  {name, str("rtmp://media.test/room"), persistence, korvex::kFalseAtom});
    };
    EXPECT_EQ(errorOf([&] { getRemote(korvex::kNullObjectAtom, korvex::kFalseAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { getRemote(str("room"), integer(3)); }), 2005) << "neither a String nor a Boolean";
    Atom remote = getRemote(str("room"), korvex::kFalseAtom);
    keep[2] = object(remote);
    EXPECT_EQ(getRemote(str("room"), korvex::kFalseAtom), remote);
    EXPECT_EQ(number(get(remote, "objectEncoding")), 3) << "unattached: the connections' default";
    EXPECT_EQ(errorOf([&] { set(remote, "objectEncoding", integer(0)); }), 1074);

    EXPECT_EQ(errorOf([&] { call(remote, "connect", {korvex::kNullObjectAtom}); }), 2139)
        << "connect answering false";
    // setProperty compares with abstract equality: 5 over "5" marks nothing, 6 marks the property.
    set(get(remote, "data"), "n", str("5"));
    call(remote, "setProperty", {str("n"), integer(5)});
    EXPECT_TRUE(so(remote)->pending.empty());
    call(remote, "setProperty", {str("n"), integer(6)});
    EXPECT_EQ(so(remote)->pending["n"], 1);
    so(remote)->pending.clear();

    coreplayer::storage::SharedObjectCore* record = so(remote)->record;
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isLocal());
    record->needsSync = false;
    FakeConnection connection(0);
    ASSERT_TRUE(coreplayer::storage::connectSharedObject(*record, &connection, nullptr));
    EXPECT_EQ(connection.sent, 1);
    EXPECT_EQ(number(get(remote, "objectEncoding")), 0) << "attached: its connection's";
    // send calls the server's handler: one send event, every argument an AMF0 value.
    call(remote, "send");
    EXPECT_EQ(connection.sent, 1) << "nothing without a handler name";
    call(remote, "send", {str("hello"), integer(1)});
    ASSERT_EQ(connection.sent, 2);
    const std::vector<uint8_t> event = {6,   0,   0,    0,    17,   2, 0, 5, 'h', 'e', 'l',
                                        'l', 'o', 0x00, 0x3F, 0xF0, 0, 0, 0, 0,   0,   0};
    ASSERT_GE(connection.last.size(), event.size());
    EXPECT_EQ(
        std::vector<uint8_t>(connection.last.end() - std::ptrdiff_t(event.size()), connection.last.end()),
        event);
    EXPECT_EQ(std::vector<uint8_t>(connection.last.begin(), connection.last.begin() + 6),
              (std::vector<uint8_t>{0, 4, 'r', 'o', 'o', 'm'}));
    // The server's use success and a change of "x" to 1, through the entry the RTMP layer calls.
    const std::vector<uint8_t> body = {0, 4, 'r', 'o',  'o',  'm',  0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0,   0,    11,   0,    0, 0, 0, 4, 0, 0, 0, 12,
                                       0, 1, 'x', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    ASSERT_NE(coreplayer::sharedObjectMessageHandlers().read, nullptr);
    coreplayer::sharedObjectMessageHandlers().read(player, &connection, 19, body.data(),
                                                   int32_t(body.size()));
    EXPECT_EQ(number(get(get(remote, "data"), "x")), 1);
    coreplayer::sharedObjectMessageHandlers().disconnect(player, &connection);
    EXPECT_EQ(record->connection, nullptr);
  });
}

// The dispatcher's connect attaches the record to the connection the connection layer finds for its legacy
// NetConnection argument (a fake stands in for the layer), with the parameter after "?" in the use message.
FakeConnection* gLookupConnection = nullptr;
coreplayer::ScriptObject* gLookupObject = nullptr;

TEST_F(SharedObjectNativesTest, ConnectAttachesTheRecordToItsArgumentsConnection) {
  run([&] {
    Atom remote = call(sharedObjectClass()->toAtom(), "getRemote",
                       {str("lobby"), str("rtmp://media.test/room"), korvex::kFalseAtom, korvex::kFalseAtom});
    keep[2] = object(remote);
    FakeConnection connection(0);
    gLookupConnection = &connection;
    gLookupObject = bridge()->createScriptObject();
    keep[3] = gLookupObject;
    coreplayer::ScriptObject* other = bridge()->createScriptObject();
    keep[4] = other;
    coreplayer::setSharedObjectConnectionLookup(
        [](coreplayer::ScriptObject* o) -> coreplayer::SharedObjectConnection* {
          return o == gLookupObject ? gLookupConnection : nullptr;
        });
    auto connect = [&](coreplayer::ScriptObject* nc) {
      coreplayer::ScriptAtom args[] = {coreplayer::objectAtom(nc),
                                       bridge()->cstringToNameAtom("p=1", player->contentVersion())};
      coreplayer::NativeCallInfo info;
      info.player = player;
      info.thisValue = coreplayer::objectAtom(so(remote)->legacyObject());
      info.index = 0;
      info.args = args;
      info.argc = 2;
      coreplayer::legacySharedObjectNative(info);
      return info.result;
    };
    EXPECT_EQ(connect(other), coreplayer::kFalseValue) << "an object without a connection";
    EXPECT_EQ(connection.sent, 0);
    EXPECT_EQ(connect(gLookupObject), coreplayer::kTrueValue);
    EXPECT_EQ(so(remote)->record->connection, &connection);
    ASSERT_EQ(connection.sent, 1);
    const std::string body(connection.last.begin(), connection.last.end());
    EXPECT_NE(body.find("lobby?p=1"), std::string::npos) << "the use message carries the parameter";
    coreplayer::sharedObjectMessageHandlers().disconnect(player, &connection);
    coreplayer::setSharedObjectConnectionLookup(nullptr);
    gLookupConnection = nullptr;
    gLookupObject = nullptr;
  });
}

TEST_F(SharedObjectNativesTest, SetDirtyMarksTheStateAndTheRecord) {
  run([&] {
    Atom local = getLocal("dirty");
    keep[2] = object(local);
    auto* o = so(local);
    o->pending["a"] = 2;
    call(local, "setDirty", {str("a")});
    call(local, "setDirty", {str("b")});
    EXPECT_EQ(o->pending["a"], 3) << "awaiting confirmation: 2 becomes 3";
    EXPECT_EQ(o->pending["b"], 1);
    ASSERT_NE(o->record, nullptr);
    EXPECT_TRUE(o->record->dirty);
    EXPECT_FALSE(o->record->needsSync) << "a local object never needs a sync";
    EXPECT_EQ(errorOf([&] { call(local, "setDirty", {korvex::kNullObjectAtom}); }), 2007);
  });
}

TEST_F(SharedObjectNativesTest, FlushSizeAndClearReachTheStoreThroughTheCompiledMembers) {
  run([&] {
    Atom local = getLocal("progress");
    keep[2] = object(local);
    EXPECT_EQ(number(get(local, "size")), 0) << "a new object";
    set(get(local, "data"), "level", integer(12));
    const double size = number(get(local, "size"));
    EXPECT_GT(size, 20);
    EXPECT_EQ(text(call(local, "flush", {integer(-5)})), "flushed") << "-5 counts as 0";
    ASSERT_EQ(solFiles(), (std::vector<std::string>{"progress.sol"}));
    EXPECT_EQ(double(fs::file_size(fs::path(so(local)->record->path))), size) << "size is the whole image";

    call(local, "clear");
    EXPECT_TRUE(solFiles().empty()) << "clear removes the file at once";
    EXPECT_EQ(number(get(local, "size")), 0);

    Atom bare = construct(sharedObjectClass());
    keep[3] = object(bare);
    EXPECT_EQ(number(get(bare, "size")), 0) << "no twin";
    EXPECT_EQ(errorOf([&] { call(bare, "flush"); }), 2130);
  });
}

// System.exit writes the shared objects out before the process ends: a value set and never flushed by the
// exiting child is in the file its parent finds afterwards.
TEST_F(SharedObjectNativesTest, SystemExitWritesTheSharedObjectsFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv(kSharedHome, parts.home.c_str(), 1);
  EXPECT_EXIT(
      {
        setenv("VEXIL_ENABLE_EXIT", "", 1);
        run([&] {
          Atom local = getLocal("beforeExit");
          keep[2] = object(local);
          set(get(local, "data"), "level", integer(9));
          if (!solFiles().empty()) std::_Exit(90);  // written too early: the exit would prove nothing
          call(platformClass(scripts_platform_ids::kClass_System)->toAtom(), "exit", {integer(4)});
        });
      },
      ::testing::ExitedWithCode(4), "");
  unsetenv(kSharedHome);
  EXPECT_EQ(solFiles(), (std::vector<std::string>{"beforeExit.sol"}));
}

TEST_F(SharedObjectNativesTest, CallbacksGoToTheClientAndAThrowBecomesOneAsyncError) {
  run([&] {
    Atom local = getLocal("calls");
    keep[2] = object(local);
    auto* o = so(local);
    Atom good = newListener("good");
    Atom bad = newListener("bad");
    Atom errors = newListener("errors");
    keep[3] = object(good);
    keep[4] = object(bad);
    keep[5] = object(errors);
    korvex::Toplevel* t = toplevel;
    actions["bad"] = [t](coreplayer::EventObject*) { t->throwError(2000); };
    Atom client = construct(toplevel->objectClass());
    keep[6] = object(client);
    set(client, "onSync", handlerOf(good));
    set(client, "onFail", handlerOf(bad));
    set(local, "client", client);
    add(local, "asyncError", handlerOf(errors));

    ScriptAtom result = coreplayer::kNullValue;
    ScriptAtom args[1] = {coreplayer::intAtom(5)};
    EXPECT_TRUE(o->invokeScriptCallback("onSync", args, 1, nullptr, &result))
        << "the object itself means its client";
    EXPECT_EQ(names(), (std::vector<std::string>{"good"}));
    EXPECT_FALSE(o->invokeScriptCallback("onMissing", args, 1, nullptr, &result));
    EXPECT_EQ(result, coreplayer::kUndefinedValue);
    EXPECT_EQ(names(), (std::vector<std::string>{"good"})) << "a missing method dispatches nothing";
    EXPECT_FALSE(o->invokeScriptCallback("onFail", args, 1, nullptr, &result));
    ASSERT_EQ(names(), (std::vector<std::string>{"good", "bad", "errors"}));
    EXPECT_EQ(log[2].type, "asyncError");
  });
}

// Records each span with its force flag and the depth of open scopes when a listener runs.
struct BridgeSpanTelemetry : ::Telemetry {
  using ::Telemetry::writeSpan;
  void writeSpan(const char* metric, uint64_t, bool force, bool) override {
    spans.push_back(std::string(metric) + (force ? " forced" : ""));
  }
  void writeSpanString(const char* metric, uint64_t start, const char*, bool force, bool) override {
    writeSpan(metric, start, force, false);
  }
  std::vector<std::string> spans;
};

// The call into the client is measured by one unforced bridge span around it; the asyncError that a
// throwing client method raises is delivered inside a forced event span.
TEST_F(SharedObjectNativesTest, ACallbackIntoTheClientIsOneBridgeSpanAroundTheScriptCall) {
  BridgeSpanTelemetry telemetry;
  telemetry.active = true;
  int32_t depthInListener = -1;
  run([&] {
    Atom local = getLocal("spans");
    keep[2] = object(local);
    auto* o = so(local);
    Atom good = newListener("good");
    Atom bad = newListener("bad");
    Atom errors = newListener("errors");
    keep[3] = object(good);
    keep[4] = object(bad);
    keep[5] = object(errors);
    korvex::Toplevel* t = toplevel;
    actions["good"] = [&](coreplayer::EventObject*) { depthInListener = telemetry.spanDepth.load(); };
    actions["bad"] = [t](coreplayer::EventObject*) { t->throwError(2000); };
    Atom client = construct(toplevel->objectClass());
    keep[6] = object(client);
    set(client, "onSync", handlerOf(good));
    set(client, "onFail", handlerOf(bad));
    set(local, "client", client);
    add(local, "asyncError", handlerOf(errors));

    ::Telemetry* saved = core->telemetry;
    core->telemetry = &telemetry;
    ScriptAtom result = coreplayer::kNullValue;
    ScriptAtom args[1] = {coreplayer::intAtom(5)};
    EXPECT_TRUE(o->invokeScriptCallback("onSync", args, 1, nullptr, &result));
    EXPECT_EQ(depthInListener, 1);
    EXPECT_EQ(telemetry.spans, (std::vector<std::string>{".as.avmbridgecallback"}));
    EXPECT_FALSE(o->invokeScriptCallback("onMissing", args, 1, nullptr, &result));
    EXPECT_EQ(telemetry.spans.size(), 1u) << "no span without a method to call";
    telemetry.spans.clear();
    EXPECT_FALSE(o->invokeScriptCallback("onFail", args, 1, nullptr, &result));
    EXPECT_EQ(telemetry.spans, (std::vector<std::string>{".as.avmbridgecallback", ".as.event forced"}));
    core->telemetry = saved;
  });
  EXPECT_EQ(telemetry.spanDepth.load(), 0);
}

TEST_F(SharedObjectNativesTest, NetStatusInfoHoldsItsFields) {
  run([&] {
    Atom local = getLocal("status");
    keep[2] = object(local);
    Atom listener = newListener("status");
    keep[3] = object(listener);
    Atom info = korvex::kUndefinedAtom;
    actions["status"] = [&](coreplayer::EventObject* e) {
      info = get(e->toAtom(), "info");
      keep[4] = object(info);
    };
    add(local, "netStatus", handlerOf(listener));
    const char* const extra[] = {"a", nullptr};
    const Atom values[] = {integer(7)};
    EXPECT_FALSE(so(local)->dispatchNetStatus("SharedObject.Flush.Success", "status", "done", "more", nullptr,
                                              extra, values, false))
        << "nobody prevented it";
    ASSERT_TRUE(korvex::isObject(info));
    int32_t count = 0;
    korvex::ScriptObject* o = object(info);
    for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) count++;
    EXPECT_EQ(count, 5);
    EXPECT_EQ(text(get(info, "code")), "SharedObject.Flush.Success");
    EXPECT_EQ(text(get(info, "level")), "status");
    EXPECT_EQ(number(get(info, "a")), 7);
    EXPECT_EQ(text(get(info, "description")), "done");
    EXPECT_EQ(text(get(info, "details")), "more");

    // Without a description or details the info holds neither.
    so(local)->dispatchNetStatus("SharedObject.Flush.Failed", "error", nullptr, nullptr, nullptr, nullptr,
                                 nullptr, false);
    EXPECT_EQ(get(info, "description"), korvex::kUndefinedAtom);
    EXPECT_EQ(text(get(info, "level")), "error");

    // Nobody listens: a status at level "error" reaches the trace output as error 2044.
    remove(local, "netStatus", handlerOf(listener));
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);
    core->lines.clear();
    so(local)->dispatchNetStatus("SharedObject.Flush.Failed", "error", nullptr, nullptr, nullptr, nullptr,
                                 nullptr, false);
    so(local)->dispatchNetStatus("SharedObject.Flush.Success", "status", nullptr, nullptr, nullptr, nullptr,
                                 nullptr, false);
    core->setDebugger(nullptr);
    EXPECT_EQ(core->lines, (std::vector<std::string>{"Error #2044: Unhandled NetStatusEvent:. level=error, "
                                                     "code=SharedObject.Flush.Failed"}));
  });
}

TEST_F(SharedObjectNativesTest, PreventBackupMarksTheSharedObjectDirectoriesFromLevel29) {
  run([&] {
    Atom cls = sharedObjectClass()->toAtom();
    Atom local = getLocal("backup");
    keep[2] = object(local);
    set(get(local, "data"), "v", integer(1));
    EXPECT_EQ(text(call(local, "flush")), "flushed");
    const std::string dir = (parts.home / "Documents" / "#SharedObjects").string();
    ASSERT_TRUE(fs::is_directory(dir));

    set(cls, "preventBackup", korvex::kTrueAtom);
    EXPECT_EQ(get(cls, "preventBackup"), korvex::kFalseAtom) << "below level 29 the answer is false";
    EXPECT_FALSE(player->fileManager()->isExcludedFromBackup(dir)) << "and no directory is marked";

    player->rootMovie()->swfVersion = 29;
    set(cls, "preventBackup", korvex::kTrueAtom);
    if (!player->fileManager()->isExcludedFromBackup(dir)) GTEST_SKIP() << "no extended attributes here";
    EXPECT_EQ(get(cls, "preventBackup"), korvex::kTrueAtom);
    set(cls, "preventBackup", korvex::kFalseAtom);
    EXPECT_FALSE(player->fileManager()->isExcludedFromBackup(dir));
    EXPECT_EQ(get(cls, "preventBackup"), korvex::kFalseAtom);
  });
}

}  // namespace
}  // namespace natives_testing
