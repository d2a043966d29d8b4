// NativeApplication in the launched runtime: the natives' answers on this platform (read through the
// object's own getters), the idle mode's checks, the application object's storage and scope strings, and
// the "exiting" and "suspend" events that the shell raises on it, heard by script listeners.
#include <gtest/gtest.h>

#include <string>

#include "natives/display/display_object.h"
#include "natives/events/event_hooks.h"
#include "net/security/network_monitor.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "platform/host/clock.h"
#include "platform/host/net/network_change_source.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_menu_host.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/url_access.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "storage/files/file_natives.h"
#include "tests/platform/ios/app/temp_bundle.h"
#include "tests/platform/ios/runtime/sandbox_seam.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/xml_object.h"

namespace ios {
namespace {

class NativeApplicationTest : public ::testing::Test,
                              public tarro::support::ScriptAccess<NativeApplicationTest> {
 public:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
    RuntimeEnvironment environment;
    environment.bundlePath = bundle.bundle();
    environment.documentsDirectory = bundle.base() + "/home/Documents";
    setRuntimeEnvironment(environment);
    runtime = getApplicationRuntime();
    runtime->launch(bundle.bundle(), bundle.bundle(), false, false, std::nullopt, 0);
    player = runtime->player();
    ASSERT_NE(player, nullptr);
    core = runtime->avmCore();
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
    player->enter([&] { runtime->initApplicationIdentity("com.x.game", ""); });
    application = runtime->application();
    ASSERT_NE(application, nullptr);
  }
  void TearDown() override {
    runShutdownHookOnce();
    setRuntimeEnvironment({});
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  Atom app() { return application->toAtom(); }
  Atom probe() {
    if (!loaded) {
      tarro::support::loadMovieBlock(core, player->rootMovie(), shelltest_movie::record);
      loaded = true;
    }
    return toplevel
        ->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "shelltest.ApplicationProbe")
        ->toAtom();
  }
  void listen(const char* type, const char* listener) {
    Atom function = get(probe(), listener);
    asMovieCode([&] {
      application->addEventListener(core->internStringLatin1(type), object(function), false, 0, false);
    });
  }
  // Runs f as the probe movie's code.
  template <class F>
  void asMovieCode(F f) {
    coreplayer::ScriptPlayer* movie = player->rootMovie();
    auto* code =
        coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, nullptr);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    f();
  }
  template <class F>
  void inSandbox(int32_t sandbox, F f) {
    testing::SandboxScope scope(core, sandbox);
    f();
  }

  tarro::testing::TempBundle bundle;
  TARRORuntime* runtime = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  ApplicationObject* application = nullptr;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
  bool loaded = false;
};

// The edit commands go to the focused object of the main display list as their events, and answer whether
// it took them: without a focus or a listener the answer is false, and from a player that is not the root
// player it is false and nothing is sent.
TEST_F(NativeApplicationTest, TheEditCommandsReachTheFocusedObjectOfTheRootPlayerOnly) {
  probe();
  player->enter([&] {
    asMovieCode([&] {
      auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
      ASSERT_NE(list, nullptr);
      Atom sprite = construct(
          toplevel->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "vexil.display.Sprite"));
      const char* const commands[] = {"copy", "cut", "paste", "clear", "selectAll"};
      auto answers = [&] {
        std::string out;
        for (const char* command : commands) out += call(app(), command) == korvex::kTrueAtom ? "t" : "f";
        return out;
      };
      set(probe(), "seen", str(""));
      list->focus = nullptr;
      EXPECT_EQ(answers(), "fffff") << "no focused object";
      list->focus = static_cast<coreplayer::DisplayObject*>(object(sprite))->node();
      EXPECT_EQ(answers(), "fffff") << "the focused object does not listen";
      for (const char* command : commands)
        call(sprite, "addEventListener", {str(command), get(probe(), "record")});
      EXPECT_EQ(answers(), "ttttt");
      EXPECT_EQ(text(get(probe(), "seen")), "copy;cut;paste;clear;selectAll;");

      coreplayer::CorePlayer* root = player->rootPlayer;
      player->rootPlayer = nullptr;
      EXPECT_EQ(answers(), "fffff") << "not the root player";
      player->rootPlayer = root;
      EXPECT_EQ(text(get(probe(), "seen")), "copy;cut;paste;clear;selectAll;") << "nothing sent";
      list->focus = nullptr;
    });
  });
}

TEST_F(NativeApplicationTest, ThePlatformsAnswers) {
  player->enter([&] {
    EXPECT_EQ(errorOf([&] { call(app(), "exit", {integer(3)}); }), -1) << "exit has no effect here";
    EXPECT_TRUE(player->isRootPlayer());
    Atom windows = get(app(), "openedWindows");
    ASSERT_TRUE(korvex::isObject(windows)) << "an empty array, never null";
    EXPECT_EQ(number(get(windows, "length")), 0);
    EXPECT_EQ(get(app(), "activeWindow"), korvex::kNullObjectAtom);
    EXPECT_EQ(number(get(app(), "timeSinceLastUserInput")), -1);
    EXPECT_EQ(get(app(), "autoExit"), korvex::kTrueAtom);
    set(app(), "autoExit", korvex::kFalseAtom);
    EXPECT_EQ(get(app(), "autoExit"), korvex::kTrueAtom) << "the platform does not handle auto-exit";
    EXPECT_EQ(get(app(), "startAtLogin"), korvex::kFalseAtom);
    EXPECT_EQ(get(app(), "isCompiledAOT"), korvex::kTrueAtom);
    EXPECT_EQ(get(app(), "menu"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(app(), "applicationID")), "com.x.game");
    EXPECT_EQ(text(get(app(), "publisherID")), "");
    EXPECT_EQ(text(get(app(), "runtimeVersion")), application->runtimeVersion);
    EXPECT_EQ(number(get(app(), "runtimePatchLevel")), application->runtimePatchLevel);

    application->applicationID.clear();
    EXPECT_EQ(text(get(app(), "applicationID")), "") << "the empty id, after the 2044 trace";
  });
}

// A key equivalent goes to the menu's own handler for the menu as a whole; this platform's menus hold no
// items, so the handler (and with it the native) answers no, as it does without a menu.
TEST_F(NativeApplicationTest, AMenuKeyEquivalentAsksTheMenuItself) {
  player->enter([&] {
    Atom menu = construct(toplevel->platformClass(scripts_platform_ids::kClass_NativeMenu));
    Atom key =
        construct(toplevel->platformClass(scripts_platform_ids::kClass_KeyboardEvent), {str("keyDown")});
    auto* event = reinterpret_cast<coreplayer::KeyboardEventObject*>(object(key));
    EXPECT_FALSE(scripts_platform::natives::NativeApplication_private__menuPerformKeyEquivalent(
        application, reinterpret_cast<coreplayer::MenuObject*>(object(menu)), event));
    EXPECT_FALSE(scripts_platform::natives::NativeApplication_private__menuPerformKeyEquivalent(
        application, nullptr, event));
  });
}

// This platform's menu host: the application has no menu, before or after one is assigned, and takes no key
// equivalent, leaving the event as it was. One host per application object.
TEST_F(NativeApplicationTest, TheMenuHostKeepsNoMenuAndTakesNoKeys) {
  player->enter([&] {
    ApplicationMenuHost* host = application->menuHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->owner(), static_cast<coreplayer::CorePlayer*>(player));
    EXPECT_EQ(get(app(), "menu"), korvex::kNullObjectAtom);
    Atom menu = construct(toplevel->platformClass(scripts_platform_ids::kClass_NativeMenu));
    set(app(), "menu", menu);
    EXPECT_EQ(get(app(), "menu"), korvex::kNullObjectAtom) << "the platform ignores a new menu";
    set(app(), "menu", korvex::kNullObjectAtom);
    EXPECT_EQ(get(app(), "menu"), korvex::kNullObjectAtom);

    Atom key = construct(toplevel->platformClass(scripts_platform_ids::kClass_KeyboardEvent),
                         {str("keyDown"), korvex::kTrueAtom, korvex::kTrueAtom, integer(65), integer(70)});
    EXPECT_EQ(call(app(), "performKeyEquivalent", {key}), korvex::kFalseAtom);
    EXPECT_EQ(text(get(key, "type")), "keyDown");
    EXPECT_EQ(number(get(key, "charCode")), 65);
    EXPECT_EQ(number(get(key, "keyCode")), 70);
    EXPECT_EQ(call(key, "isDefaultPrevented"), korvex::kFalseAtom);

    QZgc::GC* gc = player->gc;
    gc->collect();
    EXPECT_EQ(application->menuHost(), host) << "made once, kept across collections";
  });
}

// The singleton is for application and runtime content only: code whose context names no such sandbox
// (here the probe movie's code without a security context, whose sandbox type reads null) gets an Error of
// id 0 and no object is made.
TEST_F(NativeApplicationTest, TheSingletonIsRefusedToOtherContent) {
  probe();
  player->enter([&] {
    asMovieCode([&] {
      Atom cls = toplevel
                     ->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()),
                                          "vexil.desktop.NativeApplication")
                     ->toAtom();
      EXPECT_EQ(errorOf([&] { get(cls, "nativeApplication"); }), 0);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kErrorClassIndex)->isType(thrown));
      EXPECT_EQ(text(get(thrown, "message")),
                "Only Application content can access the NativeApplication object.");
    });
  });
}

TEST_F(NativeApplicationTest, TheIdleModeIsCheckedStoredAndApplied) {
  player->enter([&] {
    inSandbox(coreplayer::kSandboxApplication, [&] {
      EXPECT_EQ(text(get(app(), "systemIdleMode")), "normal");
      EXPECT_EQ(errorOf([&] { set(app(), "systemIdleMode", str("KeepAwake")); }), 2008);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
      EXPECT_EQ(errorOf([&] { set(app(), "systemIdleMode", korvex::kNullObjectAtom); }), 2007);
      EXPECT_EQ(player->idleMode, 0) << "a refused value changes nothing";
      EXPECT_EQ(errorOf([&] { set(app(), "systemIdleMode", str("keepAwake")); }), -1) << text(thrown);
      EXPECT_EQ(player->idleMode, 1);
      EXPECT_EQ(text(get(app(), "systemIdleMode")), "keepAwake");
      EXPECT_EQ(errorOf([&] { set(app(), "systemIdleMode", str("normal")); }), -1) << text(thrown);
      EXPECT_EQ(player->idleMode, 0);
    });
    inSandbox(coreplayer::kSandboxRemote, [&] {
      korvex::ClassClosure* securityError = toplevel->builtinClass(korvex::kSecurityErrorClassIndex);
      EXPECT_EQ(errorOf([&] { get(app(), "systemIdleMode"); }), 3205);
      EXPECT_TRUE(securityError->isType(thrown));
      EXPECT_EQ(errorOf([&] { set(app(), "systemIdleMode", str("keepAwake")); }), 3205);
      EXPECT_EQ(player->idleMode, 0);
    });
  });
}

TEST_F(NativeApplicationTest, StorageAndScope) {
  player->enter([&] {
    const std::string path = application->localStorePath(player);
    EXPECT_EQ(path, bundle.base() + "/home/Library/Application Support/com.x.game/Local Store");
    EXPECT_EQ(application->applicationScope(), "#appid/") << "no running content with bit 34";
  });
}

TEST_F(NativeApplicationTest, ExitingAndSuspendReachTheListeners) {
  player->enter([&] {
    EXPECT_EQ(text(core->constantString(coreplayer::kConstSuspend)->toAtom()), "suspend");
    EXPECT_EQ(text(core->constantString(coreplayer::kConstExiting)->toAtom()), "exiting");
    EXPECT_FALSE(application->dispatchExiting()) << "nobody listens";
    ASSERT_EQ(errorOf([&] { listen("exiting", "record"); }), -1) << text(thrown);
    listen("suspend", "record");
    EXPECT_FALSE(application->dispatchExiting());
    application->dispatchSuspend();
    EXPECT_EQ(text(get(probe(), "seen")), "exiting;suspend;");
    listen("exiting", "refuse");
    EXPECT_TRUE(application->dispatchExiting()) << "cancelable: the listener prevented it";
    listen("suspend", "refuse");
    application->dispatchSuspend();
    // A listener that throws is reported, and the event still reaches the others.
    listen("exiting", "fail");
    set(probe(), "seen", str(""));
    EXPECT_EQ(errorOf([&] { application->dispatchExiting(); }), -1) << text(thrown);
    EXPECT_EQ(text(get(probe(), "seen")), "exiting;");
  });
}

// The invoke events are InvokeEvents: the arguments as strings and nulls, the reason given or the class's
// default, the current directory as a File when the content may make one (null otherwise); a listener that
// throws is reported and the answer is false.
TEST_F(NativeApplicationTest, InvokeEventsCarryTheArgumentsAndTheReason) {
  player->enter([&] {
    set(probe(), "seen", str(""));
    ASSERT_EQ(errorOf([&] { listen("invoke", "invoked"); }), -1) << text(thrown);
    EXPECT_FALSE(application->dispatchInvoke({"a", std::nullopt}, std::nullopt));
    EXPECT_FALSE(application->dispatchInvoke({"u", std::nullopt, std::nullopt}, std::string("openUrl")));
    EXPECT_FALSE(application->dispatchInvoke({}, std::nullopt));
    EXPECT_EQ(text(get(probe(), "seen")), "standard(a,)null;openUrl(u,,)null;standard()null;");
    // Content of the application sandbox gets a File of the current directory.
    set(probe(), "seen", str(""));
    coreplayer::setPrivilegeCheck([](coreplayer::PlayerAvmCore*, const char*) {});
    EXPECT_FALSE(application->dispatchInvoke({"b"}, std::nullopt));
    coreplayer::setPrivilegeCheck(nullptr);
    EXPECT_EQ(text(get(probe(), "seen")), "standard(b)[object File];");
    listen("invoke", "fail");
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(application->dispatchInvoke({}, std::nullopt)); }), -1)
        << "the listener's error does not reach the caller";
  });
}

// A listener of "invoke" added after invoke events went out gets each of them, in their order, on a later
// run-loop turn, and only it: the listeners added before hear none of them again. Later events reach it
// through the normal dispatch.
TEST_F(NativeApplicationTest, ALateInvokeListenerGetsTheKeptEventsOnce) {
  auto throughScript = [&](const char* method, const char* listener) {
    Atom function = get(probe(), listener);
    asMovieCode([&] {
      EXPECT_EQ(errorOf([&] { call(app(), method, {str("invoke"), function}); }), -1) << text(thrown);
    });
  };
  auto addThroughScript = [&](const char* listener) { throughScript("addEventListener", listener); };
  player->enter([&] {
    set(probe(), "seen", str(""));
    addThroughScript("invoked");
    application->dispatchInvoke({"first"}, std::string("standard"));
    application->dispatchInvoke({"u"}, std::string("openUrl"));
    addThroughScript("invokedLate");
    EXPECT_EQ(text(get(probe(), "seen")), "standard(first)null;openUrl(u)null;") << "nothing replayed yet";
  });
  host::RunLoop::current().runFor(1000000);
  player->enter([&] {
    EXPECT_EQ(text(get(probe(), "seen")), "standard(first)null;openUrl(u)null;late:standard;late:openUrl;");
    set(probe(), "seen", str(""));
    application->dispatchInvoke({}, std::nullopt);
    EXPECT_EQ(text(get(probe(), "seen")), "standard()null;late:standard;");
    set(probe(), "seen", str(""));
  });
  // A second late listener gets the three kept events; nobody else hears them again.
  player->enter([&] {
    throughScript("removeEventListener", "invoked");
    throughScript("removeEventListener", "invokedLate");
    addThroughScript("record");
  });
  host::RunLoop::current().runFor(1000000);
  player->enter([&] { EXPECT_EQ(text(get(probe(), "seen")), "invoke;invoke;invoke;"); });
}

// A late listener that throws during its replay: the throw does not skip the rest of that replay, since no
// listener's error ever leaves the event dispatch — each is reported as uncaught and the dispatch goes on —
// so every kept event reaches it; the replay flag is down again afterwards, and the kept events are
// replayed whole to the next late listener.
TEST_F(NativeApplicationTest, AThrowingReplayListenerLeavesTheReplayFlagDown) {
  player->enter([&] {
    set(probe(), "seen", str(""));
    application->dispatchInvoke({"a"}, std::string("standard"));
    application->dispatchInvoke({"b"}, std::string("openUrl"));
    Atom function = get(probe(), "recordThenFail");
    asMovieCode([&] {
      EXPECT_EQ(errorOf([&] {
                  call(app(), "addEventListener", {str("invoke"), function});
                }),
                -1)
          << text(thrown);
    });
  });
  host::RunLoop::current().runFor(1000000);
  player->enter([&] {
    EXPECT_EQ(text(get(probe(), "seen")), "failing;failing;") << "each error reported, the replay goes on";
    EXPECT_FALSE(application->inInvokeReplay());
    Atom function = get(probe(), "recordThenFail");
    asMovieCode([&] { call(app(), "removeEventListener", {str("invoke"), function}); });
    set(probe(), "seen", str(""));
    Atom record = get(probe(), "record");
    asMovieCode([&] { call(app(), "addEventListener", {str("invoke"), record}); });
  });
  host::RunLoop::current().runFor(1000000);
  player->enter([&] { EXPECT_EQ(text(get(probe(), "seen")), "invoke;invoke;") << "both kept events"; });
}

// A window's creation options: the names of each table exactly (another spelling is ArgumentError 2004 and
// changes nothing), the flags' defaults, and the owner kept unchanged.
TEST_F(NativeApplicationTest, WindowOptionsTakeExactlyTheirTablesNames) {
  player->enter([&] {
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_NativeWindowInitOptions);
    ASSERT_NE(cls, nullptr);
    korvex::Atom argv[1] = {cls->toAtom()};
    Atom options = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] { options = cls->construct(0, argv); }), -1) << text(thrown);
    EXPECT_EQ(text(get(options, "type")), "normal");
    EXPECT_EQ(text(get(options, "systemChrome")), "standard");
    EXPECT_EQ(text(get(options, "renderMode")), "auto");
    EXPECT_EQ(get(options, "transparent"), korvex::kFalseAtom);
    EXPECT_EQ(get(options, "resizable"), korvex::kTrueAtom);
    const struct {
      const char* property;
      const char* accepted;
      const char* refused;
    } rows[] = {
        {"type", "modal", "Modal"}, {"systemChrome", "none", "NONE"}, {"renderMode", "gpu", "opengl"}};
    for (const auto& row : rows) {
      EXPECT_EQ(errorOf([&] { set(options, row.property, str(row.accepted)); }), -1) << text(thrown);
      EXPECT_EQ(errorOf([&] { set(options, row.property, str(row.refused)); }), 2004) << row.property;
      EXPECT_EQ(errorOf([&] { set(options, row.property, korvex::kNullObjectAtom); }), 2004) << row.property;
      EXPECT_EQ(text(get(options, row.property)), row.accepted);
    }
  });
}

// A window made by the movie's code from the default options: the options' constructor stored its defaults,
// the window's _init gave it the stage, and the members this platform has no window for answer their fixed
// values (isSupported false, x and title not kept, startResize false, no menu, no screen point).
TEST_F(NativeApplicationTest, ANativeWindowAnswersItsFixedValues) {
  player->enter([&] {
    probe();
    asMovieCode([&] {
      korvex::ClassClosure* windowClass = toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow);
      korvex::ClassClosure* optionsClass =
          toplevel->platformClass(scripts_platform_ids::kClass_NativeWindowInitOptions);
      ASSERT_TRUE(windowClass && optionsClass);
      EXPECT_EQ(get(windowClass->toAtom(), "isSupported"), korvex::kFalseAtom);
      Atom options = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { options = construct(optionsClass); }), -1) << text(thrown);
      EXPECT_EQ(text(get(options, "systemChrome")), "standard");
      EXPECT_EQ(get(options, "transparent"), korvex::kFalseAtom);
      for (const char* name : {"minimizable", "maximizable", "resizable"})
        EXPECT_EQ(get(options, name), korvex::kTrueAtom) << name;

      Atom window = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { window = construct(windowClass, {options}); }), -1) << text(thrown);
      EXPECT_TRUE(toplevel->platformClass(scripts_platform_ids::kClass_Stage)->isType(get(window, "stage")))
          << "_init gave the window its stage";
      set(window, "x", korvex::intToAtom(100));
      EXPECT_EQ(korvex::AvmCore::toNumber(get(window, "x")), 0);
      set(window, "title", str("t"));
      EXPECT_TRUE(korvex::isNull(get(window, "title")));
      EXPECT_EQ(call(window, "startResize"), korvex::kFalseAtom);
      EXPECT_EQ(call(window, "startResize", {str("TL")}), korvex::kFalseAtom);
      EXPECT_TRUE(korvex::isNull(get(window, "menu")));
      EXPECT_TRUE(korvex::isNull(call(window, "globalToScreen", {korvex::kNullObjectAtom})));
      EXPECT_EQ(errorOf([&] { call(window, "close"); }), -1) << text(thrown);
    });
  });
}

// A change of the device's network reaches the application through the player's monitor: the closure its
// script half registered runs; one that throws is reported, and the change goes no further.
TEST_F(NativeApplicationTest, ANetworkChangeCallsTheRegisteredClosure) {
  auto* monitor = dynamic_cast<coreplayer::NetworkMonitor*>(player->netMonitor.get());
  ASSERT_NE(monitor, nullptr);
  monitor->onNetworkChange();  // nothing registered yet
  player->enter([&] {
    set(probe(), "seen", str(""));
    application->setNetworkClosure(object(get(probe(), "changed")));
  });
  monitor->onNetworkChange();
  monitor->onNetworkChange();
  player->enter([&] {
    EXPECT_EQ(text(get(probe(), "seen")), "change;change;");
    application->setNetworkClosure(object(get(probe(), "fail")));
  });
  monitor->onNetworkChange();
  player->enter([&] { EXPECT_EQ(text(get(probe(), "seen")), "change;change;"); });
}

// The platform's change source starts with the application's first "networkChange" listener (a second
// one starts nothing more), and from then on each change it reports reaches the registered closure.
TEST_F(NativeApplicationTest, TheFirstNetworkChangeListenerStartsThePlatformsChangeSource) {
  host::net::useHeadlessNetworkChanges(true);
  player->enter([&] {
    set(probe(), "seen", str(""));
    application->setNetworkClosure(object(get(probe(), "changed")));
  });
  EXPECT_EQ(host::net::reportHeadlessNetworkChange(), 0) << "nothing watches before a listener";
  for (const char* listener : {"record", "refuse"}) player->enter([&] { listen("networkChange", listener); });
  EXPECT_EQ(host::net::reportHeadlessNetworkChange(), 1);
  host::RunLoop::current().runFor(host::kNanosPerMilli);
  player->enter([&] { EXPECT_EQ(text(get(probe(), "seen")), "change;"); });
  host::net::useHeadlessNetworkChanges(false);
}

// The script half on the virtual clock: the singleton as application code reads it (its constructor run
// then), the player's timers fired as virtual time moves on.
class NativeApplicationScriptHalfTest : public NativeApplicationTest {
 public:
  // The singleton read as application code; its script half's constructor runs on the first read.
  Atom single() {
    Atom cls = toplevel
                   ->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()),
                                        "vexil.desktop.NativeApplication")
                   ->toAtom();
    Atom instance = korvex::kNullObjectAtom;
    EXPECT_EQ(errorOf([&] { instance = get(cls, "nativeApplication"); }), -1) << text(thrown);
    return instance;
  }
  void SetUp() override {
    NativeApplicationTest::SetUp();
    player->enter([&] {
      table =
          std::make_unique<coreplayer::SecurityContextTable>(runtime->gc(), coreplayer::SecuritySettings{});
    });
  }
  void TearDown() override {
    player->enter([&] { table.reset(); });
    NativeApplicationTest::TearDown();
  }
  // Runs f as the probe movie's code in the context of an application file.
  template <class F>
  void asApplication(F f) {
    player->enter([&] {
      coreplayer::UrlResolution resolution;
      resolution.set("app:/Main.swf", nullptr, false);
      coreplayer::SecurityContext* context = table->findOrCreateContext(
          resolution, 33, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      coreplayer::ScriptPlayer* movie = player->rootMovie();
      auto* code =
          coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, context);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      f();
    });
  }
  void advance(int64_t ms) {
    host::VirtualClock::advanceBy(ms * host::kNanosPerMilli);
    player->enter([&] { dynamic_cast<coreplayer::IntervalMgr*>(player->intervals.get())->fireDueTimers(); });
  }
  Atom slot(uint32_t index) { return application->getSlotAtom(index); }
  int32_t presenceListeners() {
    return korvex::AvmCore::toInt32(
        slot(scripts_platform_ids::kSlot_NativeApplication_private_nPresenceListeners));
  }
  Atom presenceTimer() {
    return slot(scripts_platform_ids::kSlot_NativeApplication_private_presenceChangeTimer);
  }
  // this.name(args) through the receiver's method table, for the private members.
  Atom callPrivate(uint32_t dispatchId, std::initializer_list<Atom> args) {
    Atom argv[4] = {app()};
    int32_t argc = 0;
    for (Atom a : args) argv[++argc] = a;
    return application->vtable()->method(dispatchId)->coerceEnter(argc, argv);
  }
  void listenThroughScript(const char* method, const char* type, const char* listener) {
    Atom function = get(probe(), listener);
    EXPECT_EQ(errorOf([&] { call(app(), method, {str(type), function}); }), -1) << text(thrown);
  }

  host::ScopedVirtualClock clock{0, 1.0e12};
  std::unique_ptr<coreplayer::SecurityContextTable> table;
};

// "userIdle" listeners run one presence timer: the first starts it, the count going back to 0 stops it,
// and removing more never takes the count below 0. "userPresent" alone starts none.
TEST_F(NativeApplicationScriptHalfTest, IdleListenersRunThePresenceTimerWhileTheyExist) {
  probe();
  asApplication([&] {
    EXPECT_EQ(single(), app());
    EXPECT_EQ(single(), app()) << "one object";
    Atom cls = toplevel
                   ->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()),
                                        "vexil.desktop.NativeApplication")
                   ->toAtom();
    for (const char* support : {"supportsMenu", "supportsDockIcon", "supportsSystemTrayIcon"})
      EXPECT_EQ(get(cls, support), korvex::kFalseAtom) << support;
    listenThroughScript("addEventListener", "userPresent", "record");
    EXPECT_TRUE(korvex::isNull(presenceTimer())) << "userPresent alone starts no timer";
    listenThroughScript("addEventListener", "userIdle", "record");
    listenThroughScript("addEventListener", "userIdle", "refuse");
    Atom timer = presenceTimer();
    ASSERT_FALSE(korvex::isNullOrUndefined(timer));
    keep[0] = object(timer);
    EXPECT_EQ(presenceListeners(), 2);
    EXPECT_EQ(get(timer, "running"), korvex::kTrueAtom);
    listenThroughScript("removeEventListener", "userIdle", "refuse");
    EXPECT_EQ(presenceTimer(), timer) << "one listener is left";
    EXPECT_EQ(get(timer, "running"), korvex::kTrueAtom);
    listenThroughScript("removeEventListener", "userIdle", "record");
    EXPECT_TRUE(korvex::isNull(presenceTimer()));
    EXPECT_EQ(get(timer, "running"), korvex::kFalseAtom);
    EXPECT_EQ(presenceListeners(), 0);
    listenThroughScript("removeEventListener", "userIdle", "record");
    EXPECT_EQ(presenceListeners(), 0) << "never below 0";
    keep[0] = nullptr;
  });
}

// With no input time on this platform (-1) the user is always present: the first check runs after the
// default threshold of 300 s, the later ones every 301 s, and neither presence event goes out.
TEST_F(NativeApplicationScriptHalfTest, WithoutInputTimesThePresenceChecksComeEveryThresholdPlusOneSecond) {
  probe();
  Atom timer = 0;
  asApplication([&] {
    single();
    set(probe(), "seen", str(""));
    listenThroughScript("addEventListener", "userPresent", "record");
    listenThroughScript("addEventListener", "userIdle", "record");
    timer = presenceTimer();
    keep[0] = object(timer);
  });
  auto checks = [&] {
    int32_t n = 0;
    player->enter([&] { n = korvex::AvmCore::toInt32(get(timer, "currentCount")); });
    return n;
  };
  advance(299999);
  EXPECT_EQ(checks(), 0);
  advance(1);
  EXPECT_EQ(checks(), 1);
  player->enter([&] { EXPECT_EQ(number(get(timer, "delay")), 301000); });
  advance(300999);
  EXPECT_EQ(checks(), 1);
  advance(1);
  EXPECT_EQ(checks(), 2);
  advance(301000);
  EXPECT_EQ(checks(), 3);
  player->enter([&] {
    EXPECT_EQ(number(get(timer, "delay")), 301000);
    EXPECT_EQ(text(get(probe(), "seen")), "") << "neither userIdle nor userPresent";
  });
  asApplication([&] { listenThroughScript("removeEventListener", "userIdle", "record"); });
  keep[0] = nullptr;
}

// The threshold takes 5 s to one day; outside the root player the setter does nothing.
TEST_F(NativeApplicationScriptHalfTest, TheIdleThresholdTakesFiveSecondsToOneDay) {
  probe();
  asApplication([&] {
    Atom a = single();
    EXPECT_EQ(number(get(a, "idleThreshold")), 300);
    korvex::ClassClosure* argumentError = toplevel->builtinClass(korvex::kArgumentErrorClassIndex);
    for (int32_t refused : {4, 86401, -1}) {
      EXPECT_EQ(errorOf([&] { set(a, "idleThreshold", num(refused)); }), 2004) << refused;
      EXPECT_TRUE(argumentError->isType(thrown));
    }
    EXPECT_EQ(number(get(a, "idleThreshold")), 300);
    for (int32_t accepted : {5, 86400}) {
      EXPECT_EQ(errorOf([&] { set(a, "idleThreshold", num(accepted)); }), -1) << text(thrown);
      EXPECT_EQ(number(get(a, "idleThreshold")), accepted);
    }
    coreplayer::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_EQ(errorOf([&] { set(a, "idleThreshold", num(4)); }), -1) << "not the root player: nothing";
    EXPECT_EQ(errorOf([&] { set(a, "idleThreshold", num(60)); }), -1);
    EXPECT_EQ(number(get(a, "idleThreshold")), 86400);
    player->rootPlayer = root;
  });
}

// A burst of network notifications gives one "networkChange", 2 s after the last of them.
TEST_F(NativeApplicationScriptHalfTest, ABurstOfNetworkChangesGivesOneEventTwoSecondsAfterTheLast) {
  auto* monitor = dynamic_cast<coreplayer::NetworkMonitor*>(player->netMonitor.get());
  ASSERT_NE(monitor, nullptr);
  probe();
  asApplication([&] {
    single();
    set(probe(), "seen", str(""));
    listenThroughScript("addEventListener", "networkChange", "record");
  });
  auto seen = [&] {
    std::string out;
    player->enter([&] { out = text(get(probe(), "seen")); });
    return out;
  };
  monitor->onNetworkChange();  // at 0 s
  advance(1000);
  monitor->onNetworkChange();  // 1 s
  advance(1000);
  monitor->onNetworkChange();  // 2 s
  advance(1999);
  EXPECT_EQ(seen(), "") << "3.999 s";
  advance(1);
  EXPECT_EQ(seen(), "networkChange;") << "4 s";
  advance(10000);
  EXPECT_EQ(seen(), "networkChange;") << "one event for the burst";
  // A single notification: its event 2 s later.
  player->enter([&] { set(probe(), "seen", str("")); });
  monitor->onNetworkChange();
  advance(1999);
  EXPECT_EQ(seen(), "");
  advance(1);
  EXPECT_EQ(seen(), "networkChange;");
}

// The constructor adds the two built-in "keyDown" listeners; they run after every script listener, and one
// that prevented the default stops nothing else (this platform has no menus, and its key equivalents
// answer false). A null event is 1009 in both.
TEST_F(NativeApplicationScriptHalfTest, TheBuiltInKeyListenersComeLastAndRefuseNullEvents) {
  probe();
  asApplication([&] {
    Atom a = single();
    EXPECT_EQ(call(a, "hasEventListener", {str("keyDown")}), korvex::kTrueAtom);
    set(probe(), "seen", str(""));
    listenThroughScript("addEventListener", "keyDown", "refuse");
    listenThroughScript("addEventListener", "keyDown", "record");
    Atom keyEvent =
        toplevel
            ->resolveClassByName(core->domainEnvOfMovie(player->rootMovie()), "vexil.events.KeyboardEvent")
            ->toAtom();
    Atom event = construct(keyEvent, {str("keyDown"), korvex::kTrueAtom, korvex::kTrueAtom});
    EXPECT_EQ(errorOf([&] { call(a, "dispatchEvent", {event}); }), -1) << text(thrown);
    EXPECT_EQ(text(get(probe(), "seen")), "keyDown;");
    EXPECT_EQ(call(event, "isDefaultPrevented"), korvex::kTrueAtom);
    for (uint32_t id : {scripts_platform_ids::kDisp_NativeApplication_private__onKeyDownCapture,
                        scripts_platform_ids::kDisp_NativeApplication_private__onKeyDownBubble})
      EXPECT_EQ(errorOf([&] { callPrivate(id, {korvex::kNullObjectAtom}); }), 1009);
    EXPECT_EQ(errorOf([&] { call(a, "activate"); }), -1) << "no window to bring to the front: nothing";
  });
}

// The file types come from the descriptor's fileTypes, in the descriptor's namespace: "tarro" is refused
// even when declared, a type without icons gives four empty strings, and a descriptor without fileTypes
// refuses every extension.
TEST_F(NativeApplicationScriptHalfTest, FileTypesAreLookedUpInTheDescriptor) {
  namespace ids = scripts_platform_ids;
  probe();
  auto descriptor = [&](const char* xml) {
    player->enter([&] { application->setDescriptor(korvex::XMLClass::of(toplevel)->toXML(str(xml))); });
  };
  auto verify = [&](Atom extension) {
    return errorOf(
        [&] { callPrivate(ids::kDisp_NativeApplication_private_verifyKnownExtension, {extension}); });
  };
  descriptor(
      "<application xmlns='http://ns.example/tarro/application/3.1'><id>x</id><fileTypes>"
      "<fileType><name>Picture</name><extension>png</extension><contentType>image/png</contentType>"
      "<icon><image16x16>i/16.png</image16x16><image128x128>i/128.png</image128x128></icon></fileType>"
      "<fileType><name>Notes</name><extension>TXT</extension></fileType>"
      "<fileType><name>Own</name><extension>tarro</extension></fileType>"
      "</fileTypes></application>");
  asApplication([&] {
    single();
    EXPECT_EQ(verify(str("png")), -1) << text(thrown);
    EXPECT_EQ(verify(str("txt")), -1) << "the declared extension is lower-cased";
    korvex::ClassClosure* argumentError = toplevel->builtinClass(korvex::kArgumentErrorClassIndex);
    for (const char* refused : {"TARRO", "tarro", "gif"}) {
      EXPECT_EQ(verify(str(refused)), 2004) << refused;
      EXPECT_TRUE(argumentError->isType(thrown));
    }
    EXPECT_EQ(verify(korvex::kNullObjectAtom), 1009);
    EXPECT_EQ(text(callPrivate(ids::kDisp_NativeApplication_private_getKnownExtensionName, {str("png")})),
              "Picture");
    EXPECT_EQ(
        text(callPrivate(ids::kDisp_NativeApplication_private_getKnownExtensionContentType, {str("png")})),
        "image/png");
    EXPECT_EQ(
        text(callPrivate(ids::kDisp_NativeApplication_private_getKnownExtensionContentType, {str("txt")})),
        "");
    auto icons = [&](const char* extension) {
      std::string out;
      Atom list = callPrivate(ids::kDisp_NativeApplication_private_getKnownExtensionIcons, {str(extension)});
      for (uint32_t i = 0; i < uint32_t(number(get(list, "length"))); i++)
        out += text(object(list)->getUintProperty(i)) + "|";
      return out;
    };
    EXPECT_EQ(icons("png"), "i/16.png|||i/128.png|");
    EXPECT_EQ(icons("txt"), "||||") << "no icon element: four empty strings";
    // The public members only validate on this platform, which has no default-application registration.
    EXPECT_TRUE(korvex::isNull(call(app(), "getDefaultApplication", {str("PNG")})));
    EXPECT_EQ(call(app(), "isSetAsDefaultApplication", {str("png")}), korvex::kFalseAtom);
  });
  descriptor("<application xmlns='http://ns.example/tarro/application/3.1'><id>x</id></application>");
  asApplication([&] {
    for (const char* refused : {"png", "txt"})
      EXPECT_EQ(verify(str(refused)), 2004) << "no fileTypes: " << refused;
  });
}

}  // namespace
}  // namespace ios
