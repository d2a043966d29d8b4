// A picked picture's bytes, encoded once with the player's own JPEG and PNG encoders.
#include "media/video/natives/media_buffer.h"

#include <algorithm>
#include <cstring>

#include "media/codecs/jpeg_encoder.h"
#include "media/codecs/png_encoder.h"

namespace coreplayer {

namespace {

// The image's pixels (premultiplied 0xAARRGGBB words, rows top to bottom) as the encoders read them.
class ImageCanvas final : public PngCanvas {
 public:
  ImageCanvas(const host::ui::Image& image, bool opaque) : image_(image), opaque_(opaque) {}
  int32_t width() const override { return image_.pixelWidth(); }
  int32_t height() const override { return image_.pixelHeight(); }
  uint32_t format() const override { return opaque_ ? kOpaque : kAlpha; }
  bool lock() override { return true; }
  void unlock() override {}
  const uint8_t* rectPixels(const PngRect& rect, int32_t* rowBytes) override {
    const std::vector<uint32_t>& pixels = image_.pixels();
    if (pixels.size() < size_t(width()) * size_t(height())) return nullptr;
    *rowBytes = width() * 4;
    return reinterpret_cast<const uint8_t*>(pixels.data() + size_t(rect.ymin) * size_t(width()) +
                                            size_t(rect.xmin));
  }

 private:
  const host::ui::Image& image_;
  bool opaque_;
};

}  // namespace

bool MediaBuffer::isOpaque(const host::ui::Image& image) {
  return std::all_of(image.pixels().begin(), image.pixels().end(),
                     [](uint32_t p) { return p >> 24 == 0xFF; });
}

bool MediaBuffer::load() {
  if (isLoaded()) return true;
  if (!image_) return false;
  const int32_t w = image_->pixelWidth(), h = image_->pixelHeight();
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 > uint64_t(INT32_MAX)) return false;
  const bool opaque = isOpaque(*image_);
  ImageCanvas canvas(*image_, opaque);
  PngBufferOutput output;
  const PngRect all{0, w, 0, h};
  const int64_t size = opaque ? JpegEncoder::encode(canvas, all, output, kJpegQuality)
                              : PngEncoder::encode(canvas, all, output, false);
  if (size <= 0 || output.bytes.size() > UINT32_MAX) return false;
  data_ = std::move(output.bytes);
  image_.reset();
  loaded_.store(true, std::memory_order_release);
  return true;
}

bool MediaBuffer::read(uint8_t* destination, uint32_t offset, uint32_t size) {
  if (!isLoaded()) return false;
  // The offset first, so that the length left cannot wrap.
  if (offset > data_.size() || data_.size() - offset < size) return false;
  if (size) std::memcpy(destination, data_.data() + offset, size);
  return true;
}

}  // namespace coreplayer
