// CTUtilities: the stage's screen scale and whether the application runs at the screen's full resolution,
// each computed once per process from the active descriptor, the main screen and the device's machine name;
// the order in which the stage view sorts new touches; the main bundle's path for the script world.
#pragma once

#include <string>

namespace host {
class CTAppDescriptor;
}
namespace host::ui {
class Touch;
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
  // Forgets both cached answers (tests).
  static void resetCaches();
};

// The order of two touches by time: 1 when a's timestamp is later, -1 when earlier, 0 when equal.
int touchTimestampOrder(const host::ui::Touch& a, const host::ui::Touch& b);

// The main bundle's path as a script string of the core.
korvex::String* bundlePathString(korvex::AvmCore* core);

}  // namespace ios
