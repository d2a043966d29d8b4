// CTUtilities: the stage's screen scale and whether the application runs at the screen's full resolution,
// each computed once per process; and the order in which the stage view sorts new touches.
#pragma once

#include <string>

namespace host {
class CTAppDescriptor;
}
namespace korvex {
class AvmCore;
class String;
}  // namespace korvex

namespace ios {

class CTUtilities {
 public:
  // The main screen's scale when `isHighResSupported`, else 1.0.
  static double scale();
  // The descriptor asks for "high" resolution, inverted when the excluded-device list names this machine
  // on a screen of scale above 1; NO without an active descriptor.
  static bool isHighResSupported();

  // The rule behind `isHighResSupported`, from its inputs: an excluded-device entry with a comma must equal
  // the machine name, one without must be a prefix of it.
  static bool highResSupported(const host::CTAppDescriptor* descriptor, double screenScale,
                               const std::string& machine);
  // The main screen's scale (points to pixels) the two answers read; set by the screen layer.
  static void setMainScreenScale(double scale);
  static double mainScreenScale();
  // Forgets both cached answers (tests).
  static void resetCaches();
};

// 1 when a's timestamp is later, -1 when earlier, 0 when equal.
int touchTimestampOrder(double a, double b);
template <typename Touch>
int touchTimestampOrder(const Touch& a, const Touch& b) {
  return touchTimestampOrder(double(a.timestamp), double(b.timestamp));
}

// The main bundle's path as a script string of the core.
korvex::String* bundlePathString(korvex::AvmCore* core);

}  // namespace ios
