// The data of a script Sound: the file bytes as they arrive (a buffer that doubles), the format found by the
// first MP3 frame header after a leading ID3v2 tag, the frames counted so far, the buffering state, the
// length in milliseconds, extraction into 44.1 kHz floats and the replacement by converted PCM. The mixer
// reads `descriptor` while the sound plays, so every change of the descriptor's data, length or format is
// made under the mixer lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "player/movie/swf/sound_decompressor.h"

namespace host {
class CriticalSection;
}

namespace coreplayer {

class PcmResampler;
struct PcmInput;

class SoundLoadBuffer {
 public:
  static constexpr int32_t kInitialCapacity = 1024;
  static constexpr int32_t kBufferCountdown = 2304;
  static constexpr int64_t kMaxBytes = 0x7fffffff;
  static constexpr uint32_t kMp3Format = 0x2F;  // MP3, 44.1 kHz code, 16-bit, stereo
  static constexpr int32_t kUnknownSamples = 0x7fffffff;

  // `mixerLock` is the platform globals' sound lock (null: no mixer reads the descriptor).
  explicit SoundLoadBuffer(host::CriticalSection* mixerLock = nullptr);
  ~SoundLoadBuffer();
  SoundLoadBuffer(const SoundLoadBuffer&) = delete;
  SoundLoadBuffer& operator=(const SoundLoadBuffer&) = delete;

  enum class Append { kAppended, kId3Due, kTooLarge };
  // Appends n bytes; kId3Due when the format was found after a complete ID3v2.3 or later tag (the caller
  // dispatches "id3" after this returns), kTooLarge when the data would pass 2^31 - 1 bytes (nothing kept).
  Append append(const uint8_t* bytes, int64_t n, int32_t contentVersion);
  // Counts the frames of the MP3 headers from the scan position on; the count at 44.1 kHz.
  int64_t countMp3Samples();
  // The length in milliseconds for content of the file version.
  double lengthMs(int32_t contentVersion);
  // A load from a stream begins: the data is incomplete and buffering until `bufferMs` of it arrived.
  void beginLoad(double bufferMs);
  // The whole data is here: the counted samples become the sample count.
  void complete();
  // Whether the data ends with an ID3v1 tag.
  bool hasId3v1() const;
  const uint8_t* id3v1() const { return hasId3v1() ? buffer_ + bufferLength_ - 128 : nullptr; }

  // extract: frames of the sound's own rate from startPosition (negative: where the last call stopped),
  // `count` frames of 44.1 kHz at most, each (left, right) given to `write`; the 44.1 kHz frames written.
  // `factory` makes the decoder for the sound's format on first use.
  using DecoderFactory = std::function<std::unique_ptr<SoundDecompressor>(uint32_t format)>;
  int64_t extract(int64_t startPosition, int64_t count, const DecoderFactory& factory,
                  const std::function<void(float, float)>& write);

  // Replaces the data with F frames of converted PCM (44.1 kHz 16-bit stereo). False when the buffer
  // cannot be had (nothing changed).
  bool replaceWithPcm(const PcmResampler& resampler, const PcmInput& input, int64_t frames);

  SoundDescriptor descriptor;
  double bufferTime = 1000;
  double bufferEnd = 1000;

  const uint8_t* data() const { return buffer_; }
  int64_t length() const { return bufferLength_; }
  int64_t capacity() const { return bufferCapacity_; }
  int32_t audioOffset() const { return audioOffset_; }
  int32_t mp3SampleRate() const { return mp3SampleRate_; }
  uint64_t extractPosition() const { return extractPosition_; }

 private:
  void discoverFormat(bool* id3Due);

  host::CriticalSection* mixerLock_;
  uint8_t* buffer_ = nullptr;
  int64_t bufferLength_ = 0;
  int64_t bufferCapacity_ = 0;
  int64_t scanPosition_ = 0;
  int64_t headerSearch_ = 0;  // where the search for the first frame header goes on
  int64_t mp3Samples_ = 0;
  int64_t bufferCountdown_ = kBufferCountdown;
  int32_t mp3SampleRate_ = 0;
  int32_t audioOffset_ = 0;
  bool id3Pending_ = false;
  uint64_t extractPosition_ = 0;
  std::unique_ptr<SoundDecompressor> extractDecompressor_;
};

}  // namespace coreplayer
