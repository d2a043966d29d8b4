// VP6 coefficient tokens of a macroblock's six blocks, read from the boolean decoder or from the Huffman
// partition; the DC prediction from neighbouring blocks with the contexts carried between blocks; and the
// dequantisation factors of the quantiser.
#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"

namespace coreplayer::vcodec::vp6 {

namespace {

BlockContextEntry& aboveOf(VP6DecoderContext& c, int32_t block, int32_t column) {
  if (block < 4) return c.aboveLuma[2 * column + (block & 1)];
  return c.aboveChroma[block - 4][column];
}

// CAT1..CAT6 from nodes 6..10, then the category's extra bits, most significant first.
int32_t readCategory(VP6BoolDecoder& d, const uint8_t* p) {
  int32_t category;
  if (!boolDecoderRead(d, p[6]))
    category = boolDecoderRead(d, p[7]);
  else if (!boolDecoderRead(d, p[8]))
    category = 2 + boolDecoderRead(d, p[9]);
  else
    category = 4 + boolDecoderRead(d, p[10]);
  const TokenCategory& cat = kTokenCategories[category];
  int32_t extra = 0;
  // Most significant first; bit k (of weight 2^k) has probability k.
  for (int32_t k = cat.bits - 1; k >= 0; k--) extra |= boolDecoderRead(d, cat.probs[k]) << k;
  return cat.base + extra;
}

int32_t readRun(VP6BoolDecoder& d, const uint8_t* u) {
  if (!boolDecoderRead(d, u[0])) {
    if (!boolDecoderRead(d, u[1])) return 1 + boolDecoderRead(d, u[2]);
    return 3 + boolDecoderRead(d, u[3]);
  }
  if (!boolDecoderRead(d, u[4])) {
    if (!boolDecoderRead(d, u[5])) return 5 + boolDecoderRead(d, u[6]);
    return 7 + boolDecoderRead(d, u[7]);
  }
  int32_t run = 9;
  for (int32_t k = 0; k < 6; k++) run += boolDecoderRead(d, u[8 + k]) << k;
  return run;
}

int16_t applySign(int32_t value, int32_t negative) {
  return int16_t(negative ? -value : value);
}

// A value symbol of the Huffman trees (ONE..CAT6) with its raw extra bits.
int32_t huffmanValue(VP6HuffmanReader& r, int32_t symbol) {
  int32_t value = kHuffmanTokenBase[symbol];
  if (symbol >= 5) value += int32_t(vp6HuffmanReadBits(r, symbol <= 9 ? symbol - 4 : 11));
  return value;
}

}  // namespace

void vp6DecodeTokensBool(VP6DecoderContext& c, int32_t column) {
  VP6BoolDecoder& d = c.tokensFromMain ? c.main : c.coefficientDecoder;
  const VP6Models& m = c.models;
  for (int32_t b = 0; b < 6; b++) {
    VP6BlockRecord& block = c.blocks[b];
    const int32_t pt = b < 4 ? 0 : 1;
    BlockContextEntry& above = aboveOf(c, b, column);
    BlockContextEntry& left = c.left[block.leftIndex];
    const uint8_t* dcp = m.dcContextProbs[pt][left.nonZeroDc + above.nonZeroDc];
    const uint8_t* D = m.dcProbs[pt];
    int32_t context;
    if (!boolDecoderRead(d, dcp[0])) {
      block.coefficients[0] = 0;
      left.nonZeroDc = above.nonZeroDc = 0;
      context = 0;
    } else {
      left.nonZeroDc = above.nonZeroDc = 1;
      int32_t v;
      if (!boolDecoderRead(d, dcp[2])) {
        v = 1;
        context = 1;
      } else {
        if (!boolDecoderRead(d, dcp[3]))
          v = boolDecoderRead(d, dcp[4]) ? 3 + boolDecoderRead(d, D[5]) : 2;
        else
          v = readCategory(d, D);
        context = 2;
      }
      block.coefficients[0] = applySign(v, boolDecoderReadHalf(d));
    }
    int32_t i = 1;
    while (i < 64) {
      const uint8_t* a = m.acProbs[pt][context][m.groupOf[i]];
      if (context != 0 || i == 1) {
        if (!boolDecoderRead(d, a[0])) {
          if (!boolDecoderRead(d, a[1])) break;  // EOB
          i += readRun(d, m.runProbs[i >= 6 ? 1 : 0]);
          context = 0;
          continue;  // a run carrying i past 63 ends the block
        }
      }
      int32_t v;
      if (!boolDecoderRead(d, a[2])) {
        v = 1;
        context = 1;
      } else {
        if (!boolDecoderRead(d, a[3]))
          v = boolDecoderRead(d, a[4]) ? 3 + boolDecoderRead(d, a[5]) : 2;
        else
          v = readCategory(d, a);
        context = 2;
      }
      block.coefficients[m.scanOrder[i]] = applySign(v, boolDecoderReadHalf(d));
      i++;
    }
    block.selector = m.selectorOf[i < 64 ? i : 63];
  }
}

void vp6DecodeTokensHuffman(VP6DecoderContext& c, int32_t column) {
  (void)column;  // the Huffman coding has no neighbour contexts
  VP6HuffmanReader& r = c.huffmanReader;
  VP6Models& m = c.models;
  for (int32_t b = 0; b < 6; b++) {
    VP6BlockRecord& block = c.blocks[b];
    const int32_t pt = b < 4 ? 0 : 1;
    int32_t context = 0;
    int32_t i = 1;
    bool done = false;
    if (m.dcZeroRun[pt] > 0) {
      m.dcZeroRun[pt]--;
      block.coefficients[0] = 0;
    } else {
      const int32_t symbol = vp6HuffmanReadSymbol(r, m.dcTree[pt]);
      if (symbol == 11) {
        block.coefficients[0] = 0;
        i = 0;
        done = true;
      } else if (symbol == 0) {
        block.coefficients[0] = 0;
        m.dcZeroRun[pt] = vp6HuffmanRunCount(r) - 1;
      } else {
        const int32_t v = huffmanValue(r, symbol);
        block.coefficients[0] = applySign(v, int32_t(vp6HuffmanReadBits(r, 1)));
        context = v == 1 ? 1 : 2;
      }
    }
    if (!done && m.acZeroRun[pt] > 0) {
      m.acZeroRun[pt]--;
      done = true;
    }
    while (!done && i < 64) {
      const int32_t symbol = vp6HuffmanReadSymbol(r, m.acTree[pt][context][m.groupOf[i]]);
      if (symbol == 0) {
        const int32_t run = vp6HuffmanReadSymbol(r, m.runTree[i >= 6 ? 1 : 0]);
        i += run < 8 ? run + 1 : 9 + int32_t(vp6HuffmanReadBits(r, 6));
        context = 0;
      } else if (symbol == 11) {
        if (i == 1) m.acZeroRun[pt] = vp6HuffmanRunCount(r) - 1;
        break;
      } else {
        const int32_t v = huffmanValue(r, symbol);
        block.coefficients[m.scanOrder[i]] = applySign(v, int32_t(vp6HuffmanReadBits(r, 1)));
        context = v == 1 ? 1 : 2;
        i++;
      }
    }
    block.selector = m.selectorOf[i < 64 ? i : 63];
  }
}

void vp6PredictDc(VP6DecoderContext& c, int32_t column) {
  const uint16_t r = uint16_t(vp6ReferenceOfType(c.currentType));
  for (int32_t b = 0; b < 6; b++) {
    VP6BlockRecord& block = c.blocks[b];
    BlockContextEntry& above = aboveOf(c, b, column);
    BlockContextEntry& left = c.left[block.leftIndex];
    int32_t predictor;
    if (above.reference == r && left.reference == r)
      predictor = (above.dc + left.dc) / 2;
    else if (above.reference == r)
      predictor = above.dc;
    else if (left.reference == r)
      predictor = left.dc;
    else
      predictor = c.lastDc[block.plane][r];
    const int16_t dc = int16_t(block.coefficients[0] + predictor);
    block.coefficients[0] = dc;
    c.lastDc[block.plane][r] = above.dc = left.dc = dc;
    above.reference = left.reference = r;
  }
}

void vp6ResetAboveContexts(VP6DecoderContext& c) {
  const int32_t luma = c.blockColumns + 8, chroma = c.blockColumns / 2 + 8;
  for (int32_t i = 0; i < luma; i++) c.aboveLuma[i] = {};
  for (auto* plane : c.aboveChroma)
    for (int32_t i = 0; i < chroma; i++) plane[i] = {};
  for (auto& plane : c.lastDc)
    for (auto& v : plane) v = 0;
  c.lastDc[1][0] = c.lastDc[2][0] = 128;
}

void vp6ResetLeftContexts(VP6DecoderContext& c) {
  for (auto& entry : c.left) entry = {};
}

}  // namespace coreplayer::vcodec::vp6
