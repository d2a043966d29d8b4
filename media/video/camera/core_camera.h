// CoreCamera: the platform-independent half of one capture device. It keeps the settings scripts set
// (mode, quality, bandwidth, key-frame interval, motion level and time-out, loopback), chooses a capture mode
// among the device's, counts the instances that capture and starts or stops the platform capture for them,
// and holds the two frame buffers through which pictures pass from the capture side to the player thread.
// On the capture queue it decides which arriving frames keep to the configured rate; the pixels are copied
// later, on the player thread, by the instance that takes the frame. Everything below is PlatformCamera.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/video/camera/frame_rate_tracker.h"

namespace coreplayer {

class PlatformCamera;

struct CameraMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  bool favorArea = false;  // meaningful only in a request
  bool excluded = false;   // scratch flag of the mode choice
};

// The block the camera encoder reads its settings from, in this order.
struct CameraSettings {
  uint32_t keyFrameInterval = 0;  // 1..300
  uint32_t bandwidth = 0;         // bytes per second
  int32_t motionLevel = 0;        // 0..100; 100 turns activity detection off
  int32_t motionTimeout = 0;      // ms
  uint32_t quality = 0;           // 0..100; 0 lets the bandwidth set the frame size
};

class CoreCamera {
 public:
  static constexpr int32_t kMaxSide = 1920;
  static constexpr double kMaxFps = 60;
  static constexpr uint8_t kSparkCodecId = 2;
  static constexpr uint8_t kRawCodecId = 0;
  static constexpr const char* kRetiredName = "-1";

  explicit CoreCamera(std::string name);
  ~CoreCamera();
  CoreCamera(const CoreCamera&) = delete;
  CoreCamera& operator=(const CoreCamera&) = delete;

  // Stores the platform and applies the defaults (160 x 120 favouring area at 15 fps, bandwidth 16384 at
  // quality 0, motion 50 with 2000 ms, key frames every 15, no loopback); then closes the platform.
  void attachPlatform(PlatformCamera* platform);
  PlatformCamera* platform() const { return platform_; }

  // ---- settings (each under `lock`)
  // Always stops a running capture; the instances restart it when they see the new generation.
  void setMode(int32_t width, int32_t height, bool favorArea, double fps);
  // Both 0 changes nothing; bandwidth below 0 is 0, quality within 0..100.
  void setQuality(int32_t bandwidth, int32_t quality);
  // Level within 0..100; time-out -1 is 2000, another negative value or 2^31-1 is 0.
  void setMotionLevel(int32_t level, int32_t timeout);
  void setKeyFrameInterval(int32_t n);
  void setLoopback(bool on);

  // ---- the instances that hold this camera (any player's): a rescan keeps a held camera, retired, so that
  // no instance is left on a destroyed one.
  void hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
  void letGo() { holders_.fetch_sub(1, std::memory_order_relaxed); }
  bool held() const { return holders_.load(std::memory_order_relaxed) > 0; }

  // ---- capture state
  void addUsers(int32_t delta);
  void startCapture();
  void stopCapture();

  // ---- the capture side: one frame arrived on the capture queue (already kept by the platform).
  void onPlatformFrame(bool adapt);

  // The recursive lock of the settings, the mode list, the user count and the capture state; the player
  // thread holds it through an instance step.
  std::recursive_mutex& lock() { return lock_; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  bool capturing() const { return capturing_; }
  const CameraSettings& settings() const { return settings_; }
  uint32_t keyFrameInterval() const { return settings_.keyFrameInterval; }
  uint32_t bandwidth() const { return settings_.bandwidth; }
  int32_t motionLevel() const { return settings_.motionLevel; }
  int32_t motionTimeout() const { return settings_.motionTimeout; }
  uint32_t quality() const { return settings_.quality; }
  bool loopback() const { return loopback_; }
  uint8_t codecId() const { return kSparkCodecId; }
  uint8_t rawCodecId() const { return kRawCodecId; }
  int32_t userCount() const { return userCount_; }
  uint64_t modeGeneration() const { return modeGeneration_; }
  std::vector<CameraMode>& modes() { return modes_; }
  const CameraMode& selectedMode() const { return selectedMode_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  double fps() const { return fps_; }
  bool favorArea() const { return favorArea_; }
  double currentFps() const { return currentFps_.load(std::memory_order_relaxed); }
  // The time (ms) of the last accepted frame; 0 for none. Written by the capture queue.
  uint64_t lastFrameTime() const { return lastFrameTime_.load(std::memory_order_acquire); }
  uint32_t bytesPerPixel() const { return bytesPerPixel_.load(std::memory_order_relaxed); }
  void setBytesPerPixel(uint32_t n) { bytesPerPixel_.store(n, std::memory_order_relaxed); }

  // ---- the two frame buffers: `front` holds the newest complete picture, the other is the back buffer.
  uint8_t* buffer(int index) const { return buffers_[index].load(std::memory_order_seq_cst); }
  int front() const { return front_.load(std::memory_order_acquire); }
  void setFront(int index) { front_.store(index, std::memory_order_release); }
  // The bytes of one buffer (width * height * 4 when they were allocated).
  size_t bufferBytes() const { return bufferBytes_; }

 private:
  friend class CameraBufferLock;
  void prepareBuffers();
  void allocateBuffers(uint64_t size);
  void freeBuffers();

  std::condition_variable_any bufferReleased_;
  std::mutex releaseLock_;  // the wait on bufferReleased_
  std::recursive_mutex lock_;
  std::string name_;
  bool capturing_ = false;
  CameraSettings settings_;
  bool loopback_ = false;
  int32_t userCount_ = 0;
  std::atomic<int32_t> holders_{0};
  uint64_t modeGeneration_ = 0;
  std::vector<CameraMode> modes_;
  CameraMode selectedMode_;
  int32_t width_ = -1;
  int32_t height_ = -1;
  double fps_ = -1.0;
  bool favorArea_ = false;
  std::atomic<double> currentFps_{0};
  FrameRateTracker frameTiming_;  // the capture queue's; cleared by the player thread only while idle
  std::atomic<uint64_t> lastFrameTime_{0};
  std::atomic<uint8_t*> buffers_[2] = {nullptr, nullptr};
  size_t bufferBytes_ = 0;
  std::atomic<uint32_t> bytesPerPixel_{3};
  bool buffersOwned_ = true;
  std::mutex bufferLocks_[2];
  int32_t bufferHolds_[2] = {0, 0};  // 0 free, n > 0 readers, -1 the writer
  std::atomic<int> front_{0};
  PlatformCamera* platform_ = nullptr;
};

// A hold on one frame buffer, taken without blocking: a writer only on a free buffer, a reader on a free
// or read one. Released on destruction.
class CameraBufferLock {
 public:
  CameraBufferLock(CoreCamera* camera, bool writer, int index);
  ~CameraBufferLock() { release(); }
  CameraBufferLock(const CameraBufferLock&) = delete;
  CameraBufferLock& operator=(const CameraBufferLock&) = delete;
  bool acquired() const { return acquired_; }
  void release();

 private:
  CoreCamera* camera_;
  bool writer_;
  int index_;
  bool acquired_ = false;
};

}  // namespace coreplayer
