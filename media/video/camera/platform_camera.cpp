#include "media/video/camera/platform_camera.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "media/codecs/bitmap_bits.h"
#include "media/video/camera/raw_camera_display_decoder.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/ui/device_profile.h"

namespace coreplayer {

namespace {

std::atomic<int32_t> gStageOrientation{1};

// The presets a mode can come from, in the order they are added (each put first, so the list reads low,
// medium, 640 x 480, 1280 x 720). The low preset's mode says 194 wide; its frames are 192.
struct PresetMode {
  uint32_t preset;
  int32_t width, height;
};
constexpr PresetMode kPresetModes[] = {
    {host::kCapturePreset1280x720, 1280, 720},
    {host::kCapturePreset640x480, 640, 480},
    {host::kCapturePresetMedium, 480, 360},
    {host::kCapturePresetLow, 194, 144},
};

uint32_t presetOf(const CameraMode& mode) {
  if (mode.width == 194 && mode.height == 144) return host::kCapturePresetLow;
  if (mode.width == 1280 && mode.height == 720) return host::kCapturePreset1280x720;
  if (mode.width == 640 && mode.height == 480) return host::kCapturePreset640x480;
  return host::kCapturePresetMedium;
}

}  // namespace

PlatformCamera::PlatformCamera(PlatformCameraManager* manager, std::unique_ptr<CoreCamera> core,
                               std::shared_ptr<host::CaptureDevice> device)
    : manager_(manager), device_(std::move(device)), core_(std::move(core)) {}

PlatformCamera::~PlatformCamera() {
  // Only the camera that runs the device's session stops it: a fresh camera that an old one replaced shares
  // the old one's device, which may be capturing.
  if (device_ && running_) device_->stopSession();
  core_.reset();
}

std::string PlatformCamera::name() const {
  std::string n = device_ ? device_->name() : std::string();
  return n.empty() ? "Default Camera" : n;
}

const char* PlatformCamera::position() const {
  switch (device_ ? device_->position() : host::CapturePosition::kUnspecified) {
    case host::CapturePosition::kBack:
      return "back";
    case host::CapturePosition::kFront:
      return "front";
    default:
      return "unknown";
  }
}

void PlatformCamera::suspend() {
  // The session is stopped outside the camera's lock: its last frame may be waiting for that lock.
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!running_) return;
    running_ = false;
    suspended_ = true;
    flipVertical_ = mirror_ = orientationLatched_ = false;
    orientation_ = 0;
  }
  device_->stopSession();
}

void PlatformCamera::startCapture() {
  if (!device_) return;
  std::lock_guard<std::recursive_mutex> managerGuard(manager_->lock_);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (running_ || suspended_) return;
    updateOrientation();
  }
  for (const auto& other : manager_->list_)
    if (other.get() != this) other->suspend();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (configureSession()) {
    running_ = true;
    return;
  }
  running_ = false;
}

bool PlatformCamera::configureSession() {
  const uint32_t preset = presetOf(core_->selectedMode());
  int32_t rate = core_->selectedMode().fps;
  rate = std::clamp(rate, device_->minFrameRate(), device_->maxFrameRate());
  // Frames come on the device's queue; they are taken only while this camera runs.
  return device_->startSession(
      preset, rate, [this](std::shared_ptr<const host::CaptureFrame> f) { onFrame(std::move(f)); });
}

void PlatformCamera::stopCapture() {
  PlatformCamera* resume = nullptr;
  {
    std::lock_guard<std::recursive_mutex> managerGuard(manager_->lock_);
    bool wasRunning = false;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      suspended_ = false;
      wasRunning = running_;
      if (running_) {
        running_ = false;
        flipVertical_ = mirror_ = orientationLatched_ = false;
        orientation_ = 0;
      }
    }
    if (!wasRunning) return;
    if (device_) device_->stopSession();
    for (const auto& other : manager_->list_)
      if (other.get() != this && other->suspended_) {
        resume = other.get();
        break;
      }
    if (resume) {
      resume->suspended_ = false;
      resume->startCapture();
    }
  }
}

void PlatformCamera::setMode(const CameraMode& request) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<CameraMode>& modes = core_->modes();
  int32_t rate = request.fps;
  if (rate > 1000) rate = 1000;
  if (rate < 0) rate = 15;
  if (!modes.empty()) {
    for (CameraMode& m : modes) m.fps = request.fps;
    return;
  }
  if (!device_) return;
  for (const PresetMode& p : kPresetModes) {
    if (!device_->supportsPreset(p.preset)) continue;
    CameraMode m;
    m.width = p.width;
    m.height = p.height;
    m.fps = rate;
    modes.insert(modes.begin(), m);
  }
}

void PlatformCamera::onFrame(std::shared_ptr<const host::CaptureFrame> frame) {
  if (!frame) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!running_) return;
  pixelBuffer_ = frame;
  if (frame->format == host::CaptureFrame::kFormatBgra) core_->onPlatformFrame(true);
}

void PlatformCamera::updateOrientation() {
  if (orientationLatched_) return;
  int32_t orientation = 0;
  if (orientationMode_ == kFollowStage) {
    orientation = PlatformCameraManager::stageOrientation();
    if (orientation < 1 || orientation > 4 || orientation == orientation_) return;
  } else {
    orientationLatched_ = true;
  }
  flipVertical_ = mirror_ = false;
  if (device_ && device_->position() == host::CapturePosition::kBack) flipVertical_ = true;
  if (orientationMode_ == kFollowStage) {
    orientation_ = orientation;
    if (orientation == 2 || orientation == 4) {
      flipVertical_ = !flipVertical_;
      mirror_ = !mirror_;
    }
  }
}

void PlatformCamera::grabFrame(uint8_t* buffer) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::shared_ptr<const host::CaptureFrame> frame = pixelBuffer_;
  if (!frame || frame->pixels.empty() || !buffer) return;
  core_->setBytesPerPixel(4);
  const int32_t W = frame->width, H = frame->height, R = frame->rowBytes;
  const int32_t w = core_->width(), h = core_->height(), r = w * 4;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0 || int64_t(R) * H > int64_t(frame->pixels.size())) return;
  updateOrientation();
  size_t to = 0, from = 0;
  if (w >= W)
    to += size_t(((w - W) * 2) & ~3);
  else
    from += size_t((W - w) / 2) * 4;
  if (h >= H)
    to += size_t((h - H) / 2) * size_t(r);
  else
    from += size_t((H - h) / 2) * size_t(R);
  const int32_t rows = std::min(h, H);
  const size_t rowBytes = size_t(std::min(w, W)) * 4;
  const uint8_t* src = frame->pixels.data() + from;
  uint8_t* dst = buffer + to;
  if (R == r && !flipVertical_ && !mirror_) {
    std::memcpy(dst, src, size_t(rows - 1) * size_t(r) + rowBytes);
  } else if (R == r && flipVertical_ && mirror_) {
    RawCameraDisplayDecoder::mirrorPixels(dst, src, size_t(rows - 1) * size_t(r) + rowBytes);
  } else {
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* s = src + size_t(flipVertical_ ? rows - 1 - y : y) * size_t(R);
      uint8_t* d = dst + size_t(y) * size_t(r);
      if (mirror_)
        RawCameraDisplayDecoder::mirrorPixels(d, s, rowBytes);
      else
        std::memcpy(d, s, rowBytes);
    }
  }
}

void PlatformCamera::copyToBitmap(const uint8_t* buffer, BitmapBits* bitmap) {
  if (!buffer || !bitmap || bitmap->format() == bmExternal || !bitmap->pixels()) return;
  const uint32_t bpp = core_->bytesPerPixel();
  const int32_t rows = std::min(core_->height(), bitmap->getHeight());
  const int32_t columns = std::min(core_->width(), bitmap->getWidth());
  if (rows <= 0 || columns <= 0) return;
  const size_t stride = size_t(core_->width()) * bpp;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(bitmap->pixels() + size_t(y) * size_t(bitmap->rowBytes()),
                buffer + size_t(core_->height() - 1 - y) * stride, size_t(columns) * bpp);
}

bool PlatformCamera::copyRectToPixels(const uint8_t* buffer, const CameraRect& rect, uint32_t* out) {
  if (!buffer || rect.top >= rect.bottom) return true;
  const uint32_t bpp = core_->bytesPerPixel();
  const int32_t h = core_->height();
  const size_t stride = size_t(core_->width()) * bpp;
  for (int32_t row = rect.top; row < rect.bottom; ++row) {
    const uint8_t* line = buffer + size_t(h - 1 - row) * stride;
    for (int32_t x = rect.left; x < rect.right; ++x) {
      const uint8_t* p = line + size_t(x) * bpp;
      *out++ = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return true;
}

void PlatformCamera::yield() {
  sched_yield();
}

PlatformCameraManager::~PlatformCameraManager() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  list_.clear();
}

std::vector<std::unique_ptr<PlatformCamera>> PlatformCameraManager::freshCameras() {
  std::vector<std::unique_ptr<PlatformCamera>> fresh;
  for (const std::shared_ptr<host::CaptureDevice>& device : host::CaptureDevices::list()) {
    auto core = std::make_unique<CoreCamera>(std::to_string(fresh.size()));
    CoreCamera* c = core.get();
    fresh.push_back(std::make_unique<PlatformCamera>(this, std::move(core), device));
    c->attachPlatform(fresh.back().get());
  }
  return fresh;
}

void PlatformCameraManager::scan() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (count_ != 0) return;
  }
  // Made outside the manager's lock: a camera's lock is taken before the manager's (a capture that starts
  // suspends the others).
  std::vector<std::unique_ptr<PlatformCamera>> fresh = freshCameras();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (count_ != 0) return;
  count_ = int32_t(fresh.size());
  for (auto& camera : fresh) list_.push_back(std::move(camera));
}

CoreCamera* PlatformCameraManager::findByName(const std::string& name) {
  scan();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& camera : list_)
    if (camera->core()->name() == name) return camera->core();
  return nullptr;
}

void PlatformCameraManager::rescan() {
  std::vector<std::unique_ptr<PlatformCamera>> fresh = freshCameras();
  std::vector<std::unique_ptr<PlatformCamera>> removed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<std::unique_ptr<PlatformCamera>> old = std::move(list_);
    list_.clear();
    count_ = int32_t(fresh.size());
    for (auto& camera : fresh) {
      const std::string display = camera->name();
      auto match = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<PlatformCamera>& o) {
        return o && o->core()->name() != CoreCamera::kRetiredName && o->name() == display;
      });
      if (match != old.end()) {
        (*match)->core()->setName(camera->core()->name());
        list_.insert(list_.begin(), std::move(*match));
        old.erase(match);
      } else {
        list_.insert(list_.begin(), std::move(camera));
      }
    }
    for (auto& o : old) {
      if (!o) continue;
      if (o->core()->held()) {
        o->core()->setName(CoreCamera::kRetiredName);
        list_.push_back(std::move(o));
      } else {
        removed.push_back(std::move(o));
      }
    }
  }
  // Destroyed outside the manager's lock (a camera's lock is taken before the manager's), with the fresh
  // cameras an old one replaced.
  removed.clear();
  fresh.clear();
}

std::vector<PlatformCamera*> PlatformCameraManager::cameras() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<PlatformCamera*> out;
  for (const auto& c : list_) out.push_back(c.get());
  return out;
}

void PlatformCameraManager::setStageOrientation(int32_t orientation) {
  gStageOrientation.store(orientation, std::memory_order_relaxed);
}

int32_t PlatformCameraManager::stageOrientation() {
  return gStageOrientation.load(std::memory_order_relaxed);
}

PlatformCameraManager* getPlatformCameraManager(host::CTGlobals& globals) {
  std::shared_ptr<void> m =
      globals.cameraManager([] { return std::shared_ptr<void>(std::make_shared<PlatformCameraManager>()); });
  return static_cast<PlatformCameraManager*>(m.get());
}

bool cameraSupported() {
  return host::ui::DeviceProfile::current().machine != "iPad1,1";
}

}  // namespace coreplayer
