#include "media/video/decode/screen_display_decoder.h"

#include <cstring>

#include "media/video/decode/video_host.h"
#include "net/rtmp/rtmp_message.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

namespace {

// The key-frame type in the high nibble of a packet's first byte.
constexpr uint8_t kKeyFrameType = 0x10;

uint32_t readBigEndian16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}

}  // namespace

ScreenDisplayDecoder::ScreenDisplayDecoder(SObject* node, VideoHost* player, int32_t codec)
    : VideoDisplayDecoder(node, player), codec_(codec == 6 ? 6 : 3) {
  attach(node, codec_);
}

int32_t ScreenDisplayDecoder::decodeMessage(SObject* node, const RtmpMessage& message, bool oversize,
                                            bool decodeOnly) {
  if ((message.type() & ~0x20) != 9) return 0;
  return decode(node, message.payload(), message.length(), oversize, decodeOnly);
}

int32_t ScreenDisplayDecoder::decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t,
                                          int32_t, int32_t) {
  if (!data || length == 0 || length > uint32_t(INT32_MAX) - 1) return 0;
  packet_.resize(size_t(length) + 1);
  packet_[0] = uint8_t(kKeyFrameType | codec_);
  std::memcpy(packet_.data() + 1, data, length);
  return decode(node, packet_.data(), uint32_t(packet_.size()), true, false);
}

bool ScreenDisplayDecoder::isKeyFrame(SObject*, const uint8_t* data, uint32_t length) {
  // Codec 3's header is 4 bytes, version 2 adds a flags byte (a palette or second image leaves it to the
  // blocks that follow); then one 16-bit size per block, 0 for a block left as it was.
  if (!data || length < 4) return false;
  const uint32_t width = (data[0] & 15) << 8 | data[1], height = (data[2] & 15) << 8 | data[3];
  const uint32_t blockWidth = ((data[0] >> 4) + 1) * 16, blockHeight = ((data[2] >> 4) + 1) * 16;
  if (width == 0 || height == 0) return false;
  uint32_t at = 4;
  if (codec_ == 6) {
    if (length < 5) return false;
    const uint8_t flags = data[at++];
    if (flags & 1) {
      if (length - at < 2) return false;
      at += 2 + readBigEndian16(data + at);
    }
  }
  const uint32_t blocks =
      ((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
  for (uint32_t i = 0; i < blocks; i++) {
    if (at > length || length - at < 2) return false;
    const uint32_t size = readBigEndian16(data + at);
    if (size == 0) return false;
    at += 2 + size;
  }
  return at <= length;
}

int32_t ScreenDisplayDecoder::decode(SObject* node, const uint8_t* packet, uint32_t length, bool oversize,
                                     bool decodeOnly) {
  if (!packet || length > uint32_t(INT32_MAX)) return 0;
  // A frame that does not decode keeps the picture shown (its blocks decoded so far are kept for the next).
  if (!blocks_.decodeFrame(packet, int32_t(length))) return 0;
  const int32_t width = (packet[1] & 15) << 8 | packet[2];
  const int32_t height = (packet[3] & 15) << 8 | packet[4];
  if (!player_->isGpuRendering() && oversize) oversize = decideGpuScaling(width, height, node);
  if (node) {
    if (handOffFrame(node, width, height, oversize, false, bm32Bit) && !decodeOnly)
      blocks_.copyToBits(targetBits());
  }
  frames_++;
  return 1;
}

void ScreenDisplayDecoder::presentToBitmap(SObject* node) {
  BitmapBits* bits = targetBits();
  if (!node || !bits) return;
  sizeTarget(node, bits->getWidth(), bits->getHeight(), true, false, bm32Bit);
  if (targetBits() && targetBits()->format() == bm32Bit) blocks_.copyToBits(targetBits());
}

int32_t ScreenDisplayDecoder::describeCodec(VexilString* out) {
  if (out) out->assignCString(codec_ == 6 ? "Software,ScreenVideo2,,," : "Software,ScreenVideo,,,");
  return 1;
}

}  // namespace coreplayer
