#include "media/video/decode/sorenson_display_decoder.h"

#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/video/decode/video_host.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

SorensonDisplayDecoder::SorensonDisplayDecoder(SObject* node, VideoHost* player, int32_t)
    : VideoDisplayDecoder(node, player) {
  attach(node, 2);
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->addOOMListener(this);
  createHandle(320, 240);
}

SorensonDisplayDecoder::~SorensonDisplayDecoder() {
  destroyHandle();
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->removeOOMListener(this);
}

void SorensonDisplayDecoder::createHandle(int32_t width, int32_t height) {
  {
    host::CriticalSectionLock hold(player_->globalCriticalSection());
    vcodec::sparkDequantTableAcquire();
  }
  handle_ = vcodec::sparkDecoderCreate(width, height);
  setColorConversion(0, false);
}

void SorensonDisplayDecoder::destroyHandle() {
  if (!handle_) return;
  vcodec::sparkDecoderDestroy(handle_);
  handle_ = nullptr;
  host::CriticalSectionLock hold(player_->globalCriticalSection());
  vcodec::sparkDequantTableRelease();
}

int32_t SorensonDisplayDecoder::decodeMessage(SObject* node, const RtmpMessage& message, bool oversize,
                                              bool decodeOnly) {
  const uint32_t length = message.length();
  if (length < 1 || message.payload()[0] < 16) return 0;
  return decode(node, message.payload() + 1, length - 1, oversize, decodeOnly);
}

int32_t SorensonDisplayDecoder::decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t,
                                            int32_t, int32_t) {
  return decode(node, data, length, true, false);
}

bool SorensonDisplayDecoder::isKeyFrame(SObject*, const uint8_t* data, uint32_t length) {
  if (!handle_) return true;
  int32_t type = -1;
  if (vcodec::sparkPeekHeaderSize(handle_, data, length, &type, nullptr, nullptr) != vcodec::kCodecOk)
    return false;
  return type == 0;
}

int32_t SorensonDisplayDecoder::decode(SObject* node, const uint8_t* data, uint32_t length, bool oversize,
                                       bool decodeOnly) {
  if (!handle_ || !data) return 0;
  if (const int32_t setting = characterDeblocking(node); setting >= 0) {
    const vcodec::SparkOption option{vcodec::kSparkOptionDeblocking, setting == 0 ? 0 : setting == 1 ? 1 : 2};
    if (vcodec::sparkSetOption(handle_, option) != vcodec::kCodecOk) return 0;
  }
  // The picture goes into the bits only once it decoded, so that a failure keeps the previous one.
  for (int attempt = 0; attempt < 2; attempt++) {
    int32_t type = 0, width = 0, height = 0;
    if (vcodec::sparkPeekHeaderSize(handle_, data, length, &type, &width, &height) != vcodec::kCodecOk)
      return 0;
    const int32_t status = vcodec::sparkDecodeFrame(handle_, data, length, nullptr);
    if (status == vcodec::kCodecSizeChanged) {
      // Refused before the handle goes, so that the stream keeps decoding at its size.
      if (width > kMaxSide || height > kMaxSide) return 0;
      destroyHandle();
      createHandle(width, height);
      if (!handle_) return 0;
      continue;
    }
    if (status != vcodec::kCodecOk) return 0;
    if (!player_->isGpuRendering() && oversize) oversize = decideGpuScaling(width, height, node);
    if (node) {
      if (handOffFrame(node, width, height, oversize, false, bm32Bit) && !decodeOnly)
        convertIntoBits(handle_);
    }
    frames_++;
    return 1;
  }
  return 0;
}

void SorensonDisplayDecoder::presentToBitmap(SObject* node) {
  if (!node || !targetBits()) return;
  sizeTarget(node, targetBits()->getWidth(), targetBits()->getHeight(), true, false, bm32Bit);
  becomeOutsideFrame();
}

int32_t SorensonDisplayDecoder::describeCodec(VexilString* out) {
  if (out) out->assignCString("Software,Sorenson,Sorenson,,");
  return 1;
}

}  // namespace coreplayer
