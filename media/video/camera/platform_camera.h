// The capture layer under the camera core: `PlatformCameraManager` lists the host's capture devices and
// makes one `CoreCamera` and one `PlatformCamera` per device; a `PlatformCamera` runs the device's capture
// session while its camera captures, keeps the newest frame it delivered and copies pictures out of it (into
// the core's frame buffers, bitmaps and pixel arrays) when the player thread asks. One camera captures at a
// time: starting one suspends the others, and stopping it resumes the first suspended one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/video/camera/core_camera.h"

namespace host {
class CaptureDevice;
class CTGlobals;
struct CaptureFrame;
}  // namespace host

namespace coreplayer {

class BitmapBits;
class PlatformCameraManager;

// A rectangle of the picture in pixels, top row first.
struct CameraRect {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class PlatformCamera {
 public:
  // 1 follows the stage's orientation; any other value computes the flips once, as for no orientation.
  static constexpr int32_t kFollowStage = 1;

  PlatformCamera(PlatformCameraManager* manager, std::unique_ptr<CoreCamera> core,
                 std::shared_ptr<host::CaptureDevice> device);
  virtual ~PlatformCamera();
  PlatformCamera(const PlatformCamera&) = delete;
  PlatformCamera& operator=(const PlatformCamera&) = delete;

  // The device's display name, "Default Camera" when it has none.
  virtual std::string name() const;
  // "back", "front" or "unknown".
  virtual const char* position() const;
  virtual void open() {}
  virtual void close() { stopCapture(); }
  virtual void startCapture();
  virtual void stopCapture();
  // Fills the core's modes on first use (one per preset the device supports: low 194 x 144, medium, 640 x
  // 480, 1280 x 720, the list reading in that order) and otherwise gives every mode the request's rate.
  virtual void setMode(const CameraMode& request);
  // The newest frame into `buffer`, centred and turned as the orientation asks; nothing without a frame.
  virtual void grabFrame(uint8_t* buffer);
  // The buffer into the bitmap, bottom row first, over the overlapping width and height.
  virtual void copyToBitmap(const uint8_t* buffer, BitmapBits* bitmap);
  // The rectangle's pixels as 0xFFRRGGBB words, rows top to bottom; buffer rows are stored bottom-up.
  virtual bool copyRectToPixels(const uint8_t* buffer, const CameraRect& rect, uint32_t* out);
  virtual int32_t cpuLoad() { return 1; }
  virtual void yield();

  CoreCamera* core() const { return core_.get(); }
  host::CaptureDevice* device() const { return device_.get(); }
  bool running() const { return running_; }
  bool suspended() const { return suspended_; }
  bool flipVertical() const { return flipVertical_; }
  bool mirror() const { return mirror_; }
  void setOrientationMode(int32_t mode) { orientationMode_ = mode; }
  // The capture queue's: a frame arrived.
  void onFrame(std::shared_ptr<const host::CaptureFrame> frame);

 private:
  friend class PlatformCameraManager;
  void updateOrientation();
  // Under the manager's lock.
  void suspend();
  bool configureSession();

  PlatformCameraManager* manager_;
  std::recursive_mutex lock_;
  std::shared_ptr<host::CaptureDevice> device_;
  std::shared_ptr<const host::CaptureFrame> pixelBuffer_;
  bool running_ = false;
  bool suspended_ = false;
  bool flipVertical_ = false;
  bool mirror_ = false;
  bool orientationLatched_ = false;
  int32_t orientationMode_ = kFollowStage;
  int32_t orientation_ = 0;
  std::unique_ptr<CoreCamera> core_;
};

class PlatformCameraManager {
 public:
  PlatformCameraManager() = default;
  ~PlatformCameraManager();
  PlatformCameraManager(const PlatformCameraManager&) = delete;
  PlatformCameraManager& operator=(const PlatformCameraManager&) = delete;

  // Builds the list on first use: one camera per host device, named "0", "1", ... in the host's order.
  void scan();
  CoreCamera* findByName(const std::string& name);
  // Builds a fresh list. A fresh camera whose display name matches one of the old (not retired) cameras is
  // replaced by the old one, which takes its index name. An old camera no device matched is retired (named
  // "-1" and kept at the end of the list) while an instance still holds it, and destroyed otherwise.
  void rescan();
  // The list, in order (the manager keeps them).
  std::vector<PlatformCamera*> cameras();
  std::recursive_mutex& lock() { return lock_; }

  // The stage's orientation (1..4) that cameras following it read; 1 until the shell sets it.
  static void setStageOrientation(int32_t orientation);
  static int32_t stageOrientation();

 private:
  friend class PlatformCamera;
  // One camera per host device, named "0", "1", ... in the host's order, attached to its platform camera.
  std::vector<std::unique_ptr<PlatformCamera>> freshCameras();
  std::recursive_mutex lock_;
  std::vector<std::unique_ptr<PlatformCamera>> list_;
  int32_t count_ = 0;
};

// The process's manager, kept by the platform globals.
PlatformCameraManager* getPlatformCameraManager(host::CTGlobals& globals);

// Whether the platform supports a camera at all: every machine but the first tablet model.
bool cameraSupported();

}  // namespace coreplayer
