// PngEncoder: writes a rectangle of a 32-bit premultiplied canvas as a PNG file. The pixels are
// un-premultiplied, stored as RGB when the rectangle is opaque (RGBA otherwise, or always for an alpha canvas
// in fast mode), each row filtered by the least sum of absolute differences (no filter in fast mode), and
// deflated by zlib row by row through a small buffer into one IDAT chunk whose length is patched in place
// afterwards, so the output must be seekable. The file holds exactly IHDR, one IDAT and IEND.
// The canvas and the output are the caller's: the bitmap code adapts its canvas, the byte array its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

// Half-open pixel rectangle: xmin <= x < xmax.
struct PngRect {
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  // Not empty, and inside a canvas of that size.
  bool within(int32_t width, int32_t height) const {
    return xmin >= 0 && ymin >= 0 && xmin < xmax && ymin < ymax && xmax <= width && ymax <= height;
  }
};

// The canvas as the encoder sees it. Pixels are words 0xAARRGGBB (bytes B, G, R, A in memory), premultiplied.
class PngCanvas {
 public:
  static constexpr uint32_t kOpaque = 1;
  static constexpr uint32_t kAlpha = 2;
  virtual ~PngCanvas() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual uint32_t format() const = 0;
  virtual bool lock() = 0;
  virtual void unlock() = 0;
  // While locked: the address of the rectangle's top-left pixel and the signed step between rows; null when
  // the canvas has no pixels.
  virtual const uint8_t* rectPixels(const PngRect& rect, int32_t* rowBytes) = 0;
};

// The canvas locked for the life of the object and the rectangle's pixels: `top` is null when the canvas did
// not lock, has no pixels or has rows shorter than the rectangle.
class PngCanvasPixels {
 public:
  PngCanvasPixels(PngCanvas& canvas, const PngRect& rect);
  ~PngCanvasPixels();
  PngCanvasPixels(const PngCanvasPixels&) = delete;
  PngCanvasPixels& operator=(const PngCanvasPixels&) = delete;
  // Unlocks before the end of the object's life (the pixels are gone then).
  void unlock();

  const uint8_t* top = nullptr;
  int32_t rowBytes = 0;

 private:
  PngCanvas* locked_ = nullptr;
};

// Where the file goes. `finish` gives the result of the whole call (0 is a failure).
class PngOutput {
 public:
  virtual ~PngOutput() = default;
  virtual bool begin(const PngCanvas& canvas) = 0;
  virtual bool write(const uint8_t* bytes, size_t length) = 0;
  virtual uint64_t position() const = 0;
  virtual bool seek(uint64_t position) = 0;
  virtual int64_t finish() = 0;
};

// An output over a growable byte buffer; writes after a seek overwrite. `finish` answers the file's size.
class PngBufferOutput final : public PngOutput {
 public:
  explicit PngBufferOutput(size_t limit = size_t{1} << 31) : limit_(limit) {}
  bool begin(const PngCanvas&) override { return true; }
  bool write(const uint8_t* bytes, size_t length) override;
  uint64_t position() const override { return position_; }
  bool seek(uint64_t position) override;
  int64_t finish() override { return static_cast<int64_t>(bytes.size()); }

  std::vector<uint8_t> bytes;

 private:
  size_t limit_;
  size_t position_ = 0;
};

class PngEncoder {
 public:
  // The output's finish result, or 0 when the canvas or the rectangle cannot be encoded, or a write, a seek
  // or deflate failed (nothing is reported as success that is not a whole file).
  static int64_t encode(PngCanvas& canvas, const PngRect& rect, PngOutput& output, bool fast);
  // Length, type, data and the CRC over type and data; a chunk without data goes out in one write.
  static bool writeChunk(const char type[4], const uint8_t* data, uint32_t length, PngOutput& output);
};

}  // namespace coreplayer
