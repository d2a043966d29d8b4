// The Nellymoser speech codec: 256 16-bit mono samples to one 64-byte block of 512 bits and back, through
// handles with numeric result codes. The bit layout, the tables and the bit allocation are fixed, so that
// blocks written here are read by other decoders of the format and theirs are read here.
#pragma once

#include <cstdint>

namespace coreplayer::nellymoser {

constexpr int32_t kBlockSamples = 256;
constexpr int32_t kBlockBytes = 64;

enum NellyResult : int32_t {
  kNellyOk = 0,
  kNellyNoMemory = 6000,
  kNellyBadHandle = 6100,
  kNellyNotEncoder = 6110,
  kNellyNotDecoder = 6115,
  kNellyNoSamples = 6125,
  kNellyNoBits = 6130,
  kNellyBadReadBit = 6135,
  kNellyBadWriteBit = 6140,
  kNellyBadReadByte = 6145,
  kNellyBadWriteByte = 6150,
  kNellyNoParams = 6170,
};

struct NellyCodecHandle {
  uint64_t magic = 0;      // kMagic while valid
  uint8_t kind = 0;        // kEncoder or kDecoder
  float* state = nullptr;  // the transform overlap: 64 floats
  static constexpr uint64_t kMagic = 0xFACE;
  static constexpr uint8_t kEncoder = 10, kDecoder = 11;
};

// One call's record. The bit buffer is a ring of `size` bytes: a position that reaches the size wraps to 0.
struct NellyBlockParams {
  int16_t* samples = nullptr;  // 256 inputs (encode) or outputs (decode)
  int32_t sampleCount = 0;     // 256 after a decode
  uint8_t* bits = nullptr;
  uint16_t size = 0;
  uint16_t readByte = 0;
  uint8_t readBit = 0;
  uint16_t writeByte = 0;
  uint8_t writeBit = 0;
};

int32_t createEncoder(NellyCodecHandle** out);
int32_t createDecoder(NellyCodecHandle** out);
// Encodes 256 samples into 512 bits at the write position.
int32_t nellyCodecEntry(NellyCodecHandle* handle, NellyBlockParams* params);
// Decodes 512 bits at the read position into 256 samples.
int32_t nellyDecoderEntry(NellyCodecHandle* handle, NellyBlockParams* params);
int32_t destroyEncoder(NellyCodecHandle** handle);
int32_t destroyDecoder(NellyCodecHandle** handle);

// The widths (0 to 6 bits) of the 124 coded coefficients for their quantised levels; at most 198 in all.
void allocateBits(const float* levels, int32_t* widths);

}  // namespace coreplayer::nellymoser
