// The host capture service that stands in for the platform's video capture: a process-wide list of capture
// devices (empty by default, as on a machine without a camera), the camera permission (denied by default),
// and a test-pattern device for tests and `--camera pattern`. A device runs one capture session at a time
// and hands every frame, 32-bit BGRA and top row first, to its session's callback on the serial queue
// "CameraFramesQueue". The pattern device's frames are paced by a repeating timer of the run loop that
// started the session, so under the virtual clock they come at the same virtual times in every run; virtual
// time holds while a frame is on the queue. A V4L2 device can come later behind the same face.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class SerialQueue;

enum class CapturePosition { kUnspecified, kBack, kFront };

// The session presets a device may support; each delivers frames of one size.
enum CapturePreset : uint32_t {
  kCapturePresetLow = 1,       // 192 x 144
  kCapturePresetMedium = 2,    // 480 x 360
  kCapturePreset640x480 = 4,   // 640 x 480
  kCapturePreset1280x720 = 8,  // 1280 x 720
  kCapturePresetsAll = 15,
};
// The frame size a preset delivers; false for a value that is not one preset.
bool capturePresetSize(uint32_t preset, int32_t* width, int32_t* height);

// One captured picture: 32-bit pixels in B, G, R, A byte order, `rowBytes` apart, top row first. Shared, so
// that whoever keeps the newest frame holds its pixels while copying them.
struct CaptureFrame {
  static constexpr uint32_t kFormatBgra = 0x42475241;  // 'BGRA'
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  uint32_t format = kFormatBgra;
  uint64_t sequence = 0;  // 0 for the first frame of a session
  std::vector<uint8_t> pixels;
};

class CaptureDevice {
 public:
  using FrameHandler = std::function<void(std::shared_ptr<const CaptureFrame>)>;

  virtual ~CaptureDevice() = default;
  // The device's display name; empty when it has none.
  virtual std::string name() const = 0;
  virtual CapturePosition position() const = 0;
  virtual bool supportsPreset(uint32_t preset) const = 0;
  // The frame-rate range of the active format (whole frames per second).
  virtual int32_t minFrameRate() const = 0;
  virtual int32_t maxFrameRate() const = 0;
  // Starts a session of that preset at `frameRate` (within the range); frames go to `handler` on the frames
  // queue until `stopSession`, which returns only once no frame is being handed over any more. False when
  // the device cannot capture (a preset it lacks).
  virtual bool startSession(uint32_t preset, int32_t frameRate, FrameHandler handler) = 0;
  virtual void stopSession() = 0;
  virtual bool running() const = 0;
};

// A synthetic camera: a moving test pattern whose central 8 x 8 pixel blocks (8 across, 4 down) spell the
// frame counter in binary, so tests can tell frames apart and read which one they got from a centred crop.
class TestPatternDevice final : public CaptureDevice {
 public:
  struct Description {
    std::string name = "Test Pattern Camera";
    CapturePosition position = CapturePosition::kBack;
    uint32_t presets = kCapturePresetsAll;
    int32_t minFrameRate = 1;
    int32_t maxFrameRate = 30;
  };
  static constexpr int32_t kCounterBlock = 8;
  static constexpr int32_t kCounterBits = 32;

  explicit TestPatternDevice(Description description);
  TestPatternDevice() : TestPatternDevice(Description{}) {}
  ~TestPatternDevice() override;

  std::string name() const override { return description_.name; }
  CapturePosition position() const override { return description_.position; }
  bool supportsPreset(uint32_t preset) const override { return (description_.presets & preset) == preset; }
  int32_t minFrameRate() const override { return description_.minFrameRate; }
  int32_t maxFrameRate() const override { return description_.maxFrameRate; }
  bool startSession(uint32_t preset, int32_t frameRate, FrameHandler handler) override;
  void stopSession() override;
  bool running() const override;

  // The session's preset and frame rate (0 when none runs).
  uint32_t sessionPreset() const;
  int32_t sessionFrameRate() const;
  // Hands the session's next frame over on the frames queue and waits until it was taken (tests that drive
  // the frames themselves and never run the loop); false without a session.
  bool deliverFrame();
  // The pixels of frame `sequence` of a width x height picture (what the session sends).
  static void paint(CaptureFrame* frame, uint64_t sequence, int32_t width, int32_t height);
  // The counter a picture's central blocks spell (the block centres read, so a cropped copy still reads),
  // from 32-bit pixels in B, G, R, A order `rowBytes` apart; -1 when the picture is too small.
  static int64_t readCounter(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes);

 private:
  void sendNext(bool holdsTime);

  Description description_;
  mutable std::mutex lock_;
  std::unique_ptr<SerialQueue> queue_;
  FrameHandler handler_;
  uint32_t preset_ = 0;
  int32_t frameRate_ = 0;
  uint64_t sequence_ = 0;
  uint64_t timer_ = 0;  // the run loop timer pacing the frames, 0 for none
  void* loop_ = nullptr;
};

// The process's capture devices, in the order the platform reports them. Empty by default.
class CaptureDevices {
 public:
  static std::vector<std::shared_ptr<CaptureDevice>> list();
  static void install(std::shared_ptr<CaptureDevice> device);
  static void clear();
};

// The camera permission of the application: "denied" by default (there is no camera to ask for); tests and
// `--camera pattern` set it to "granted".
enum class CameraPermission { kUnknown, kGranted, kOnlyWhenInUse, kDenied };
CameraPermission cameraPermission();
void setCameraPermission(CameraPermission permission);
// "unknown", "granted", "onlyWhenInUse" or "denied".
const char* cameraPermissionName(CameraPermission permission);

// The shell's `--camera` choice: "none" (no device, the default) or "pattern" (one test-pattern device, its
// permission granted); false, and nothing changed, for anything else.
bool isCameraSource(const std::string& text);
bool selectCameraSource(const std::string& text);

}  // namespace host
