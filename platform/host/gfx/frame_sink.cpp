// The frame sink's counting and the in-memory sinks (capture and fan-out).
#include "platform/host/gfx/frame_sink.h"

#include <cstring>

namespace host::gfx {

bool Frame::valid() const {
  return (pixels != nullptr || shownInWindow) && width > 0 && height > 0 &&
         rowBytes >= static_cast<size_t>(width) * 4;
}

void rowToRgba(const Frame& frame, int32_t y, uint8_t* dst) {
  const size_t tight = static_cast<size_t>(frame.width) * 4;
  const uint8_t* src = frame.row(y);
  if (frame.order == PixelOrder::Rgba) {
    std::memcpy(dst, src, tight);
    return;
  }
  for (size_t i = 0; i < tight; i += 4) {
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = src[i];
    dst[i + 3] = src[i + 3];
  }
}

void frameToRgba(const Frame& frame, std::vector<uint8_t>* out) {
  const size_t tight = static_cast<size_t>(frame.width) * 4;
  out->resize(tight * static_cast<size_t>(frame.height));
  for (int32_t y = 0; y < frame.height; y++)
    rowToRgba(frame, y, out->data() + tight * static_cast<size_t>(y));
}

bool FrameSink::submit(const Frame& frame) {
  const uint64_t number = count_.fetch_add(1, std::memory_order_relaxed) + 1;
  // A frame without pixels reaches only a sink that does without them.
  if (!frame.valid() || (!frame.pixels && needsShownFramePixels())) return false;
  return deliver(frame, number);
}

uint32_t CaptureFrameSink::Captured::pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p =
      rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool CaptureFrameSink::deliver(const Frame& frame, uint64_t number) {
  Captured captured;
  captured.number = number;
  captured.width = frame.width;
  captured.height = frame.height;
  frameToRgba(frame, &captured.rgba);
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(std::move(captured));
  return true;
}

std::vector<CaptureFrameSink::Captured> CaptureFrameSink::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

size_t CaptureFrameSink::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

CaptureFrameSink::Captured CaptureFrameSink::last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.empty() ? Captured{} : frames_.back();
}

void FanOutFrameSink::add(std::shared_ptr<FrameSink> sink) {
  if (sink) sinks_.push_back(std::move(sink));
}

bool FanOutFrameSink::needsShownFramePixels() const {
  for (const auto& sink : sinks_)
    if (sink->needsShownFramePixels()) return true;
  return false;
}

bool FanOutFrameSink::deliver(const Frame& frame, uint64_t) {
  bool all = true;
  for (const auto& sink : sinks_) all = sink->submit(frame) && all;
  return all;
}

}  // namespace host::gfx
