// The VP6 probability models: key-frame defaults, the per-frame updates of the macroblock-type statistics,
// vector, coefficient, run and band models, and the tables derived from them (mode tree probabilities, DC
// context probabilities, scan order and transform selectors, Huffman trees).
#include <cstring>

#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"

namespace coreplayer::vcodec::vp6 {

namespace {

// 7 half-bits v as the probability 2v, or 1 when v is 0.
uint8_t readProbability7(VP6BoolDecoder& d) {
  const uint32_t v = boolDecoderReadBits(d, 7);
  return v ? uint8_t(v << 1) : 1;
}

uint8_t clampProbability(int32_t v) {
  return uint8_t(v < 1 ? 1 : v > 255 ? 255 : v);
}

}  // namespace

void vp6SetKeyFrameDefaults(VP6DecoderContext& c) {
  VP6Models& m = c.models;
  for (int32_t ctx = 0; ctx < 3; ctx++)
    for (int32_t t = 0; t < 10; t++) {
      m.modeStats[ctx][t][0] = kDefaultModeSameCounts[ctx][t];
      m.modeStats[ctx][t][1] = kDefaultModeWeights[ctx][t];
    }
  std::memcpy(m.vectorLongForm, kDefaultVectorLongForm, sizeof m.vectorLongForm);
  std::memcpy(m.vectorSign, kDefaultVectorSign, sizeof m.vectorSign);
  std::memcpy(m.vectorShort, kDefaultVectorShort, sizeof m.vectorShort);
  std::memcpy(m.vectorLongBits, kDefaultVectorLongBits, sizeof m.vectorLongBits);
  // Every macroblock (borders too) becomes intra, so no neighbour offers a vector.
  if (c.mbTypes) std::memset(c.mbTypes, 1, size_t(c.mbColumnsBordered) * size_t(c.mbRowsBordered));
  std::memcpy(m.bands, kDefaultScanBands, sizeof m.bands);
  vp6InitScanOrder(m, c.version);
}

int32_t vp6ModeStatDelta(VP6BoolDecoder& d) {
  if (!boolDecoderRead(d, 205)) return 0;
  const bool negative = boolDecoderReadHalf(d) != 0;
  int32_t magnitude;
  if (!boolDecoderRead(d, 171))
    magnitude = boolDecoderRead(d, 83) ? 4 : 8;
  else if (boolDecoderRead(d, 199))
    magnitude = 4 * int32_t(boolDecoderReadBits(d, 7));
  else if (boolDecoderRead(d, 140))
    magnitude = 12;
  else if (boolDecoderRead(d, 125))
    magnitude = 16;
  else if (boolDecoderRead(d, 104))
    magnitude = 20;
  else
    magnitude = 24;
  return negative ? -magnitude : magnitude;
}

void vp6ParseModeModels(VP6DecoderContext& c) {
  VP6Models& m = c.models;
  for (int32_t ctx = 0; ctx < 3; ctx++) {
    if (boolDecoderRead(c.main, 174)) {
      const uint32_t set = boolDecoderReadBits(c.main, 4);
      std::memcpy(m.modeStats[ctx], kVp6PredefinedModeStats[ctx][set], sizeof m.modeStats[ctx]);
    }
    if (boolDecoderRead(c.main, 254))
      for (int32_t t = 0; t < 10; t++)
        for (int32_t i = 0; i < 2; i++) {
          const int32_t v = m.modeStats[ctx][t][i] + vp6ModeStatDelta(c.main);
          m.modeStats[ctx][t][i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
  }
  vp6DeriveModeProbs(m);
}

void vp6DeriveModeProbs(VP6Models& m) {
  for (int32_t ctx = 0; ctx < 3; ctx++)
    for (int32_t t = 0; t < 10; t++) {
      const int32_t s = m.modeStats[ctx][t][0], w = m.modeStats[ctx][t][1];
      m.sameTypeProb[ctx][t] = uint8_t(255 - (255 * s) / (s + w + 1));
      int32_t W[10];
      int32_t sum = 0;
      for (int32_t k = 0; k < 10; k++) {
        W[k] = k == t ? 0 : 100 * m.modeStats[ctx][k][1];
        sum += W[k];
      }
      uint8_t* p = m.modeTreeProbs[ctx][t];
      p[0] = uint8_t(1 + 255 * (W[0] + W[2] + W[3] + W[4]) / (sum + 1));
      p[1] = uint8_t(1 + 255 * (W[0] + W[2]) / (W[0] + W[2] + W[3] + W[4] + 1));
      p[2] = uint8_t(1 + 255 * (W[1] + W[7]) / (W[1] + W[5] + W[6] + W[7] + W[8] + W[9] + 1));
      p[3] = uint8_t(1 + 255 * W[0] / (W[0] + W[2] + 1));
      p[4] = uint8_t(1 + 255 * W[3] / (W[3] + W[4] + 1));
      p[5] = uint8_t(1 + 255 * W[1] / (W[1] + W[7] + 1));
      p[6] = uint8_t(1 + 255 * (W[5] + W[6]) / (W[5] + W[6] + W[8] + W[9] + 1));
      p[7] = uint8_t(1 + 255 * W[5] / (W[5] + W[6] + 1));
      p[8] = uint8_t(1 + 255 * W[8] / (W[8] + W[9] + 1));
    }
}

void vp6ParseVectorModels(VP6DecoderContext& c) {
  VP6Models& m = c.models;
  VP6BoolDecoder& d = c.main;
  for (int32_t k = 0; k < 2; k++) {
    if (boolDecoderRead(d, kVectorLongFormUpdate[k])) m.vectorLongForm[k] = readProbability7(d);
    if (boolDecoderRead(d, kVectorSignUpdate[k])) m.vectorSign[k] = readProbability7(d);
  }
  for (int32_t k = 0; k < 2; k++)
    for (int32_t i = 0; i < 7; i++)
      if (boolDecoderRead(d, kVectorShortUpdate[k][i])) m.vectorShort[k][i] = readProbability7(d);
  for (int32_t k = 0; k < 2; k++)
    for (int32_t i = 0; i < 8; i++)
      if (boolDecoderRead(d, kVectorLongBitsUpdate[k][i])) m.vectorLongBits[k][i] = readProbability7(d);
}

void vp6ParseCoeffModels(VP6DecoderContext& c, bool isInter) {
  VP6Models& m = c.models;
  VP6BoolDecoder& d = c.main;
  // One register shared by the DC and AC steps: a node not updated on a key frame takes its last value.
  uint8_t shared[11];
  std::memset(shared, 128, sizeof shared);
  for (int32_t pt = 0; pt < 2; pt++)
    for (int32_t node = 0; node < 11; node++) {
      if (boolDecoderRead(d, kDcUpdateProbs[pt][node])) {
        shared[node] = readProbability7(d);
        m.dcProbs[pt][node] = shared[node];
      } else if (!isInter) {
        m.dcProbs[pt][node] = shared[node];
      }
    }
  if (!isInter) std::memcpy(m.runProbs, kDefaultRunProbs, sizeof m.runProbs);
  if (boolDecoderRead(d, 128)) {
    for (int32_t i = 1; i < 64; i++)
      if (boolDecoderRead(d, kBandUpdateProbs[i])) m.bands[i] = uint8_t(boolDecoderReadBits(d, 4));
    vp6InitScanOrder(m, c.version);
  }
  for (int32_t r = 0; r < 2; r++)
    for (int32_t node = 0; node < 14; node++)
      if (boolDecoderRead(d, kRunUpdateProbs[r][node])) m.runProbs[r][node] = readProbability7(d);
  for (int32_t ctx = 0; ctx < 3; ctx++)
    for (int32_t pt = 0; pt < 2; pt++)
      for (int32_t g = 0; g < 6; g++)
        for (int32_t node = 0; node < 11; node++) {
          if (boolDecoderRead(d, kVp6AcUpdateProbs[ctx][pt][g][node])) {
            shared[node] = readProbability7(d);
            m.acProbs[pt][ctx][g][node] = shared[node];
          } else if (!isInter) {
            m.acProbs[pt][ctx][g][node] = shared[node];
          }
        }
  vp6DeriveDcContextProbs(m);
}

void vp6DeriveDcContextProbs(VP6Models& m) {
  for (int32_t pt = 0; pt < 2; pt++)
    for (int32_t ctx = 0; ctx < 3; ctx++)
      for (int32_t k = 0; k < 5; k++) {
        const int32_t mult = kDcContextCoefficients[k][ctx][0], add = kDcContextCoefficients[k][ctx][1];
        m.dcContextProbs[pt][ctx][k] = clampProbability(add + ((mult * m.dcProbs[pt][k] + 128) >> 8));
      }
}

void vp6InitScanOrder(VP6Models& m, int32_t version) {
  m.scanOrder[0] = 0;
  int32_t next = 1;
  for (int32_t band = 0; band < 16; band++)
    for (int32_t p = 1; p < 64; p++)
      if (m.bands[p] == band) m.scanOrder[next++] = uint8_t(p);
  int32_t largest = 0;
  for (int32_t i = 0; i < 64; i++) {
    if (m.scanOrder[i] > largest) largest = m.scanOrder[i];
    m.selectorOf[i] = uint8_t(largest + (version > 6 ? 1 : 0));
  }
}

void vp6TokenWeights(const uint8_t* P, uint32_t w[12]) {
  auto Q = [&](int32_t k) { return uint32_t(255 - P[k]); };
  const uint32_t b = (Q(0) * Q(2)) >> 8, c = (b * P[3]) >> 8, c2 = (c * Q(4)) >> 8;
  const uint32_t b2 = (b * Q(3)) >> 8, d = (b2 * P[6]) >> 8, b3 = (b2 * Q(6)) >> 8, e = (b3 * P[8]) >> 8;
  const uint32_t b4 = (b3 * Q(8)) >> 8;
  w[11] = (uint32_t(P[0]) * P[1]) >> 8;  // EOB
  w[0] = (P[0] * Q(1)) >> 8;             // ZERO
  w[1] = (Q(0) * P[2]) >> 8;             // ONE
  w[2] = (c * P[4]) >> 8;
  w[3] = (c2 * P[5]) >> 8;
  w[4] = (c2 * Q(5)) >> 8;
  w[5] = (d * P[7]) >> 8;
  w[6] = (d * Q(7)) >> 8;
  w[7] = (e * P[9]) >> 8;
  w[8] = (e * Q(9)) >> 8;
  w[9] = (b4 * P[10]) >> 8;
  w[10] = (b4 * Q(10)) >> 8;
}

void vp6RunWeights(const uint8_t* P, uint32_t w[9]) {
  auto Q = [&](int32_t k) { return uint32_t(255 - P[k]); };
  const uint32_t a = (uint32_t(P[0]) * P[1]) >> 8, b = (P[0] * Q(1)) >> 8;
  const uint32_t g = (Q(0) * P[4]) / 256, c = (g * P[5]) >> 8, d = (g * Q(5)) >> 8;
  w[0] = (a * P[2]) >> 8;
  w[1] = (a * Q(2)) >> 8;
  w[2] = (b * P[3]) >> 8;
  w[3] = (b * Q(3)) >> 8;
  w[4] = (c * P[6]) >> 8;
  w[5] = (c * Q(6)) >> 8;
  w[6] = (d * P[7]) >> 8;
  w[7] = (d * Q(7)) >> 8;
  w[8] = (Q(0) * Q(4)) >> 8;
}

void vp6BuildHuffmanTree(const uint32_t* weights, int32_t n, uint16_t* tree) {
  struct Entry {
    uint32_t weight;
    uint16_t code;
  };
  Entry list[16];
  int32_t count = 0;
  // In front of the first entry whose weight is greater than or equal: of equal weights the later one leads.
  auto insert = [&](uint32_t weight, uint16_t code) {
    int32_t at = 0;
    while (at < count && list[at].weight < weight) at++;
    for (int32_t k = count; k > at; k--) list[k] = list[k - 1];
    list[at] = {weight, code};
    count++;
  };
  for (int32_t i = 0; i < n; i++) insert(weights[i] ? weights[i] : 1, uint16_t(2 * i + 1));
  for (int32_t k = n - 2; k >= 0; k--) {
    const Entry a = list[0], b = list[1];
    for (int32_t j = 2; j < count; j++) list[j - 2] = list[j];
    count -= 2;
    tree[2 * k] = a.code;
    tree[2 * k + 1] = b.code;
    insert(a.weight + b.weight, uint16_t(2 * k));
  }
}

void vp6BuildHuffmanTrees(VP6Models& m) {
  uint32_t w[12];
  for (int32_t pt = 0; pt < 2; pt++) {
    vp6TokenWeights(m.dcProbs[pt], w);
    vp6BuildHuffmanTree(w, 12, m.dcTree[pt]);
    vp6RunWeights(m.runProbs[pt], w);
    vp6BuildHuffmanTree(w, 9, m.runTree[pt]);
    for (int32_t ctx = 0; ctx < 3; ctx++)
      for (int32_t g = 0; g < 6; g++) {
        vp6TokenWeights(m.acProbs[pt][ctx][g], w);
        vp6BuildHuffmanTree(w, 12, m.acTree[pt][ctx][g]);
      }
  }
}

}  // namespace coreplayer::vcodec::vp6
