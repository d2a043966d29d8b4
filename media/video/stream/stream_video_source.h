// StreamVideoSource: what a Video display node draws of a stream: the stream's frame on screen converted
// to 32-bit pixels by the one YUV converter (or copied from a decoder's 32-bit picture).
#pragma once

#include <atomic>
#include <cstdint>

#include "media/codecs/bitmap_bits.h"
#include "media/video/decode/media_component.h"
#include "player/movie/node/node_draw_paths.h"

namespace coreplayer {

class StreamVideoSource final : public NodeVideoDecoder {
 public:
  void retain() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  bool currentPicture(NodeVideoPicture* out) override;
  bool ready() const override { return shown_; }
  int32_t videoWidth() const override { return width_; }
  int32_t videoHeight() const override { return height_; }

  // The frame becomes the picture; false when it holds none this display can take.
  bool show(const VexilVideo::DecodedFrame& frame);
  void clear();
  const BitmapBits& picture() const { return picture_; }
  // Counts the frames shown (the display's dirty mark).
  uint32_t shownFrames() const { return frames_; }

 private:
  ~StreamVideoSource() override = default;

  std::atomic<int32_t> count_{1};
  BitmapBits picture_;
  bool shown_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t frames_ = 0;
};

}  // namespace coreplayer
