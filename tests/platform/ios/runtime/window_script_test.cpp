// A window's script object in the launched runtime: the object is made by the platform library's own
// constructor (the program's link carries the library's hand-written members, not their generated
// fallbacks), "closing" reaches its listeners, and a listener that prevents it makes the window refuse to
// close; without one the window may close. Listeners of "move" and "moving" switch the platform window's
// move reports, and another window's `_init` demands the class's stored WINDOW privilege. A PermissionManager
// of the same runtime asks the platform permissions and hears their answer. A RemoteNotifier stays in the
// platform player's registry while it listens, and subscribes through the platform player. The desktop
// icons over a fake platform icon: what their natives hand it and answer, and its release with the icon
// object.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "natives/display/bitmap_objects.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/view.h"
#include "natives/instance_glue.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_services.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/device_profile.h"
#include "platform/ios/glue/icon_objects.h"
#include "platform/ios/natives/permission_manager_object.h"
#include "platform/ios/natives/remote_notifier_objects.h"
#include "platform/ios/natives/window_objects.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/runtime/platform_permissions.h"
#include "platform/ios/view/ct_window.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "shelltest_movie/shelltest_movie_natives.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "tests/support/silent_debugger.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace ios {
namespace {

class WindowScript : public ::testing::Test, public tarro::support::ScriptAccess<WindowScript> {
 public:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&shelltest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    QZgc::initEntryLock();
    if (!QZgc::GCHeap::instance()) QZgc::GCHeap::create(QZgc::HeapConfig{});
    setRuntimeEnvironment(RuntimeEnvironment{});
    runtime = getApplicationRuntime();
    runtime->launch("/apps/Game.app", "/apps/Game.app", false, false, std::nullopt, 0);
    player = runtime->player();
    ASSERT_NE(player, nullptr);
    core = static_cast<coreplayer::PlayerAvmCore*>(runtime->avmCore());
    ASSERT_NE(core, nullptr);
    toplevel = core->toplevel();
    movie = player->rootMovie();
  }
  void TearDown() override {
    runShutdownHookOnce();
    setRuntimeEnvironment({});
    korvex::setCompiledLibraryList(nullptr, 0);
  }

  // The probe class of the test block, loaded into the runtime's movie.
  korvex::ClassClosure* probe() {
    if (!loaded) {
      tarro::support::loadMovieBlock(core, movie, shelltest_movie::record);
      loaded = true;
    }
    return toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "shelltest.WindowProbe");
  }

  // mayClose of a window whose script object is made by the script; refuse adds the preventing listener.
  bool mayCloseWith(bool refuse) {
    bool answer = true;
    player->enter([&] {
      Atom cls = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { cls = probe()->toAtom(); }), -1) << "no probe class: " << text(thrown);
      Atom window = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] { window = call(cls, "newWindow"); }), -1)
          << "the window object is not made: " << text(thrown);
      if (refuse) {
        ASSERT_EQ(errorOf([&] { call(cls, "refuseClosing", {window}); }), -1) << text(thrown);
      }
      auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
      CTWindowHandle handle = CTWindow::create(player, std::make_unique<coreplayer::View>(player, list));
      handle->setScriptWindow(static_cast<coreplayer::EventDispatcherObject*>(object(window)));
      answer = handle->mayClose();
    });
    return answer;
  }

  TARRORuntime* runtime = nullptr;
  CTPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  Atom thrown = korvex::kEmptyAtom;
  void* keep[2] = {};
  bool loaded = false;
};

TEST_F(WindowScript, AListenerThatPreventsClosingKeepsTheWindowOpen) {
  EXPECT_TRUE(mayCloseWith(false)) << "nobody refuses: the window may close";
  EXPECT_FALSE(mayCloseWith(true)) << "the listener prevented \"closing\"";
}

// The move reports follow the listeners of "move" and "moving" once the window is bound to its platform
// window: a listener added before the binding changes nothing, and one of another type never recomputes the
// switch (here it would turn it on, as a "move" listener exists).
TEST_F(WindowScript, TheMoveReportsFollowTheMoveAndMovingListeners) {
  player->enter([&] {
    // As the root movie's code (listeners record the code that adds them).
    auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                       movie->securityContext.get());
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    const int32_t e = errorOf([&] {
      korvex::ClassClosure* cls = nullptr;
      korvex::ClassClosure* probeClass = nullptr;
      ASSERT_EQ(errorOf([&] {
                  probeClass = probe();
                  cls = toplevel->resolveClassByName(core->domainEnvOfMovie(movie),
                                                     "vexil.display.NativeWindow");
                }),
                -1)
          << text(thrown);
      auto* window =
          static_cast<coreplayer::WindowObject*>(korvex::createInstanceOf<coreplayer::WindowObject>(cls));
      keep[0] = window;
      korvex::ScriptObject* listener = object(get(probeClass->toAtom(), "refuse"));
      keep[1] = listener;
      auto change = [&](bool add, const char* type) {
        korvex::String* t = core->internStringLatin1(type);
        if (add)
          window->addEventListener(t, listener, false, 0, false);
        else
          window->removeEventListener(t, listener, false);
      };
      change(true, "move");
      auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
      CTWindowHandle handle = CTWindow::create(player, std::make_unique<coreplayer::View>(player, list));
      handle->setScriptWindow(window);
      window->setPlatformWindow(handle.get());
      EXPECT_FALSE(handle->moveReports()) << "the listener came before the binding";
      const struct {
        bool add;
        const char* type;
        bool reports;
      } steps[] = {
          {true, "resize", false},  {true, "moving", true}, {false, "move", true},
          {false, "moving", false}, {true, "move", true},
      };
      for (const auto& step : steps) {
        change(step.add, step.type);
        EXPECT_EQ(handle->moveReports(), step.reports) << (step.add ? "add " : "remove ") << step.type;
      }
    });
    EXPECT_EQ(e, -1) << text(thrown);
  });
}

// A window beyond the application's own (a runtime that allows them) demands of `_init`'s caller the
// privilege NativeWindow's class read from SecurityPrivilege.WINDOW: application content holds it, remote
// content gets the SecurityError that names it.
TEST_F(WindowScript, AnotherWindowNeedsTheStoredWindowPrivilege) {
  player->additionalWindowsAllowed = true;
  player->enter([&] {
    ASSERT_EQ(errorOf([&] { probe(); }), -1) << text(thrown);  // the movie's block and its domain
    auto* cls = dynamic_cast<coreplayer::WindowClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow));
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->privilege(), nullptr);
    EXPECT_EQ(text(cls->privilege()->toAtom()), "window");
    auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(player->securityServices());
    ASSERT_NE(services, nullptr);
    const struct {
      const char* url;
      bool holds;
    } cases[] = {{"app:/Main.swf", true}, {"http://example.invalid/movie.swf", false}};
    for (const auto& c : cases) {
      coreplayer::UrlResolution url(c.url, nullptr, false);
      coreplayer::SecurityContext* context = services->table().findOrCreateContext(
          url, 33, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      auto* code =
          coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie, context);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      const int32_t e = errorOf([&] {
        auto* window =
            static_cast<coreplayer::WindowObject*>(korvex::createInstanceOf<coreplayer::WindowObject>(cls));
        keep[0] = window;
        auto* options = static_cast<coreplayer::WindowInitOptionsObject*>(
            object(construct(toplevel->platformClass(scripts_platform_ids::kClass_NativeWindowInitOptions))));
        keep[1] = options;
        scripts_platform::natives::NativeWindow_private__init(window, options, false);
      });
      if (c.holds) {
        EXPECT_EQ(e, -1) << c.url << ": " << text(thrown);
      } else {
        EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown)) << c.url;
        EXPECT_EQ(text(get(thrown, "message")), "window") << c.url;
      }
    }
  });
  player->additionalWindowsAllowed = false;
}

// A microphone's PermissionManager in the launched runtime: its resource, "unknown" before the request and,
// once the device's answer came through the main loop, "granted", with one "permissionStatus" event to its
// listener; a camera's answers "denied" at once.
TEST_F(WindowScript, APermissionManagerAsksThePlatformAndHearsItsAnswer) {
  const int apiVersion = runtime->apiVersion;
  runtime->apiVersion = 33;
  host::ui::DeviceProfile::reset();
  coreplayer::PermissionManagerObject* microphone = nullptr;
  korvex::ClassClosure* recorder = nullptr;
  player->enter([&] {
    probe();
    recorder = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "shelltest.ApplicationProbe");
    ASSERT_NE(recorder, nullptr);
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_PermissionManager);
    microphone = static_cast<coreplayer::PermissionManagerObject*>(
        korvex::createInstanceOf<coreplayer::PermissionManagerObject>(cls));
    keep[0] = microphone;
    microphone->resourceType = PlatformPermissions::kMicrophone;
    const Atom m = microphone->toAtom();
    EXPECT_EQ(text(get(m, "resourceType")), "microphone");
    EXPECT_EQ(text(get(m, "permissionStatus")), "unknown");
    set(recorder->toAtom(), "seen", str(""));
    // As the root movie's code (listeners record the code that adds them).
    auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                       movie->securityContext.get());
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    ASSERT_EQ(errorOf([&] {
                call(m, "addEventListener", {str("permissionStatus"), get(recorder->toAtom(), "record")});
                call(m, "requestPermission");
              }),
              -1)
        << text(thrown);
  });
  const auto seen = [&] {
    std::string heard;
    player->enter([&] { heard = text(get(recorder->toAtom(), "seen")); });
    return heard;
  };
  for (int turn = 0; turn < 10000 && seen().empty(); turn++) host::RunLoop::current().runFor(1000000);
  player->enter([&] {
    EXPECT_EQ(text(get(recorder->toAtom(), "seen")), "permissionStatus;");
    EXPECT_EQ(text(get(microphone->toAtom(), "permissionStatus")), "granted") << "the system kept the answer";
    microphone->resourceType = PlatformPermissions::kCamera;
    EXPECT_EQ(text(get(microphone->toAtom(), "resourceType")), "camera");
    EXPECT_EQ(text(get(microphone->toAtom(), "permissionStatus")), "denied");
  });
  runtime->apiVersion = apiVersion;
  host::ui::DeviceProfile::reset();
}

// The Camera and Microphone classes ask the same platform permissions in the launched runtime: the
// microphone reads "unknown" until its request was answered through the main loop ("granted", one event),
// the camera answers "denied" at once, during its request.
TEST_F(WindowScript, CameraAndMicrophoneAskThePlatformPermissions) {
  const int apiVersion = runtime->apiVersion;
  runtime->apiVersion = 33;
  host::ui::DeviceProfile::reset();
  korvex::ClassClosure* recorder = nullptr;
  Atom microphone = 0, microphoneClass = 0;
  player->enter([&] {
    probe();
    recorder = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "shelltest.ApplicationProbe");
    ASSERT_NE(recorder, nullptr);
    // As the root movie's code.
    auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                       movie->securityContext.get());
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    microphoneClass = toplevel->platformClass(scripts_platform_ids::kClass_Microphone)->toAtom();
    const Atom cameraClass = toplevel->platformClass(scripts_platform_ids::kClass_Camera)->toAtom();
    Atom camera = 0;
    ASSERT_EQ(errorOf([&] {
                EXPECT_EQ(text(get(microphoneClass, "permissionStatus")), "unknown");
                EXPECT_EQ(text(get(cameraClass, "permissionStatus")), "denied");
                microphone = construct(microphoneClass);
                camera = construct(cameraClass);
              }),
              -1)
        << text(thrown);
    keep[0] = object(microphone);
    keep[1] = object(camera);
    // A listener, then the request; what the recorder heard during the call.
    const auto ask = [&](Atom device) {
      set(recorder->toAtom(), "seen", str(""));
      EXPECT_EQ(
          errorOf([&] {
            call(device, "addEventListener", {str("permissionStatus"), get(recorder->toAtom(), "record")});
            call(device, "requestPermission");
          }),
          -1)
          << text(thrown);
      return text(get(recorder->toAtom(), "seen"));
    };
    EXPECT_EQ(ask(camera), "permissionStatus;") << "the camera's answer is at once";
    EXPECT_EQ(ask(microphone), "") << "the microphone's answer comes later";
  });
  const auto seen = [&] {
    std::string heard;
    player->enter([&] { heard = text(get(recorder->toAtom(), "seen")); });
    return heard;
  };
  for (int turn = 0; turn < 10000 && seen().empty(); turn++) host::RunLoop::current().runFor(1000000);
  for (int turn = 0; turn < 20; turn++) host::RunLoop::current().runFor(1000000);
  player->enter([&] {
    EXPECT_EQ(text(get(recorder->toAtom(), "seen")), "permissionStatus;");
    EXPECT_EQ(text(get(microphoneClass, "permissionStatus")), "granted") << "the system kept the answer";
    keep[0] = keep[1] = nullptr;
  });
  runtime->apiVersion = apiVersion;
  host::ui::DeviceProfile::reset();
}

// A RemoteNotifier joins the platform player's registry with its first listener and leaves it with its
// last "token", "notification" or "status" listener; its options keep only the known styles, and
// subscribing with styles never set asks for all three.
TEST_F(WindowScript, ARemoteNotifierIsRegisteredWhileItListens) {
  player->enter([&] {
    probe();
    korvex::ClassClosure* recorder =
        toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "shelltest.ApplicationProbe");
    ASSERT_NE(recorder, nullptr);
    auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(movie), movie,
                                                       movie->securityContext.get());
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
    ASSERT_EQ(
        errorOf([&] {
          Atom record = get(recorder->toAtom(), "record");
          Atom notifier = construct(toplevel->platformClass(scripts_platform_ids::kClass_RemoteNotifier));
          keep[0] = object(notifier);
          auto* entry = static_cast<coreplayer::RemoteNotifierObject*>(object(notifier));
          RemoteNotifierRegistry& registry = player->remoteNotifiers();
          call(notifier, "addEventListener", {str("token"), record});
          call(notifier, "addEventListener", {str("status"), record});
          EXPECT_TRUE(registry.contains(entry));
          EXPECT_EQ(registry.size(), 1u) << "registered once";
          call(notifier, "removeEventListener", {str("token"), record});
          EXPECT_TRUE(registry.contains(entry)) << "the status listener remains";
          call(notifier, "removeEventListener", {str("status"), record});
          EXPECT_FALSE(registry.contains(entry));
          EXPECT_EQ(entry->registry, nullptr);

          Atom styles = get(toplevel->platformClass(scripts_platform_ids::kClass_RemoteNotifier)->toAtom(),
                            "supportedNotificationStyles");
          EXPECT_EQ(text(call(styles, "join", {str(",")})), "alert,sound,badge");
          Atom options =
              construct(toplevel->platformClass(scripts_platform_ids::kClass_RemoteNotifierSubscribeOptions));
          keep[1] = object(options);
          call(notifier, "subscribe", {options});
          EXPECT_EQ(player->registeredNotificationTypes, 7) << "styles never set: all three";
          korvex::VectorObject* asked = korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), 3);
          asked->setUintProperty(0, str("badge"));
          asked->setUintProperty(1, str("x"));
          asked->setUintProperty(2, str("alert"));
          set(options, "notificationStyles", asked->toAtom());
          EXPECT_EQ(text(call(get(options, "notificationStyles"), "join", {str(",")})), "badge,alert");
          call(notifier, "subscribe", {options});
          EXPECT_EQ(player->registeredNotificationTypes, 5) << "badge and alert";
          call(notifier, "unsubscribe");
          EXPECT_EQ(player->registeredNotificationTypes, 0);
        }),
        -1)
        << text(thrown);
  });
}

// The installer of this platform installs nothing; CustomActions checks its arguments for null and then
// refuses every member.
TEST_F(WindowScript, TheInstallerAndCustomActionsAnswerTheirFixedValues) {
  player->enter([&] {
    korvex::ClassClosure* installerClass =
        toplevel->platformClass(scripts_platform_ids::kClass_ApplicationInstaller);
    Atom installer =
        korvex::createInstanceOf<coreplayer::ApplicationInstallerObject>(installerClass)->toAtom();
    keep[0] = object(installer);
    EXPECT_EQ(errorOf([&] { call(installer, "install", {str("update")}); }), -1) << text(thrown);
    EXPECT_EQ(get(installer, "isInstalled"), korvex::kFalseAtom);
    EXPECT_TRUE(
        korvex::isNullOrUndefined(call(installerClass->toAtom(), "iconDigest", {korvex::kNullObjectAtom})));
    EXPECT_TRUE(korvex::isNullOrUndefined(
        call(installerClass->toAtom(), "stringsDigest", {korvex::kNullObjectAtom})));

    Atom actions = toplevel->platformClass(scripts_platform_ids::kClass_CustomActions)->toAtom();
    const Atom none = korvex::kNullObjectAtom;
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    const Case cases[] = {
        {"install without a name",
         [&] {
           call(actions, "installActions", {none, str("d")});
         },
         2007},
        {"install without data",
         [&] {
           call(actions, "installActions", {str("n"), none});
         },
         2007},
        {"install",
         [&] {
           call(actions, "installActions", {str("n"), str("d")});
         },
         2013},
        {"uninstall without a name", [&] { call(actions, "uninstallActions", {none}); }, 2007},
        {"uninstall", [&] { call(actions, "uninstallActions", {str("n")}); }, 2013},
        {"get without a name", [&] { call(actions, "getActions", {none}); }, 2007},
        {"get", [&] { call(actions, "getActions", {str("n")}); }, 2013},
        {"the list", [&] { get(actions, "actionsList"); }, 2013},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.error) << c.what;
  });
}

}  // namespace
}  // namespace ios

namespace ios {
namespace {

using coreplayer::SBitmapCore;

// A platform icon that records what the natives hand it and answers a fixed list of new 2 × 3 images.
class FakePlatformIcon : public coreplayer::PlatformTrayIcon, public coreplayer::PlatformDockIcon {
 public:
  FakePlatformIcon(coreplayer::PlayerAvmCore* core, int* released) : core_(core), released_(released) {}
  ~FakePlatformIcon() override { ++*released_; }

  void setBitmaps(const std::vector<SBitmapCore*>& list) override {
    given = list;
    setBitmapsCalls++;
  }
  std::vector<SBitmapCore*> bitmaps() override {
    std::vector<SBitmapCore*> list;
    for (int i = 0; i < answered; i++) {
      SBitmapCore* made = SBitmapCore::create(coreplayer::bitmapHostOf(core_));
      made->initWithSize(2, 3, true, 0xFF00FF00u, true);
      list.push_back(made);
    }
    return list;
  }
  int32_t width() override { return 16; }
  int32_t height() override { return 32; }
  void setTooltip(const std::string& text) override { tooltip = text; }
  void setMenu(coreplayer::NativeMenuPeer* menu) override { menus.push_back(menu); }
  void bounce(bool critical) override { bounces.push_back(critical); }

  std::vector<SBitmapCore*> given;
  int setBitmapsCalls = 0;
  int answered = 0;
  std::string tooltip = "(none)";
  std::vector<coreplayer::NativeMenuPeer*> menus;
  std::vector<bool> bounces;

 private:
  coreplayer::PlayerAvmCore* core_;
  int* released_;
};

template <class T>
T* makeIcon(coreplayer::PlayerToplevel* toplevel, int32_t classIndex) {
  return static_cast<T*>(korvex::createInstanceOf<T>(toplevel->platformClass(classIndex)));
}

// Without a platform icon (always so for the dock and the tray here) the icons do nothing: no images, no
// size, no error for a null list or priority; the tray icon still keeps its tooltip.
TEST_F(WindowScript, IconsWithoutAPlatformIconDoNothing) {
  player->enter([&] {
    auto* dock = makeIcon<coreplayer::DockIconObject>(toplevel, scripts_platform_ids::kClass_DockIcon);
    auto* tray =
        makeIcon<coreplayer::SystemTrayIconObject>(toplevel, scripts_platform_ids::kClass_SystemTrayIcon);
    keep[0] = dock;
    for (Atom icon : {dock->toAtom(), tray->toAtom()}) {
      Atom bitmaps = korvex::kNullObjectAtom;
      ASSERT_EQ(errorOf([&] {
                  bitmaps = get(icon, "bitmaps");
                  set(icon, "bitmaps", korvex::kNullObjectAtom);
                }),
                -1)
          << text(thrown);
      ASSERT_TRUE(korvex::ArrayClass::of(toplevel)->isType(bitmaps));
      EXPECT_EQ(number(get(bitmaps, "length")), 0);
      EXPECT_EQ(number(get(icon, "width")), 0);
      EXPECT_EQ(number(get(icon, "height")), 0);
    }
    EXPECT_EQ(errorOf([&] { call(dock->toAtom(), "bounce", {korvex::kNullObjectAtom}); }), -1);
    set(tray->toAtom(), "tooltip", str("Score"));
    EXPECT_EQ(text(get(tray->toAtom(), "tooltip")), "Score");
  });
}

// Over a platform icon: a null list raises 2007 naming "bitmaps" and a list longer than 2^29 - 2 raises
// ArgumentError 3670, for the tray and the dock alike, and neither reaches the platform; the BitmapData
// elements of a list pass their pixel cores in order, the rest are skipped; the platform's images come back
// as new BitmapData objects.
TEST_F(WindowScript, IconsPassTheirImagesToThePlatformIcon) {
  int released = 0;
  player->enter([&] {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);  // with one attached, messages carry their texts
    auto* dock = makeIcon<coreplayer::DockIconObject>(toplevel, scripts_platform_ids::kClass_DockIcon);
    auto* tray =
        makeIcon<coreplayer::SystemTrayIconObject>(toplevel, scripts_platform_ids::kClass_SystemTrayIcon);
    keep[0] = dock;
    auto* dockIcon = new FakePlatformIcon(core, &released);
    auto* trayIcon = new FakePlatformIcon(core, &released);
    dock->setPlatformIcon(
        std::unique_ptr<coreplayer::PlatformIcon>(static_cast<coreplayer::PlatformDockIcon*>(dockIcon)));
    tray->setPlatformIcon(
        std::unique_ptr<coreplayer::PlatformIcon>(static_cast<coreplayer::PlatformTrayIcon*>(trayIcon)));
    korvex::ClassClosure* bitmapData = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
    korvex::ClassClosure* array = korvex::ArrayClass::of(toplevel);
    const Atom tooLong = construct(array);
    set(tooLong, "length", num(double((1u << 29) - 1)));
    struct Case {
      const char* what;
      Atom list;
      int32_t error;
    } cases[] = {
        {"null", korvex::kNullObjectAtom, 2007},
        {"2^29 - 1 elements", tooLong, 3670},
    };
    for (const auto& [iconAtom, platform] :
         {std::pair{dock->toAtom(), dockIcon}, std::pair{tray->toAtom(), trayIcon}}) {
      const Atom icon = iconAtom;
      for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { set(icon, "bitmaps", c.list); }), c.error) << c.what;
        if (c.error == 2007)
          EXPECT_NE(text(thrown).find("Parameter bitmaps must be non-null"), std::string::npos);
      }
      EXPECT_EQ(platform->setBitmapsCalls, 0) << "refused lists never reach the platform";

      const Atom first = construct(bitmapData, {integer(4), integer(4)});
      const Atom second = construct(bitmapData, {integer(8), integer(8)});
      const Atom mixed = construct(array);
      for (Atom element : {first, str("not an image"), korvex::kNullObjectAtom, integer(7), second})
        call(mixed, "push", {element});
      ASSERT_EQ(errorOf([&] { set(icon, "bitmaps", mixed); }), -1) << text(thrown);
      const std::vector<SBitmapCore*> expected = {
          static_cast<coreplayer::BitmapDataObject*>(object(first))->bitmapCore(),
          static_cast<coreplayer::BitmapDataObject*>(object(second))->bitmapCore()};
      EXPECT_EQ(platform->given, expected);

      platform->answered = 2;
      const Atom back = get(icon, "bitmaps");
      ASSERT_EQ(number(get(back, "length")), 2);
      for (uint32_t i = 0; i < 2; i++) {
        const Atom image = get(back, std::to_string(i).c_str());
        ASSERT_TRUE(bitmapData->isType(image));
        EXPECT_EQ(number(get(image, "width")), 2);
        EXPECT_EQ(number(get(image, "height")), 3);
      }
      EXPECT_EQ(number(get(icon, "width")), 16);
      EXPECT_EQ(number(get(icon, "height")), 32);
    }

    set(tray->toAtom(), "tooltip", str("Level 3"));
    EXPECT_EQ(trayIcon->tooltip, "Level 3");
    EXPECT_EQ(text(get(tray->toAtom(), "tooltip")), "Level 3");
    call(dock->toAtom(), "bounce", {str("critical")});
    call(dock->toAtom(), "bounce", {str("informational")});
    call(dock->toAtom(), "bounce");
    EXPECT_EQ(dockIcon->bounces, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(errorOf([&] { call(dock->toAtom(), "bounce", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_NE(text(thrown).find("Parameter value must be non-null"), std::string::npos) << text(thrown);
    set(dock->toAtom(), "menu", korvex::kNullObjectAtom);
    EXPECT_EQ(dockIcon->menus, (std::vector<coreplayer::NativeMenuPeer*>{nullptr}));
    core->setDebugger(nullptr);
  });
  EXPECT_EQ(released, 0) << "the platform icons live as long as their objects";
}

// An icon object releases its platform icon once, when the collector destroys it.
TEST_F(WindowScript, DestroyingAnIconReleasesItsPlatformIconOnce) {
  int released = 0;
  player->enter([&] {
    coreplayer::IconObject* icons[] = {
        makeIcon<coreplayer::DockIconObject>(toplevel, scripts_platform_ids::kClass_DockIcon),
        makeIcon<coreplayer::WindowIconObject>(toplevel, scripts_platform_ids::kClass_NativeWindowIcon)};
    for (coreplayer::IconObject* icon : icons)
      icon->setPlatformIcon(std::unique_ptr<coreplayer::PlatformIcon>(
          static_cast<coreplayer::PlatformDockIcon*>(new FakePlatformIcon(core, &released))));
  });
  for (int i = 0; i < 3; i++) {
    player->gc->reapZeroCountTable(false);
    player->gc->collect(false, false);
  }
  EXPECT_EQ(released, 2);
}

}  // namespace
}  // namespace ios
