// CTUtilities: the stage's screen scale and whether the application runs at the screen's full resolution,
// each computed once per process from the active descriptor, the main screen and the device's machine name;
// the interface orientation with its rotation notifications; the names of orientations and console message
// ids; the order in which the stage view sorts new touches; the main bundle's path for the script world; the
// error alert of file downloads.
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

  // The last interface orientation recorded (0 until the first rotation); landscape is 3 or 4.
  static int orientation();
  static bool orientationIsLandscape();
  // Nothing when `o` is the recorded orientation. Otherwise posts kWillRotateNotification at once and, 0.25
  // ms later on the run loop, records `o` and posts kDidRotateNotification (both with the class as sender).
  static void interfaceWillRotateToOrientation(int o);
  static constexpr const char* kWillRotateNotification = "CTUtilitiesInterfaceWillRotateNotification";
  static constexpr const char* kDidRotateNotification = "CTUtilitiesInterfaceDidRotateNotification";
  // The sender of the rotation notifications.
  static const void* notificationSender();

  // The platform's constant names of device orientations 0 to 6 and interface orientations 1 to 4, else
  // "UIDeviceOrientation<?>" and "UIInterfaceOrientation<?>".
  static const char* stringForDeviceOrientation(int n);
  static const char* stringForInterfaceOrientation(int n);
  // The identifier of console message id 1 to 101, "IDS_<?>" otherwise (and for 79, which has none).
  static const char* stringForLocalizedId(int id);
};

// The error alert of file downloads: title, message and the cancel button "Thanks". A fatal one ends the
// process with status 1 on the run loop 0.25 ms later.
void errorWithTitle(const std::string& title, const std::string& message, bool fatal);

// The order of two touches by time: 1 when a's timestamp is later, -1 when earlier, 0 when equal.
int touchTimestampOrder(const host::ui::Touch& a, const host::ui::Touch& b);

// The main bundle's path as a script string of the core.
korvex::String* bundlePathString(korvex::AvmCore* core);

}  // namespace ios
