// The second half of the application delegate: how the running application reacts to the system's
// activation changes and memory warnings, and the redraw timer. Every reaction that touches the player runs
// inside its entry.
#include "natives/events/event_dispatch.h"
#include "platform/host/clock.h"
#include "platform/host/log.h"
#include "platform/host/plist/property_list.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/process_info.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/launch_arguments.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/app/standalone_view.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/startup.h"
#include "platform/ios/view/ct_window.h"
#include "platform/ios/view/orientation_chaining.h"
#include "platform/ios/view/system_version.h"
#include "platform/ios/view/view_attachment.h"
#include "platform/services/sensors/sensor_services.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "render/soft/window.h"

namespace ios {

namespace {

constexpr int32_t kPlatformEventInactive = 7;
constexpr int32_t kPlatformEventActive = 8;
// Machines of this family redraw the whole stage once this long after coming back.
constexpr const char* kRedrawMachinePrefix = "iPad3";
constexpr int64_t kReactivationRedrawMillis = 250;

// The process-wide mark that termination has been handled.
bool gTerminationHandled = false;

// The display window of the runtime player's main display list, if any.
coreplayer::Window* mainWindowOf(TARRORuntime* runtime) {
  CTPlayer* player = runtime ? runtime->player() : nullptr;
  auto* list = player ? dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get()) : nullptr;
  return list ? list->window() : nullptr;
}

// Whether the bundle's Info.plist lists the mode among its "UIBackgroundModes".
bool declaresBackgroundMode(const char* mode) {
  const host::PlistValue* modes = host::Bundle::main().infoValue("UIBackgroundModes");
  const host::PlistValue::Array* list = modes ? modes->asArray() : nullptr;
  if (!list) return false;
  for (const host::PlistValue& entry : *list) {
    const std::string* name = entry.asString();
    if (name && *name == mode) return true;
  }
  return false;
}

// The "audio" background mode applies: declared, and the player has a sound output open.
bool isAudioAllowedInBackground(CTPlayer* player) {
  return declaresBackgroundMode("audio") && player->activeSoundOutputCount() >= 1;
}

// The platform globals' location sensor has listeners that the platform serves.
bool isLocationUpdateEnabled(CTPlayer* player) {
  coreplayer::SensorServices* sensors =
      player->globals ? coreplayer::SensorServices::existing(*player->globals) : nullptr;
  return sensors && sensors->locationUpdatesRunning();
}

// The first background mode of the bundle's list that keeps the application running as it is ("audio"
// while a sound plays, "location" while location updates run); null for none.
const char* runningBackgroundMode(CTPlayer* player) {
  const host::PlistValue* modes = host::Bundle::main().infoValue("UIBackgroundModes");
  const host::PlistValue::Array* list = modes ? modes->asArray() : nullptr;
  if (!list) return nullptr;
  for (const host::PlistValue& entry : *list) {
    const std::string* name = entry.asString();
    if (!name) continue;
    if (*name == "audio" && player->activeSoundOutputCount() >= 1) return "audio";
    if (*name == "location" && isLocationUpdateEnabled(player)) return "location";
  }
  return nullptr;
}

// The platform globals' sound mixer, if one was made.
coreplayer::SoundMixer* soundMixerOf(CTPlayer* player) {
  return player->globals ? player->globals->soundMixer : nullptr;
}

constexpr long kMaskPortraits = 6;
constexpr long kMaskLandscapes = 24;
constexpr long kMaskAll = 30;

}  // namespace

long windowOrientationMask(const WindowOrientationInputs& in) {
  if (!in.system8OrLater) return kMaskAll;
  long mask = in.wantsLandscape ? kMaskLandscapes : in.wantsPortrait ? kMaskPortraits : kMaskAll;
  if (!in.hasWindow) return mask;
  if (in.statusBarOrientation == 3 || in.statusBarOrientation == 4)
    mask |= kMaskLandscapes;
  else if (in.statusBarOrientation == 1 || in.statusBarOrientation == 2)
    mask |= kMaskPortraits;
  else
    mask = kMaskAll;
  if (in.controllerAspectRatio) {
    if (*in.controllerAspectRatio == kAspectRatioPortrait) mask |= kMaskPortraits;
    if (*in.controllerAspectRatio == kAspectRatioLandscape) mask |= kMaskLandscapes;
    if (*in.controllerAspectRatio == kAspectRatioAny) mask = kMaskAll;
  }
  return mask;
}

long CTAppController::supportedInterfaceOrientationsForWindow(const host::ui::Window* window) const {
  const host::CTAppDescriptor& descriptor = host::CTAppDescriptor::activeDescriptor();
  WindowOrientationInputs in;
  in.system8OrLater = compareSystemVersion("8.0") >= 0;
  in.wantsLandscape = descriptor.wantsLandscape();
  in.wantsPortrait = descriptor.wantsPortrait();
  in.hasWindow = window != nullptr;
  if (host::ui::Application* application = host::ui::Application::sharedApplication())
    in.statusBarOrientation = application->statusBarOrientation();
  if (standaloneViewController_) in.controllerAspectRatio = aspectRatio(standaloneViewController_.get());
  return windowOrientationMask(in);
}

void CTAppController::applicationDidBecomeActive(host::ui::Application& application) {
  // While the sensor is covered the application stays in the background.
  if (host::ui::Device::currentDevice().isProximityMonitoringEnabled() &&
      host::ui::Device::currentDevice().proximityState())
    return;
  if (!inResignation_) return;
  inResignation_ = false;
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (!player) return;
  player->enter([&] {
    // The mark goes even when the sound ended meanwhile.
    if (coreplayer::SoundMixer* mixer = soundMixerOf(player); mixer && mixer->leaveBackground())
      ShellTrace::line("sound.foreground");
    player->active = true;
    ShellTrace::line("platform.event 8");
    player->handlePlatformEvent(kPlatformEventActive, nullptr);
    if (backgroundTask_) {
      application.endBackgroundTask(backgroundTask_);
      backgroundTask_ = 0;
      ShellTrace::line("background.task.end");
    }
    if (playerWasPaused_) {
      player->stateListener().foreground();
      playerWasPaused_ = false;
      ShellTrace::line("player.resume");
    }
    ShellTrace::line("event activate");
    player->setApplicationActive(true);
    if (ApplicationObject* application = runtime_->application())
      application->dispatchInvoke({}, std::nullopt);
    // The next rotation's end records the device's orientation again.
    if (standaloneViewController_) standaloneViewController_->setAppDidBecomeActive(true);
    if (host::ui::Device::currentDevice().machine().rfind(kRedrawMachinePrefix, 0) == 0)
      startRedrawTimer(kReactivationRedrawMillis);
  });
}

void CTAppController::sensorStateMonitor() {
  if (lastProximityState_ || !host::ui::Device::currentDevice().proximityState()) return;
  lastProximityState_ = true;
  ShellTrace::line("proximity covered");
  if (host::ui::Application* application = host::ui::Application::sharedApplication())
    applicationDidEnterBackground(*application);
}

void CTAppController::checkProximityState() {
  if (!lastProximityState_ || host::ui::Device::currentDevice().proximityState()) return;
  lastProximityState_ = false;
  ShellTrace::line("proximity uncovered");
  if (host::ui::Application* application = host::ui::Application::sharedApplication())
    applicationWillEnterForeground(*application);
  if (coreplayer::Window* window = mainWindowOf(runtime_)) window->invalidateWholeStage();
}

void CTAppController::startRedrawTimer(int64_t millis) {
  stopRedrawTimer();
  redrawTimer_ =
      host::RunLoop::current().addTimer(millis * host::kNanosPerMilli, host::Period::none(), [this] {
        redrawTimer_ = 0;
        coreplayer::Window* window = mainWindowOf(runtime_);
        if (!window) return;
        ShellTrace::line("stage.redraw");
        window->invalidateWholeStage();
      });
}

void CTAppController::stopRedrawTimer() {
  if (redrawTimer_) host::RunLoop::current().cancelTimer(redrawTimer_);
  redrawTimer_ = 0;
}

void CTAppController::applicationWillResignActive(host::ui::Application&) {
  if (inResignation_) return;
  inResignation_ = true;
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (!player) return;
  player->enter([&] {
    if (coreplayer::SoundMixer* mixer = soundMixerOf(player); mixer && isAudioAllowedInBackground(player)) {
      mixer->enterBackground();
      ShellTrace::line("sound.background");
    }
    stopRedrawTimer();
    ShellTrace::line("event deactivate");
    player->setApplicationActive(false);
    ShellTrace::line("platform.event 7");
    player->handlePlatformEvent(kPlatformEventInactive, nullptr);
    player->active = false;
  });
}

void CTAppController::applicationDidEnterBackground(host::ui::Application& application) {
  applicationWillResignActive(application);
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (!player) return;
  player->enter([&] {
    // The system ends the process itself.
    if (host::CTAppDescriptor::activeDescriptor().exitsOnSuspend()) return;
    // The "audio" background mode keeps a sounding application running as it is, the "location" mode
    // one whose location updates run.
    if (const char* mode = runningBackgroundMode(player)) {
      ShellTrace::line(std::string("background.") + mode);
      return;
    }
    if (player->backgroundTasksEnabled) {
      if (!backgroundTask_) {
        ShellTrace::line("background.task");
        backgroundTask_ = application.beginBackgroundTask([this] { endBackgroundTask(); });
      }
      return;
    }
    suspendPlayer(player);
  });
}

void CTAppController::suspendPlayer(CTPlayer* player) {
  ShellTrace::line("event suspend");
  if (ApplicationObject* object = runtime_->application()) object->dispatchSuspend();
  playerWasPaused_ = true;
  player->stateListener().background();
  ShellTrace::line("player.pause");
}

void CTAppController::applicationWillEnterForeground(host::ui::Application& application) {
  applicationDidBecomeActive(application);
}

void CTAppController::endBackgroundTask() {
  if (!backgroundTask_) return;
  const long task = backgroundTask_;
  backgroundTask_ = 0;
  ShellTrace::line("background.task.expired");
  if (CTPlayer* player = runtime_ ? runtime_->player() : nullptr)
    player->enter([&] { suspendPlayer(player); });
  if (host::ui::Application* application = host::ui::Application::sharedApplication())
    application->endBackgroundTask(task);
}

void CTAppController::applicationWillTerminate(host::ui::Application&) {
  if (gTerminationHandled) return;
  gTerminationHandled = true;
  autoExited_ = true;
  setInSystemInitiatedExitSequence(true);
  ShellTrace::line("app.terminate");
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (player && player->isCloseRequested()) {
    player->closeProtected();
    return;
  }
  if (player) {
    player->enter([&] {
      ApplicationObject* application = runtime_->application();
      if (application) application->autoExit = false;
      if (CTWindow* window = windowOf(*player)) window->requestClose();
      ShellTrace::line("event exiting");
      if (application)
        coreplayer::dispatchSimpleEvent(
            application, runtime_->avmCore()->constantString(coreplayer::kConstExiting), false, false);
    });
  }
  stopRedrawTimer();
  ShellTrace::line("runtime.shutdown");
  runShutdownHookOnce();
  terminated_ = true;
}

bool CTAppController::openURL(host::ui::Application&, const std::string& url,
                              const std::string& sourceApplication, const host::PlistValue& annotation) {
  std::optional<std::string> annotationText;
  if (!annotation.isNone()) {
    std::string xml = host::writeXmlPropertyList(annotation);
    if (!xml.empty()) annotationText = std::move(xml);
  }
  if (!haveEnteredAvm_) {
    host::CTAppDescriptor& descriptor = host::CTAppDescriptor::activeDescriptor();
    descriptor.urlToOpen = url;
    descriptor.sourceApp = sourceApplication;
    descriptor.annotation = annotationText.value_or("");
    return true;
  }
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (!player) return true;
  player->enter([&] {
    ApplicationObject* application = runtime_->application();
    if (!application) return;
    if (runtime_->apiVersion < kInvokeReasonApiVersion) {
      application->dispatchInvoke({url}, std::nullopt);
      return;
    }
    std::optional<std::string> source;
    if (!sourceApplication.empty()) source = sourceApplication;
    application->dispatchInvoke({url, source, annotationText}, std::string("openUrl"));
  });
  return true;
}

bool CTAppController::openFiles(host::ui::Application&, const std::vector<std::string>& paths) {
  if (!haveEnteredAvm_) {
    const std::vector<std::string> arguments = host::ui::ProcessInfo::arguments();
    if (arguments.size() > 1 && arguments[1].rfind("-psn_", 0) == 0)
      openQueue_.insert(openQueue_.end(), paths.begin(), paths.end());
    return true;
  }
  CTPlayer* player = runtime_ ? runtime_->player() : nullptr;
  if (!player) return true;
  player->enter([&] {
    if (ApplicationObject* application = runtime_->application()) {
      std::vector<std::optional<std::string>> arguments(paths.begin(), paths.end());
      lastInvokeEventCancelled_ = application->dispatchInvoke(arguments, std::nullopt);
    }
  });
  return true;
}

void CTAppController::applicationDidReceiveMemoryWarning(host::ui::Application&) {
  host::logf(1, "Application received a memory warning from the system.\n");
  ShellTrace::line("memory.warning");
  runtime::handleMemoryWarning();
}

}  // namespace ios
