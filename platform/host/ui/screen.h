// The main screen, from the device profile: its bounds in points, its scale (pixels per point) and the
// application frame, which is the bounds less the status bar while the status bar shows.
#pragma once

#include "platform/host/ui/geometry.h"

namespace host::ui {

class Screen {
 public:
  static Screen& mainScreen();

  CGRect bounds() const;
  double scale() const;
  double nativeScale() const;
  CGRect applicationFrame() const;
};

}  // namespace host::ui
