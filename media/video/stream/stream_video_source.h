// StreamVideoSource: the stream's frame on screen converted to 32-bit pixels by the one YUV converter (or
// copied from a decoder's 32-bit picture). StreamDisplay: one Video display node's hold on it, what the node
// draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/codecs/bitmap_bits.h"
#include "media/video/decode/media_component.h"
#include "player/core/player/movie_images.h"
#include "player/movie/node/node_draw_paths.h"

namespace coreplayer {
class SObject;
}

namespace coreplayer {

// The picture is also the pixel source of the software renderer's bitmap fill; a fill made before the
// picture changed size keeps the old pixels it reads alive.
class StreamVideoSource final : public NodeVideoDecoder, public ScriptFillPixels {
 public:
  void retain() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  bool currentPicture(NodeVideoPicture* out) override;
  bool ready() const override { return shown_; }
  int32_t videoWidth() const override { return width_; }
  int32_t videoHeight() const override { return height_; }
  const void* fillSource() const override { return static_cast<const ScriptFillPixels*>(this); }
  std::shared_ptr<FillBitmap> fillPixels() const override { return shown_ ? fill_ : nullptr; }

  // The frame becomes the picture; false when it holds none this display can take.
  bool show(const VexilVideo::DecodedFrame& frame);
  void clear();
  const BitmapBits& picture() const { return *picture_; }
  // Counts the frames shown (the display's dirty mark).
  uint32_t shownFrames() const { return frames_; }

 private:
  ~StreamVideoSource() override = default;

  std::atomic<int32_t> count_{1};
  std::shared_ptr<BitmapBits> picture_ = std::make_shared<BitmapBits>();
  std::shared_ptr<FillBitmap> fill_;
  bool shown_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t frames_ = 0;
};

// A display node's hold on a stream's picture. The node keeps it as its video source and the stream keeps it
// in its display list; each lets go on its own. Once the node let go (it was unbound or destroyed) the stream
// no longer reaches the node through it; once the stream let go the node keeps its last picture. Main thread.
class StreamDisplay final : public NodeVideoDecoder {
 public:
  StreamDisplay(SObject* node, StreamVideoSource* picture);
  // The node's hold.
  void retain() override { nodeHolds_++; }
  void release() override;
  bool currentPicture(NodeVideoPicture* out) override { return shows && picture_->currentPicture(out); }
  bool ready() const override { return shows && picture_->ready(); }
  int32_t videoWidth() const override { return picture_->videoWidth(); }
  int32_t videoHeight() const override { return picture_->videoHeight(); }
  const void* fillSource() const override { return shows ? picture_->fillSource() : nullptr; }

  // The node while it holds this display, else null.
  SObject* node() const { return nodeHolds_ > 0 ? node_ : nullptr; }
  // The stream's hold ends.
  void dropStream();
  // The picture is no longer shown until the stream presents the next one.
  void clearPicture() { picture_->clear(); }

  // The display the stream feeds (its first).
  bool shows = false;

 private:
  ~StreamDisplay() override;

  SObject* node_;
  StreamVideoSource* picture_;
  int32_t nodeHolds_ = 0;
  bool streamHolds_ = true;
};

}  // namespace coreplayer
