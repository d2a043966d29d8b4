// SorensonCameraEncoder: one camera picture (`CameraEncodeFrame`) into one video message of codec 2 (an FLV
// video tag body: the frame-type and codec byte, then the Spark picture), under the camera's key-frame
// interval, bandwidth and quality. Each publishing stream has one, and the camera instance keeps one more
// for its activity measurement and its loopback picture. It also reports the picture's stillness (100: no
// change from the last one), from which the camera computes its activity level.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/codecs/video_codec_handle.h"
#include "media/video/camera/frame_rate_tracker.h"

namespace coreplayer {

class RtmpMessage;
struct CameraSettings;

// The picture the encoders take: the camera's settings, its size and rate, and the front buffer's pixels
// (bottom row first) with their format (4 for 32-bit pixels, otherwise 24-bit).
struct CameraEncodeFrame {
  const CameraSettings* settings = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float frameRate = 0;
  const uint8_t* pixels = nullptr;
  int32_t pixelFormat = 4;
};

class SorensonCameraEncoder {
 public:
  static constexpr uint8_t kCodecId = 2;
  static constexpr uint8_t kVideoMessage = 9;

  SorensonCameraEncoder() = default;
  ~SorensonCameraEncoder();
  SorensonCameraEncoder(const SorensonCameraEncoder&) = delete;
  SorensonCameraEncoder& operator=(const SorensonCameraEncoder&) = delete;

  uint8_t codecId() const { return kCodecId; }
  // One message for the frame, stamped `timestamp` ms; null for a frame without pixels or one dropped for
  // the bandwidth. `stillness` gets the last stillness an encoded picture reported.
  std::unique_ptr<RtmpMessage> encode(const CameraEncodeFrame& frame, uint32_t timestamp, int32_t* stillness);
  // One message per frame: never more output pending.
  bool moreOutput() const { return false; }

  // The size target in bytes per picture (0 when the quality decides) and the quality in use.
  int32_t bytesPerFrame() const { return bytesPerFrame_; }
  int32_t qualityUsed() const { return qualityUsed_; }

 private:
  void rebuild(int32_t width, int32_t height, int32_t format);

  int32_t width_ = -1;
  int32_t height_ = -1;
  int32_t format_ = -1;
  vcodec::VideoCodecHandle* encoder_ = nullptr;
  vcodec::RgbSurface input_;
  std::vector<uint8_t> output_;
  uint64_t frameCounter_ = 0;
  int64_t lastBandwidth_ = -1;
  int64_t lastQuality_ = -1;
  int32_t bytesPerFrame_ = 0;
  int32_t qualityUsed_ = 0;
  int32_t lastStillness_ = 0;
  FrameRateTracker rate_;
};

}  // namespace coreplayer
