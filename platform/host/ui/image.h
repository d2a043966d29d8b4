// An image as the views hold it: its pixels (premultiplied ARGB, rows top to bottom), its scale, the pixels
// per point its file was made for, and the name of that file. Nothing here draws views: an image view holds
// its image for the code that chooses, turns, hands it on and shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/ui/geometry.h"
#include "platform/host/ui/view.h"

namespace host::ui {

class Image {
 public:
  // `file`: the name of the file it was read from (empty for one made in memory).
  Image(int32_t pixelWidth, int32_t pixelHeight, double scale, std::vector<uint32_t> pixels,
        std::string file = {})
      : width_(pixelWidth),
        height_(pixelHeight),
        scale_(scale),
        pixels_(std::move(pixels)),
        file_(std::move(file)) {}

  int32_t pixelWidth() const { return width_; }
  int32_t pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  // In points: the pixel size divided by the scale.
  CGSize size() const { return {width_ / scale_, height_ / scale_}; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  uint32_t pixel(int32_t x, int32_t y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
  const std::string& file() const { return file_; }

 private:
  int32_t width_;
  int32_t height_;
  double scale_;
  std::vector<uint32_t> pixels_;
  std::string file_;
};

class ImageView : public View {
 public:
  explicit ImageView(std::shared_ptr<const Image> image)
      : View(image ? CGRect{{0, 0}, image->size()} : CGRect{}), image_(std::move(image)) {}

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }

 private:
  std::shared_ptr<const Image> image_;
};

}  // namespace host::ui
