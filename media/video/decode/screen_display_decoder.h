// ScreenDisplayDecoder: the display-video decoder of codecs 3 (screen video) and 6 (screen video version 2)
// over the block codec, which keeps every block's pixels between frames. A stream's packet carries the
// frame-type and codec byte before the picture header; an embedded video frame starts at the header.
#pragma once

#include <vector>

#include "media/codecs/screen_video_codec.h"
#include "media/video/decode/video_display_decoder.h"

namespace coreplayer {

class ScreenDisplayDecoder : public VideoDisplayDecoder {
 public:
  // `codec` 3 or 6 (the codec an embedded stream's frames are decoded as).
  ScreenDisplayDecoder(SObject* node, VideoHost* player, int32_t codec);

  int32_t codecIdFor(bool alpha) const override { return alpha ? -1 : codec_; }
  // Type 9 (bit 0x20 tolerated) only; the payload is the whole packet.
  int32_t decodeMessage(SObject* node, const RtmpMessage& message, bool oversize, bool decodeOnly) override;
  // An embedded frame: the picture header and blocks.
  int32_t decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t a, int32_t b,
                      int32_t c) override;
  // An embedded frame that carries every block of its grid stands alone.
  bool isKeyFrame(SObject* node, const uint8_t* data, uint32_t length) override;
  vcodec::VideoCodecHandle* codecHandle() const override { return nullptr; }
  void presentToBitmap(SObject* node) override;
  int32_t describeCodec(VexilString* out) override;

  const ScreenVideoCodec& blocks() const { return blocks_; }

 private:
  // A packet with its leading frame-type and codec byte.
  int32_t decode(SObject* node, const uint8_t* packet, uint32_t length, bool oversize, bool decodeOnly);

  const int32_t codec_;
  ScreenVideoCodec blocks_;
  std::vector<uint8_t> packet_;  // an embedded frame behind its leading byte
};

}  // namespace coreplayer
