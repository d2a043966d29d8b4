#include "media/video/decode/software_video_decoder.h"

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_reconstruction.h"
#include "media/codecs/vp6/vp6_decoder.h"
#include "media/video/decode/media_sample.h"
#include "media/video/decode/yuv_image.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/util/vexil_string.h"

namespace VexilVideo {

using namespace coreplayer::vcodec;

bool deliverPicture(DecodedFrame* output, const VideoCodecHandle* handle, PictureAllocator* allocator,
                    int32_t width, int32_t height, bool copy) {
  if (!output || !handle || !allocator) return false;
  if (width == 0) width = handle->width;
  if (height == 0) height = handle->height;
  DirectTarget* target = nullptr;
  if (width != 0 && height != 0) target = output->directTarget = allocator->createDirectTarget(width, height);
  if (target) {
    YuvPlanes planes;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
    videoHandleGetPlanes(handle, &planes, &lumaStride, &chromaStride, &alphaStride);
    if (target->acceptPlanes(planes, lumaStride, chromaStride, alphaStride)) {
      target->convertRows(0, handle->height);
      target->commit();
    }
  } else if ((output->yuvImage = allocator->createYuvImage(width, height)) != nullptr) {
    output->yuvImage->setColourSpace(output->matrix, output->fullRange);
    if (copy)
      output->yuvImage->copyFromHandle(handle, width, height);
    else
      output->yuvImage->referenceHandle(handle, width, height);
  }
  return output->holdsPicture();
}

SoftwareVideoDecoder::~SoftwareVideoDecoder() {
  if (output_.holdsPicture() && format_.allocator) format_.allocator->takeBack(output_);
}

int32_t SoftwareVideoDecoder::getCapabilities(ComponentProvider*, MediaCapabilities* record) {
  if (!record) return 0;
  record->video.fill(codecIds());
  record->audio.fill({});
  record->descriptor[0] = 2;
  record->descriptor[1] = 2;
  return 1;
}

int32_t SoftwareVideoDecoder::open(const MediaStreamFormat& format, MediaOutputInfo*) {
  outputPending_ = false;
  if (format.deliveryMode != MediaStreamFormat::kDecode || format.audioCodec != kNoCodec) return 0;
  format_ = format;
  options_ = format.decodeOption;
  return openCodec();
}

int32_t SoftwareVideoDecoder::submitPacket(MediaSample* sample, int32_t) {
  if (!sample) return 0;
  if (sample->kind == MediaSample::kKindVideoCodec) {
    sample->release();
    return 1;
  }
  // The engine pulls the waiting picture first; the sample stays the caller's.
  if (outputPending_) return 0;
  output_.yuvImage = nullptr;
  output_.image = nullptr;
  decodeSample(sample, &output_);
  sample->release();
  if (output_.holdsPicture()) outputPending_ = true;
  return 1;
}

void SoftwareVideoDecoder::endOfInput() {
  if (format_.listener) format_.listener->endOfStream(MediaSample::kKindVideo);
}

int32_t SoftwareVideoDecoder::setDecodeOption(int32_t value) {
  options_ = value;
  return 1;
}

void SoftwareVideoDecoder::seek(int32_t minimumTime) {
  if (output_.holdsPicture() && format_.allocator) format_.allocator->takeBack(output_);
  output_ = DecodedFrame{};
  outputPending_ = false;
  minimumTime_ = minimumTime;
}

int32_t SoftwareVideoDecoder::getFrame(int32_t, DecodedFrame* record, bool) {
  if (!outputPending_ || !record) return 0;
  *record = output_;
  output_ = DecodedFrame{};
  outputPending_ = false;
  return 1;
}

void SoftwareVideoDecoder::releaseFrame(DecodedFrame* record) {
  if (record && format_.allocator) format_.allocator->takeBack(*record);
}

int32_t SoftwareVideoDecoder::deblockingMode() const {
  const int32_t setting = (options_ >> 1) & 7;
  return setting == 0 ? 0 : setting == 1 ? 1 : 2;
}

// Spark.

SorensonVideoDecoder::SorensonVideoDecoder(MediaOwner* owner) : SoftwareVideoDecoder(owner) {
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->addOOMListener(this);
  if (owner_) {
    host::CriticalSectionLock hold(owner_->codecTableLock());
    sparkDequantTableAcquire();
  } else {
    sparkDequantTableAcquire();
  }
}

SorensonVideoDecoder::~SorensonVideoDecoder() {
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->removeOOMListener(this);
  sparkDecoderDestroy(handle_);
  handle_ = nullptr;
  if (owner_) {
    host::CriticalSectionLock hold(owner_->codecTableLock());
    sparkDequantTableRelease();
  } else {
    sparkDequantTableRelease();
  }
}

int32_t SorensonVideoDecoder::getDescription(coreplayer::VexilString* out) {
  if (out) out->assignCString("Software,Sorenson,Sorenson,,");
  return 1;
}

std::span<const int32_t> SorensonVideoDecoder::codecIds() const {
  static constexpr int32_t kIds[] = {kVideoSpark};
  return kIds;
}

int32_t SorensonVideoDecoder::openCodec() {
  if (codecId() != 2) return 0;
  const bool sized = format_.width != 0 && format_.height != 0;
  sparkDecoderDestroy(handle_);
  handle_ = sparkDecoderCreate(sized ? format_.width : 320, sized ? format_.height : 240);
  return handle_ ? 1 : 0;
}

int32_t SorensonVideoDecoder::decodeSample(MediaSample* sample, DecodedFrame* output) {
  const std::vector<uint8_t>& bytes = sample->payload;
  if (bytes.empty() || bytes[0] <= 15 || !handle_) return 0;
  if (sparkSetOption(handle_, {kSparkOptionDeblocking, deblockingMode()}) != kCodecOk) return 0;
  const uint8_t* data = bytes.data() + 1;
  const auto length = uint32_t(bytes.size() - 1);
  int32_t status = kCodecOk;
  // A new picture size makes a new handle, once per sample.
  for (int attempt = 0; attempt < 2; attempt++) {
    int32_t type = 0, width = 0, height = 0;
    sparkPeekHeaderSize(handle_, data, length, &type, &width, &height);
    status = sparkDecodeFrame(handle_, data, length, nullptr);
    if (status != kCodecSizeChanged) break;
    // Refused before the handle goes, so that the stream keeps decoding at its size.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    sparkDecoderDestroy(handle_);
    handle_ = sparkDecoderCreate(width, height);
    if (!handle_) return 0;
  }
  if (status != kCodecOk) return 0;
  if (sample->time >= minimumTime_) {
    deliverPicture(output, handle_, format_.allocator, 0, 0, true);
    output->width = handle_->width;
    output->height = handle_->height;
    output->time = sample->time;
  }
  picturesOutput_++;
  return 1;
}

// Screen video.

std::span<const int32_t> ScreenVideoDecoder::codecIds() const {
  static constexpr int32_t kIds[] = {kVideoScreen, kVideoScreen2};
  return kIds;
}

int32_t ScreenVideoDecoder::openCodec() {
  return codecId() == 3 || codecId() == 6 ? 1 : 0;
}

int32_t ScreenVideoDecoder::decodeSample(MediaSample* sample, DecodedFrame* output) {
  const std::vector<uint8_t>& bytes = sample->payload;
  if (bytes.size() <= 6 || bytes[0] <= 15) return 0;
  const int32_t width = (bytes[1] & 15) << 8 | bytes[2];
  const int32_t height = (bytes[3] & 15) << 8 | bytes[4];
  if (width == 0 || height == 0) return 0;
  if (!codec_.decodeFrame(bytes.data(), int32_t(bytes.size()))) return 0;
  if (sample->time >= minimumTime_) {
    if (format_.allocator) output->image = format_.allocator->createImage(width, height);
    codec_.copyToBits(output->image);
    output->width = width;
    output->height = height;
    output->time = sample->time;
  }
  picturesOutput_++;
  return 1;
}

// VP6.

Vp6VideoDecoder::~Vp6VideoDecoder() {
  if (colour_) vp6DecoderDestroy(colour_);
  if (alpha_) vp6DecoderDestroy(alpha_);
}

int32_t Vp6VideoDecoder::getDescription(coreplayer::VexilString* out) {
  if (out) out->assignCString("Software,VP6,On2,,");
  return 1;
}

std::span<const int32_t> Vp6VideoDecoder::codecIds() const {
  static constexpr int32_t kIds[] = {kVideoVp6, kVideoVp6Alpha};
  return kIds;
}

int32_t Vp6VideoDecoder::openCodec() {
  hasAlpha_ = codecId() == 5;
  return codecId() == 4 || codecId() == 5 ? 1 : 0;
}

int32_t Vp6VideoDecoder::decodeSample(MediaSample* sample, DecodedFrame* output) {
  const std::vector<uint8_t>& bytes = sample->payload;
  if (bytes.size() < 2) return 0;
  const uint8_t* data = bytes.data();
  cropX_ = data[1] >> 4;
  cropY_ = data[1] & 15;
  const int64_t n = int64_t(bytes.size()) - 2;
  const int32_t deblocking = (options_ >> 1) & 7;
  int64_t alphaOffset = 0;
  int64_t skip = 0;
  auto setOutputSize = [&](int32_t width, int32_t height) {
    outputWidth_ = width > cropX_ ? width - cropX_ : 0;
    outputHeight_ = height > cropY_ ? height - cropY_ : 0;
  };
  if (hasAlpha_) {
    if (n < 3) return 0;
    alphaOffset = int64_t{data[2]} << 16 | int64_t{data[3]} << 8 | data[4];
    if (n < alphaOffset + 3) return 0;
    skip = 3;
    if (!alpha_ && !(alpha_ = vp6DecoderCreate())) return 0;
    vp6DecoderSetPostProcessing(alpha_, deblocking, false);
    const uint8_t* alphaFrame = data + 5 + alphaOffset;
    const auto alphaLength = uint32_t(n - 3 - alphaOffset);
    if (alphaOffset > 0 && (data[5] & 0x80) == 0) {
      int32_t width = 0, height = 0;
      if (vp6DecoderPeekHeader(alpha_, alphaFrame, alphaLength, &width, &height) != kVp6Ok) return 0;
      setOutputSize(width, height);
    }
    if (vp6DecoderDecodeFrame(alpha_, alphaFrame, alphaLength) != kVp6Ok) return 0;
    vp6DecoderGetFrame(alpha_, nullptr, outputWidth_, outputHeight_);
  }
  if (n < alphaOffset + skip) return 0;
  if (!colour_) {
    if (!(colour_ = vp6DecoderCreate())) return 0;
    vp6DecoderSetPostProcessing(colour_, -1, false);
  }
  vp6DecoderSetPostProcessing(colour_, deblocking, false);
  const uint8_t* colourFrame = data + 2 + skip;
  const auto colourLength = uint32_t(hasAlpha_ ? alphaOffset : n);
  if (colourLength > 0 && (colourFrame[0] & 0x80) == 0) {
    int32_t width = 0, height = 0;
    const uint8_t* peek = colourFrame + alphaOffset;
    const auto peekLength = uint32_t(n - skip - alphaOffset);
    if (vp6DecoderPeekHeader(colour_, hasAlpha_ ? peek : colourFrame, hasAlpha_ ? peekLength : colourLength,
                             &width, &height) != kVp6Ok)
      return 0;
    setOutputSize(width, height);
  }
  vp6DecoderAttachAlpha(colour_, hasAlpha_ ? alpha_ : nullptr);
  if (vp6DecoderDecodeFrame(colour_, colourFrame, colourLength) != kVp6Ok) return 0;
  if (vp6DecoderGetFrame(colour_, nullptr, outputWidth_, outputHeight_) != kVp6Ok) return 0;
  if (outputWidth_ == 0 || outputHeight_ == 0 || sample->time < minimumTime_) return 0;
  deliverPicture(output, colour_, format_.allocator, outputWidth_, outputHeight_, true);
  output->width = outputWidth_;
  output->height = outputHeight_;
  output->time = sample->time;
  picturesOutput_++;
  return 1;
}

}  // namespace VexilVideo
