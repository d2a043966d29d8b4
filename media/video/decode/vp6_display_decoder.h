// Vp6DisplayDecoder: the display-video decoder of codecs 4 (VP6) and 5 (VP6 with alpha) over one or two VP6
// decoders, unpacking the FLV packet (crop nibbles, alpha offset). Every frame is decoded on the calling
// thread: nothing ever hands work to a worker, so none is started.
#pragma once

#include "media/video/decode/video_display_decoder.h"

namespace coreplayer {

class Vp6DisplayDecoder : public VideoDisplayDecoder {
 public:
  // No VP6 decoder exists before the first frame.
  Vp6DisplayDecoder(SObject* node, VideoHost* player, int32_t flags);
  ~Vp6DisplayDecoder() override;

  int32_t codecIdFor(bool alpha) const override { return alpha ? 5 : 4; }
  // Type 9 (bit 0x20 tolerated) only.
  int32_t decodeMessage(SObject* node, const RtmpMessage& message, bool oversize, bool decodeOnly) override;
  // The size comes from the node's video character.
  int32_t decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t a, int32_t b,
                      int32_t c) override;
  bool isKeyFrame(SObject* node, const uint8_t* data, uint32_t length) override;
  vcodec::VideoCodecHandle* codecHandle() const override { return colour_; }
  void presentToBitmap(SObject* node) override;
  int32_t describeCodec(VexilString* out) override;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  int32_t decode(SObject* node, const uint8_t* data, uint32_t length, bool alpha, bool oversize,
                 bool decodeOnly);
  // The coded size of a key frame less the crops.
  bool peekSize(vcodec::VideoCodecHandle* handle, const uint8_t* data, uint32_t length);

  vcodec::VideoCodecHandle* colour_ = nullptr;
  vcodec::VideoCodecHandle* alpha_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  // The stream's crop nibbles; both -1 for embedded video, whose size is the character's.
  int32_t adjustWidth_ = 0;
  int32_t adjustHeight_ = 0;
};

}  // namespace coreplayer
