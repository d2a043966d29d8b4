// host::AudioSession: the stand-in for the platform's audio session — the category and its options, the
// active state, the current output route (the built-in speaker unless headphones are plugged in), the
// output override, the microphone permission, the one-time initialisation with its interruption function, the
// route-change listener, and the interruptions and route changes that tests inject. Every call is answered
// from this state.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class AudioCategory { kAmbient, kSoloAmbient, kPlayback, kRecord, kPlayAndRecord };

enum AudioCategoryOption : uint32_t {
  kMixWithOthers = 1,
  kDuckOthers = 2,
  kAllowBluetooth = 4,
  kDefaultToSpeaker = 8,
  kAllowBluetoothA2dp = 32,
};

enum class AudioPort { kBuiltInSpeaker, kBuiltInReceiver, kHeadphones };
enum class AudioPortOverride { kNone, kSpeaker };

// Route-change reasons.
constexpr int32_t kRouteNewDeviceAvailable = 1;
constexpr int32_t kRouteOldDeviceUnavailable = 2;
// AudioSessionInitialize's answer when the session is initialised already ('init').
constexpr int32_t kSessionAlreadyInitialized = 0x696E6974;

class AudioSession {
 public:
  using InterruptionFunction = void (*)(void* clientData, uint32_t state);  // 1 begins, 0 ends
  using RouteChangeFunction = void (*)(void* clientData, int32_t reason);

  static AudioSession& shared();

  int32_t initialize(InterruptionFunction interruption, void* clientData);
  bool addRouteChangeListener(RouteChangeFunction listener, void* clientData);
  bool setCategory(AudioCategory category);
  bool setCategory(AudioCategory category, uint32_t options);
  AudioCategory category() const { return category_; }
  uint32_t categoryOptions() const { return options_; }
  bool setActive(bool active);
  bool active() const { return active_; }
  // The first output port of the current route.
  AudioPort currentOutput() const;
  bool overrideOutputAudioPort(AudioPortOverride port);
  AudioPortOverride outputOverride() const { return override_; }
  // Whether the user lets the application record from the microphone (granted unless a test denies it).
  bool recordPermissionGranted() const { return recordPermission_; }
  // The system version as a number ("9.3" gives 9.3), from the device description.
  static double systemVersion();

  // What tests inject: headphones in or out (a route change with its reason), an interruption beginning or
  // ending, calls that fail.
  void plugHeadphones(bool plugged);
  void interrupt(bool begins);
  void failCategoryCalls(bool fail) { failCategory_ = fail; }
  void failInitialize(int32_t status) { initializeStatus_ = status; }
  void setRecordPermission(bool granted) { recordPermission_ = granted; }
  int categoryCalls() const { return categoryCalls_; }
  // Back to a fresh process's session.
  void reset();

 private:
  AudioCategory category_ = AudioCategory::kSoloAmbient;
  uint32_t options_ = 0;
  bool active_ = false;
  bool headphones_ = false;
  AudioPortOverride override_ = AudioPortOverride::kNone;
  bool initialized_ = false;
  InterruptionFunction interruption_ = nullptr;
  void* interruptionClient_ = nullptr;
  RouteChangeFunction routeListener_ = nullptr;
  void* routeClient_ = nullptr;
  bool failCategory_ = false;
  int32_t initializeStatus_ = 0;
  int categoryCalls_ = 0;
  bool recordPermission_ = true;
};

}  // namespace host
