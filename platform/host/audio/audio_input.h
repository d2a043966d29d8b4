// Where input audio queues (the microphone) take their samples from: nothing (the default: no input queue
// can be made, as on a machine without a microphone), a test source — a sine tone or a WAV file, at the
// queue's own rate and channel count, paced by the host clock as the output sink is (exactly, under the
// virtual clock) — or the system's capture device through SDL2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio/audio_queue.h"

namespace host {

enum class AudioInputKind { kNone, kTone, kWav, kSdl };

struct AudioInputChoice {
  AudioInputKind kind = AudioInputKind::kNone;
  double toneHz = 440;  // kTone
  std::string wavPath;  // kWav
};

// "none", "tone", "tone:HZ" (1 to 20000), "wav:FILE" or "sdl"; false for anything else.
bool parseAudioInput(const std::string& text, AudioInputChoice* choice);

// A test source's samples, 16-bit interleaved at the format it was made for.
class AudioInputSource {
 public:
  static constexpr int16_t kToneAmplitude = 16384;
  virtual ~AudioInputSource() = default;
  virtual void read(int16_t* out, int32_t frames) = 0;
};

class AudioInput {
 public:
  // Selects the source for input queues made from now on.
  static void select(const AudioInputChoice& choice);
  static AudioInputChoice selected();
  // The test source of the selected choice for a queue of that format; null for none, SDL, or a WAV file that
  // cannot be read (16-bit PCM, one or two channels).
  static std::unique_ptr<AudioInputSource> makeSource(const AudioInputChoice& choice,
                                                      const AudioFormat& format);
};

// A WAV file's 16-bit PCM, interleaved; false when the file is not one (or is cut short).
bool readWav16(const std::string& path, std::vector<int16_t>* samples, int32_t* rate, int32_t* channels);

}  // namespace host
