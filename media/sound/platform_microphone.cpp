// The capture engine: settings, the capture loop and the encoders.
#include "media/sound/platform_microphone.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "media/codecs/g711.h"
#include "media/sound/microphone_input.h"
#include "media/sound/microphone_instance.h"
#include "media/sound/sound_formats.h"
#include "media/sound/sound_mix.h"
#include "media/sound/sound_mix_globals.h"
#include "media/sound/stream_audio_player.h"
#include "platform/host/clock.h"
#include "platform/host/time_base.h"

namespace coreplayer {

namespace {

// The player's time line (the stream, the camera and the frames count on it), so that a published
// microphone's messages are timed like the camera's.
int32_t elapsedMs() {
  return host::getElapsedMilliseconds();
}

bool isSpeexCodec(const std::string& codec) {
  return codec == "speex";
}

bool isG711Codec(const std::string& codec) {
  return codec == "pcma" || codec == "pcmu";
}

}  // namespace

PlatformMicrophone::PlatformMicrophone(host::CTGlobals* globals, int32_t index, std::string name,
                                       double settingsGain, bool settingsEcho, int32_t (*noiseHash)(int32_t))
    : globals_(globals), index_(index), name_(std::move(name)) {
  for (int16_t& n : noise_) {
    const auto v = int16_t(noiseHash ? noiseHash(elapsedMs()) : 0);
    n = int16_t(v % 3);
  }
  speexBits_ = new SpeexBits;
  speex_bits_init(speexBits_);
  if (settingsGain >= 1) {
    gain_ = std::min(settingsGain, 100.0);
    gainFactor_ = float(std::pow(10.0, gain_ / 50 - 1));
  } else {
    gain_ = 0;
    gainFactor_ = 0;
  }
  useEcho_ = settingsEcho;
  setRate(11);
  currentFormat_ = pendingFormat_;
  setRate(8);
  captureFormat_ = uint32_t(pendingFormat_);
  samplesPerFrame_ = 256;
}

PlatformMicrophone::~PlatformMicrophone() {
  {
    std::lock_guard<std::mutex> guard(encoderLock_);
    if (nelly_) nellymoser::destroyEncoder(&nelly_);
  }
  thread_.stop(kThreadStopMs);
  closeDevice();
  if (speexEncoder_) speex_encoder_destroy(speexEncoder_);
  if (preprocessor_) speex_preprocess_state_destroy(preprocessor_);
  speex_bits_destroy(speexBits_);
  delete speexBits_;
}

// ---- settings

void PlatformMicrophone::setRate(int32_t r) {
  int32_t rate;
  uint32_t byte;
  if (r <= 5) {
    rate = 5, byte = 0x62;
  } else if (r <= 8) {
    rate = 8, byte = 0x52;
  } else if (r <= 11) {
    rate = 11, byte = 0x66;
  } else if (r <= 16) {
    rate = 16, byte = 0x42;
  } else if (r <= 22) {
    rate = 22, byte = 0x6A;
  } else {
    rate = 44, byte = 0x6E;
  }
  {
    std::lock_guard<std::mutex> guard(encoderLock_);
    if (nelly_) nellymoser::destroyEncoder(&nelly_);
  }
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  if (isSpeexCodec(codec_)) {
    rate = 16, byte = 0xB2;
  } else if (codec_ == "pcma") {
    rate = 8, byte = 0x72;
  } else if (codec_ == "pcmu") {
    rate = 8, byte = 0x82;
  }
  rate_ = rate;
  pendingFormat_ = int32_t(byte);
}

int32_t PlatformMicrophone::setCodec(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  if (lower != "speex" && lower != "nellymoser" && lower != "pcma" && lower != "pcmu") return 1;
  {
    std::lock_guard<std::recursive_mutex> settings(settingsLock_);
    if (lower == codec_) return 0;
    codec_ = lower;
  }
  setRate(rate_);
  return 0;
}

void PlatformMicrophone::setFramesPerPacket(int32_t n) {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  if (!isSpeexCodec(codec_) && !isG711Codec(codec_)) return;
  framesPerPacket_ = std::clamp(n, 1, 8);
  pendingFormat_ = isSpeexCodec(codec_) ? 0xB2 : codec_ == "pcma" ? 0x72 : 0x82;
}

void PlatformMicrophone::setEncodeQuality(int32_t n) {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  if (isSpeexCodec(codec_)) encodeQuality_ = std::clamp(n, 0, 10);
}

void PlatformMicrophone::setNoiseSuppressionLevel(int32_t level) {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  if (isSpeexCodec(codec_)) noiseSuppression_ = std::min(level, 0);
}

void PlatformMicrophone::setEnableVAD(int32_t on) {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  if (isSpeexCodec(codec_)) vad_ = on;
}

void PlatformMicrophone::setGain(double g) {
  if (!(g >= 0.001)) {
    gain_ = 0;
    gainFactor_ = 0;
    return;
  }
  gain_ = std::min(g, 100.0);
  gainFactor_ = float(std::pow(10.0, gain_ / 50 - 1));
}

void PlatformMicrophone::setSilenceLevel(double level, int32_t timeoutMs) {
  silenceLevel_ = std::clamp(level, 0.0, 100.0);
  silenceTimeout_ = timeoutMs == -1 ? 2000 : timeoutMs < 0 ? 0 : timeoutMs;
}

void PlatformMicrophone::setUseEchoSuppression(bool on, bool explicitly) {
  if (explicitly) {
    useEcho_ = on;
    echoFromSettings_ = false;
  } else if (echoFromSettings_) {
    useEcho_ = on;
  }
}

std::string PlatformMicrophone::codec() {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  return codec_;
}

int32_t PlatformMicrophone::framesPerPacket() {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  return framesPerPacket_;
}

int32_t PlatformMicrophone::encodeQuality() {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  return encodeQuality_;
}

int32_t PlatformMicrophone::noiseSuppressionLevel() {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  return noiseSuppression_;
}

bool PlatformMicrophone::enableVAD() {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  return vad_ == 1;
}

int32_t PlatformMicrophone::pendingFormat() {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  return pendingFormat_;
}

int32_t PlatformMicrophone::captureRateHz(uint32_t byte, int32_t rateKhz) {
  switch (byte >> 4) {
    case kCodecNellymoser16k:
      return 16000;
    case kCodecSpeex:
      return rateKhz > 8 ? 16000 : 8000;
    case kCodecNellymoser8k:
    case kCodecAlaw:
    case kCodecMulaw:
      return 8000;
    default: {
      static constexpr int32_t kRates[4] = {5512, 11025, 22050, 44100};
      return kRates[(byte >> 2) & 3];
    }
  }
}

int32_t PlatformMicrophone::frameSamples(uint32_t byte, int32_t framesPerPacket) {
  switch (byte >> 4) {
    case kCodecAlaw:
    case kCodecMulaw:
      return framesPerPacket * 80;
    case kCodecSpeex:
      return framesPerPacket * 320;
    default:
      return StreamAudioPlayer::samplesPerPacket(byte, 0);
  }
}

// ---- the engine

bool PlatformMicrophone::open() {
  {
    std::lock_guard<std::recursive_mutex> settings(settingsLock_);
    if (pendingFormat_ >= 0) {
      captureFormat_ = uint32_t(pendingFormat_);
      samplesPerFrame_ = frameSamples(uint32_t(pendingFormat_), framesPerPacket_);
    }
  }
  if (openDevice()) {
    std::lock_guard<std::recursive_mutex> settings(settingsLock_);
    if (pendingFormat_ >= 0) currentFormat_ = pendingFormat_;
    pendingFormat_ = -1;
    return true;
  }
  bool opened;
  {
    std::lock_guard<std::recursive_mutex> settings(settingsLock_);
    captureFormat_ = uint32_t(currentFormat_);
    samplesPerFrame_ = frameSamples(uint32_t(currentFormat_), framesPerPacket_);
    pendingFormat_ = -1;
  }
  opened = openDevice();
  return opened;
}

bool PlatformMicrophone::openDevice() {
  if (device_.load()) return true;
  EnhancedMicrophoneManager* enhanced = globals_ ? getEnhancedMicrophoneManager(*globals_) : nullptr;
  if (!enhanced) return false;
  std::unique_ptr<MicrophoneInputDevice> device = enhanced->chooseDevice(this);
  const uint32_t byte = captureFormat_;
  const int32_t channels = (byte & 1) ? 2 : 1;
  // 16-bit samples (the capture is always 16-bit); 64-bit arithmetic before the size is asked for.
  const uint64_t frameBytes = uint64_t(uint32_t(samplesPerFrame_)) * uint64_t(channels) * 2;
  if (frameBytes == 0 || frameBytes > RtmpMessage::kMaxCapacity) return false;
  allocateSampleBuffer(uint32_t(frameBytes));
  if (!device->open(uint32_t(frameBytes))) {
    enhanced->releaseDevice(device);
    sampleBuffer_.clear();
    return false;
  }
  switch (byte >> 4) {
    case kCodecNellymoser16k:
      rate_ = 16;
      break;
    case kCodecNellymoser8k:
    case kCodecAlaw:
    case kCodecMulaw:
      rate_ = 8;
      break;
    case kCodecSpeex:
      rate_ = rate_ < 9 ? 8 : 16;
      break;
    default: {
      static constexpr int32_t kKhz[4] = {5, 11, 22, 44};
      rate_ = kKhz[(byte >> 2) & 3];
    }
  }
  ownedDevice_ = std::move(device);
  device_.store(ownedDevice_.get());
  return true;
}

void PlatformMicrophone::allocateSampleBuffer(uint32_t frameBytes) {
  sampleBuffer_.assign(size_t(frameBytes) + 12, 0);
  std::memcpy(sampleBuffer_.data() + frameBytes + 8, &kGuardWord, 4);
}

void PlatformMicrophone::closeDevice() {
  if (ownedDevice_) {
    ownedDevice_->close();
    device_.store(nullptr);
    EnhancedMicrophoneManager* enhanced = globals_ ? getEnhancedMicrophoneManager(*globals_) : nullptr;
    if (enhanced)
      enhanced->releaseDevice(ownedDevice_);
    else
      ownedDevice_.reset();
  }
  timeBase_ = 0;
  samplesSinceBase_ = 0;
  sampleBuffer_.clear();
  std::lock_guard<std::mutex> guard(sampleDataLock_);
  sampleData_.clear();
  sampleData_.shrink_to_fit();
  sampleDataCapacity_ = 0;
  samplePosition_ = 0;
}

void PlatformMicrophone::close() {
  closeDevice();
}

int32_t PlatformMicrophone::demandOfInstances(bool* sampleData) {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  int32_t demand = 0;
  bool wanted = false;
  for (MicrophoneInstance* i = instances_; i; i = i->nextOnEngine) {
    demand += i->demand();
    if (i->hasSampleDataListener()) {
      wanted = true;
      ++demand;
    }
  }
  *sampleData = wanted;
  return demand;
}

void PlatformMicrophone::updateThread(bool leaving) {
  bool wanted = false;
  const int32_t demand = demandOfInstances(&wanted);
  if (wanted != sampleDataWanted_.load()) {
    sampleDataWanted_ = wanted;
    std::lock_guard<std::mutex> guard(sampleDataLock_);
    sampleData_.clear();
    samplePosition_ = 0;
  }
  if (leaving ? demand < 2 : demand == 0) {
    thread_.stop(kThreadStopMs);
    return;
  }
  if (demand > 0 && !thread_.isRunning()) {
    starting_.start();
    if (!thread_.start(captureEntry, this, 2, "microphone")) starting_.finish();
  }
}

void PlatformMicrophone::notifyActivityChange() {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  for (MicrophoneInstance* i = instances_; i; i = i->nextOnEngine) i->setActivityChanged();
}

void PlatformMicrophone::markInstancesUnavailable() {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  for (MicrophoneInstance* i = instances_; i; i = i->nextOnEngine) i->markUnavailable();
}

bool PlatformMicrophone::anyInstanceActive() {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  for (MicrophoneInstance* i = instances_; i; i = i->nextOnEngine)
    if (!i->unavailable() && (i->demand() > 0 || i->hasSampleDataListener())) return true;
  return false;
}

void PlatformMicrophone::addInstance(MicrophoneInstance* instance) {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  instance->nextOnEngine = instances_;
  instances_ = instance;
}

void PlatformMicrophone::removeInstance(MicrophoneInstance* instance) {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  for (MicrophoneInstance** link = &instances_; *link; link = &(*link)->nextOnEngine) {
    if (*link == instance) {
      *link = instance->nextOnEngine;
      instance->nextOnEngine = nullptr;
      return;
    }
  }
}

bool PlatformMicrophone::takeSampleData(std::vector<int16_t>* samples, int32_t* position) {
  std::lock_guard<std::mutex> guard(sampleDataLock_);
  if (sampleData_.empty()) return false;
  samples->swap(sampleData_);
  sampleData_.clear();
  *position = samplePosition_;
  return true;
}

// ---- the capture loop

void PlatformMicrophone::captureEntry(void* self) {
  static_cast<PlatformMicrophone*>(self)->captureLoop();
}

void PlatformMicrophone::captureLoop() {
  const bool opened = open();
  starting_.finish();
  if (!opened) {
    activity_ = -1;
    return;
  }
  silent_.store(true);
  for (;;) {
    MicrophoneInputDevice* device = device_.load();
    if (!device) break;
    bool gotData = false, voice = false;
    if (!device->read(sampleBuffer_.data(), &gotData, &voice)) break;
    // A device whose echo suppression differs from the enhanced mode would be swapped here; this platform
    // has only the plain input, which serves both modes.
    if (!gotData) continue;
    {
      std::lock_guard<std::recursive_mutex> settings(settingsLock_);
      if (pendingFormat_ >= 0) {
        closeDevice();
        if (!open()) break;
        continue;
      }
    }
    if (device->handlesEchoSuppression()) voiceState_ = voice ? 0 : 1;
    float echo = 1;
    if (useEcho_ && !device->handlesEchoSuppression() && globals_) {
      SoundMix* mix = getSoundMix(*globals_);
      SpeakerManager* speakers = getSpeakerManager(*globals_);
      if ((mix && mix->isOpen()) || (speakers && !speakers->allIdle())) echo = 0.5f;
    }
    if (processFrame(elapsedMs(), device->fullScaleLevel(), echo)) encodeFrame(frameTime_);
  }
  closeDevice();
  activity_ = -1;
}

bool PlatformMicrophone::processFrame(int32_t now, int32_t fullScale, float c) {
  const int32_t n = samplesPerFrame_;
  const uint32_t byte = captureFormat_;
  const int32_t channels = (byte & 1) ? 2 : 1;
  int16_t* samples = sampleBuffer();
  if (n <= 0 || sampleBuffer_.size() < size_t(n) * size_t(channels) * 2) return false;
  // Gain.
  int64_t sum = 0;
  const float factor = c * gainFactor_;
  for (int32_t i = 0; i < n * channels; ++i) {
    const float v = factor * float(samples[i]);
    const int32_t s = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int32_t(v);
    samples[i] = int16_t(s);
    sum += s < 0 ? -int64_t(s) : s;
  }
  activity_ = float(double(sum) / n / c);
  // Timestamps.
  int32_t frameTime = std::max(frameTime_.load(), now);
  const int32_t hz = captureRateHz(byte, rate_);
  if (timeBase_ != 0) {
    const int32_t expected = timeBase_ + int32_t(int64_t{samplesSinceBase_} * 1000 / hz);
    if (frameTime < expected) {
      frameTime = expected;
    } else {
      timeBase_ = frameTime;
      samplesSinceBase_ = 0;
    }
  } else {
    timeBase_ = frameTime;
  }
  samplesSinceBase_ += n;
  frameTime_ = frameTime;
  // Silence.
  const double threshold = silenceLevel_ * fullScale / 100;
  if (double(sum) / n >= threshold) {
    if (silent_.load()) {
      silent_ = false;
      notifyActivityChange();
    }
    quietStart_ = -1;
  } else if (!silent_.load()) {
    if (quietStart_ < 0) quietStart_ = now;
    if (now - quietStart_ >= silenceTimeout_) {
      silent_ = true;
      notifyActivityChange();
      std::unique_ptr<RtmpMessage> empty = RtmpMessage::create(0);
      if (empty) deliver(std::move(empty), frameTime);
    }
  }
  // Sample data.
  if (sampleDataWanted_.load()) appendSampleData(samples, n * channels, silent_.load());
  if (silent_.load()) {
    timeBase_ = 0;
    return false;
  }
  return true;
}

void PlatformMicrophone::appendSampleData(const int16_t* samples, int32_t count, bool silentFrame) {
  std::lock_guard<std::mutex> guard(sampleDataLock_);
  samplePosition_ += count;
  if (silentFrame) return;
  const uint64_t frameBytes = uint64_t(count) * 2;
  const uint64_t needed = uint64_t(sampleData_.size()) * 2 + frameBytes;
  if (sampleDataCapacity_ == 0)
    sampleDataCapacity_ = uint32_t(std::min<uint64_t>(4 * frameBytes, UINT32_MAX / 4));
  while (needed > sampleDataCapacity_) {
    if (sampleDataCapacity_ > kSampleDataLimit) return;  // the frame is dropped
    sampleDataCapacity_ *= 2;
  }
  sampleData_.insert(sampleData_.end(), samples, samples + count);
}

// ---- encoding

void PlatformMicrophone::encodeFrame(int32_t frameTime) {
  const uint32_t byte = captureFormat_;
  std::unique_ptr<RtmpMessage> message;
  switch (byte >> 4) {
    case kCodecNellymoser16k:
    case kCodecNellymoser8k:
    case kCodecNellymoser:
      message = encodeNellymoser(byte, samplesPerFrame_);
      break;
    case kCodecAlaw:
    case kCodecMulaw:
      message = encodeG711(byte, samplesPerFrame_);
      break;
    case kCodecSpeex:
      message = encodeSpeex(byte);
      break;
    default:
      return;
  }
  if (message) deliver(std::move(message), frameTime);
}

std::unique_ptr<RtmpMessage> PlatformMicrophone::encodeNellymoser(uint32_t byte, int32_t samples) {
  std::lock_guard<std::mutex> guard(encoderLock_);
  if (!nelly_ && nellymoser::createEncoder(&nelly_) != 0) nelly_ = nullptr;
  if (!nelly_) return nullptr;
  const int32_t channels = (byte & 1) ? 2 : 1;
  const uint32_t bytes = uint32_t(samples) * uint32_t(channels) * 2;
  const uint32_t out = bytes / 8;
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(out + 1);
  if (!m || !m->setLength(out + 1)) return nullptr;
  uint8_t* p = m->payload();
  p[0] = uint8_t(byte);
  for (uint32_t block = 0; block * 64 < out; ++block) {
    nellymoser::NellyBlockParams params;
    params.samples = sampleBuffer() + block * 256;
    params.bits = p + 1 + block * 64;
    params.size = 64;
    nellymoser::nellyCodecEntry(nelly_, &params);
  }
  return m;
}

std::unique_ptr<RtmpMessage> PlatformMicrophone::encodeG711(uint32_t byte, int32_t samples) {
  std::lock_guard<std::recursive_mutex> settings(settingsLock_);
  if (pendingFormat_ >= 0) return nullptr;
  const uint32_t count = uint32_t(framesPerPacket_) * 80;
  if (int64_t(count) > samples) return nullptr;
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(count + 1);
  if (!m || !m->setLength(count + 1)) return nullptr;
  uint8_t* p = m->payload();
  p[0] = uint8_t(byte);
  const int16_t* s = sampleBuffer();
  const bool alaw = (byte >> 4) == kCodecAlaw;
  for (uint32_t i = 0; i < count; ++i) p[1 + i] = alaw ? linearToAlaw(s[i]) : linearToMulaw(s[i]);
  return m;
}

std::unique_ptr<RtmpMessage> PlatformMicrophone::encodeSpeex(uint32_t byte) {
  int32_t frames, quality, vad, suppression;
  {
    std::lock_guard<std::recursive_mutex> settings(settingsLock_);
    if (pendingFormat_ >= 0) return nullptr;
    if (speexEncoder_) {
      spx_int32_t rate = 0;
      speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &rate);
      if (rate != rate_ * 1000) {
        speex_encoder_destroy(speexEncoder_);
        speexEncoder_ = nullptr;
        if (preprocessor_) speex_preprocess_state_destroy(preprocessor_);
        preprocessor_ = nullptr;
      }
    }
    if (!speexEncoder_) {
      speexEncoder_ = speex_encoder_init(speex_lib_get_mode(rate_ == 8 ? SPEEX_MODEID_NB : SPEEX_MODEID_WB));
      if (!speexEncoder_) return nullptr;
      spx_int32_t q = encodeQuality_;
      speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &q);
      spx_int32_t frameSize = 0, rate = 0;
      speex_encoder_ctl(speexEncoder_, SPEEX_GET_FRAME_SIZE, &frameSize);
      speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &rate);
      speexFrameSize_ = frameSize;
      spx_int32_t v = vad_;
      speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &v);
      preprocessor_ = speex_preprocess_state_init(frameSize, rate);
      if (preprocessor_) {
        spx_int32_t on = 1;
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        spx_int32_t level = noiseSuppression_;
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
      }
    }
    frames = framesPerPacket_;
    quality = encodeQuality_;
    vad = vad_;
    suppression = noiseSuppression_;
    spx_int32_t q = quality, v = vad, level = suppression;
    speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &q);
    speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &v);
    if (preprocessor_) speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
  }
  const int32_t frameSize = speexFrameSize_;
  if (frameSize <= 0 || frameSize > kNoiseFrameSamples || int64_t{frames} * frameSize > samplesPerFrame_)
    return nullptr;
  speex_bits_reset(speexBits_);
  int16_t* s = sampleBuffer();
  for (int32_t f = 0; f < frames; ++f) {
    int16_t* frame = s + f * frameSize;
    if (suppression < 0 && preprocessor_) speex_preprocess_run(preprocessor_, frame);
    double energy = 0;
    for (int32_t i = 0; i < frameSize; ++i) energy += double(frame[i]) * frame[i];
    if (energy / frameSize < 3) std::memcpy(frame, noise_, size_t(frameSize) * 2);
    speex_encode_int(speexEncoder_, frame, speexBits_);
  }
  const int bytes = speex_bits_nbytes(speexBits_);
  std::unique_ptr<RtmpMessage> m = RtmpMessage::create(uint32_t(bytes) + 1);
  if (!m || !m->setLength(uint32_t(bytes) + 1)) return nullptr;
  m->payload()[0] = uint8_t(byte);
  speex_bits_write(speexBits_, reinterpret_cast<char*>(m->payload() + 1), bytes);
  return m;
}

void PlatformMicrophone::deliver(std::unique_ptr<RtmpMessage> message, int32_t frameTime) {
  std::lock_guard<std::recursive_mutex> guard(instancesLock_);
  std::vector<MicrophoneInstance*> takers;
  for (MicrophoneInstance* i = instances_; i; i = i->nextOnEngine)
    if (i->demand() > 0) takers.push_back(i);
  for (size_t k = 0; k < takers.size() && message; ++k) {
    std::unique_ptr<RtmpMessage> given = k + 1 < takers.size() ? message->clone() : std::move(message);
    if (given) takers[k]->deliverPacket(std::move(given), frameTime);
  }
}

}  // namespace coreplayer
