// The capabilities query string: key order and booleans, and which parts escape spaces and commas.
#include "player/core/player/capabilities.h"

#include <gtest/gtest.h>

#include <string>

namespace coreplayer {
namespace {

TEST(CapabilitiesString, DefaultsInKeyOrderWithTheVersionEscaped) {
  Capabilities caps;
  caps.version = "LNX 32,0,0,465";
  DeviceDescription device;
  device.manufacturer = "Tarro Linux";
  device.screenWidth = 1024;
  device.screenHeight = 768;
  device.os = "Linux 6.1";
  device.cpuArchitecture = "x86";
  device.language = "en";
  device.languages = "en-GB;fr";
  const std::string part = deviceCapabilitiesPart(device).c_str();
  EXPECT_EQ(part,
            "&M=Tarro%20Linux&R=1024x768&COL=color&AR=1&OS=Linux%206.1&ARCH=x86&L=en&IME=false&PR32=false"
            "&PR64=true&CAS=64&LS=en-GB;fr");
  const std::string s = formatCapabilitiesString(caps, part.c_str()).c_str();
  EXPECT_EQ(s, "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=LNX%2032%2C0%2C0%2C465" +
                   part + "&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=72");
}

TEST(CapabilitiesString, FlagsAndDpiFollowTheRecord) {
  Capabilities caps;
  caps.version = "LNX 1,2,3,4";
  caps.isDebugger = true;
  caps.avHardwareDisable = true;
  caps.localFileReadDisable = true;
  caps.screenDPI = 160;
  const std::string s = formatCapabilitiesString(caps, nullptr).c_str();
  EXPECT_NE(s.find("&DEB=t&V=LNX%201%2C2%2C3%2C4&PT=Desktop&AVD=t&LFD=t&"), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 7), "&DP=160");
}

TEST(CapabilitiesString, EscapingOnlyTouchesSpacesAndCommas) {
  struct Case {
    const char* text;
    bool commas;
    const char* escaped;
  } cases[] = {
      {"a b,c", true, "a%20b%2Cc"}, {"a b,c", false, "a%20b,c"}, {"", true, ""}, {"x%y", true, "x%y"}};
  for (const Case& c : cases) {
    VexilString out;
    appendCapabilityEscaped(&out, c.text, c.commas);
    EXPECT_STREQ(out.c_str(), c.escaped) << c.text;
  }
}

}  // namespace
}  // namespace coreplayer
