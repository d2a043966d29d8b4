// An image drawn upright for its orientation, pixel by pixel through the inverse of the drawing transform.
#include "platform/host/ui/image_orientation.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/host/ui/geometry.h"

namespace host::ui {

namespace {
// The largest turned image, in pixels.
constexpr int64_t kLargestTurnedImage = int64_t{1} << 26;
}  // namespace

std::shared_ptr<const Image> imageRotatedToOrientation(const std::shared_ptr<const Image>& image,
                                                       long orientation, double scale) {
  if (!image || orientation == 0) return image;
  if (!(scale > 0)) return nullptr;
  if (orientation < 0 || orientation > 7) return nullptr;
  const double w = image->size().width, h = image->size().height;
  const bool sideways = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
  const double pi = std::numbers::pi;
  // Built as the platform builds them: each step applies before the transform so far.
  using Transform = CGAffineTransform;
  const Transform none = Transform::identity();
  Transform t;
  switch (orientation) {
    case 1:
      t = none.translated(w, h).rotated(pi);
      break;
    case 2:
      t = none.translated(0, w).rotated(-pi / 2);
      break;
    case 3:
      t = none.translated(h, 0).rotated(pi / 2);
      break;
    case 4:
      t = none.translated(w, 0).scaled(-1, 1);
      break;
    case 5:
      t = none.translated(0, h).scaled(1, -1);
      break;
    case 6:
      t = none.translated(h, w).scaled(-1, 1).rotated(-pi / 2);
      break;
    default:
      t = none.scaled(-1, 1).rotated(pi / 2);
      break;
  }
  // The canvas has the platform's drawing space (y down); the flip turns it back to the image's own (y up),
  // where the image is drawn into (0, 0, w, h).
  const Transform flip =
      sideways ? none.scaled(-1, 1).translated(-h, 0) : none.scaled(1, -1).translated(0, -h);
  const Transform back = Transform::concat(t, flip).inverted();

  const double canvasW = sideways ? h : w, canvasH = sideways ? w : h;
  const int64_t pw = std::llround(canvasW * scale), ph = std::llround(canvasH * scale);
  if (pw <= 0 || ph <= 0 || pw * ph > kLargestTurnedImage) return nullptr;
  std::vector<uint32_t> pixels(size_t(pw * ph), 0);
  for (int64_t y = 0; y < ph; y++) {
    for (int64_t x = 0; x < pw; x++) {
      const double dx = (double(x) + 0.5) / scale, dy = (double(y) + 0.5) / scale;
      // The point of the image's own space, then its pixel (the image's rows run top to bottom).
      const CGPoint u = back.apply(CGPoint{dx, dy});
      const int64_t sx = int64_t(std::floor(u.x * image->scale()));
      const int64_t sy = int64_t(std::floor((h - u.y) * image->scale()));
      if (sx >= 0 && sy >= 0 && sx < image->pixelWidth() && sy < image->pixelHeight()) {
        pixels[size_t(y * pw + x)] = image->pixel(int32_t(sx), int32_t(sy));
      }
    }
  }
  return std::make_shared<Image>(int32_t(pw), int32_t(ph), scale, std::move(pixels), image->file());
}

}  // namespace host::ui
