#include "media/video/decode/vp6_display_decoder.h"

#include "media/codecs/vp6/vp6_decoder.h"
#include "media/video/decode/video_host.h"
#include "net/rtmp/rtmp_message.h"
#include "player/core/util/vexil_string.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

Vp6DisplayDecoder::Vp6DisplayDecoder(SObject* node, VideoHost* player, int32_t)
    : VideoDisplayDecoder(node, player) {
  attach(node, 4);
}

Vp6DisplayDecoder::~Vp6DisplayDecoder() {
  if (colour_) vcodec::vp6DecoderDestroy(colour_);
  if (alpha_) vcodec::vp6DecoderDestroy(alpha_);
}

int32_t Vp6DisplayDecoder::decodeMessage(SObject* node, const RtmpMessage& message, bool oversize,
                                         bool decodeOnly) {
  if ((message.type() & ~0x20) != 9) return 0;
  const uint32_t length = message.length();
  const uint8_t* body = message.payload();
  if (length < 2 || body[0] < 16) return 0;
  adjustWidth_ = body[1] >> 4;
  adjustHeight_ = body[1] & 15;
  return decode(node, body + 2, length - 2, (body[0] & 15) == 5, oversize, decodeOnly);
}

int32_t Vp6DisplayDecoder::decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t, int32_t,
                                       int32_t) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kVideoChar) return 0;
  width_ = def->bounds.xmax / 20;
  height_ = def->bounds.ymax / 20;
  adjustWidth_ = adjustHeight_ = -1;
  return decode(node, data, length, def->kindData.video.codec == 5, true, false);
}

bool Vp6DisplayDecoder::isKeyFrame(SObject* node, const uint8_t* data, uint32_t length) {
  const CharacterDef* def = node ? node->character() : nullptr;
  const uint32_t at = def && def->kind == kVideoChar && def->kindData.video.codec == 5 ? 3 : 0;
  return data && length > at && static_cast<int8_t>(data[at]) >= 0;
}

bool Vp6DisplayDecoder::peekSize(vcodec::VideoCodecHandle* handle, const uint8_t* data, uint32_t length) {
  int32_t width = 0, height = 0;
  if (vcodec::vp6DecoderPeekHeader(handle, data, length, &width, &height) != vcodec::kVp6Ok) return false;
  width_ = width > adjustWidth_ ? width - adjustWidth_ : 0;
  height_ = height > adjustHeight_ ? height - adjustHeight_ : 0;
  return true;
}

int32_t Vp6DisplayDecoder::decode(SObject* node, const uint8_t* data, uint32_t length, bool alpha,
                                  bool oversize, bool decodeOnly) {
  if (!data) return 0;
  const bool streamSize = adjustWidth_ >= 0 || adjustHeight_ >= 0;
  const int32_t deblocking = characterDeblocking(node);
  uint32_t alphaOffset = 0, skip = 0;
  if (alpha) {
    if (length < 3) return 0;
    alphaOffset = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
    if (length < alphaOffset + 3) return 0;
    if (!alpha_ && !(alpha_ = vcodec::vp6DecoderCreate())) return 0;
    if (deblocking >= 0) vcodec::vp6DecoderSetPostProcessing(alpha_, deblocking, false);
    const uint8_t* alphaFrame = data + 3 + alphaOffset;
    const uint32_t alphaLength = length - 3 - alphaOffset;
    if (streamSize && alphaOffset > 0 && (data[3] & 0x80) == 0 && !peekSize(alpha_, alphaFrame, alphaLength))
      return 0;
    if (vcodec::vp6DecoderDecodeFrame(alpha_, alphaFrame, alphaLength) != vcodec::kVp6Ok) return 0;
    vcodec::vp6DecoderGetFrame(alpha_, nullptr, width_, height_);
    skip = 3;
  } else if (alpha_) {
    // The colour decoder must not keep pointing at the alpha decoder's planes.
    if (colour_) vcodec::vp6DecoderAttachAlpha(colour_, nullptr);
    vcodec::vp6DecoderDestroy(alpha_);
    alpha_ = nullptr;
  }
  if (length < alphaOffset + skip) return 0;
  if (!colour_) {
    if (!(colour_ = vcodec::vp6DecoderCreate())) return 0;
    vcodec::vp6DecoderSetPostProcessing(colour_, -1, false);
    setColorConversion(0, false);
  }
  if (deblocking >= 0) vcodec::vp6DecoderSetPostProcessing(colour_, deblocking, false);
  const uint8_t* colourFrame = data + skip;
  const uint32_t colourLength = alpha ? alphaOffset : length - skip;
  if (streamSize && colourLength > 0 && (colourFrame[0] & 0x80) == 0) {
    const bool peeked = alpha ? peekSize(colour_, colourFrame + alphaOffset, length - skip - alphaOffset)
                              : peekSize(colour_, colourFrame, colourLength);
    if (!peeked) return 0;
  }
  vcodec::vp6DecoderAttachAlpha(colour_, alpha ? alpha_ : nullptr);
  // Decoded before the bits are sized, so that a failure keeps the previous picture.
  if (vcodec::vp6DecoderDecodeFrame(colour_, colourFrame, colourLength) != vcodec::kVp6Ok) return 0;
  if (vcodec::vp6DecoderGetFrame(colour_, nullptr, width_, height_) != vcodec::kVp6Ok) return 0;
  if (!player_->isGpuRendering() && oversize) oversize = decideGpuScaling(width_, height_, node);
  if (node) {
    if (handOffFrame(node, width_, height_, oversize, alpha, bm32Bit) && !decodeOnly &&
        !convertIntoBits(colour_))
      return 0;
  }
  frames_++;
  return 1;
}

void Vp6DisplayDecoder::presentToBitmap(SObject* node) {
  BitmapBits* bits = targetBits();
  if (!node || !bits) return;
  sizeTarget(node, bits->getWidth(), bits->getHeight(), true, alpha_ != nullptr, bm32Bit);
  if (!colour_) return;
  vcodec::vp6DecoderAttachAlpha(colour_, alpha_);
  if (bits->format() == bmExternal) {
    becomeOutsideFrame();
    return;
  }
  if (vcodec::vp6DecoderGetFrame(colour_, nullptr, bits->getWidth(), bits->getHeight()) == vcodec::kVp6Ok)
    convertIntoBits(colour_);
}

int32_t Vp6DisplayDecoder::describeCodec(VexilString* out) {
  if (out) out->assignCString("Software,VP6,On2,,");
  return 1;
}

}  // namespace coreplayer
