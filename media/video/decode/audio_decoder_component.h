// AudioDecoderComponent: the engine's audio decoding component. It takes the stream's audio packets (an FLV
// audio tag body, its format byte first) one at a time and decodes each through the sound system's
// decompressor of its format into PCM of the rate, sample size and channels of the stream's format byte
// (AAC: 44.1 kHz 16-bit stereo). The speech formats are decoded a whole packet at a time into 16-bit mono,
// those of 8 and 16 kHz stretched to 11.025 and 22.05 kHz. Every read is stamped with the stream time of its
// first frame: the time of the packet it started in, counted on by the frames handed out since.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/video/decode/media_component.h"
#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {
class SoundDecompressor;
}

namespace VexilVideo {

class AudioDecoderComponent final : public CountedMediaComponent {
 public:
  // The decompressor of a sound format code x 16 (0x20 MP3, 0xA0 AAC, ...), null when there is none.
  using DecompressorFactory = std::function<std::unique_ptr<coreplayer::SoundDecompressor>(uint32_t code)>;
  // A packet's times and the running output clock part when they differ by more than this (a gap).
  static constexpr int64_t kResyncMs = 100;

  explicit AudioDecoderComponent(DecompressorFactory factory);

  int32_t getCapabilities(ComponentProvider*, MediaCapabilities* record) override;
  // False when the format's audio codec has no decompressor; fills the PCM format of `output`.
  int32_t open(const MediaStreamFormat& format, MediaOutputInfo* output) override;
  // Kind 8 is taken once the packet before it has given all its PCM; kind 11 sets the PCM format.
  int32_t submitPacket(MediaSample* sample, int32_t flag) override;
  // The stream's last packet is complete: a decoder that reads across packets gives what it still holds.
  void endOfInput() override;
  int32_t changeFormat(const MediaStreamFormat& format, MediaOutputInfo* output) override;
  int32_t setDecodeOption(int32_t) override { return 0; }
  // The packet being decoded goes and the decoder starts afresh.
  void seek(int32_t milliseconds) override;
  int32_t getFrame(int32_t, DecodedFrame*, bool) override { return 0; }
  void releaseFrame(DecodedFrame*) override {}
  // Whole frames of PCM, at most the request's capacity; false when the packet has given everything.
  int32_t readAudio(PcmRequest* request) override;
  int32_t getDescription(coreplayer::VexilString* out) override;

  // The PCM format byte (low four bits) of the output.
  uint32_t outputFormat() const { return outputFormat_; }
  // The low four bits of a sound format byte for a PCM format, and back: bit 0 stereo, bit 1 16-bit, bits
  // 2-3 the rate (5.5, 11, 22, 44 kHz; any other rate counts as 44 kHz).
  static uint32_t formatWordFromPcm(int32_t sampleRate, int32_t bytesPerSample, int32_t channels);
  static PcmFormat pcmFromFormatWord(uint32_t word);
  // The frames a packet (its format byte first) holds in `pcm`, for sound format code `codec` (0-15); -1
  // when the format does not tell.
  static int32_t framesInPacket(uint32_t codec, const MediaSample& packet, const PcmFormat& pcm);
  // The most bytes of PCM one speech packet may decode to (before stretching); a larger one is dropped.
  static constexpr int32_t kSpeechPacketBytes = 8192;

 private:
  ~AudioDecoderComponent() override;
  bool makeDecompressor(uint32_t code);
  void dropPacket();
  // The most frames a packet of `dataLength` bytes may give.
  static int32_t framesAtMost(uint32_t code, int32_t dataLength);
  // The speech formats: a packet's PCM, decoded at once (false when it gives none).
  bool decodeWholePacket();
  void stampRead(PcmRequest* request, int32_t frames);

  DecompressorFactory factory_;
  std::unique_ptr<coreplayer::SoundDecompressor> decompressor_;
  uint32_t code_ = 0;  // the sound format code x 16 of the decompressor
  uint32_t outputFormat_ = 0;
  // The packet being decoded, and the one before it (a decoder may still read its bytes).
  MediaSample* packet_ = nullptr;
  MediaSample* previous_ = nullptr;
  coreplayer::SoundDescriptor descriptor_;
  int32_t packetFramesLeft_ = 0;
  // A speech packet's decoded PCM and the bytes of it handed out.
  bool wholePacket_ = false;
  std::vector<int16_t> speech_;
  int32_t speechFrames_ = 0;
  int32_t speechRead_ = 0;
  // The output clock: the time of the frame `clockFrames_` frames before the next one handed out.
  bool clockSet_ = false;
  int64_t clockTime_ = 0;
  int64_t clockFrames_ = 0;
};

}  // namespace VexilVideo
