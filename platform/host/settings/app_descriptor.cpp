// The settings readers of CTAppDescriptor. The defaults of the built-in descriptor are the constants below;
// a key whose value cannot serve the setting (a dictionary where a flag belongs) counts as missing.
#include "platform/host/settings/app_descriptor.h"

#include <memory>

#include "platform/host/settings/descriptor_namespaces.h"

namespace host {
namespace {

const std::string kDefaultTitle = "TestApp";
const std::string kDefaultVersion = "1.0";
const std::string kDefaultAppID = "com.quarnel.tarro.TestApp";
const std::string kDefaultRenderMode = "auto";
const std::string kDefaultSoftKeyboard = "pan";
const std::string kDefaultDisplayMode = "standard";
constexpr int kDefaultIncomingDebugPort = -1;
constexpr int kDefaultMaxSWFMajorVersion = 44;

const std::string& defaultNamespace() {
  static const std::string uri = descriptorNamespaceURI("2.7");
  return uri;
}

}  // namespace

bool machineListMatches(const std::string& list, const std::string& machine) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(' ', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    if (!entry.empty()) {
      bool exact = entry.find(',') != std::string::npos;
      if (exact ? entry == machine : machine.compare(0, entry.size(), entry) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

CTAppDescriptor::CTAppDescriptor(const Bundle& bundle, DeviceInfo device)
    : bundle_(bundle), device_(std::move(device)) {
  defaultContent_ = bundle_.folderName() + "/" + bundle_.executableName() + ".swf";
}

CTAppDescriptor& CTAppDescriptor::activeDescriptor() {
  static CTAppDescriptor* active = new CTAppDescriptor(Bundle::main(), deviceInfo());
  return *active;
}

const CTAppDescriptor& CTAppDescriptor::defaultDescriptor() {
  static const CTAppDescriptor* defaults =
      new CTAppDescriptor(Bundle::withInfo(Bundle::main().path(), PlistValue::dict()), deviceInfo());
  return *defaults;
}

const std::string& CTAppDescriptor::stringSetting(std::optional<std::string>& cache, const char* key,
                                                  const std::string& fallback) const {
  if (!cache) {
    const PlistValue* v = value(key);
    cache = v && v->isString() ? *v->asString() : fallback;
  }
  return *cache;
}

std::optional<std::string> CTAppDescriptor::optionalString(const char* key) const {
  const PlistValue* v = value(key);
  if (v && v->isString()) return *v->asString();
  return std::nullopt;
}

bool CTAppDescriptor::boolSetting(std::optional<bool>& cache, const char* key, bool fallback) const {
  if (!cache) {
    const PlistValue* v = value(key);
    cache = v ? v->boolValue().value_or(fallback) : fallback;
  }
  return *cache;
}

int CTAppDescriptor::intSetting(std::optional<int>& cache, const char* key, int fallback) const {
  if (!cache) {
    const PlistValue* v = value(key);
    cache = v ? v->intValue().value_or(fallback) : fallback;
  }
  return *cache;
}

const std::string& CTAppDescriptor::initialWindowContent() const {
  return stringSetting(initialWindowContent_, "CTInitialWindowContent", defaultContent_);
}
const std::string& CTAppDescriptor::initialWindowTitle() const {
  return stringSetting(initialWindowTitle_, "CTInitialWindowTitle", kDefaultTitle);
}
const std::string& CTAppDescriptor::version() const {
  return stringSetting(version_, "CFBundleShortVersionString", kDefaultVersion);
}
const std::string& CTAppDescriptor::namespaceURI() const {
  return stringSetting(namespaceURI_, "CTNamespaceURI", defaultNamespace());
}
const std::string& CTAppDescriptor::appID() const {
  return stringSetting(appID_, "CFBundleIdentifier", kDefaultAppID);
}
const std::string& CTAppDescriptor::softKeyboardBehavior() const {
  return stringSetting(softKeyboardBehavior_, "CTSoftKeyboardBehavior", kDefaultSoftKeyboard);
}
const std::string& CTAppDescriptor::displayMode() const {
  return stringSetting(displayMode_, "CTRequestedDisplayResolution", kDefaultDisplayMode);
}

const std::optional<std::string>& CTAppDescriptor::debugHost() const {
  if (!debugHost_) debugHost_ = optionalString("DebugHost");
  return *debugHost_;
}

const std::string& CTAppDescriptor::renderMode() const {
  if (renderMode_) return *renderMode_;
  std::string mode = stringSetting(renderMode_, "renderMode", kDefaultRenderMode);
  if (mode != "cpu") {
    std::optional<std::string> cpuDevices = forceRenderModeCPUDevices();
    if (cpuDevices && machineListMatches(*cpuDevices, device_.machine)) renderMode_ = "cpu";
  }
  return *renderMode_;
}

std::optional<std::string> CTAppDescriptor::forceRenderModeCPUDevices() const {
  return optionalString("CTForceRenderModeCPUDevices");
}
std::optional<std::string> CTAppDescriptor::displayModeExcludedDevices() const {
  return optionalString("CTDisplayResolutionExcludedDevices");
}

std::vector<std::string> CTAppDescriptor::extensions() const {
  std::vector<std::string> ids;
  const PlistValue* v = value("Extensions");
  if (!v || !v->isArray()) return ids;
  for (const PlistValue& item : *v->asArray()) {
    if (item.isString()) ids.push_back(*item.asString());
  }
  return ids;
}

bool CTAppDescriptor::debugMode() const {
  return boolSetting(debugMode_, "DebugMode", false);
}
bool CTAppDescriptor::enablePingback() const {
  return boolSetting(enablePingback_, "EnablePingback", false);
}
bool CTAppDescriptor::pushNotificationEnabled() const {
  return boolSetting(pushNotificationEnabled_, "CTPushNotificationEnabled", false);
}
bool CTAppDescriptor::autoOrients() const {
  return boolSetting(autoOrients_, "CTAutoOrients", false);
}
bool CTAppDescriptor::wantsFullScreen() const {
  return boolSetting(wantsFullScreen_, "UIStatusBarHidden", true);
}
bool CTAppDescriptor::exitsOnSuspend() const {
  return boolSetting(exitsOnSuspend_, "UIApplicationExitsOnSuspend", false);
}
bool CTAppDescriptor::resolveURLAgainstRootSWF() const {
  return boolSetting(resolveURLAgainstRootSWF_, "CTResolveURLAgainstRootSWF", false);
}
bool CTAppDescriptor::wantsTextureUploadTracking() const {
  return boolSetting(wantsTextureUploadTracking_, "CTTextureUploadTracking", false);
}
int CTAppDescriptor::incomingDebugPort() const {
  return intSetting(incomingDebugPort_, "incomingDebugPort", kDefaultIncomingDebugPort);
}
int CTAppDescriptor::maxSWFMajorVersion() const {
  return intSetting(maxSWFMajorVersion_, "CTMaxSWFMajorVersion", kDefaultMaxSWFMajorVersion);
}

bool CTAppDescriptor::wantsLandscape() const {
  const PlistValue* v = value("CTAspectRatio");
  return v && v->isString() && *v->asString() == "landscape";
}
bool CTAppDescriptor::wantsPortrait() const {
  const PlistValue* v = value("CTAspectRatio");
  return v && v->isString() && *v->asString() == "portrait";
}
int CTAppDescriptor::orientationMode() const {
  if (wantsPortrait()) return 1;
  if (wantsLandscape()) return 2;
  return 0;
}
bool CTAppDescriptor::hasDefaultOrientation() const {
  return value("UIInterfaceOrientation") != nullptr;
}
bool CTAppDescriptor::isPadDevice() const {
  return device_.model == "iPad";
}

}  // namespace host
