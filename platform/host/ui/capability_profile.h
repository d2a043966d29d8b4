// The platform's answers to the player's capability questions, in one profile: what the device reports
// (manufacturer, screen, system, architecture, languages, DPI) and what this platform's player answers
// (touch-screen kind, cursor support). The core player writes the device values into the
// capabilities scripts read, and the natives ask the same profile, so the headless run and the tests see
// one set of answers. The device part follows the selected `DeviceProfile`; the languages come from the
// user's language list (platform/host/settings/languages.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::ui {

struct CapabilityProfile {
  std::string manufacturer;
  int32_t screenWidth = 0;  // device pixels: the screen's points times its scale
  int32_t screenHeight = 0;
  std::string screenColor = "color";
  int32_t pixelAspectRatio = 1;
  std::string os;  // system name, version and machine, blank-separated
  std::string cpuArchitecture = "ARM";
  int32_t cpuAddressSize = 64;
  std::string language;                // the player's language code of the first preferred language
  std::vector<std::string> languages;  // the preferred languages in order, never empty
  bool hasIME = false;
  bool supports32BitProcesses = true;
  bool supports64BitProcesses = true;
  int32_t screenDPI = 0;  // 0: the device table does not know the machine
  // The platform player's own answers.
  static constexpr int32_t kTouchscreenKind = 1;  // 1 finger, 2 stylus, anything else none
  static constexpr bool kSupportsCursor = false;

  // The profile of the selected device for content of the given SWF version.
  static CapabilityProfile current(int32_t swfVersion);
};

// A language tag as one of the player's language codes: "zh-Hant…" is "zh-TW", "zh-Hans…" "zh-CN", a
// known primary language its primary subtag, anything else "xu".
std::string playerLanguageCode(std::string_view tag);

// The screen DPI of a machine name from the device table, 0 when it is not listed.
int32_t screenDpiOfMachine(std::string_view machine);

}  // namespace host::ui
