// StreamAudioConverter: a stream's compressed audio messages as 16-bit PCM, for a decoder that takes no
// other audio. Each message is decoded by the player's sound decoder of its format (made again when the
// format changes); the speech formats at 8 and 16 kHz, which no format byte's rate names, go through the
// voice transcoder to 11.025 and 22.05 kHz. The PCM waits in chunks of at most kMaxChunkBytes, each stamped
// with the time of its first frame. AAC, whose messages decode only after the stream's configuration record,
// is not converted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "media/sound/stream_audio_player.h"
#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

class StreamAudioConverter {
 public:
  static constexpr int32_t kMaxChunkBytes = 4092;
  // Decoder calls one message may take (an MP3 message holds several frames): what it gives beyond them is
  // dropped.
  static constexpr int32_t kMaxDecodeRounds = 64;
  using DecoderFactory = std::function<std::unique_ptr<SoundDecompressor>(uint32_t format)>;
  struct Chunk {
    int64_t time = 0;
    std::vector<uint8_t> pcm;
  };

  explicit StreamAudioConverter(DecoderFactory factory) : factory_(std::move(factory)) {}

  // The messages carry this sound format byte from now on; false (and nothing converted until a format is
  // taken) when no decoder of it can be made.
  bool configure(uint32_t formatByte);
  bool configured() const { return decoder_ != nullptr; }
  // What the PCM is: its rate in Hz and its channels.
  int32_t sampleRate() const;
  int32_t channels() const;
  // One message, its sound format byte first: its PCM joins the chunks. False when it is not of the
  // configured format or gave no PCM.
  bool push(const uint8_t* payload, uint32_t length, int64_t time);
  bool empty() const { return chunks_.empty(); }
  // The oldest chunk; false when none waits.
  bool take(Chunk* out);
  void clear() { chunks_.clear(); }

 private:
  // The PCM into chunks from `time` on.
  void cut(const std::vector<uint8_t>& pcm, int64_t time);

  DecoderFactory factory_;
  std::unique_ptr<SoundDecompressor> decoder_;
  uint32_t format_ = 0;
  SoundDescriptor descriptor_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> decoded_;
  std::deque<Chunk> chunks_;
  VoiceTranscoder transcoder_;
};

}  // namespace coreplayer
