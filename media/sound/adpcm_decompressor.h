// The movie ADPCM format (code 1): 2- to 5-bit codes of an IMA-style step table, in blocks of 4096 frames
// that each start with a raw sample and a step index per channel. Output is 16-bit, mono or stereo.
#pragma once

#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

// Bits most significant first from [read, end); never reads past end.
class AdpcmBitReader {
 public:
  void reset(const uint8_t* begin, const uint8_t* end);
  // The next n bits (n at most 24), 0 when fewer remain.
  uint32_t read(int n);
  int32_t readSigned(int n);
  void skip(int64_t bits);
  // The bytes moved from `from` to `to` (the same length): reading goes on at the same offset.
  void rebase(const uint8_t* from, const uint8_t* to);
  bool exhausted() const { return read_ >= end_; }
  int held() const { return count_; }

 private:
  void refill();
  const uint8_t* read_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint32_t buffer_ = 0;
  int count_ = 0;
};

class AdpcmDecompressor final : public SoundDecompressor {
 public:
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;

 protected:
  void configure(const SoundDescriptor* sound, bool restart) override;

 private:
  bool decodeFrames(int16_t* out, int32_t frames);
  void skipFrames(int32_t frames);

  bool stereo_ = false;
  bool sixteenBit_ = false;
  int codeBits_ = 0;
  int32_t predicted_[2] = {};
  int32_t stepIndex_[2] = {};
  uint32_t framesDecoded_ = 0;
  AdpcmBitReader bits_;
};

}  // namespace coreplayer
