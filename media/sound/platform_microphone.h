// PlatformMicrophone: the capture engine of one microphone device, shared by every player and script object
// that uses it. It keeps the device's settings (codec, rate, gain, silence detection, echo suppression, the
// Speex options); its capture thread reads 16-bit frames from the device, applies the gain, measures the
// activity, detects silence, keeps samples for sample-data events, and encodes each frame into one audio
// message (Nellymoser, G.711 or Speex) for every attached instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/codecs/nellymoser.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/clock.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/threads/safe_thread.h"

struct SpeexPreprocessState_;
struct SpeexBits;

namespace coreplayer {

class MicrophoneInputDevice;
class MicrophoneInstance;

class PlatformMicrophone {
 public:
  static constexpr int kThreadKind = 108;
  static constexpr uint32_t kThreadStopMs = 2000;
  static constexpr int32_t kNoiseFrameSamples = 320;
  static constexpr uint32_t kGuardWord = 0xDEADBEEF;
  // Sample data waits in a buffer of at most this many bytes; a frame that does not fit beyond it is dropped.
  static constexpr uint32_t kSampleDataLimit = 2048000;

  // `noiseHash` fills the low-level noise frame sent for digitally silent Speex frames.
  PlatformMicrophone(host::CTGlobals* globals, int32_t index, std::string name, double settingsGain,
                     bool settingsEcho, int32_t (*noiseHash)(int32_t));
  ~PlatformMicrophone();
  PlatformMicrophone(const PlatformMicrophone&) = delete;
  PlatformMicrophone& operator=(const PlatformMicrophone&) = delete;

  // ---- settings (player thread)
  void setRate(int32_t khz);
  // 1 for a codec other than "speex", "nellymoser", "pcma" and "pcmu" (any case); else 0.
  int32_t setCodec(const std::string& name);
  void setFramesPerPacket(int32_t n);
  void setEncodeQuality(int32_t n);
  void setNoiseSuppressionLevel(int32_t level);
  void setEnableVAD(int32_t on);
  void setGain(double gain);
  void setSilenceLevel(double level, int32_t timeoutMs);
  // Scripts set it explicitly; the settings' value holds only until they do.
  void setUseEchoSuppression(bool on, bool explicitly);

  int32_t index() const { return index_; }
  void setIndex(int32_t index) { index_ = index; }
  const std::string& name() const { return name_; }
  int32_t rate() const { return rate_; }
  std::string codec();
  int32_t framesPerPacket();
  int32_t encodeQuality();
  int32_t noiseSuppressionLevel();
  bool enableVAD();
  double gain() const { return gain_; }
  float gainFactor() const { return gainFactor_; }
  double silenceLevel() const { return silenceLevel_; }
  int32_t silenceTimeout() const { return silenceTimeout_; }
  bool useEchoSuppression() const { return useEcho_; }
  float activity() const { return activity_.load(); }
  bool silent() const { return silent_.load(); }
  int32_t pendingFormat();
  int32_t currentFormat() const { return currentFormat_; }
  // The capture format byte and its samples per frame.
  uint32_t captureFormat() const { return captureFormat_.load(); }
  int32_t samplesPerFrame() const { return samplesPerFrame_.load(); }
  // The capture rate in Hz of a format byte, as the input device records it.
  static int32_t captureRateHz(uint32_t formatByte, int32_t rateKhz);
  // The samples one frame (one message) of a format byte holds.
  static int32_t frameSamples(uint32_t formatByte, int32_t framesPerPacket);

  // ---- the engine (player thread unless said)
  // Applies a pending format and opens the device (capture thread); whether one is open.
  bool open();
  void close();
  // Starts or stops the capture thread by the attached instances' demand.
  void updateThread(bool leaving);
  void notifyActivityChange();
  void markInstancesUnavailable();
  bool anyInstanceActive();
  void addInstance(MicrophoneInstance* instance);
  void removeInstance(MicrophoneInstance* instance);
  host::TSafeThread& captureThread() { return thread_; }
  MicrophoneInputDevice* device() const { return device_.load(); }
  host::CTGlobals* globals() const { return globals_; }

  // ---- sample data (the capture thread appends, the player thread takes)
  bool sampleDataWanted() const { return sampleDataWanted_.load(); }
  // The waiting samples and the position of the one after the last; false when none wait.
  bool takeSampleData(std::vector<int16_t>* samples, int32_t* position);

  // ---- one frame (the capture thread's; tests drive them directly)
  // The gain, activity, silence and sample-data steps over the sample buffer; whether the frame is sent.
  bool processFrame(int32_t nowMs, int32_t fullScale, float echoFactor);
  // Encodes the sample buffer and delivers the message (none for the uncompressed and ADPCM codes).
  void encodeFrame(int32_t frameTime);
  // Gives the message to every attached instance with demand (copies to all but the last).
  void deliver(std::unique_ptr<RtmpMessage> message, int32_t frameTime);
  int16_t* sampleBuffer() { return reinterpret_cast<int16_t*>(sampleBuffer_.data()); }
  // The sample buffer for one frame of that many bytes, with its spare bytes and guard word (the device's
  // opening makes it; tests that drive the frame steps directly too).
  void allocateSampleBuffer(uint32_t frameBytes);
  int32_t frameTime() const { return frameTime_.load(); }
  const int16_t* noiseFrame() const { return noise_; }

 private:
  static void captureEntry(void* self);
  void captureLoop();
  bool openDevice();
  void closeDevice();
  int32_t demandOfInstances(bool* sampleData);
  std::unique_ptr<RtmpMessage> encodeNellymoser(uint32_t byte, int32_t samples);
  std::unique_ptr<RtmpMessage> encodeG711(uint32_t byte, int32_t samples);
  std::unique_ptr<RtmpMessage> encodeSpeex(uint32_t byte);
  void appendSampleData(const int16_t* samples, int32_t count, bool silentFrame);

  host::CTGlobals* globals_;
  std::recursive_mutex instancesLock_;
  MicrophoneInstance* instances_ = nullptr;
  host::TSafeThread thread_{kThreadKind};
  int32_t index_;
  std::string name_;
  std::atomic<bool> silent_{true};
  double silenceLevel_ = 10;
  int32_t silenceTimeout_ = 2000;
  int32_t rate_ = 8;
  double gain_ = 50;
  bool useEcho_ = false;
  bool echoFromSettings_ = true;
  float gainFactor_ = 1;
  std::mutex encoderLock_;
  nellymoser::NellyCodecHandle* nelly_ = nullptr;
  std::string codec_ = "nellymoser";
  int32_t framesPerPacket_ = 2;
  int16_t noise_[kNoiseFrameSamples] = {};
  SpeexBits* speexBits_ = nullptr;
  SpeexPreprocessState_* preprocessor_ = nullptr;
  int32_t noiseSuppression_ = -30;
  int32_t vad_ = 1;
  void* speexEncoder_ = nullptr;
  int32_t speexFrameSize_ = 0;
  int32_t encodeQuality_ = 6;
  std::atomic<uint32_t> captureFormat_{0x52};
  std::atomic<int32_t> samplesPerFrame_{256};
  std::atomic<float> activity_{-1};
  int32_t pendingFormat_ = -1;
  int32_t currentFormat_ = 0x52;
  std::recursive_mutex settingsLock_;
  std::vector<uint8_t> sampleBuffer_;  // one frame, 8 spare bytes, then the guard word
  std::atomic<int32_t> frameTime_{0};
  int32_t timeBase_ = 0;
  int32_t samplesSinceBase_ = 0;
  int32_t quietStart_ = -1;
  std::mutex sampleDataLock_;
  std::vector<int16_t> sampleData_;
  uint32_t sampleDataCapacity_ = 0;
  int32_t samplePosition_ = 0;
  std::atomic<bool> sampleDataWanted_{false};
  std::atomic<MicrophoneInputDevice*> device_{nullptr};
  std::unique_ptr<MicrophoneInputDevice> ownedDevice_;
  int32_t voiceState_ = -1;
  // Under the virtual clock, time holds from the thread's start until its device is open (the device then
  // holds it while a frame waits to be read), so every run opens at the same point.
  host::VirtualTimeWork starting_;
};

}  // namespace coreplayer
