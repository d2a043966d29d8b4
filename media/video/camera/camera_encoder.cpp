#include "media/video/camera/camera_encoder.h"

#include <cstring>
#include <limits>
#include <mutex>

#include "media/codecs/spark_encoder.h"
#include "media/video/camera/core_camera.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/time_base.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

// The shared quantisation table is taken once per encoder that exists; the process's lock orders them.
std::mutex& tableLock() {
  static std::mutex lock;
  return lock;
}

uint8_t headerByte(int32_t pictureType) {
  switch (pictureType) {
    case 0:
      return 0x12;
    case 1:
      return 0x22;
    case 2:
      return 0x32;
    default:
      return 0x02;
  }
}

}  // namespace

SorensonCameraEncoder::~SorensonCameraEncoder() {
  if (encoder_) {
    vcodec::sparkEncoderDestroy(encoder_);
    std::lock_guard<std::mutex> guard(tableLock());
    vcodec::sparkQuantTableRelease();
  }
}

void SorensonCameraEncoder::rebuild(int32_t width, int32_t height, int32_t format) {
  width_ = width;
  height_ = height;
  format_ = format;
  if (encoder_) {
    vcodec::sparkEncoderDestroy(encoder_);
    encoder_ = nullptr;
  } else {
    std::lock_guard<std::mutex> guard(tableLock());
    vcodec::sparkQuantTableAcquire();
  }
  const int64_t padded = int64_t((width + 15) & ~15) * int64_t((height + 15) & ~15) * 4 + 1024;
  if (padded > std::numeric_limits<int32_t>::max()) QZgc::abortTooLargeAllocation();
  encoder_ = vcodec::sparkEncoderCreate(width, height);
  vcodec::SparkEncoderParams params;
  if (vcodec::sparkEncoderGetParams(encoder_, &params) == 0) {
    params.disposableInterval = 1;
    params.frameDropping = 0;
    params.quality = 0;
    params.motionSearchOff = 1;
    params.deblocking = 0;
    params.separateIntraQuantiser = 1;
    vcodec::sparkEncoderSetParams(encoder_, params);
  }
  output_.assign(size_t(padded), 0);
}

std::unique_ptr<RtmpMessage> SorensonCameraEncoder::encode(const CameraEncodeFrame& frame, uint32_t timestamp,
                                                           int32_t* stillness) {
  if (!frame.pixels || !frame.settings || frame.width <= 0 || frame.height <= 0) return nullptr;
  if (frame.width != width_ || frame.height != height_ || frame.pixelFormat != format_) {
    rebuild(frame.width, frame.height, frame.pixelFormat);
    frameCounter_ = 0;
    input_.format = frame.pixelFormat == 4 ? 3 : 2;
    input_.width = frame.width;
    input_.height = frame.height;
    input_.bottomUp = true;  // the camera's buffers hold the bottom row first
    input_.rowBytes = frame.width * (frame.pixelFormat == 4 ? 4 : 3);
  }
  input_.pixels = const_cast<uint8_t*>(frame.pixels);
  const CameraSettings& s = *frame.settings;
  if (int64_t(s.bandwidth) != lastBandwidth_ || int64_t(s.quality) != lastQuality_) {
    lastBandwidth_ = s.bandwidth;
    lastQuality_ = s.quality;
    if (s.quality >= 1) {
      bytesPerFrame_ = 0;
      qualityUsed_ = int32_t(s.quality);
    } else {
      bytesPerFrame_ = frame.frameRate > 0 ? int32_t(double(s.bandwidth) / double(frame.frameRate)) : 0;
      qualityUsed_ = 0;
    }
  }
  const bool keyFrame = frameCounter_ == 0;
  frameCounter_ = (frameCounter_ + 1) % (s.keyFrameInterval ? s.keyFrameInterval : 1);
  int32_t length = int32_t(output_.size());
  int32_t activity = 0, pictureType = 0;
  bool typed = false;
  const int32_t status =
      vcodec::sparkEncodeFrame(encoder_, input_, keyFrame, bytesPerFrame_, qualityUsed_, output_.data(),
                               &length, &activity, frame.frameRate, &pictureType);
  if (status != 0) length = 0;
  if (status == 0 && length > 0) {
    lastStillness_ = activity;
    typed = true;
  }
  if (stillness) *stillness = lastStillness_;
  const auto now = uint64_t(uint32_t(host::getElapsedMilliseconds()));
  if (s.bandwidth >= 1 && s.quality >= 1) {
    if (rate_.rates().valuesPerSecond > double(s.bandwidth)) {
      rate_.record(now, 0, frame.frameRate);
      frameCounter_ = 0;
      return nullptr;
    }
    rate_.record(now, uint64_t(length), frame.frameRate);
  } else {
    rate_.clear();
  }
  auto message = RtmpMessage::create(uint32_t(length) + 1);
  if (!message) return nullptr;
  message->setType(kVideoMessage);
  message->setTimestamp(timestamp);
  const uint8_t head = typed ? headerByte(pictureType) : 0x12;
  message->append(&head, 1);
  if (length > 0) message->append(output_.data(), uint32_t(length));
  message->setLengthField(message->length());
  return message;
}

}  // namespace coreplayer
