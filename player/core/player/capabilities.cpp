// The capabilities query string. Values with spaces (the version, the device's names) are escaped so that
// the string stays one query; the version's commas are escaped as well, since its four numbers are
// comma-separated and a receiver splitting on commas would otherwise cut it apart.
#include "player/core/player/capabilities.h"

namespace coreplayer {

void appendCapabilityEscaped(VexilString* out, const char* text, bool commas) {
  for (const char* p = text; p && *p; p++) {
    if (*p == ' ') {
      out->appendCString("%20");
    } else if (commas && *p == ',') {
      out->appendCString("%2C");
    } else {
      out->appendChar(static_cast<unsigned char>(*p));
    }
  }
}

VexilString deviceCapabilitiesPart(const DeviceDescription& d) {
  VexilString raw;
  raw.appendFormat("&M=%s&R=%dx%d&COL=%s&AR=%d&OS=%s&ARCH=%s&L=%s&IME=%s&PR32=%s&PR64=%s&CAS=%d",
                   d.manufacturer.c_str(), d.screenWidth, d.screenHeight, d.screenColor.c_str(),
                   d.pixelAspectRatio, d.os.c_str(), d.cpuArchitecture.c_str(), d.language.c_str(),
                   d.hasIME ? "true" : "false", d.supports32BitProcesses ? "true" : "false",
                   d.supports64BitProcesses ? "true" : "false", d.cpuAddressSize);
  if (!d.languages.empty()) raw.appendFormat("&LS=%s", d.languages.c_str());
  VexilString out;
  appendCapabilityEscaped(&out, raw.c_str(), false);
  return out;
}

VexilString formatCapabilitiesString(const Capabilities& c, const char* devicePart) {
  VexilString version;
  appendCapabilityEscaped(&version, c.version.c_str(), true);
  VexilString out;
  out.format(
      "A=%b&SA=%b&SV=%b&EV=%b&MP3=%b&AE=%b&VE=%b&ACC=%b&PR=%b&SP=%b&SB=%b&DEB=%b&V=%s%s&PT=%s&AVD=%b&LFD=%b"
      "&WD=%b&TLS=%b&ML=%s&DP=%d",
      int{c.hasAudio}, int{c.hasStreamingAudio}, int{c.hasStreamingVideo}, int{c.hasEmbeddedVideo},
      int{c.hasMP3}, int{c.hasAudioEncoder}, int{c.hasVideoEncoder}, int{c.hasAccessibility},
      int{c.hasPrinting}, int{c.hasScreenPlayback}, int{c.hasScreenBroadcast}, int{c.isDebugger},
      version.c_str(), devicePart ? devicePart : "", c.playerType.c_str(), int{c.avHardwareDisable},
      int{c.localFileReadDisable}, int{c.windowlessDisable}, int{c.hasTLS}, c.maxLevelIDC.c_str(),
      c.screenDPI);
  return out;
}

}  // namespace coreplayer
