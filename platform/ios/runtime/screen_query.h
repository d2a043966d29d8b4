// The platform screen query: the geometry of the device's screens in the script world's coordinates (pixels,
// the vertical axis pointing down from the top of the key window). This platform has one screen, the main
// screen of the device profile. One query object per process, made on first use and deleted with the
// runtime (a `runtime::Deleteable`).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ios/runtime/application_runtime.h"

namespace host::ui {
struct CGRect;
}

namespace ios {

// A screen's description: its bounds and the visible bounds (the application frame, without the status
// bar), each as left, right, top, bottom in pixels, taken as they are; and the colour depth (bits per pixel,
// always 32 here). A plain value: lists of screens are vectors of records.
struct ScreenDescription {
  int32_t bounds[4] = {};
  int32_t visibleBounds[4] = {};
  int32_t colorDepth = 32;
};

class ScreenQuery : public runtime::Deleteable {
 public:
  static ScreenQuery& instance();
  ~ScreenQuery() override;

  std::vector<ScreenDescription> allScreens();
  ScreenDescription mainScreen();
  // The screens meeting the rectangle (left, right, top, bottom in the script world's coordinates).
  std::vector<ScreenDescription> screensForRectangle(int32_t left, int32_t right, int32_t top,
                                                     int32_t bottom);

  // The conversion of one rectangle in points: scaled, then flipped against the key window's bottom `height`
  // (pixels), each edge truncated after a single-precision conversion.
  static void toScreenEdges(const host::ui::CGRect& points, double scale, double height, int32_t edges[4]);

 private:
  ScreenQuery() = default;
};

}  // namespace ios
