// The bytes behind an InputMediaStream. `MediaDataSource` is what the stream's reader asks of them;
// `MediaBuffer` is the source of a picked or captured picture: the image, encoded once when the reader
// first loads it, as JPEG at quality 90 when the image is opaque and as PNG otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/ui/image.h"

namespace coreplayer {

class MediaDataSource {
 public:
  virtual ~MediaDataSource() = default;
  // Copies `size` bytes from `offset`; false when they are not all there.
  virtual bool read(uint8_t* destination, uint32_t offset, uint32_t size) = 0;
  virtual bool isLoaded() const = 0;
  // The size of the loaded bytes (0 before loading).
  virtual uint32_t availableSize() const = 0;
  // Makes the bytes; true when they are there (also when they already were). The reader's worker calls it.
  virtual bool load() = 0;
};

class MediaBuffer final : public MediaDataSource {
 public:
  static constexpr int kJpegQuality = 90;

  explicit MediaBuffer(std::shared_ptr<const host::ui::Image> image) : image_(std::move(image)) {}

  bool read(uint8_t* destination, uint32_t offset, uint32_t size) override;
  bool isLoaded() const override { return loaded_.load(std::memory_order_acquire); }
  uint32_t availableSize() const override { return isLoaded() ? uint32_t(data_.size()) : 0; }
  // False without an image, for an image too large to encode, or when the encoder fails; the image is let go
  // once encoded.
  bool load() override;

  // Every pixel's alpha is full.
  static bool isOpaque(const host::ui::Image& image);

 private:
  std::shared_ptr<const host::ui::Image> image_;
  std::vector<uint8_t> data_;
  std::atomic<bool> loaded_{false};
};

}  // namespace coreplayer
