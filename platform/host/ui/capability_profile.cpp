// The capability profile of the selected device.
#include "platform/host/ui/capability_profile.h"

#include <cstdlib>
#include <optional>

#include "platform/host/settings/languages.h"
#include "platform/host/ui/device_profile.h"

namespace host::ui {
namespace {

constexpr std::string_view kKnownLanguages[] = {"cs", "da", "de", "en", "es", "fi", "fr", "hu", "it", "ja",
                                                "ko", "nb", "nl", "no", "pl", "pt", "ru", "sv", "tr", "zh"};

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

int32_t screenDpiOfMachine(std::string_view machine) {
  struct Row {
    std::string_view machine;
    int32_t dpi;
  };
  static constexpr Row kTable[] = {
      {"iPhone7,2", 326}, {"iPhone10,2", 401}, {"iPad3,4", 264}, {"iPad7,5", 264}};
  for (const Row& row : kTable)
    if (row.machine == machine) return row.dpi;
  return 0;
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
  p.screenDPI = screenDpiOfMachine(device.machine);
  return p;
}

}  // namespace host::ui
