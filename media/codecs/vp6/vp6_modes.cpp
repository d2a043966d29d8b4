// Macroblock types and motion vectors of VP6 inter frames: the candidate search among decoded neighbours,
// the type tree, vector deltas, the four-vector type and the range check that ends a frame whose vectors
// point too far.
#include "media/codecs/vp6/vp6_context.h"

namespace coreplayer::vcodec::vp6 {

namespace {

// Reference frame by macroblock type: 0 none (intra), 1 previous, 2 golden.
constexpr uint8_t kReferenceOfType[10] = {1, 0, 1, 1, 1, 2, 2, 1, 2, 2};

// A window of `size` quarter pixels at (x, y) is inside the allowed area. The horizontal window reaches 46
// pixels past the bordered frame; the frame stores carry guard bytes for it.
bool inRange(const VP6DecoderContext& c, int32_t x, int32_t y, int32_t size) {
  return x >= 8 && x + size < c.vectorLimitX && y >= 8 && y + size < c.vectorLimitY;
}

VP6Vector predictorOf(const VP6Candidates& candidates) {
  return candidates.nearestIndex < 2 ? candidates.nearest : VP6Vector{};
}

// The vector of a previous-frame type: a delta (2), the nearest (3) or the near candidate (4); else zero.
VP6Vector previousFrameVector(VP6DecoderContext& c, uint8_t type) {
  switch (type) {
    case 2:
      return vp6ReadVector(c, predictorOf(c.previousCandidates));
    case 3:
      return c.previousCandidates.nearest;
    case 4:
      return c.previousCandidates.near;
    default:
      return {};
  }
}

}  // namespace

int32_t vp6ReferenceOfType(uint8_t type) {
  return type < 10 ? kReferenceOfType[type] : 0;
}

int16_t vp6FourVectorChroma(int32_t sum) {
  return int16_t(sum >= 0 ? (sum + 2) >> 2 : (sum + 1) >> 2);
}

void vp6FindVectorCandidates(VP6DecoderContext& c, int32_t row, int32_t column, int32_t reference) {
  VP6Candidates& out = reference == 2 ? c.goldenCandidates : c.previousCandidates;
  out = {};
  const int32_t at = row * c.mbColumnsBordered + column;
  int32_t found = 0;
  for (int32_t i = 0; i < 12; i++) {
    const int32_t position = at + c.neighbourOffsets[i];
    if (vp6ReferenceOfType(c.mbTypes[position]) != reference) continue;
    const VP6Vector v = c.mbVectors[position];
    if (v.isZero()) continue;
    if (found == 0) {
      out.nearest = v;
      out.nearestIndex = i;
      found = 1;
    } else if (!(v == out.nearest)) {
      out.near = v;
      found = 2;
      break;
    }
  }
  if (reference == 1) c.modeContext = found == 0 ? 1 : found == 1 ? 2 : 0;
}

uint8_t vp6ReadMacroblockType(VP6DecoderContext& c, uint8_t previousType, int32_t modeContext) {
  VP6BoolDecoder& d = c.main;
  const VP6Models& m = c.models;
  if (boolDecoderRead(d, m.sameTypeProb[modeContext][previousType])) return previousType;
  const uint8_t* t = m.modeTreeProbs[modeContext][previousType];
  if (!boolDecoderRead(d, t[0])) {
    if (boolDecoderRead(d, t[1])) return uint8_t(3 + boolDecoderRead(d, t[4]));
    return uint8_t(2 * boolDecoderRead(d, t[3]));
  }
  if (!boolDecoderRead(d, t[2])) return boolDecoderRead(d, t[5]) ? 7 : 1;
  if (boolDecoderRead(d, t[6])) return uint8_t(8 + boolDecoderRead(d, t[8]));
  return uint8_t(5 + boolDecoderRead(d, t[7]));
}

VP6Vector vp6ReadVector(VP6DecoderContext& c, VP6Vector predictor) {
  VP6BoolDecoder& d = c.main;
  const VP6Models& m = c.models;
  int32_t delta[2];
  for (int32_t k = 0; k < 2; k++) {
    int32_t v = 0;
    if (boolDecoderRead(d, m.vectorLongForm[k])) {
      for (int32_t b = 0; b < 3; b++) v |= boolDecoderRead(d, m.vectorLongBits[k][b]) << b;
      for (int32_t b = 7; b > 3; b--) v |= boolDecoderRead(d, m.vectorLongBits[k][b]) << b;
      if (!(v & 0xF0) || boolDecoderRead(d, m.vectorLongBits[k][3])) v |= 8;
    } else {
      const uint8_t* s = m.vectorShort[k];
      if (!boolDecoderRead(d, s[0]))
        v = boolDecoderRead(d, s[1]) ? 2 + boolDecoderRead(d, s[3]) : boolDecoderRead(d, s[2]);
      else
        v = boolDecoderRead(d, s[4]) ? 6 + boolDecoderRead(d, s[6]) : 4 + boolDecoderRead(d, s[5]);
    }
    if (v && boolDecoderRead(d, m.vectorSign[k])) v = -v;
    delta[k] = v;
  }
  return {int16_t(predictor.x + delta[0]), int16_t(predictor.y + delta[1])};
}

uint8_t vp6ReadBlockType(VP6DecoderContext& c) {
  static constexpr uint8_t kMap[4] = {0, 2, 3, 4};
  return kMap[boolDecoderReadBits(c.main, 2)];
}

int32_t vp6ParseMacroblockMode(VP6DecoderContext& c, int32_t row, int32_t column) {
  const int32_t at = row * c.mbColumnsBordered + column;
  vp6FindVectorCandidates(c, row, column, 1);
  const uint8_t type = vp6ReadMacroblockType(c, c.previousType, c.modeContext);
  c.mbTypes[at] = type;
  c.previousType = type;
  c.currentType = type;
  const int32_t x = 64 * column + 192, y = 64 * row;

  if (type == 7) {
    uint8_t types[4];
    for (auto& t : types) t = vp6ReadBlockType(c);
    int32_t sumX = 0, sumY = 0;
    for (int32_t b = 0; b < 4; b++) {
      const VP6Vector v = previousFrameVector(c, types[b]);
      const int32_t bx = x + (b & 1 ? 32 : 0) + v.x, by = y + (b & 2 ? 32 : 0) + v.y;
      if (!inRange(c, bx, by, 32)) return 0;
      c.blocks[b].type = 7;
      c.blocks[b].vx = v.x;
      c.blocks[b].vy = v.y;
      sumX += v.x;
      sumY += v.y;
      if (b == 3) c.mbVectors[at] = v;
    }
    for (int32_t b = 4; b < 6; b++) {
      c.blocks[b].type = 7;
      c.blocks[b].vx = vp6FourVectorChroma(sumX);
      c.blocks[b].vy = vp6FourVectorChroma(sumY);
    }
    return 1;
  }

  VP6Vector v = previousFrameVector(c, type);
  switch (type) {
    case 6:
      vp6FindVectorCandidates(c, row, column, 2);
      v = vp6ReadVector(c, predictorOf(c.goldenCandidates));
      break;
    case 8:
    case 9:
      vp6FindVectorCandidates(c, row, column, 2);
      v = type == 8 ? c.goldenCandidates.nearest : c.goldenCandidates.near;
      break;
    default:
      break;  // 0, 1 and 5: the zero vector
  }
  for (auto& block : c.blocks) {
    block.type = type;
    block.vx = v.x;
    block.vy = v.y;
  }
  c.mbVectors[at] = v;
  return inRange(c, x + v.x, y + v.y, 64) ? 1 : 0;
}

}  // namespace coreplayer::vcodec::vp6
