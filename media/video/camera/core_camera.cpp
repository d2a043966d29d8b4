#include "media/video/camera/core_camera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "media/video/camera/platform_camera.h"
#include "platform/host/time_base.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

// The mode's size cut to the request's aspect ratio (single precision, as the choice is made).
void cropToAspect(const CameraMode& mode, const CameraMode& request, int32_t* w, int32_t* h) {
  const float want = float(request.width) / float(request.height);
  const float have = float(mode.width) / float(mode.height);
  *w = mode.width;
  *h = mode.height;
  if (have < want)
    *h = int32_t(float(mode.width) / want + 0.5f);
  else if (have > want)
    *w = int32_t(want * float(mode.height) + 0.5f);
}

float rateScore(const CameraMode& mode, const CameraMode& request) {
  const float c = float(mode.fps) * 100.0f / float(std::max(request.fps, 1));
  return c < 100 ? 100 - c : 0;
}

float areaScore(const CameraMode& mode, const CameraMode& request) {
  int32_t w = 0, h = 0;
  cropToAspect(mode, request, &w, &h);
  const float a =
      float(int64_t(w) * h) * 100.0f / float(std::max<int64_t>(int64_t(request.width) * request.height, 1));
  if (a >= 100 && a <= 133) return a - 100;
  if (a >= 75 && a < 100) return a - 41;
  if (a <= 74) return 133 - a;
  return a - 75;
}

}  // namespace

CoreCamera::CoreCamera(std::string name) : name_(std::move(name)) {}

CoreCamera::~CoreCamera() {
  freeBuffers();
}

void CoreCamera::attachPlatform(PlatformCamera* platform) {
  platform_ = platform;
  setMode(160, 120, true, 15);
  setQuality(16384, 0);
  settings_.motionLevel = 50;
  settings_.motionTimeout = 2000;
  settings_.keyFrameInterval = 15;
  loopback_ = false;
  if (platform_) platform_->close();
}

void CoreCamera::setMode(int32_t width, int32_t height, bool favorArea, double fps) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  stopCapture();
  modeGeneration_++;
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!(fps >= 0)) fps = 0;
  if (width > kMaxSide) {
    height = int32_t(float(height) * (float(kMaxSide) / float(width)));
    width = kMaxSide;
  }
  if (height > kMaxSide) {
    width = int32_t(float(width) * (float(kMaxSide) / float(height)));
    height = kMaxSide;
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (fps > kMaxFps) fps = kMaxFps;
  CameraMode request;
  request.width = width;
  request.height = height;
  request.fps = int32_t(fps + 0.5);
  request.favorArea = favorArea;
  if (platform_) platform_->setMode(request);
  if (modes_.empty()) return;

  for (CameraMode& m : modes_) m.excluded = false;
  const CameraMode* best = nullptr;
  for (int pass = 0; pass < 4; ++pass) {
    const bool byRate = ((pass & 1) != 0) == favorArea;
    const auto score = [&](const CameraMode& m) {
      return byRate ? rateScore(m, request) : areaScore(m, request);
    };
    best = nullptr;
    float bestScore = 0;
    for (const CameraMode& m : modes_) {
      if (m.excluded) continue;
      const float s = score(m);
      if (!best || s < bestScore ||
          (s == bestScore && int64_t(m.width) * m.height < int64_t(best->width) * best->height)) {
        best = &m;
        bestScore = s;
      }
    }
    if (pass == 3 || !best) continue;
    const double threshold = pass < 2 ? std::max(double(bestScore), byRate ? 20.0 : 58.0) : double(bestScore);
    for (CameraMode& m : modes_)
      if (!m.excluded && double(score(m)) > threshold + 0.001) m.excluded = true;
  }
  const CameraMode winner = best ? *best : modes_.front();
  int32_t w = 0, h = 0;
  cropToAspect(winner, request, &w, &h);
  if (w > request.width) {
    w = request.width;
    h = request.height;
  }
  favorArea_ = favorArea;
  fps_ = fps < winner.fps ? fps : double(winner.fps);
  currentFps_.store(fps_, std::memory_order_relaxed);
  selectedMode_ = winner;
  width_ = w;
  height_ = h;
  frameTiming_.clear();
}

void CoreCamera::setQuality(int32_t bandwidth, int32_t quality) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  bandwidth = std::max(bandwidth, 0);
  quality = std::clamp(quality, 0, 100);
  if (bandwidth == 0 && quality == 0) return;
  settings_.bandwidth = uint32_t(bandwidth);
  settings_.quality = uint32_t(quality);
}

void CoreCamera::setMotionLevel(int32_t level, int32_t timeout) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (timeout == -1)
    timeout = 2000;
  else if (timeout < 0 || timeout == std::numeric_limits<int32_t>::max())
    timeout = 0;
  settings_.motionLevel = std::clamp(level, 0, 100);
  settings_.motionTimeout = timeout;
}

void CoreCamera::setKeyFrameInterval(int32_t n) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  settings_.keyFrameInterval = uint32_t(std::clamp(n, 1, 300));
}

void CoreCamera::setLoopback(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  loopback_ = on;
}

void CoreCamera::addUsers(int32_t delta) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  userCount_ += delta;
  if (modes_.empty()) return;
  if (userCount_ <= 0)
    stopCapture();
  else
    startCapture();
}

void CoreCamera::startCapture() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (capturing_) return;
  if (platform_) platform_->open();
  prepareBuffers();
  capturing_ = true;
}

void CoreCamera::prepareBuffers() {
  frameTiming_.clear();
  allocateBuffers(uint64_t(uint32_t(std::max(width_, 0))) * uint64_t(uint32_t(std::max(height_, 0))) * 4);
  if (platform_) platform_->startCapture();
}

void CoreCamera::stopCapture() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!capturing_) return;
  capturing_ = false;
  if (platform_) platform_->stopCapture();
  freeBuffers();
  if (platform_) platform_->close();
}

void CoreCamera::allocateBuffers(uint64_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) QZgc::abortTooLargeAllocation();
  for (int i = 0; i < 2; ++i) {
    if (buffer(i)) continue;
    CameraBufferLock hold(this, true, i);
    if (!hold.acquired()) continue;
    // Zero-filled, so that no copy can show memory from before the first frame.
    auto* bytes = static_cast<uint8_t*>(std::calloc(size ? size_t(size) : 1, 1));
    if (!bytes) QZgc::abortTooLargeAllocation();
    buffers_[i].store(bytes, std::memory_order_seq_cst);
  }
  bufferBytes_ = size_t(size);
  buffersOwned_ = true;
}

void CoreCamera::freeBuffers() {
  for (int i = 0; i < 2; ++i) {
    for (;;) {
      CameraBufferLock hold(this, true, i);
      if (hold.acquired()) {
        uint8_t* bytes = buffers_[i].exchange(nullptr, std::memory_order_seq_cst);
        if (buffersOwned_) std::free(bytes);
        break;
      }
      // A frame step or a capture-queue frame holds it; its release signals.
      std::unique_lock<std::mutex> wait(releaseLock_);
      bufferReleased_.wait_for(wait, std::chrono::milliseconds(1));
    }
  }
  lastFrameTime_.store(0, std::memory_order_release);
  buffersOwned_ = false;
}

void CoreCamera::onPlatformFrame(bool adapt) {
  const int back = 1 - front();
  CameraBufferLock hold(this, true, back);
  const double rate = currentFps();
  if (!hold.acquired() || !buffer(back) || !(rate > 0)) return;
  const auto now = uint64_t(uint32_t(host::getElapsedMilliseconds()));
  if (frameTiming_.acceptFrame(now, rate)) lastFrameTime_.store(now, std::memory_order_release);
  if (!adapt) {
    currentFps_.store(fps_, std::memory_order_relaxed);
    return;
  }
  const int32_t load = platform_ ? platform_->cpuLoad() : 1;
  double next = rate;
  if (load >= 81 && next > 5)
    next -= 0.5;
  else if (load <= 69 && next < fps_)
    next += 0.5;
  currentFps_.store(next, std::memory_order_relaxed);
}

CameraBufferLock::CameraBufferLock(CoreCamera* camera, bool writer, int index)
    : camera_(camera), writer_(writer), index_(index) {
  std::lock_guard<std::mutex> guard(camera_->bufferLocks_[index_]);
  int32_t& holds = camera_->bufferHolds_[index_];
  if (holds == 0) {
    holds = writer_ ? -1 : 1;
    acquired_ = true;
  } else if (holds > 0 && !writer_) {
    holds++;
    acquired_ = true;
  }
}

void CameraBufferLock::release() {
  if (!acquired_) return;
  {
    std::lock_guard<std::mutex> guard(camera_->bufferLocks_[index_]);
    int32_t& holds = camera_->bufferHolds_[index_];
    if (writer_)
      holds = 0;
    else
      holds--;
  }
  acquired_ = false;
  { std::lock_guard<std::mutex> wake(camera_->releaseLock_); }
  camera_->bufferReleased_.notify_all();
}

}  // namespace coreplayer
