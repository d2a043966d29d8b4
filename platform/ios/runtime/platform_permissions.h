// PlatformPermissions: the process's one answer to whether the user let the application use a protected
// resource (location, microphone, camera, photo library, files), and the one place that asks. Statuses are
// the player's constant strings by index: "unknown", "granted", "onlyWhenInUse" and "denied". A request
// whose answer is not known yet keeps its listener waiting; one platform request serves every listener of a
// type, and its answer comes back on the main run loop, inside the player's entry guard, where each waiting
// listener is told once, in the order it asked.
//
// On this platform there is no location service or photo library: they answer "denied". The microphone's
// status and the answer to its request are the device profile's; the camera's are the capture layer's
// permission, "denied" unless a test camera was granted. The Camera and Microphone classes ask here through
// the platform player (CTPlayer::devicePermissionStatus, requestDevicePermission).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace coreplayer {
class CorePlayer;
}

namespace host {
class RunLoop;
class SerialQueue;
}  // namespace host

namespace ios {

class PermissionListener;

// Where a listener waits; a listener that goes first leaves it.
class PermissionListenerList {
 public:
  virtual void removeListener(PermissionListener* listener) = 0;

 protected:
  ~PermissionListenerList() = default;
};

class PermissionListener {
 public:
  virtual void permissionNotified(int32_t type, int32_t status) = 0;
  // The type the listener waits for and the list it waits in (set when it is added, the list cleared when
  // it is told or removed).
  int32_t waitingType = 0;
  PermissionListenerList* waitingIn = nullptr;

 protected:
  ~PermissionListener() {
    if (waitingIn) waitingIn->removeListener(this);
  }
};

class PlatformPermissions final : public PermissionListenerList {
 public:
  enum Type : int32_t {
    kLocation = 1,
    kMicrophone = 2,
    kCamera = 4,
    kFiles = 8,
    kPhotoLibrary = 22,
    kCameraAgain = 50,
  };
  // Indexes of the player's constant strings.
  enum Status : int32_t { kUnknown = 559, kGranted = 560, kOnlyWhenInUse = 561, kDenied = 562 };
  // The platform's own statuses: 0 not determined, 1 restricted, 2 denied, 3 authorised (location: 4 when
  // in use only).
  class Platform {
   public:
    virtual ~Platform() = default;
    virtual int32_t locationStatus() { return 2; }
    virtual int32_t captureStatus(bool audio);
    virtual int32_t photoLibraryStatus() { return 2; }
    // Asks the user for the capture device (on a platform thread); `done` gets the answer on any thread.
    // False when the platform cannot ask.
    virtual bool requestCaptureAccess(bool audio, std::function<void(bool granted)> done);
    // On the main loop, before the listeners hear it: the system keeps the user's answer as the status.
    virtual void answerKept(bool audio, bool granted);
  };

  // Answers run through the player's entry guard on `mainLoop`; the platform's requests are asked from a
  // serial queue of their own.
  PlatformPermissions(coreplayer::CorePlayer* player, int32_t apiVersion, host::RunLoop& mainLoop,
                      std::unique_ptr<Platform> platform = std::make_unique<Platform>());
  ~PlatformPermissions();

  // The process's object, made on the first call; it serves the live application runtime's player (and
  // its API version), whichever runtime that is when it is asked.
  static PlatformPermissions& instance();

  void addListener(PermissionListener* listener, int32_t type);
  void removeListener(PermissionListener* listener) override;
  // Tells each listener waiting for `type` (in the order they were added), once.
  void notifyListeners(int32_t type, int32_t status);
  int32_t authorizationStatus(int32_t type) const;
  void requestPermission(int32_t type, PermissionListener* listener);

  // The status of the platform's capture status (and photo library status) as a constant string index.
  static int32_t captureStatusFor(int32_t platformStatus);
  static int32_t locationStatusFor(int32_t platformStatus);

 private:
  void answered(int32_t type, bool granted);
  coreplayer::CorePlayer* player() const;
  int32_t apiVersion() const;

  coreplayer::CorePlayer* player_;
  int32_t apiVersion_;
  // The live runtime's player and API version in place of the two above.
  bool followsRuntime_ = false;
  host::RunLoop& mainLoop_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<host::SerialQueue> queue_;
  std::vector<PermissionListener*> listeners_;
  // Cleared when the object goes, so that an answer still on its way finds nobody.
  std::shared_ptr<PlatformPermissions*> self_;
};

}  // namespace ios
