// The capability profile of the selected device.
#include "platform/host/ui/capability_profile.h"

#include <cstdlib>
#include <optional>

#include "platform/host/settings/languages.h"
#include "platform/host/ui/device_profile.h"

namespace host::ui {
namespace {

constexpr std::string_view kKnownLanguages[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                                "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> preferredLanguageTags() {
  std::vector<std::string> tags;
  if (std::optional<PlistValue> list = appleLanguages()) {
    if (const PlistValue::Array* entries = list->asArray()) {
      for (const PlistValue& entry : *entries) {
        const std::string* name = entry.asString();
        if (name && !name->empty()) tags.push_back(canonicalLocaleIdentifier(*name));
      }
    }
  }
  if (tags.empty()) tags.push_back("en");
  return tags;
}

}  // namespace

std::string playerLanguageCode(std::string_view tag) {
  if (startsWith(tag, "zh-Hant")) return "zh-TW";
  if (startsWith(tag, "zh-Hans")) return "zh-CN";
  const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
  for (std::string_view known : kKnownLanguages)
    if (primary == known) return std::string(primary);
  return "xu";
}

int32_t screenDpiOf(const DeviceProfile& device, double stageScale, double screenScale) {
  constexpr std::string_view k326Pads[] = {"iPad4,4", "iPad4,5", "iPad4,6", "iPad4,7",
                                           "iPad4,8", "iPad4,9", "iPad5,1", "iPad5,2"};
  const bool pad = device.idiom == UserInterfaceIdiom::pad;
  const int32_t base = pad ? 264 : 326;
  int32_t result = pad ? 132 : 163;
  const int systemMajor = std::atoi(device.systemVersion.c_str());
  if (systemMajor >= 4 && stageScale == 2 && screenScale == 2) {
    result = base;
    for (std::string_view machine : k326Pads)
      if (device.machine == machine) result = 326;
  }
  if (device.machine == "iPhone10,3" || device.machine == "iPhone10,6") return 458;
  if (stageScale == 3 && systemMajor >= 8) return 401;
  return result;
}

CapabilityProfile CapabilityProfile::current(int32_t swfVersion) {
  const DeviceProfile device = DeviceProfile::current();
  CapabilityProfile p;
  p.manufacturer = swfVersion > 8 ? "Quarnel iOS" : "Halvorn iOS";
  p.screenWidth = static_cast<int32_t>(device.screenSize.width * device.scale);
  p.screenHeight = static_cast<int32_t>(device.screenSize.height * device.scale);
  // The system name ("iOS" reads "iPhone OS"), its version and the machine; empty parts are left out.
  for (const std::string& part : {device.systemName == "iOS" ? std::string("iPhone OS") : device.systemName,
                                  device.systemVersion, device.machine}) {
    if (part.empty()) continue;
    if (!p.os.empty()) p.os += ' ';
    p.os += part;
  }
  p.languages = preferredLanguageTags();
  p.language = playerLanguageCode(p.languages.front());
  p.supports32BitProcesses = std::atoi(device.systemVersion.c_str()) <= 10;
  p.screenDPI = screenDpiOf(device, device.scale, device.scale);
  return p;
}

}  // namespace host::ui
