// The constant tables of the VP6 format: model defaults and update probabilities, the predefined
// macroblock-type statistics, token categories, quantiser factors, the four-tap filters and the edge-filter
// thresholds. Read-only; the decoder's derived tables live in its context.
#pragma once

#include <cstdint>

namespace coreplayer::vcodec::vp6 {

extern const uint8_t kDefaultModeWeights[3][10];
extern const uint8_t kDefaultModeSameCounts[3][10];
// (same-type count, weight) per context, set and type.
extern const uint8_t kVp6PredefinedModeStats[3][16][10][2];

extern const uint8_t kDefaultVectorLongForm[2];
extern const uint8_t kDefaultVectorSign[2];
extern const uint8_t kDefaultVectorShort[2][7];
extern const uint8_t kDefaultVectorLongBits[2][8];
extern const uint8_t kVectorLongFormUpdate[2];
extern const uint8_t kVectorSignUpdate[2];
extern const uint8_t kVectorShortUpdate[2][7];
extern const uint8_t kVectorLongBitsUpdate[2][8];

extern const uint8_t kDefaultScanBands[64];
extern const uint8_t kBandUpdateProbs[64];  // index 0 unused
extern const uint8_t kDefaultRunProbs[2][14];
extern const uint8_t kRunUpdateProbs[2][14];
extern const uint8_t kDcUpdateProbs[2][11];
extern const uint8_t kVp6AcUpdateProbs[3][2][6][11];
// (multiplier, addend) of the DC context probabilities per node and context.
extern const int16_t kDcContextCoefficients[5][3][2];

extern const uint8_t kGroupOfIndexBool[65];
extern const uint8_t kGroupOfIndexHuffman[65];

// Token categories CAT1..CAT6: base value, extra bits and the probability of each bit by its weight
// (probs[k] for the bit of weight 2^k; the bits are read most significant first).
struct TokenCategory {
  int16_t base;
  uint8_t bits;
  uint8_t probs[11];
};
extern const TokenCategory kTokenCategories[6];
// Base values of the Huffman token leaves ZERO..CAT6.
extern const int16_t kHuffmanTokenBase[11];

extern const uint8_t kAcQuant[64];
extern const uint8_t kDcQuant[64];
extern const uint8_t kEdgeFilterThreshold[64];
extern const uint8_t kZigzag[64];
extern const int16_t kVp6FourTapFilters[17][8][4];

}  // namespace coreplayer::vcodec::vp6
