// The sinks. One state for the process: the queues that play, the sink they play on, the pacing thread of
// the paced and WAV sinks, and SDL's device. A pass pulls the due frames from every running queue in
// chunks of at most 1024 frames, sums them with saturation and hands the result to the capture, the WAV file
// or SDL. Attaching and detaching wait for a pass in progress, so a disposed queue is never pulled.
#include "platform/host/audio/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/audio/audio_queue.h"
#include "platform/host/clock.h"
#include "platform/host/log.h"

namespace host {

namespace {

constexpr int32_t kChunkFrames = 1024;
constexpr int64_t kRealPaceNanos = 5 * kNanosPerMilli;

struct Sink {
  std::mutex mutex;        // choice, queues, pacing state, capture
  std::mutex renderMutex;  // held for a whole pass
  std::condition_variable wake;
  std::condition_variable covered;
  AudioSinkChoice choice;
  AudioSinkKind openKind = AudioSinkKind::kNone;
  bool open = false;
  AudioQueue* queues[64] = {};
  int queueCount = 0;
  // Pacing.
  std::thread thread;
  bool stopping = false;
  bool virtualClock = false;
  int64_t startNanos = 0;
  int64_t framesTaken = 0;
  int64_t targetNanos = 0;   // virtual: the time the clock moved to
  int64_t coveredNanos = 0;  // virtual: the time whose frames have been taken
  // Output.
  bool capturing = false;
  std::vector<int16_t> captured;
  FILE* wav = nullptr;
  int64_t wavBytes = 0;
  SDL_AudioDeviceID device = 0;
};

Sink& sink() {
  static Sink* s = new Sink;  // lives for the process: sink threads may outlive static destruction order
  return *s;
}

void writeWavHeader(FILE* f, int64_t dataBytes) {
  const uint32_t data = static_cast<uint32_t>(std::min<int64_t>(dataBytes, 0x7FFFFFF0));
  auto u32 = [f](uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [f](uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fseek(f, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(AudioOutput::kChannels);
  u32(AudioOutput::kRate);
  u32(AudioOutput::kRate * AudioOutput::kChannels * 2);
  u16(AudioOutput::kChannels * 2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  std::fseek(f, 0, SEEK_END);
}

// One chunk from every running queue, summed into out. Called with renderMutex held and mutex not held:
// the queues' callbacks run here and may take the mixer's lock.
void mixChunk(Sink& s, int16_t* out, int32_t frames) {
  int32_t sum[2 * kChunkFrames];
  std::memset(sum, 0, sizeof(int32_t) * 2 * static_cast<size_t>(frames));
  AudioQueue* queues[64];
  int count;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    count = s.queueCount;
    std::copy(s.queues, s.queues + count, queues);
  }
  for (int i = 0; i < count; ++i) queues[i]->mixInto(sum, frames);
  for (int32_t i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
}

void deliver(Sink& s, const int16_t* samples, int32_t frames) {
  std::lock_guard<std::mutex> guard(s.mutex);
  if (s.capturing) s.captured.insert(s.captured.end(), samples, samples + 2 * frames);
  if (s.wav) {
    std::fwrite(samples, 2, static_cast<size_t>(2 * frames), s.wav);
    s.wavBytes += 4 * int64_t{frames};
  }
  s.framesTaken += frames;
}

// The input queues on test sources take their frames due by `now` (renderMutex held, mutex not held).
void captureDue(Sink& s, int64_t now) {
  AudioQueue* queues[64];
  int count;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    count = s.queueCount;
    std::copy(s.queues, s.queues + count, queues);
  }
  for (int i = 0; i < count; ++i)
    if (queues[i]->isInput()) queues[i]->captureDue(now);
}

// Takes the frames due by `now` (renderMutex held).
void takeDue(Sink& s, int64_t now) {
  int64_t due;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    due = (now - s.startNanos) * AudioOutput::kRate / kNanosPerSecond - s.framesTaken;
  }
  int16_t chunk[2 * kChunkFrames];
  while (due > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(due, kChunkFrames));
    mixChunk(s, chunk, n);
    deliver(s, chunk, n);
    due -= n;
  }
  captureDue(s, now);
  std::lock_guard<std::mutex> guard(s.mutex);
  if (s.wav) writeWavHeader(s.wav, s.wavBytes);
}

void paceLoop() {
  Sink& s = sink();
  for (;;) {
    int64_t now;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      if (s.virtualClock) {
        s.wake.wait(lock, [&] { return s.stopping || s.targetNanos > s.coveredNanos; });
      } else {
        s.wake.wait_for(lock, std::chrono::nanoseconds(kRealPaceNanos), [&] { return s.stopping; });
      }
      if (s.stopping) return;
      now = s.virtualClock ? s.targetNanos : monotonicNanos();
    }
    {
      std::lock_guard<std::mutex> render(s.renderMutex);
      takeDue(s, now);
    }
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.virtualClock) {
      s.coveredNanos = std::max(s.coveredNanos, now);
      s.covered.notify_all();
    }
  }
}

// The virtual clock moved: the pacing thread takes the step's frames before the advance returns.
void clockAdvanced(int64_t nanos) {
  Sink& s = sink();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.open || !s.virtualClock || !s.thread.joinable() || s.thread.get_id() == std::this_thread::get_id()) {
    return;
  }
  s.targetNanos = std::max(s.targetNanos, nanos);
  s.wake.notify_all();
  s.covered.wait(lock, [&] { return s.stopping || s.coveredNanos >= nanos; });
}

void sdlCallback(void*, Uint8* stream, int length) {
  Sink& s = sink();
  auto* out = reinterpret_cast<int16_t*>(stream);
  int32_t frames = length / 4;
  std::lock_guard<std::mutex> render(s.renderMutex);
  while (frames > 0) {
    const int32_t n = std::min(frames, kChunkFrames);
    mixChunk(s, out, n);
    deliver(s, out, n);
    out += 2 * n;
    frames -= n;
  }
  captureDue(s, monotonicNanos());
}

// Opens SDL's default output device for the sink; false when there is none.
bool openSdlDevice(Sink& s) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = AudioOutput::kRate;
  want.format = AUDIO_S16SYS;
  want.channels = AudioOutput::kChannels;
  want.samples = kChunkFrames;
  want.callback = sdlCallback;
  SDL_AudioSpec have{};
  s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (s.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(s.device, 0);
  return true;
}

// Starts the pacing thread of the paced and WAV sinks (mutex held).
void startPacing(Sink& s) {
  s.stopping = false;
  s.virtualClock = VirtualClock::enabled();
  s.startNanos = monotonicNanos();
  s.targetNanos = s.coveredNanos = s.startNanos;
  s.thread = std::thread(paceLoop);
  if (s.virtualClock) VirtualClock::setAdvanceObserver(clockAdvanced);
}

// Opens the selected sink for the first queue (mutex held).
bool openSink(Sink& s) {
  s.openKind = s.choice.kind;
  s.framesTaken = 0;
  s.wavBytes = 0;
  switch (s.openKind) {
    case AudioSinkKind::kNone:
      // No sound is heard, and nothing else changes: the mixer admits channels as on a silent device.
      startPacing(s);
      break;
    case AudioSinkKind::kSdl: {
      if (!openSdlDevice(s)) {
        // A phone always has an output: without a device here the sound plays to a silent paced sink, so
        // the mixer admits channels as it would on the device, and nobody hears them.
        logf(1, "audio: no output device (%s); sound is not heard", SDL_GetError());
        s.openKind = AudioSinkKind::kPaced;
        startPacing(s);
      }
      break;
    }
    case AudioSinkKind::kWav:
      s.wav = std::fopen(s.choice.wavPath.c_str(), "wb");
      if (!s.wav) return false;
      writeWavHeader(s.wav, 0);
      [[fallthrough]];
    case AudioSinkKind::kPaced:
      startPacing(s);
      break;
  }
  s.open = true;
  return true;
}

// Closes the sink after its last queue (mutex not held).
void closeSink(Sink& s) {
  std::thread thread;
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.open || s.queueCount > 0) return;
    s.open = false;
    s.stopping = true;
    s.wake.notify_all();
    s.covered.notify_all();
    thread = std::move(s.thread);
    device = s.device;
    s.device = 0;
    s.framesTaken = 0;
  }
  if (s.virtualClock) VirtualClock::setAdvanceObserver(nullptr);
  if (thread.joinable()) thread.join();
  if (device) {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::lock_guard<std::mutex> guard(s.mutex);
  if (s.wav) {
    writeWavHeader(s.wav, s.wavBytes);
    std::fclose(s.wav);
    s.wav = nullptr;
  }
}

}  // namespace

bool parseAudioSink(const std::string& text, AudioSinkChoice* choice) {
  if (text == "none") {
    *choice = {AudioSinkKind::kNone, {}};
  } else if (text == "paced") {
    *choice = {AudioSinkKind::kPaced, {}};
  } else if (text == "sdl") {
    *choice = {AudioSinkKind::kSdl, {}};
  } else if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
    *choice = {AudioSinkKind::kWav, text.substr(4)};
  } else {
    return false;
  }
  return true;
}

void AudioOutput::select(const AudioSinkChoice& choice) {
  Sink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.choice = choice;
}

AudioSinkChoice AudioOutput::selected() {
  Sink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.choice;
}

void AudioOutput::startCapture() {
  Sink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.capturing = true;
  s.captured.clear();
}

std::vector<int16_t> AudioOutput::takeCapture() {
  Sink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.capturing = false;
  return std::move(s.captured);
}

int64_t AudioOutput::framesTaken() {
  Sink& s = sink();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.framesTaken;
}

bool AudioOutput::attach(AudioQueue* queue) {
  Sink& s = sink();
  std::lock_guard<std::mutex> render(s.renderMutex);
  std::lock_guard<std::mutex> guard(s.mutex);
  if (s.queueCount >= 64) return false;
  if (!s.open && !openSink(s)) return false;
  s.queues[s.queueCount++] = queue;
  return true;
}

void AudioOutput::detach(AudioQueue* queue) {
  Sink& s = sink();
  {
    std::lock_guard<std::mutex> render(s.renderMutex);
    std::lock_guard<std::mutex> guard(s.mutex);
    AudioQueue** end = s.queues + s.queueCount;
    AudioQueue** at = std::find(s.queues, end, queue);
    if (at == end) return;
    std::copy(at + 1, end, at);
    --s.queueCount;
  }
  closeSink(sink());
}

}  // namespace host
