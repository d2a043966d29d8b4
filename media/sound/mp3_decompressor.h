// The decoder of MP3 sounds (code 2): the sound's bytes fed to the stream decoder, a buffer of decoded
// PCM converted to the rate and channels the descriptor declares, whole frames skipped by their headers
// when a skip is asked for, and the sound's samples counted by their headers when a recount is asked for.
#pragma once

#include <cstdint>
#include <memory>

#include "media/codecs/mp3_stream_decoder.h"
#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

class Mp3Decompressor final : public SoundDecompressor {
 public:
  static constexpr int32_t kPcmBytes = 10240;
  // A skip lands up to this many stream samples (nine frames) before its target and decodes the rest, so
  // that the decoder's bit reservoir is filled again when output starts.
  static constexpr int32_t kSkipMargin = 10368;

  Mp3Decompressor();
  ~Mp3Decompressor() override;

  // With recount, the sound's samples counted by the frame headers (at the declared rate) are written to the
  // descriptor's sampleCount: every caller passes a descriptor of its own (a channel's, a Sound's).
  void setup(const SoundDescriptor* sound, bool restart, int32_t recount) override;
  void restartStream(const SoundDescriptor* sound) override { setup(sound, true, 0); }
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;
  int status() const override { return status_; }
  bool readsFrom(const uint8_t* start, int32_t length) const override;

  double streamRate() const { return streamRate_; }
  int32_t streamChannels() const { return streamChannels_; }
  // Stream samples (per channel) the decoder has produced since construction.
  int64_t decodedSamples() const { return decodedSamples_; }

 protected:
  void configure(const SoundDescriptor*, bool) override {}

 private:
  // Decodes (destination) or skips (null) n frames of the declared format; the frames delivered or skipped.
  int32_t decodeFrames(uint8_t* destination, int32_t n);
  // Moves readOffset past whole frames while the frames' stream samples stay below target; the declared
  // frames passed over. Resets the decoder when it moved.
  int64_t skipWholeFrames(double target);
  // Converts what pcm holds into destination (null: counted only), at most `asked` bytes; bytes produced.
  int64_t convert(uint8_t* destination, int64_t asked);
  void clearHistory();

  SoundDescriptor* descriptor_ = nullptr;
  std::unique_ptr<Mp3StreamDecoder> decoder_;
  int32_t readOffset_ = 0;
  int32_t pcmBytes_ = 0;
  int64_t skipPending_ = 0;
  double streamRate_ = 44100.0;
  int32_t streamChannels_ = 2;
  int32_t lastDataLength_ = 0;
  int status_ = 0;
  const uint8_t* lastData_ = nullptr;
  bool guardFed_ = false;
  int64_t decodedSamples_ = 0;
  int16_t pcm_[kPcmBytes / 2] = {};
};

}  // namespace coreplayer
