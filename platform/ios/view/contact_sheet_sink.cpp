#include "platform/ios/view/contact_sheet_sink.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "media/codecs/png_encoder.h"

namespace ios {

namespace {

// The sheet's words as the encoder's canvas: opaque, rows top first.
class SheetCanvas final : public coreplayer::PngCanvas {
 public:
  SheetCanvas(const std::vector<uint32_t>& words, int32_t width, int32_t height)
      : words_(words), width_(width), height_(height) {}
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  uint32_t format() const override { return kOpaque; }
  bool lock() override { return true; }
  void unlock() override {}
  const uint8_t* rectPixels(const coreplayer::PngRect& rect, int32_t* rowBytes) override {
    *rowBytes = width_ * 4;
    return reinterpret_cast<const uint8_t*>(words_.data() + size_t(rect.ymin) * size_t(width_) +
                                            size_t(rect.xmin));
  }

 private:
  const std::vector<uint32_t>& words_;
  int32_t width_, height_;
};

}  // namespace

ContactSheetSink::ContactSheetSink(std::string path, uint64_t lastFrame) : path_(std::move(path)) {
  lastFrame = std::max<uint64_t>(lastFrame, 1);
  for (int i = 1; i <= kTiles; i++) {
    const uint64_t n = std::max<uint64_t>(1, (lastFrame * uint64_t(i) + kTiles - 1) / kTiles);
    if (chosen_.empty() || chosen_.back() != n) chosen_.push_back(n);
  }
  tiles_.resize(chosen_.size());
}

bool ContactSheetSink::deliver(const host::gfx::Frame& frame, uint64_t number) {
  auto at = std::find(chosen_.begin(), chosen_.end(), number);
  if (at == chosen_.end() || !frame.valid()) return true;
  const int32_t w = frame.width / kShrink, h = frame.height / kShrink;
  if (w < 1 || h < 1) return true;
  if (tileWidth_ == 0) {
    tileWidth_ = w;
    tileHeight_ = h;
  }
  if (w != tileWidth_ || h != tileHeight_)
    return true;  // a frame of another size (a turned device) is left out
  const bool bgra = frame.order == host::gfx::PixelOrder::Bgra;
  std::vector<uint32_t>& tile = tiles_[size_t(at - chosen_.begin())];
  tile.assign(size_t(w) * size_t(h), 0);
  // Each tile pixel is the mean of its kShrink x kShrink block.
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      uint32_t sum[3] = {0, 0, 0};
      for (int32_t dy = 0; dy < kShrink; dy++) {
        const uint8_t* p = frame.row(y * kShrink + dy) + size_t(x) * kShrink * 4;
        for (int32_t dx = 0; dx < kShrink; dx++, p += 4) {
          sum[0] += bgra ? p[2] : p[0];
          sum[1] += p[1];
          sum[2] += bgra ? p[0] : p[2];
        }
      }
      const uint32_t n = kShrink * kShrink;
      tile[size_t(y) * size_t(w) + size_t(x)] =
          0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
    }
  }
  return true;
}

bool ContactSheetSink::write() const {
  if (tileWidth_ == 0) return false;
  const int32_t rows = (int32_t(chosen_.size()) + kColumns - 1) / kColumns;
  const int32_t width = tileWidth_ * kColumns, height = tileHeight_ * rows;
  std::vector<uint32_t> sheet(size_t(width) * size_t(height), 0xFF202020u);
  for (size_t i = 0; i < tiles_.size(); i++) {
    if (tiles_[i].empty()) continue;
    const int32_t left = int32_t(i % kColumns) * tileWidth_, top = int32_t(i / kColumns) * tileHeight_;
    for (int32_t y = 0; y < tileHeight_; y++) {
      std::copy_n(tiles_[i].begin() + std::ptrdiff_t(y) * tileWidth_, tileWidth_,
                  sheet.begin() + (std::ptrdiff_t(top + y) * width + left));
    }
  }
  SheetCanvas canvas(sheet, width, height);
  coreplayer::PngBufferOutput out;
  if (coreplayer::PngEncoder::encode(canvas, {0, width, 0, height}, out, false) <= 0) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path_.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  if (std::fwrite(out.bytes.data(), 1, out.bytes.size(), file.get()) != out.bytes.size()) return false;
  return std::fclose(file.release()) == 0;
}

}  // namespace ios
