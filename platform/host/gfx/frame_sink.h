// The one frame sink of the shell: whatever shows or keeps the presented frames (the window's texture, PNG
// files, hash lines, a capture buffer for tests) takes them through this interface. A frame is 32-bit pixels,
// top row first, in the byte order its `order` names; the sink counts every frame it is given.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace host::gfx {

// Byte order of one pixel in memory. GL readback gives Rgba; the software canvas's pixels
// (32-bit little-endian words 0xAARRGGBB) are Bgra.
enum class PixelOrder { Rgba, Bgra };

// A borrowed view of one frame's pixels, valid only during the sink's `submit`.
struct Frame {
  const uint8_t* pixels = nullptr;  // first byte of the top row
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;  // at least width * 4
  PixelOrder order = PixelOrder::Rgba;
  // A window's GL context has already put it on the window. Such a frame comes without pixels (null) to a
  // sink that does not need them (`needsShownFramePixels`).
  bool shownInWindow = false;

  const uint8_t* row(int32_t y) const { return pixels + rowBytes * static_cast<size_t>(y); }
  // Whether the fields describe a usable frame (positive size, row bytes ≥ width × 4, pixels set unless the
  // frame is shown in a window).
  bool valid() const;
};

// Copies one frame's rows into `out` as tight RGBA rows, top first (the form the file sinks store).
void frameToRgba(const Frame& frame, std::vector<uint8_t>* out);
// One row of the frame as tight RGBA: `width * 4` bytes at `dst`.
void rowToRgba(const Frame& frame, int32_t y, uint8_t* dst);

// A sink is fed from one thread at a time: the presenting thread, with the presenting GL context current
// (a sink that draws with a GL context of its own may leave that one current; the present restores its own).
class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Counts the frame and hands it to `deliver` with its 1-based number. An invalid frame is counted but not
  // delivered, and the answer is false; otherwise the answer is what `deliver` answers.
  bool submit(const Frame& frame);
  uint64_t frameCount() const { return count_.load(std::memory_order_relaxed); }
  // Whether this sink needs the pixels of frames a window already shows; without them a window's context
  // presents with no read-back. Sinks that keep or digest frames do.
  virtual bool needsShownFramePixels() const { return true; }

 protected:
  virtual bool deliver(const Frame& frame, uint64_t number) = 0;

 private:
  std::atomic<uint64_t> count_{0};
};

// Keeps every frame in memory, as tight RGBA rows top first (tests).
class CaptureFrameSink : public FrameSink {
 public:
  struct Captured {
    uint64_t number = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at (x, y) as 0xRRGGBBAA.
    uint32_t pixel(int32_t x, int32_t y) const;
  };
  std::vector<Captured> frames() const;
  size_t size() const;
  Captured last() const;  // an empty record when none was captured

 protected:
  bool deliver(const Frame& frame, uint64_t number) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Captured> frames_;
};

// Hands each frame to several sinks in order (each counts it); the answer is true when all accept it.
class FanOutFrameSink : public FrameSink {
 public:
  void add(std::shared_ptr<FrameSink> sink);
  size_t size() const { return sinks_.size(); }
  bool needsShownFramePixels() const override;

 protected:
  bool deliver(const Frame& frame, uint64_t number) override;

 private:
  std::vector<std::shared_ptr<FrameSink>> sinks_;
};

}  // namespace host::gfx
