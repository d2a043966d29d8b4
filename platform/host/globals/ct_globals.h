// CTGlobals: the platform globals shared by every player of the process, reduced to what exists so far:
// the settings of the configuration files (read at the first acquisition), the locks, the background
// thread pool (made on first use), the player registry and the platform hooks object. Acquisition is
// reference-counted: the first acquisition sets everything up and reads the files, the last release tears
// it down, and a later acquisition starts afresh. Other subsystems' managers join the record as they land.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/files/file_manager.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/log_files.h"
#include "platform/host/globals/player_config_files.h"
#include "platform/host/globals/player_settings.h"
#include "platform/host/globals/sparse_pointer_list.h"
#include "platform/host/spin_lock.h"
#include "platform/host/threads/background_threads.h"
#include "platform/host/threads/critical_section.h"

namespace host {

// Platform hooks; the platform layer may install its own.
class VirtualGlobals {
 public:
  virtual ~VirtualGlobals() = default;
  // oem.cfg lines that no known key matched.
  virtual void deviceConfigKey(const char* line, const char* text, int32_t length) {}
  // The player's activity: 1 a playing player is active, 2 one is active in the background, 0 none.
  virtual void activityChanged(int state) {}
};

struct GlobalsOptions {
  // The directory of qz.cfg, qzs.cfg and oem.cfg (the application bundle's); empty reads nothing.
  std::string configurationDirectory;
  bool debug = false;
  TraceOverride trace;
  // The heap's own limits in pages, kept when oem.cfg does not set them.
  uint64_t heapSoftLimitPages = 0;
  uint64_t heapHardLimitPages = 0;
  std::function<std::unique_ptr<CTFileManager>()> makeFileManager;      // default: CTFileManager()
  std::function<std::unique_ptr<VirtualGlobals>()> makeVirtualGlobals;  // default: the base hooks
};

class CTGlobals {
 public:
  explicit CTGlobals(GlobalsOptions options);
  ~CTGlobals();
  CTGlobals(const CTGlobals&) = delete;
  CTGlobals& operator=(const CTGlobals&) = delete;

  void acquire();
  void release();
  int referenceCount() const;
  // How many times the configuration files were read (each first acquisition reads them).
  int configurationReads() const { return configurationReads_; }

  // Valid while acquired.
  const PlayerSettings& settings() const { return *settings_; }
  const AdminSettings& admin() const { return *admin_; }
  const std::string& configurationDirectory() const { return configurationDirectory_; }
  // The player configuration's debugging switch.
  bool debugging() const { return options_.debug; }
  // When the last first acquisition set these globals up, in milliseconds since 1970 (0 before).
  double setUpTime() const { return setUpTime_; }
  VirtualGlobals& hooks() { return *hooks_; }
  BackgroundThreadManager* backgroundThreads();
  PlatformCriticalSection& outputLock() { return *outputLock_; }
  // The sound mixer's lock, and the process's sound mixer: made by `make` on first use under the creation
  // lock and kept until these globals go (the sound system's type; opaque here). Valid whether or not
  // acquired.
  PlatformCriticalSection& soundLock() { return *soundLock_; }
  std::shared_ptr<void> soundMixer(const std::function<std::shared_ptr<void>()>& make);
  // The text engine's process-wide state (its gate and context; the text engine's type, opaque here), made
  // the same way and kept until these globals go.
  std::shared_ptr<void> textEngine(const std::function<std::shared_ptr<void>()>& make);
  // The sound system's speaker manager (its type; opaque here), made the same way beside the mixer.
  std::shared_ptr<void> speakerManager(const std::function<std::shared_ptr<void>()>& make);
  // The sound system's microphone managers (the device list with its capture engines, and the enhanced
  // microphone's), made the same way; the device list goes before the enhanced manager.
  std::shared_ptr<void> microphoneManager(const std::function<std::shared_ptr<void>()>& make);
  std::shared_ptr<void> enhancedMicrophoneManager(const std::function<std::shared_ptr<void>()>& make);
  // The camera's platform manager (its device list with a capture session per camera), made the same way.
  std::shared_ptr<void> cameraManager(const std::function<std::shared_ptr<void>()>& make);
  TraceOutput& traceOutput() { return trace_; }
  // The text fields' insert mode (off: typing overwrites), one for all of them.
  bool textInsertMode() const { return textInsertMode_; }
  void setTextInsertMode(bool on) { textInsertMode_ = on; }
  // The advanced text renderer's process-wide object (its type; opaque here) and the critical section that
  // guards it and its glyph caches. `mardle` makes it with `make` on first use, under that section; it is
  // destroyed with `destroy`, under the same section, when these globals go. Valid whether or not acquired.
  PlatformCriticalSection& mardleLock() { return *mardleLock_; }
  void* mardle(void* (*make)(), void (*destroy)(void*));
  // The object, null before it is made; the caller holds mardleLock().
  void* existingMardle() const { return mardle_; }

  // The final teardown (count 0): writes the leak report when the last set-up asked for one;
  // `destroyHeap` destroys the collector heap these globals own and returns the bytes still allocated.
  bool shutdown(const std::function<uint64_t()>& destroyHeap);
  SpinLock& spinLock() { return spinLock_; }

  // The process-wide registry of live players, under its own lock.
  static void registerPlayer(void* player);
  static void unregisterPlayer(void* player);
  static bool isPlayerRegistered(void* player);
  static size_t registeredPlayers();
  static void forEachPlayer(const std::function<void(void*)>& visit);

 private:
  void setUp();
  void tearDown();
  // Makes the slot's object on first use under the creation lock.
  std::shared_ptr<void> madeOnce(std::shared_ptr<void>& slot,
                                 const std::function<std::shared_ptr<void>()>& make);

  GlobalsOptions options_;
  TMutex mainLock_;
  int references_ = 0;
  int configurationReads_ = 0;
  std::unique_ptr<PlayerSettings> settings_;
  std::unique_ptr<AdminSettings> admin_;
  std::unique_ptr<VirtualGlobals> hooks_;
  std::unique_ptr<PlatformCriticalSection> outputLock_;
  // The mixer goes before its lock.
  std::unique_ptr<PlatformCriticalSection> soundLock_;
  std::mutex soundMixerCreation_;  // the creation lock of the two slots
  std::shared_ptr<void> soundMixer_;
  std::shared_ptr<void> textEngine_;
  std::shared_ptr<void> speakerManager_;
  std::shared_ptr<void> enhancedMicrophoneManager_;
  std::shared_ptr<void> microphoneManager_;
  std::shared_ptr<void> cameraManager_;
  std::unique_ptr<PlatformCriticalSection> mardleLock_;
  void* mardle_ = nullptr;
  void (*destroyMardle_)(void*) = nullptr;
  std::unique_ptr<BackgroundThreadManager> backgroundThreads_;
  std::unique_ptr<CTFileManager> categoryLogFiles_;
  std::string configurationDirectory_;
  TraceOutput trace_;
  bool leakFileEnabled_ = false;
  bool textInsertMode_ = true;
  double setUpTime_ = 0;
  SpinLock spinLock_;
};

}  // namespace host
