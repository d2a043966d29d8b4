// Extension contexts through their natives: creation and the initialisers, calls and their result rules,
// disposal and the native record's life, and status events posted from other threads.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "platform/services/extensions/extension.h"
#include "platform/services/extensions/extension_call_stack.h"
#include "platform/services/extensions/extension_native_context.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "tests/platform/services/extensions/extension_world.h"
#include "tests/platform/services/extensions/test_extensions.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace extension_testing {
namespace {

namespace natives = scripts_platform::natives;
using coreplayer::Extension;
using coreplayer::ExtensionContextClass;

class ExtensionContextTest : public ExtensionWorld {
 protected:
  void SetUp() override {
    ExtensionWorld::SetUp();
    resetProbe();
    coreplayer::setHideNexSymbolsForTesting(0);
    run([&] {
      probe = coreplayer::extensionTableOf(player).add(std::make_unique<coreplayer::StaticExtension>(
          "probe", "/ext/probe", false, "libProbe.a", "probeInit", "probeFini"));
    });
  }
  void TearDown() override {
    coreplayer::setHideNexSymbolsForTesting(-1);
    ExtensionWorld::TearDown();
  }
  ExtensionContextClass* contextClass() {
    return static_cast<ExtensionContextClass*>(platformClass(scripts_platform_ids::kClass_ExtensionContext));
  }
  korvex::String* s(const char* text) { return core->newStringUTF8Cstr(text); }
  ExtensionContextObject* create(const char* id, const char* type, size_t slot) {
    ExtensionContextObject* c =
        natives::ExtensionContext_static_private__createExtensionContext(contextClass(), s(id), s(type));
    keep[slot] = c;
    return c;
  }
  // _call with the arguments as an Array (none: a null array).
  Atom callFunction(ExtensionContextObject* c, const char* name, std::initializer_list<Atom> args = {},
                    bool nullArray = false) {
    korvex::ArrayObject* array = nullptr;
    if (!nullArray) {
      array = static_cast<korvex::ArrayObject*>(object(construct(toplevel->builtinClass(9))));
      uint32_t i = 0;
      for (Atom a : args) array->setUintProperty(i++, a);
    }
    return natives::ExtensionContext_private__call(c, s(name), array);
  }
  // The messages posted so far, delivered as the player's later turns deliver them.
  void drain() { player->drainAsyncMessages(1000); }

  Extension* probe = nullptr;
};

TEST_F(ExtensionContextTest, ContextsShareTheExtensionAndHaveTheirOwnNativeData) {
  run([&] {
    ExtensionContextObject* a = create("probe", "first", 2);
    ExtensionContextObject* b = create("probe", "", 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gProbe.initializerCalls, 1);
    EXPECT_EQ(gProbe.contextInitializerCalls, 2);
    EXPECT_EQ(gProbe.contextTypes, (std::vector<std::string>{"first", ""}));
    EXPECT_EQ(probe->state, Extension::kInitialized);
    EXPECT_EQ(korvex::AvmCore::toInt32(callFunction(a, "nativeData")), 100);
    EXPECT_EQ(korvex::AvmCore::toInt32(callFunction(b, "nativeData")), 101);
    // The first entry of a name wins.
    EXPECT_EQ(korvex::AvmCore::toInt32(callFunction(a, "dup")), 1);
    // No such extension: no context.
    EXPECT_EQ(create("nobody", "", 4), nullptr);
    EXPECT_EQ(coreplayer::ExtensionCallStack::top(), nullptr);
  });
}

TEST_F(ExtensionContextTest, CallsPassTheirArgumentsAndCheckWhatComesBack) {
  run([&] {
    ExtensionContextObject* c = create("probe", "", 2);
    EXPECT_EQ(callFunction(c, "echo", {}, /*nullArray=*/true), korvex::kNullObjectAtom);
    EXPECT_EQ(gProbe.lastArgc, 0u);
    EXPECT_TRUE(gProbe.lastArgvNull);
    EXPECT_EQ(callFunction(c, "echo"), korvex::kNullObjectAtom);
    EXPECT_TRUE(gProbe.lastArgvNull);
    const Atom back = str("back");
    EXPECT_EQ(callFunction(c, "echo", {back}), back);
    EXPECT_EQ(gProbe.lastArgc, 1u);
    EXPECT_EQ(text(callFunction(c, "make")), "made");

    callFunction(c, "save");
    EXPECT_EQ(errorOf([&] { callFunction(c, "stale"); }), 3502);
    // With an object left held too, 3503 comes first; the array stays held until it is released.
    Atom bytes = construct(toplevel->builtinClass(54));
    keep[3] = object(bytes);
    EXPECT_EQ(errorOf([&] { callFunction(c, "stale", {bytes}); }), 3503);
    EXPECT_TRUE(c->holdsObjects());
    EXPECT_EQ(errorOf([&] { callFunction(c, "release", {bytes}); }), -1);
    EXPECT_FALSE(c->holdsObjects());

    EXPECT_EQ(errorOf([&] { callFunction(c, "missing"); }), 3500);
    EXPECT_EQ(c->callDepth, 0);
  });
}

TEST_F(ExtensionContextTest, CreationAndDirectoryChecks) {
  run([&] {
    // A player that is not its own root (a worker's) offers neither.
    coreplayer::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_EQ(errorOf([&] { create("probe", "", 2); }), 3731);
    EXPECT_EQ(errorOf([&] {
                natives::ExtensionContext_static_private__getExtensionDirectory(contextClass(), s("probe"));
              }),
              3731);
    player->rootPlayer = root;
    EXPECT_EQ(text(natives::ExtensionContext_static_private__getExtensionDirectory(contextClass(), s("probe"))
                       ->toAtom()),
              "/ext/probe");
    EXPECT_EQ(errorOf([&] {
                natives::ExtensionContext_static_private__getExtensionDirectory(contextClass(), nullptr);
              }),
              2007);
    EXPECT_EQ(errorOf([&] {
                natives::ExtensionContext_static_private__getExtensionDirectory(contextClass(), s("nobody"));
              }),
              1508);
  });
}

TEST_F(ExtensionContextTest, TheScriptFaceChecksItsArgumentsAndGuardsTheAttachedValue) {
  run([&] {
    Atom cls = contextClass()->toAtom();
    const Atom null = korvex::kNullObjectAtom;
    EXPECT_EQ(errorOf([&] { call(cls, "createExtensionContext", {null, null}); }), 2004);
    Atom context = call(cls, "createExtensionContext", {str("probe"), null});
    keep[2] = object(context);
    EXPECT_EQ(gProbe.contextInitializerCalls, 1) << "a null type still reaches the native";
    EXPECT_EQ(get(context, "actionScriptData"), null);
    Atom data = construct(toplevel->objectClass());
    set(context, "actionScriptData", data);
    EXPECT_EQ(get(context, "actionScriptData"), data);

    call(context, "call", {str("echo"), str("one")});
    EXPECT_EQ(gProbe.lastArgc, 1u);
    call(context, "call", {str("echo")});
    EXPECT_EQ(gProbe.lastArgc, 0u) << "no rest arguments pass an empty array";

    call(context, "dispose");
    EXPECT_EQ(errorOf([&] { get(context, "actionScriptData"); }), 3501);
    EXPECT_EQ(errorOf([&] { set(context, "actionScriptData", null); }), 3501);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kIllegalOperationErrorClassIndex)->isType(thrown));
    EXPECT_EQ(natives::ExtensionContext_internal_getActionScriptData(
                  static_cast<ExtensionContextObject*>(object(context))),
              data)
        << "the refused write leaves the value";

    // The directory is a File made by its constructor, under the application sandbox's privileges.
    coreplayer::setPrivilegeCheck([](coreplayer::PlayerAvmCore*, const char*) {});
    Atom directory = call(cls, "getExtensionDirectory", {str("probe")});
    coreplayer::setPrivilegeCheck(nullptr);
    EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_File)->isType(directory));
    EXPECT_EQ(static_cast<coreplayer::FileObject*>(object(directory))->path(), "/ext/probe");
    EXPECT_EQ(errorOf([&] { call(cls, "getExtensionDirectory", {str("probe")}); }), 3001)
        << "content without the file privilege makes no File";
  });
}

TEST_F(ExtensionContextTest, DisposeFinalisesOnceAndRetiresTheRecord) {
  run([&] {
    ExtensionContextObject* a = create("probe", "", 2);
    ExtensionContextObject* b = create("probe", "", 3);
    VREContext record = a->nativeContext;
    natives::ExtensionContext_dispose(a);
    natives::ExtensionContext_dispose(a);
    EXPECT_EQ(gProbe.finalized, (std::vector<VREContext>{record}));
    EXPECT_TRUE(natives::ExtensionContext_internal__disposed(a));
    EXPECT_EQ(errorOf([&] { callFunction(a, "echo"); }), 3501);
    // Another context's call no longer finds the disposed record.
    inCall(b, [&] {
      void* data = nullptr;
      EXPECT_EQ(VREGetContextNativeData(record, &data), VRE_INVALID_ARGUMENT);
      EXPECT_EQ(VREDispatchStatusEventAsync(record, reinterpret_cast<const uint8_t*>("c"),
                                            reinterpret_cast<const uint8_t*>("status")),
                VRE_INVALID_ARGUMENT);
    });
    EXPECT_FALSE(a->nativeContextGone);
  });
  // The request sweep deletes the record afterwards.
  coreplayer::asyncRegistry().purge(player);
  run([&] {
    ExtensionContextObject* a = static_cast<ExtensionContextObject*>(keep[2]);
    EXPECT_TRUE(a->nativeContextGone);
  });
}

TEST_F(ExtensionContextTest, ACollectedContextFinalisesFromItsDestructorUnlessThePlayerCloses) {
  run([&] {
    create("probe", "", 2);
    keep[2] = nullptr;
    collect();
    EXPECT_EQ(gProbe.finalized.size(), 1u);
    create("probe", "", 2);
    keep[2] = nullptr;
    player->shuttingDown = true;
    collect();
    player->shuttingDown = false;
    EXPECT_EQ(gProbe.finalized.size(), 1u);
  });
}

// Extension calls outside script make outermost entries, each of which rearms the script timeout, while the
// watchdog checks it on its own thread (a limit of 1 ms makes it look every few milliseconds and post a
// timeout while the extension waits between its reads): the two take turns over the timeout state, which
// ThreadSanitizer checks, and the reads keep their results.
TEST_F(ExtensionContextTest, ReadsRearmTheScriptTimeoutWhileTheWatchdogChecksIt) {
  ASSERT_TRUE(core->watchdogRunning());
  int32_t posted = 0;
  run([&] {
    player->setScriptTimeLimit(1);
    inCall(create("probe", "", 2), [&] {
      const VREObject object = newObject("Object");
      for (int32_t pause = 0; pause < 40; pause++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (core->interruptReason() == korvex::kScriptTimeout) posted++;
        for (int32_t i = 0; i < 200; i++) {
          VREObject value = 0;
          ASSERT_EQ(
              VREGetObjectProperty(object, reinterpret_cast<const uint8_t*>("missing"), &value, nullptr),
              VRE_OK);
        }
      }
    });
    player->setScriptTimeLimit(0);
    core->clearInterrupt();
  });
  EXPECT_GT(posted, 0) << "the watchdog never found a deadline passed";
}

TEST_F(ExtensionContextTest, StatusEventsFromAnotherThreadArriveOnALaterTurn) {
  std::vector<std::pair<std::string, std::string>> received;
  run([&] {
    ExtensionContextObject* c = create("probe", "", 2);
    const Atom listener = newListener("L");
    keep[3] = object(listener);
    add(c->toAtom(), "status", handlerOf(listener));
    actions["L"] = [&](coreplayer::EventObject* e) {
      received.emplace_back(text(get(e->toAtom(), "code")), text(get(e->toAtom(), "level")));
    };
    callFunction(c, "post");
    EXPECT_EQ(gProbe.postResults.load(), VRE_OK);
    EXPECT_TRUE(received.empty());  // not in the same turn
  });
  drain();
  EXPECT_EQ(received, (std::vector<std::pair<std::string, std::string>>{{"Probe.Code", "status"}}));
}

TEST_F(ExtensionContextTest, StatusEventRefusalsAndTheUnhandledReport) {
  run([&] {
    ExtensionContextObject* c = create("probe", "", 2);
    const auto* code = reinterpret_cast<const uint8_t*>("x");
    EXPECT_EQ(VREDispatchStatusEventAsync(nullptr, code, code), VRE_INVALID_ARGUMENT);
    EXPECT_EQ(VREDispatchStatusEventAsync(c->nativeContext, nullptr, code), VRE_INVALID_ARGUMENT);
    EXPECT_EQ(VREDispatchStatusEventAsync(c->nativeContext, code, nullptr), VRE_INVALID_ARGUMENT);
    int bogus = 0;
    EXPECT_EQ(VREDispatchStatusEventAsync(&bogus, code, code), VRE_INVALID_ARGUMENT);
    gProbe.code = "Probe.Failed";
    gProbe.level = "error";
    callFunction(c, "post");
    gProbe.code = "Probe.Quiet";
    gProbe.level = "status";
    callFunction(c, "post");
    core->lines.clear();
  });
  drain();
  std::string all;
  for (const std::string& line : core->lines) all += line + "\n";
  EXPECT_NE(all.find("Error #2044"), std::string::npos) << all;
  EXPECT_NE(all.find(" level=error, code=Probe.Failed"), std::string::npos) << all;
  EXPECT_EQ(all.find("Probe.Quiet"), std::string::npos) << all;
}

TEST_F(ExtensionContextTest, AMessagePostedJustBeforeDisposeIsReleasedUndelivered) {
  int deliveries = 0;
  run([&] {
    ExtensionContextObject* c = create("probe", "", 2);
    const Atom listener = newListener("L");
    keep[3] = object(listener);
    add(c->toAtom(), "status", handlerOf(listener));
    actions["L"] = [&](coreplayer::EventObject*) { deliveries++; };
    callFunction(c, "post");
    natives::ExtensionContext_dispose(c);
  });
  drain();
  EXPECT_EQ(deliveries, 0);
}

TEST_F(ExtensionContextTest, ManyThreadsKeepTheirOwnOrder) {
  std::map<int, int> next;
  int total = 0;
  bool ordered = true;
  run([&] {
    ExtensionContextObject* c = create("probe", "", 2);
    const Atom listener = newListener("L");
    keep[3] = object(listener);
    add(c->toAtom(), "status", handlerOf(listener));
    actions["L"] = [&](coreplayer::EventObject* e) {
      const std::string code = text(get(e->toAtom(), "code"));
      const int thread = std::stoi(code.substr(0, code.find(':')));
      const int index = std::stoi(code.substr(code.find(':') + 1));
      if (index != next[thread]) ordered = false;
      next[thread] = index + 1;
      total++;
    };
    callFunction(c, "postMany");
    EXPECT_EQ(gProbe.postResults.load(), 0);
  });
  log.clear();
  for (int turn = 0; turn < 100 && total < gProbe.threads * gProbe.perThread; turn++) drain();
  EXPECT_EQ(total, gProbe.threads * gProbe.perThread);
  EXPECT_TRUE(ordered);
}

}  // namespace
}  // namespace extension_testing
