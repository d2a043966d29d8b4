#include "platform/ios/app/ct_utilities.h"

#include <cstdlib>
#include <optional>

#include "platform/host/runloop/run_loop.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/device_info.h"
#include "platform/host/ui/alert.h"
#include "platform/host/ui/notification_center.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/touch.h"
#include "player/core/net/console_messages.h"
#include "vm/core/avm_core.h"

namespace ios {

namespace {
std::optional<bool> highRes;
std::optional<double> stageScale;
int recordedOrientation = 0;
// The run loop's delay before a rotation is recorded (and before a fatal error alert ends the process).
constexpr int64_t kShortDelayNanos = 250000;

constexpr const char* kDeviceOrientationNames[] = {
    "UIDeviceOrientationUnknown",
    "UIDeviceOrientationPortrait",
    "UIDeviceOrientationPortraitUpsideDown",
    "UIDeviceOrientationLandscapeLeft",
    "UIDeviceOrientationLandscapeRight",
    "UIDeviceOrientationFaceUp",
    "UIDeviceOrientationFaceDown",
};
constexpr const char* kInterfaceOrientationNames[] = {
    "UIInterfaceOrientationPortrait",
    "UIInterfaceOrientationPortraitUpsideDown",
    "UIInterfaceOrientationLandscapeRight",
    "UIInterfaceOrientationLandscapeLeft",
};
}  // namespace

bool CTUtilities::highResSupported(const host::CTAppDescriptor* descriptor, double scale,
                                   const std::string& machine) {
  if (!descriptor) return false;
  bool answer = descriptor->displayMode() == "high";
  std::optional<std::string> excluded = descriptor->displayModeExcludedDevices();
  if (!excluded || scale <= 1.0) return answer;
  size_t at = 0;
  while (at <= excluded->size()) {
    size_t space = excluded->find(' ', at);
    if (space == std::string::npos) space = excluded->size();
    const std::string entry = excluded->substr(at, space - at);
    at = space + 1;
    if (entry.empty()) continue;
    const bool match = entry.find(',') != std::string::npos ? entry == machine : machine.rfind(entry, 0) == 0;
    if (match) return !answer;
  }
  return answer;
}

bool CTUtilities::isHighResSupported() {
  if (!highRes)
    highRes = highResSupported(&host::CTAppDescriptor::activeDescriptor(),
                               host::ui::Screen::mainScreen().scale(), host::deviceInfo().machine);
  return *highRes;
}

double CTUtilities::scale() {
  if (!stageScale) stageScale = isHighResSupported() ? host::ui::Screen::mainScreen().scale() : 1.0;
  return *stageScale;
}

void CTUtilities::resetCaches() {
  highRes.reset();
  stageScale.reset();
}

int CTUtilities::orientation() {
  return recordedOrientation;
}

bool CTUtilities::orientationIsLandscape() {
  return recordedOrientation == 3 || recordedOrientation == 4;
}

const void* CTUtilities::notificationSender() {
  static const char sender = 0;
  return &sender;
}

void CTUtilities::interfaceWillRotateToOrientation(int o) {
  if (o == recordedOrientation) return;
  host::ui::NotificationCenter::defaultCenter().post(kWillRotateNotification, notificationSender());
  host::RunLoop::current().addTimer(kShortDelayNanos, host::Period::none(), [o] {
    recordedOrientation = o;
    host::ui::NotificationCenter::defaultCenter().post(kDidRotateNotification, notificationSender());
  });
}

const char* CTUtilities::stringForDeviceOrientation(int n) {
  return n >= 0 && n <= 6 ? kDeviceOrientationNames[n] : "UIDeviceOrientation<?>";
}

const char* CTUtilities::stringForInterfaceOrientation(int n) {
  return n >= 1 && n <= 4 ? kInterfaceOrientationNames[n - 1] : "UIInterfaceOrientation<?>";
}

const char* CTUtilities::stringForLocalizedId(int id) {
  return coreplayer::consoleMessageIdentifierName(id);
}

void errorWithTitle(const std::string& title, const std::string& message, bool fatal) {
  host::ui::AlertView(title, message, {}, "Thanks").show();
  if (fatal) host::RunLoop::current().addTimer(kShortDelayNanos, host::Period::none(), [] { std::exit(1); });
}

int touchTimestampOrder(const host::ui::Touch& a, const host::ui::Touch& b) {
  if (a.timestamp() > b.timestamp()) return 1;
  if (a.timestamp() < b.timestamp()) return -1;
  return 0;
}

korvex::String* bundlePathString(korvex::AvmCore* core) {
  return core->newStringUTF8Cstr(host::Bundle::main().path().c_str());
}

}  // namespace ios
