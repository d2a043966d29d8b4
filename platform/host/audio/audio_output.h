// The process's audio sink, where every running audio queue plays: the system's device through SDL2, a
// paced virtual sink, a WAV file, or none. The paced sink (the default, and what tests use) is a thread that
// takes the frames due by the host clock; under the virtual clock it takes exactly one clock step's frames
// before the clock moves on, so two runs produce the same output. The WAV sink paces the same way and writes
// what it takes. "none" paces as the paced sink does and is heard nowhere, as a silent device; a sink that
// cannot open (a WAV file that cannot be written) makes no queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class AudioQueue;

enum class AudioSinkKind { kNone, kPaced, kSdl, kWav };

struct AudioSinkChoice {
  AudioSinkKind kind = AudioSinkKind::kPaced;
  std::string wavPath;  // kWav
};

// "none", "paced", "sdl" or "wav:FILE"; false for anything else.
bool parseAudioSink(const std::string& text, AudioSinkChoice* choice);

class AudioOutput {
 public:
  static constexpr int32_t kRate = 44100;
  static constexpr int32_t kChannels = 2;

  // Selects the sink for queues made from now on; queues already made keep theirs until disposed. The sink
  // in use is closed when its last queue goes.
  static void select(const AudioSinkChoice& choice);
  static AudioSinkChoice selected();

  // The paced and WAV sinks keep what they take while capturing (tests): interleaved stereo samples.
  static void startCapture();
  static std::vector<int16_t> takeCapture();
  // Frames the sink has taken since it opened (0 while closed).
  static int64_t framesTaken();

  // For the queues.
  static bool attach(AudioQueue* queue);
  static void detach(AudioQueue* queue);
};

}  // namespace host
