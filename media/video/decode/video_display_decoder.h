// VideoDisplayDecoder: the base of the decoders that show a video on the display list (an embedded video
// character, a Video object fed by a stream, the camera's loopback picture). It is counted, binds to a node
// as its video source and to the node's bits as their outside frame, keeps the node's 32-bit target bits
// sized to the picture, the colour space the picture is converted by and the frame counter. Only the
// software path exists: no hardware decoder, GPU picture target or stage-video surface is ever attached.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/video_codec_handle.h"
#include "player/movie/node/node_draw_paths.h"

namespace coreplayer {

class RtmpMessage;
class SObject;
class VexilString;
class VideoHost;

class VideoDisplayDecoder : public DisplayVideoDecoder, public NodeVideoDecoder {
 public:
  // The largest picture side a decoder accepts.
  static constexpr int32_t kMaxSide = 32766;

  struct FrameInfo {
    int32_t width = 0;
    int32_t height = 0;
  };

  // The count starts at 1, the frame counter at 0.
  VideoDisplayDecoder(SObject* node, VideoHost* player);
  ~VideoDisplayDecoder() override;
  VideoDisplayDecoder(const VideoDisplayDecoder&) = delete;
  VideoDisplayDecoder& operator=(const VideoDisplayDecoder&) = delete;

  void addRef() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() override;
  void retain() override { addRef(); }
  // The converted pixel of the current picture (premultiplied 0xAARRGGBB), clamped into it; 0 without one.
  uint32_t readPixel(int32_t x, int32_t y) override;

  // The slot operations of a concrete decoder.
  virtual int32_t codecIdFor(bool alpha) const = 0;
  // A stream message (an FLV video tag): 1 when a picture was decoded (and, unless decodeOnly, delivered).
  virtual int32_t decodeMessage(SObject* node, const RtmpMessage& message, bool oversize,
                                bool decodeOnly) = 0;
  // The payload of an embedded video frame; the three values are a hardware decoder's (none here).
  virtual int32_t decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t a, int32_t b,
                              int32_t c) = 0;
  virtual bool isKeyFrame(SObject* node, const uint8_t* data, uint32_t length) = 0;
  virtual vcodec::VideoCodecHandle* codecHandle() const = 0;
  // Redraws into a GPU target after a target change: null, since none exists.
  virtual void* presentToTexture(SObject* node) { return nullptr; }
  virtual void* presentToPlanes(SObject* node) { return nullptr; }
  virtual void presentToBitmap(SObject* node) = 0;
  virtual int32_t describeCodec(VexilString* out) = 0;

  // Logs that the software decoder of the codec is in use (category 1).
  void attach(SObject* node, int32_t codecId);
  // (Re)makes the node's 32-bit bits for the picture size; a side above kMaxSide (or not positive) purges
  // them. False when there are no bits afterwards.
  bool sizeTarget(SObject* node, int32_t width, int32_t height, bool oversize, bool alpha, uint32_t format);
  // True when the picture is larger than the stage area and a tenth.
  bool exceedsStage(int32_t width, int32_t height, SObject* node);
  void setColourSpace(int32_t matrix, bool fullRange);
  FrameInfo currentFrame() const;

  // The node's target bits; null before the first picture.
  BitmapBits* targetBits() const { return bits_.get(); }
  int32_t frames() const { return frames_; }
  int32_t refCount() const { return count_.load(std::memory_order_relaxed); }
  int32_t colourMatrix() const { return matrix_; }
  bool fullRange() const { return fullRange_; }
  const float* colourMatrix3x3() const { return matrix3x3_; }

 protected:
  // The converted picture into the target bits (locked for writing, marked changed); false without bits
  // or when the conversion refuses.
  bool convertIntoBits(const vcodec::VideoCodecHandle* handle);
  // Makes the decoder the outside frame of its bits (format 6), without counting that reference.
  void becomeOutsideFrame();
  // The deblocking setting of the node's video character (flags bits 1-3), -1 without one.
  static int32_t characterDeblocking(SObject* node);

  VideoHost* player_;
  SObject* node_;
  int32_t frames_ = 0;

 private:
  std::atomic<int32_t> count_{1};
  std::unique_ptr<BitmapBits> bits_;
  bool framing_ = false;  // the bits hold this decoder as their outside frame
  int32_t matrix_ = 0;
  bool fullRange_ = false;
  float matrix3x3_[9] = {};
};

}  // namespace coreplayer
