// The player's capabilities: the record scripts read as System.capabilities and its URL-style query string
// ("serverString"), the player's and the device's description in one line. The record holds the values;
// where they come from (configuration keys, the platform's device description) is the core player's.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

struct Capabilities {
  std::string version;  // platform word, a space, four numbers separated by commas
  bool hasAudio = true;
  bool hasStreamingAudio = true;
  bool hasStreamingVideo = true;
  bool hasEmbeddedVideo = true;
  bool hasMP3 = true;
  bool hasAudioEncoder = true;
  bool hasVideoEncoder = true;
  bool hasAccessibility = false;
  bool hasPrinting = false;
  bool hasScreenPlayback = false;
  bool hasScreenBroadcast = false;
  bool isDebugger = false;
  std::string playerType = "Desktop";
  bool avHardwareDisable = false;
  bool localFileReadDisable = false;
  bool windowlessDisable = true;
  bool hasTLS = true;
  bool isEmbedded = false;  // not part of the query string
  std::string maxLevelIDC = "5.1";
  int32_t screenDPI = 72;
};

// The device as the platform describes it.
struct DeviceDescription {
  std::string manufacturer;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  std::string screenColor = "color";
  int32_t pixelAspectRatio = 1;
  std::string os;
  std::string cpuArchitecture;
  std::string language;
  bool hasIME = false;
  bool supports32BitProcesses = false;
  bool supports64BitProcesses = true;
  int32_t cpuAddressSize = 64;
  std::string languages;  // ';'-separated preferred languages; empty leaves "&LS=" out
  int32_t screenDPI = 0;  // not part of the device's query string; 0 unknown
};

// The device's part of the query string ("&M=...&CAS=64", then "&LS=..."), each space written as "%20".
VexilString deviceCapabilitiesPart(const DeviceDescription& device);

// The whole query string: "A=t&SA=t&...&DEB=f&V=<version><device part>&PT=...&DP=72", with the version's
// spaces written as "%20" and its commas as "%2C".
VexilString formatCapabilitiesString(const Capabilities& caps, const char* devicePart);

// Appends `text` with each space written as "%20" and, when `commas` is set, each comma as "%2C".
void appendCapabilityEscaped(VexilString* out, const char* text, bool commas);

}  // namespace coreplayer
