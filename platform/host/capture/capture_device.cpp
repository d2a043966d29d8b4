// The device list, the camera permission and the test-pattern device.
#include "platform/host/capture/capture_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/threads/serial_queue.h"

namespace host {

namespace {

struct DeviceList {
  std::mutex lock;
  std::vector<std::shared_ptr<CaptureDevice>> devices;
};
DeviceList& deviceList() {
  static DeviceList* list = new DeviceList;  // read by players until the process ends
  return *list;
}

std::atomic<CameraPermission> gPermission{CameraPermission::kDenied};

// A colour that moves: each frame shifts the bands by two pixels.
void paintBackground(uint8_t* row, int32_t width, int32_t y, uint64_t sequence) {
  for (int32_t x = 0; x < width; ++x) {
    const auto shifted = uint32_t(x + int64_t(sequence) * 2);
    row[x * 4 + 0] = uint8_t((shifted * 3) & 0xFF);             // blue: a ramp that moves
    row[x * 4 + 1] = uint8_t((y * 4) & 0xFF);                   // green: rows
    row[x * 4 + 2] = uint8_t(((shifted / 16) & 1) ? 224 : 32);  // red: bands 16 pixels wide
    row[x * 4 + 3] = 0xFF;
  }
}

}  // namespace

bool capturePresetSize(uint32_t preset, int32_t* width, int32_t* height) {
  switch (preset) {
    case kCapturePresetLow:
      *width = 192, *height = 144;
      return true;
    case kCapturePresetMedium:
      *width = 480, *height = 360;
      return true;
    case kCapturePreset640x480:
      *width = 640, *height = 480;
      return true;
    case kCapturePreset1280x720:
      *width = 1280, *height = 720;
      return true;
    default:
      return false;
  }
}

TestPatternDevice::TestPatternDevice(Description description) : description_(std::move(description)) {}

TestPatternDevice::~TestPatternDevice() {
  stopSession();
}

bool TestPatternDevice::startSession(uint32_t preset, int32_t frameRate, FrameHandler handler) {
  int32_t w = 0, h = 0;
  if (!supportsPreset(preset) || !capturePresetSize(preset, &w, &h) || !handler) return false;
  stopSession();
  std::lock_guard<std::mutex> guard(lock_);
  if (!queue_) queue_ = std::make_unique<SerialQueue>("CameraFramesQueue");
  handler_ = std::move(handler);
  preset_ = preset;
  frameRate_ = frameRate < 1 ? 1 : frameRate;
  sequence_ = 0;
  RunLoop& loop = RunLoop::current();
  loop_ = &loop;
  timer_ = loop.addPeriodicTimer(Period::perSecond(frameRate_), [this] { sendNext(true); });
  return true;
}

void TestPatternDevice::stopSession() {
  std::unique_ptr<SerialQueue> queue;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (timer_) static_cast<RunLoop*>(loop_)->cancelTimer(timer_);
    timer_ = 0;
    loop_ = nullptr;
    handler_ = nullptr;
    preset_ = 0;
    frameRate_ = 0;
    queue = std::move(queue_);
  }
  // Destroying the queue runs what is still on it (with no handler left) and joins its thread.
  queue.reset();
}

bool TestPatternDevice::running() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handler_ != nullptr;
}

uint32_t TestPatternDevice::sessionPreset() const {
  std::lock_guard<std::mutex> guard(lock_);
  return preset_;
}

int32_t TestPatternDevice::sessionFrameRate() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frameRate_;
}

void TestPatternDevice::sendNext(bool holdsTime) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!queue_ || !handler_) return;
  auto frame = std::make_shared<CaptureFrame>();
  int32_t w = 0, h = 0;
  capturePresetSize(preset_, &w, &h);
  paint(frame.get(), sequence_++, w, h);
  // Virtual time holds until the frame was handed over, so it lands before anything later in every run.
  if (holdsTime) VirtualClock::holdTime();
  queue_->async([this, frame, holdsTime] {
    FrameHandler handler;
    {
      std::lock_guard<std::mutex> inner(lock_);
      handler = handler_;
    }
    if (handler) handler(frame);
    if (holdsTime) VirtualClock::releaseTime();
  });
}

bool TestPatternDevice::deliverFrame() {
  SerialQueue* queue = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!queue_ || !handler_) return false;
    queue = queue_.get();
  }
  sendNext(false);
  queue->sync([] {});
  return true;
}

void TestPatternDevice::paint(CaptureFrame* frame, uint64_t sequence, int32_t width, int32_t height) {
  frame->width = width;
  frame->height = height;
  frame->rowBytes = width * 4;
  frame->format = CaptureFrame::kFormatBgra;
  frame->sequence = sequence;
  frame->pixels.assign(size_t(frame->rowBytes) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y)
    paintBackground(frame->pixels.data() + size_t(y) * size_t(frame->rowBytes), width, y, sequence);
  // The counter: block k is white for a 1 bit, black for a 0 bit.
  const int32_t left = width / 2 - 4 * kCounterBlock, top = height / 2 - 2 * kCounterBlock;
  for (int32_t k = 0; k < kCounterBits; ++k) {
    const bool one = (sequence >> k) & 1;
    const int32_t bx = left + (k % 8) * kCounterBlock, by = top + (k / 8) * kCounterBlock;
    for (int32_t y = std::max(by, 0); y < by + kCounterBlock && y < height; ++y)
      for (int32_t x = std::max(bx, 0); x < bx + kCounterBlock && x < width; ++x) {
        uint8_t* p = frame->pixels.data() + size_t(y) * size_t(frame->rowBytes) + size_t(x) * 4;
        p[0] = p[1] = p[2] = one ? 255 : 0;
        p[3] = 255;
      }
  }
}

int64_t TestPatternDevice::readCounter(const uint8_t* pixels, int32_t width, int32_t height,
                                       int32_t rowBytes) {
  if (!pixels || width < 8 * kCounterBlock || height < 4 * kCounterBlock) return -1;
  int64_t value = 0;
  const int32_t left = width / 2 - 4 * kCounterBlock, top = height / 2 - 2 * kCounterBlock;
  for (int32_t k = 0; k < kCounterBits; ++k) {
    const int32_t x = left + (k % 8) * kCounterBlock + kCounterBlock / 2;
    const int32_t y = top + (k / 8) * kCounterBlock + kCounterBlock / 2;
    const uint8_t* p = pixels + size_t(y) * size_t(rowBytes) + size_t(x) * 4;
    if ((int32_t(p[0]) + p[1] + p[2]) / 3 >= 128) value |= int64_t(1) << k;
  }
  return value;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevices::list() {
  DeviceList& l = deviceList();
  std::lock_guard<std::mutex> guard(l.lock);
  return l.devices;
}

void CaptureDevices::install(std::shared_ptr<CaptureDevice> device) {
  DeviceList& l = deviceList();
  std::lock_guard<std::mutex> guard(l.lock);
  l.devices.push_back(std::move(device));
}

void CaptureDevices::clear() {
  DeviceList& l = deviceList();
  std::lock_guard<std::mutex> guard(l.lock);
  l.devices.clear();
}

CameraPermission cameraPermission() {
  return gPermission.load(std::memory_order_acquire);
}

void setCameraPermission(CameraPermission permission) {
  gPermission.store(permission, std::memory_order_release);
}

const char* cameraPermissionName(CameraPermission permission) {
  switch (permission) {
    case CameraPermission::kGranted:
      return "granted";
    case CameraPermission::kOnlyWhenInUse:
      return "onlyWhenInUse";
    case CameraPermission::kDenied:
      return "denied";
    default:
      return "unknown";
  }
}

bool isCameraSource(const std::string& text) {
  return text == "none" || text == "pattern";
}

bool selectCameraSource(const std::string& text) {
  if (text == "none") {
    CaptureDevices::clear();
    setCameraPermission(CameraPermission::kDenied);
    return true;
  }
  if (text == "pattern") {
    CaptureDevices::clear();
    CaptureDevices::install(std::make_shared<TestPatternDevice>());
    setCameraPermission(CameraPermission::kGranted);
    return true;
  }
  return false;
}

}  // namespace host
