// The audio-queue microphone input, the enhanced microphone manager and the device list.
#include "media/sound/microphone_input.h"

#include <algorithm>
#include <cstring>

#include "media/sound/audio_session.h"
#include "media/sound/platform_microphone.h"
#include "media/sound/stream_audio_player.h"
#include "platform/host/audio/audio_session.h"

namespace coreplayer {

// ---- IOSMicrophoneInput

IOSMicrophoneInput::IOSMicrophoneInput(PlatformMicrophone* owner) : MicrophoneInputDevice(owner) {
  InitializeAudioSession();
  work_.start();
}

IOSMicrophoneInput::~IOSMicrophoneInput() {
  close();
  work_.finish();
}

bool IOSMicrophoneInput::open(uint32_t frameBytes) {
  if (!listening_) addInterruptionListener(interruption, this);
  listening_ = true;
  installRouteListener();
  chunkBytes_ = frameBytes;
  if (frameBytes == 0 || start() != 0) return false;
  ++audioSessionState().activeMicrophoneInputs;
  applySpeakerOverride();
  return true;
}

int32_t IOSMicrophoneInput::start() {
  if (running_) return 0;
  if (!audioSessionState().sessionInitialized) return kSessionNotInitialized;
  host::AudioSession& session = host::AudioSession::shared();
  // No capture without the user's consent.
  if (!session.recordPermissionGranted() || !session.setActive(true)) {
    close();
    return host::kAudioNoDevice;
  }
  sessionActivated_ = true;
  setSessionCategory(host::AudioCategory::kPlayAndRecord);
  const uint32_t byte = owner_ ? owner_->captureFormat() : 0x52;
  const host::AudioFormat format{PlatformMicrophone::captureRateHz(byte, owner_ ? owner_->rate() : 8),
                                 (byte & 1) ? 2 : 1};
  host::AudioQueue* queue = nullptr;
  int32_t status = host::AudioQueue::newInput(format, inputCallback, this, &queue);
  if (status != host::kAudioOk) {
    close();
    return status;
  }
  queue_ = queue;
  queueCreated_ = true;
  for (host::AudioQueueBuffer*& b : buffers_) {
    if ((status = queue_->allocateBuffer(chunkBytes_, &b)) != host::kAudioOk ||
        (status = queue_->enqueue(b, nullptr)) != host::kAudioOk) {
      close();
      return status;
    }
  }
  if ((status = queue_->start()) != host::kAudioOk) {
    close();
    return status;
  }
  running_ = true;
  return 0;
}

void IOSMicrophoneInput::inputCallback(void* user, host::AudioQueue* queue, host::AudioQueueBuffer* buffer) {
  auto* self = static_cast<IOSMicrophoneInput*>(user);
  if (buffer->byteSize > 0) self->takeBytes(buffer->audioData, buffer->byteSize);
  if (queue->enqueue(buffer, nullptr) != host::kAudioOk) queue->stop();
}

void IOSMicrophoneInput::takeBytes(const uint8_t* bytes, uint32_t length) {
  bool completed = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (chunkBytes_ == 0) return;
    while (length > 0) {
      if (!filling_) {
        if (free_) {
          filling_ = free_;
          free_ = free_->next;
        } else {
          filling_ = new Chunk;
          filling_->data.assign(chunkBytes_, 0);
        }
        filling_->filled = 0;
        filling_->next = nullptr;
      }
      const uint32_t n = std::min(length, chunkBytes_ - filling_->filled);
      std::memcpy(filling_->data.data() + filling_->filled, bytes, n);
      filling_->filled += n;
      bytes += n;
      length -= n;
      if (filling_->filled == chunkBytes_) {
        (filledTail_ ? filledTail_->next : filledHead_) = filling_;
        filledTail_ = filling_;
        filling_ = nullptr;
        completed = true;
      }
    }
  }
  if (completed) {
    work_.wake();
    arrived_.notify_all();
  }
}

bool IOSMicrophoneInput::read(uint8_t* buffer, bool* gotData, bool* voice) {
  *voice = false;
  *gotData = false;
  const host::TSafeThread* thread = owner_ ? &owner_->captureThread() : nullptr;
  const bool stop = thread && thread->isStopRequested();
  std::unique_lock<std::mutex> lock(lock_);
  if (!filledHead_) {
    // Nothing waits: the frames that came are all read, so virtual time may move on.
    lock.unlock();
    if (work_.settle()) {
      lock.lock();
      arrived_.wait_for(lock, std::chrono::milliseconds(kNoDataWaitMs),
                        [&] { return filledHead_ != nullptr; });
    }
    return !stop;
  }
  Chunk* c = filledHead_;
  filledHead_ = c->next;
  if (!filledHead_) filledTail_ = nullptr;
  std::memcpy(buffer, c->data.data(), chunkBytes_);
  c->next = free_;
  free_ = c;
  *gotData = true;
  return !stop;
}

void IOSMicrophoneInput::close() {
  if (listening_) removeInterruptionListener(interruption, this);
  listening_ = false;
  if (queue_) {
    if (running_) {
      running_ = false;
      queue_->stop();
      AudioSessionState& s = audioSessionState();
      if (--s.activeMicrophoneInputs <= 0) {
        s.activeMicrophoneInputs = 0;
        if (s.playbackMode == 0) setSessionCategory(host::AudioCategory::kPlayback);
        if (s.playbackMode == 2) setSessionCategory(host::AudioCategory::kAmbient);
      }
    }
    host::AudioQueue::dispose(queue_);
    queue_ = nullptr;
    queueCreated_ = false;
    std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
  }
  // The session keeps its output: a device here always has one, so it stays active.
  sessionActivated_ = false;
  freeChunks();
}

void IOSMicrophoneInput::freeChunks() {
  std::lock_guard<std::mutex> guard(lock_);
  for (Chunk** list : {&filledHead_, &free_}) {
    while (Chunk* c = *list) {
      *list = c->next;
      delete c;
    }
  }
  filledTail_ = nullptr;
  delete filling_;
  filling_ = nullptr;
}

void IOSMicrophoneInput::interruption(void* user, uint32_t state) {
  auto* self = static_cast<IOSMicrophoneInput*>(user);
  if (state != 0 || !self->queue_ || !self->queue_->isRunning()) return;
  host::AudioSession::shared().setActive(true);
  if (self->queue_->start() != host::kAudioOk) self->close();
}

int IOSMicrophoneInput::filledChunks() {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (Chunk* c = filledHead_; c; c = c->next) ++n;
  return n;
}

uint32_t IOSMicrophoneInput::bytesInProgress() {
  std::lock_guard<std::mutex> guard(lock_);
  return filling_ ? filling_->filled : 0;
}

// ---- EnhancedMicrophoneManager

std::unique_ptr<MicrophoneInputDevice> EnhancedMicrophoneManager::chooseDevice(PlatformMicrophone* engine) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return std::make_unique<IOSMicrophoneInput>(engine);
}

void EnhancedMicrophoneManager::releaseDevice(std::unique_ptr<MicrophoneInputDevice>& device) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  device.reset();
}

bool EnhancedMicrophoneManager::setEnhanced(bool mode, host::CTGlobals* globals) {
  CutOffHook hook;
  void* context;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (enhanced_ == mode) return mode;
    enhanced_ = mode;
    hook = cutOff_;
    context = cutOffContext_;
  }
  if (hook) hook(context);
  if (globals) {
    SpeakerManager* speakers = getSpeakerManager(*globals);
    speakers->stopAllOutputs();
    speakers->restartAllOutputs();
  }
  return !mode;
}

bool EnhancedMicrophoneManager::enhanced() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return enhanced_;
}

bool EnhancedMicrophoneManager::busy() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return busy_;
}

void EnhancedMicrophoneManager::setBusy(bool busy) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  busy_ = busy;
}

void EnhancedMicrophoneManager::setCutOffHook(CutOffHook hook, void* context) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cutOff_ = hook;
  cutOffContext_ = context;
}

// ---- MicrophoneManager

MicrophoneManager::~MicrophoneManager() = default;

PlatformMicrophone* MicrophoneManager::findEngine(int32_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& e : engines_)
    if (e->index() == index) return e.get();
  return nullptr;
}

PlatformMicrophone* MicrophoneManager::getOrCreateEngine(host::CTGlobals* globals, int32_t index, double gain,
                                                         bool echo, int32_t (*noiseHash)(int32_t)) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (PlatformMicrophone* found = findEngine(index)) return found;
  engines_.insert(engines_.begin(),
                  std::make_unique<PlatformMicrophone>(globals, index, name(index), gain, echo, noiseHash));
  return engines_.front().get();
}

std::vector<PlatformMicrophone*> MicrophoneManager::refreshEngines(host::CTGlobals* globals, double gain,
                                                                   bool echo, int32_t (*noiseHash)(int32_t)) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<std::unique_ptr<PlatformMicrophone>> fresh;
  for (int32_t i = 0; i < count(); ++i)
    fresh.push_back(std::make_unique<PlatformMicrophone>(globals, i, name(i), gain, echo, noiseHash));
  std::vector<PlatformMicrophone*> removed;
  std::vector<std::unique_ptr<PlatformMicrophone>> kept;
  for (auto& old : engines_) {
    auto match = std::find_if(fresh.begin(), fresh.end(), [&](const std::unique_ptr<PlatformMicrophone>& f) {
      return f && old->index() != -1 && f->name() == old->name();
    });
    if (match != fresh.end()) {
      old->setIndex((*match)->index());
      match->reset();
    } else {
      removed.push_back(old.get());
    }
    kept.push_back(std::move(old));
  }
  for (auto& f : fresh)
    if (f) kept.insert(kept.begin(), std::move(f));
  engines_ = std::move(kept);
  refreshed_ = true;
  return removed;
}

void MicrophoneManager::retireEngine(PlatformMicrophone* engine) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto at = std::find_if(engines_.begin(), engines_.end(), [&](const auto& e) { return e.get() == engine; });
  if (at == engines_.end()) return;
  std::unique_ptr<PlatformMicrophone> e = std::move(*at);
  engines_.erase(at);
  e->setIndex(-1);
  engines_.push_back(std::move(e));
}

void MicrophoneManager::destroyEngine(PlatformMicrophone* engine) {
  std::unique_ptr<PlatformMicrophone> e;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto at =
        std::find_if(engines_.begin(), engines_.end(), [&](const auto& x) { return x.get() == engine; });
    if (at == engines_.end()) return;
    e = std::move(*at);
    engines_.erase(at);
  }
}

EnhancedMicrophoneManager* getEnhancedMicrophoneManager(host::CTGlobals& globals) {
  std::shared_ptr<void> m = globals.enhancedMicrophoneManager(
      [] { return std::shared_ptr<void>(std::make_shared<EnhancedMicrophoneManager>()); });
  return static_cast<EnhancedMicrophoneManager*>(m.get());
}

MicrophoneManager* getMicrophoneManager(host::CTGlobals& globals) {
  std::shared_ptr<void> m =
      globals.microphoneManager([] { return std::shared_ptr<void>(std::make_shared<MicrophoneManager>()); });
  return static_cast<MicrophoneManager*>(m.get());
}

}  // namespace coreplayer
