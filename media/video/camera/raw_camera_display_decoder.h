// RawCameraDisplayDecoder: the camera feed's display decoder, which shows a camera's buffer unchanged (codec
// id 0): its "decoding" is only the hand-off of frames the capture path already made 32-bit RGB. The camera
// instance sizes its 32-bit target bits to the camera's picture and copies the front buffer in; the decoder
// then answers that picture to every node that shows the camera. Beside the target bits it holds the feed's
// two frame surfaces, which a plane takes in turn, with the new-frame, closed and drained flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/video/decode/video_display_decoder.h"
#include "player/core/player/video_plane.h"

namespace coreplayer {

class RawCameraDisplayDecoder final : public VideoDisplayDecoder {
 public:
  static constexpr int32_t kCodecId = 0;

  explicit RawCameraDisplayDecoder(VideoHost* player) : VideoDisplayDecoder(nullptr, player) {}

  int32_t codecIdFor(bool) const override { return kCodecId; }
  int32_t decodeMessage(SObject*, const RtmpMessage&, bool, bool) override { return 0; }
  int32_t decodeFrame(SObject*, const uint8_t*, uint32_t, int32_t, int32_t, int32_t) override { return 0; }
  bool isKeyFrame(SObject*, const uint8_t*, uint32_t) override { return true; }
  vcodec::VideoCodecHandle* codecHandle() const override { return nullptr; }
  void presentToBitmap(SObject*) override {}
  // "Software,RGB,Quarnel,,": the implementation, the output format, the maker and two empty fields.
  int32_t describeCodec(VexilString* out) override;

  // The camera copied a new picture into the target bits: a new frame.
  void pictureCopied();

  // ---- the frame surfaces
  // The feed holds `first` and `second` from now on (either may be null); the earlier ones go.
  void setSurfaces(std::unique_ptr<PlaneSurface> first, std::unique_ptr<PlaneSurface> second);
  // A surface, still the feed's; taking one clears the new-frame flag. Null from a closed feed, whose flag
  // stays as it was.
  PlaneSurface* takeFirstSurface();
  PlaneSurface* takeSecondSurface();
  // A surface is destroyed; once neither is left the feed is drained.
  void dropFirstSurface();
  void dropSecondSurface();
  void markNewFrame() { newFrame_ = true; }
  void close() { closed_ = true; }
  bool newFrame() const { return newFrame_; }
  bool closed() const { return closed_; }
  bool drained() const { return drained_; }

  // Copies `bytes` / 4 pixels of 32 bits from `from` to `to` in reverse order, the last source pixel first,
  // each pixel's bytes kept in their order; a partial pixel at the end is not copied. Any alignment of
  // either buffer. Over the rows of a whole frame this mirrors it and turns it upside down at once.
  static void mirrorPixels(uint8_t* to, const uint8_t* from, size_t bytes);

 private:
  PlaneSurface* take(const std::unique_ptr<PlaneSurface>& surface);
  void drop(std::unique_ptr<PlaneSurface>& surface, const std::unique_ptr<PlaneSurface>& other);

  std::unique_ptr<PlaneSurface> first_;
  std::unique_ptr<PlaneSurface> second_;
  bool newFrame_ = false;
  bool closed_ = false;
  bool drained_ = false;
};

}  // namespace coreplayer
