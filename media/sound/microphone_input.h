// The microphone's input devices: `IOSMicrophoneInput` reads 16-bit PCM from a host input audio queue in
// chunks of one capture frame; the `EnhancedMicrophoneManager` hands each capture its device and switches the
// process between normal and enhanced (echo-cancelling) microphones. This platform has no voice-processing
// unit, so every capture gets a plain input. The `MicrophoneManager` lists the devices (one here,
// "iOSMicrophone") and owns one capture engine per device index.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/audio/audio_queue.h"
#include "platform/host/clock.h"
#include "platform/host/globals/ct_globals.h"

namespace coreplayer {

class PlatformMicrophone;

class MicrophoneInputDevice {
 public:
  explicit MicrophoneInputDevice(PlatformMicrophone* owner) : owner_(owner) {}
  virtual ~MicrophoneInputDevice() = default;
  // One frame into `buffer` when a whole one has come (`*gotData`); false once the owner's capture thread
  // is asked to stop.
  virtual bool read(uint8_t* buffer, bool* gotData, bool* voice) = 0;
  virtual bool open(uint32_t frameBytes) = 0;
  virtual void close() = 0;
  // The sample level that counts as full activity.
  virtual int32_t fullScaleLevel() const = 0;
  virtual bool handlesEchoSuppression() const = 0;
  PlatformMicrophone* owner() const { return owner_; }

 protected:
  PlatformMicrophone* owner_;
};

class IOSMicrophoneInput final : public MicrophoneInputDevice {
 public:
  static constexpr int kBuffers = 8;
  static constexpr int32_t kNoDataWaitMs = 20;
  // The error when the audio session was never set up ('ini?').
  static constexpr int32_t kSessionNotInitialized = 0x696E693F;

  explicit IOSMicrophoneInput(PlatformMicrophone* owner);
  ~IOSMicrophoneInput() override;
  bool read(uint8_t* buffer, bool* gotData, bool* voice) override;
  bool open(uint32_t frameBytes) override;
  void close() override;
  int32_t fullScaleLevel() const override { return 16384; }
  bool handlesEchoSuppression() const override { return false; }

  // The queue's bytes cut into chunks of the frame size (the input callback's work; tests feed it).
  void takeBytes(const uint8_t* bytes, uint32_t length);
  // Tests: whole chunks waiting, and the bytes of the one being filled.
  int filledChunks();
  uint32_t bytesInProgress();

 private:
  struct Chunk {
    std::vector<uint8_t> data;
    uint32_t filled = 0;
    Chunk* next = nullptr;
  };
  int32_t start();
  static void inputCallback(void* user, host::AudioQueue* queue, host::AudioQueueBuffer* buffer);
  static void interruption(void* user, uint32_t state);
  void freeChunks();

  host::AudioQueueBuffer* buffers_[kBuffers] = {};
  bool queueCreated_ = false;
  bool running_ = false;
  bool sessionActivated_ = false;
  host::AudioQueue* queue_ = nullptr;
  std::mutex lock_;
  std::condition_variable arrived_;
  Chunk* filledHead_ = nullptr;
  Chunk* filledTail_ = nullptr;
  Chunk* free_ = nullptr;
  Chunk* filling_ = nullptr;
  uint32_t chunkBytes_ = 0;
  bool listening_ = false;
  // Under the virtual clock, time holds while a frame that came waits to be read.
  host::VirtualTimeWork work_;
};

class EnhancedMicrophoneManager {
 public:
  // A new capture's device: always a plain input here (no echo-cancelling unit on this platform).
  std::unique_ptr<MicrophoneInputDevice> chooseDevice(PlatformMicrophone* engine);
  void releaseDevice(std::unique_ptr<MicrophoneInputDevice>& device);
  // Switches the process's microphones: when the mode changes, every player's microphone instances are cut
  // off (`cutOffAll`, through the hook) and the stream audio players' speakers are made anew. Returns the
  // mode when it was set already, else its inverse.
  bool setEnhanced(bool mode, host::CTGlobals* globals);
  bool enhanced();
  bool busy();
  void setBusy(bool busy);
  // Cuts off every player's microphone instances (the players register it).
  using CutOffHook = void (*)(void* context);
  void setCutOffHook(CutOffHook hook, void* context);

 private:
  std::recursive_mutex lock_;
  bool enhanced_ = false;
  bool busy_ = false;
  CutOffHook cutOff_ = nullptr;
  void* cutOffContext_ = nullptr;
};

class MicrophoneManager {
 public:
  static constexpr const char* kDeviceName = "iOSMicrophone";
  virtual ~MicrophoneManager();
  int32_t count() const { return 1; }
  int32_t defaultIndex() const { return 0; }
  std::string name(int32_t index) const { return index == 0 ? kDeviceName : std::string(); }

  // The engine of a device index, made on first request with the settings' gain and echo suppression.
  PlatformMicrophone* findEngine(int32_t index);
  PlatformMicrophone* getOrCreateEngine(host::CTGlobals* globals, int32_t index, double gain, bool echo,
                                        int32_t (*noiseHash)(int32_t));
  // Re-enumerates the devices: an engine whose device is still there keeps it; the others are handed back.
  std::vector<PlatformMicrophone*> refreshEngines(host::CTGlobals* globals, double gain, bool echo,
                                                  int32_t (*noiseHash)(int32_t));
  // An engine whose device went but which instances still use: index -1, at the end of the list.
  void retireEngine(PlatformMicrophone* engine);
  void destroyEngine(PlatformMicrophone* engine);
  bool refreshed() const { return refreshed_; }

 private:
  std::recursive_mutex lock_;
  std::vector<std::unique_ptr<PlatformMicrophone>> engines_;
  bool refreshed_ = false;
};

// The process's managers, kept by the platform globals beside the mixer.
EnhancedMicrophoneManager* getEnhancedMicrophoneManager(host::CTGlobals& globals);
MicrophoneManager* getMicrophoneManager(host::CTGlobals& globals);

}  // namespace coreplayer
