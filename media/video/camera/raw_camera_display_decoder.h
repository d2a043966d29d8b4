// RawCameraDisplayDecoder: the display decoder that shows a camera's buffer unchanged (codec id 0). The
// camera instance sizes its 32-bit target bits to the camera's picture and copies the front buffer in; the
// decoder then answers that picture to every node that shows the camera. There is nothing to decode.
#pragma once

#include "media/video/decode/video_display_decoder.h"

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
  int32_t describeCodec(VexilString* out) override;

  // The camera copied a new picture into the target bits.
  void pictureCopied();
};

}  // namespace coreplayer
