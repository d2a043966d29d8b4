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
  int32_t screenDPI = 0;
  // The platform player's own answers.
  static constexpr int32_t kTouchscreenKind = 1;  // 1 finger, 2 stylus, anything else none
  static constexpr bool kSupportsCursor = false;

  // The profile of the selected device for content of the given SWF version.
  static CapabilityProfile current(int32_t swfVersion);
};

// A language tag as one of the player's language codes: "zh-Hant…" is "zh-TW", "zh-Hans…" "zh-CN", a
// primary subtag among the eighteen codes of the player ("en", "ja", "fr", …, "nl") that code, anything
// else "xu".
std::string playerLanguageCode(std::string_view tag);

struct DeviceProfile;

// The screen density of a device whose stage is drawn at `stageScale` on a screen of `screenScale`: 163 for a
// phone and 132 for a pad; with both scales 2 (system 4 or later) 326, or 264 for a pad that is not one of
// the eight 326-DPI pads; 458 for "iPhone10,3" and "iPhone10,6"; otherwise 401 at stage scale 3 on system 8
// or later.
int32_t screenDpiOf(const DeviceProfile& device, double stageScale, double screenScale);

}  // namespace host::ui
