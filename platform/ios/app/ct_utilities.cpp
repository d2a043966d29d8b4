#include "platform/ios/app/ct_utilities.h"

#include <optional>

#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/device_info.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/touch.h"
#include "vm/core/avm_core.h"

namespace ios {

namespace {
std::optional<bool> highRes;
std::optional<double> stageScale;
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

int touchTimestampOrder(const host::ui::Touch& a, const host::ui::Touch& b) {
  if (a.timestamp() > b.timestamp()) return 1;
  if (a.timestamp() < b.timestamp()) return -1;
  return 0;
}

korvex::String* bundlePathString(korvex::AvmCore* core) {
  return core->newStringUTF8Cstr(host::Bundle::main().path().c_str());
}

}  // namespace ios
