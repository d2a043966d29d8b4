// ADPCM decoding and skipping. A skip to a block boundary moves by whole blocks' bit counts; the frames
// before the boundary and after the last whole block are decoded and dropped.
#include "media/sound/adpcm_decompressor.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

namespace {

constexpr int32_t kStepSizes[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int8_t kIndex2[2] = {-1, 2};
constexpr int8_t kIndex3[4] = {-1, -1, 2, 4};
constexpr int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int8_t* kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

constexpr uint32_t kBlockFrames = 4096;
constexpr int kHeaderBits = 22;  // a 16-bit sample and a 6-bit step index
constexpr int32_t kScratchSamples = 1024;

}  // namespace

void AdpcmBitReader::reset(const uint8_t* begin, const uint8_t* end) {
  read_ = begin;
  end_ = end;
  buffer_ = 0;
  count_ = 0;
}

void AdpcmBitReader::rebase(const uint8_t* from, const uint8_t* to) {
  if (!from || !to) return;
  read_ = to + (read_ - from);
  end_ = to + (end_ - from);
}

void AdpcmBitReader::refill() {
  while (count_ <= 24 && read_ < end_) {
    buffer_ = (buffer_ << 8) | *read_++;
    count_ += 8;
  }
}

uint32_t AdpcmBitReader::read(int n) {
  if (count_ < n) refill();
  if (count_ < n) return 0;
  count_ -= n;
  return (buffer_ >> count_) & ((uint32_t{1} << n) - 1);
}

int32_t AdpcmBitReader::readSigned(int n) {
  const uint32_t v = read(n);
  const uint32_t sign = uint32_t{1} << (n - 1);
  return static_cast<int32_t>((v ^ sign) - sign);
}

void AdpcmBitReader::skip(int64_t bits) {
  if (bits > 32) {
    bits -= count_;
    count_ = 0;
    const int64_t bytes = std::min<int64_t>(bits / 8, end_ - read_);
    read_ += bytes;
    read(static_cast<int>(bits % 8));
    return;
  }
  while (bits > 0) {
    const int n = static_cast<int>(std::min<int64_t>(bits, 16));
    read(n);
    bits -= n;
  }
}

void AdpcmDecompressor::configure(const SoundDescriptor* sound, bool) {
  const uint32_t format = sound ? sound->format : 0;
  stereo_ = soundformat::stereo(format);
  sixteenBit_ = soundformat::sixteenBit(format);
  codeBits_ = 0;
  predicted_[0] = predicted_[1] = 0;
  stepIndex_[0] = stepIndex_[1] = 0;
  framesDecoded_ = 0;
  const uint8_t* begin = data_;
  const uint8_t* end = begin && sound && sound->dataLength > 0 ? begin + sound->dataLength : begin;
  bits_.reset(begin, end);
}

// Decodes up to `frames` frames into out (null: decoded and dropped); false when the input ended.
bool AdpcmDecompressor::decodeFrames(int16_t* out, int32_t frames) {
  const int channels = stereo_ ? 2 : 1;
  const int size = codeBits_;
  const uint32_t signBit = uint32_t{1} << (size - 1);
  const int8_t* indexTable = kIndexTables[size - 2];
  for (int32_t f = 0; f < frames; ++f) {
    ++framesDecoded_;
    const bool header = (framesDecoded_ & (kBlockFrames - 1)) == 1;
    for (int c = 0; c < channels; ++c) {
      if (header) {
        predicted_[c] = bits_.readSigned(16);
        stepIndex_[c] = static_cast<int32_t>(bits_.read(6));
      } else {
        const uint32_t code = bits_.read(size);
        int32_t step = kStepSizes[stepIndex_[c]];
        int32_t delta = 0;
        for (uint32_t m = signBit >> 1; m != 0; m >>= 1) {
          if (code & m) delta += step;
          step >>= 1;
        }
        delta += step;
        predicted_[c] += (code & signBit) ? -delta : delta;
        predicted_[c] = std::clamp(predicted_[c], -32768, 32767);
        stepIndex_[c] = std::clamp(stepIndex_[c] + indexTable[code & (signBit - 1)], 0, 88);
      }
      if (out) *out++ = static_cast<int16_t>(predicted_[c]);
    }
    // Fewer bits than the next frame's codes are padding: reading them would make up frames.
    if (bits_.exhausted() && bits_.held() < size * channels) {
      if (out) std::memset(out, 0, sizeof(int16_t) * static_cast<size_t>(frames - f - 1) * channels);
      return false;
    }
  }
  return true;
}

void AdpcmDecompressor::skipFrames(int32_t frames) {
  int16_t scratch[kScratchSamples];
  const int32_t chunk = stereo_ ? kScratchSamples / 2 : kScratchSamples;
  auto drop = [&](int32_t n) {
    while (n > 0) {
      const int32_t now = std::min(n, chunk);
      if (!decodeFrames(scratch, now)) return false;
      n -= now;
    }
    return true;
  };
  // To the next block boundary, then whole blocks by their bit count, then the rest.
  const uint32_t intoBlock = framesDecoded_ & (kBlockFrames - 1);
  const int32_t toBoundary = intoBlock == 0 ? 0 : static_cast<int32_t>(kBlockFrames - intoBlock);
  const int32_t first = std::min(frames, toBoundary);
  if (!drop(first)) return;
  frames -= first;
  const int32_t blocks = frames / static_cast<int32_t>(kBlockFrames);
  if (blocks > 0) {
    const int64_t blockBits = (int64_t{kBlockFrames - 1} * codeBits_ + kHeaderBits) * (stereo_ ? 2 : 1);
    bits_.skip(blockBits * blocks);
    framesDecoded_ += static_cast<uint32_t>(blocks) * kBlockFrames;
    frames -= blocks * static_cast<int32_t>(kBlockFrames);
  }
  drop(frames);
}

int32_t AdpcmDecompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  if (!sixteenBit_) return 0;
  if (sound_ && sound_->dataMayMove && sound_->data != data_) {
    bits_.rebase(data_, sound_->data);
    data_ = sound_->data;
  }
  if (codeBits_ == 0) codeBits_ = static_cast<int>(bits_.read(2)) + 2;
  if (bits_.exhausted() && bits_.held() < codeBits_) return 0;
  const int32_t count = std::max(frames, 0);
  if (destination) {
    decodeFrames(reinterpret_cast<int16_t*>(destination), count);
  } else {
    skipFrames(count);
  }
  return count;
}

}  // namespace coreplayer
