// The small fixed records that SWF tags embed everywhere: RECT, MATRIX, CXFORM (with and without alpha),
// RGB/RGBA colours and the sound-info block. Bit-level records start with resetBits and end aligned to a
// byte.
#include <algorithm>

#include "player/movie/swf/swf_bit_parser.h"

namespace coreplayer {

void SwfBitParser::readRect(SRECT* out) {
  resetBits();
  int n = static_cast<int>(getUBits(5));
  out->xmin = getSBits(n);
  out->xmax = getSBits(n);
  out->ymin = getSBits(n);
  out->ymax = getSBits(n);
  alignToByte();
}

void SwfBitParser::readMatrix(MATRIX* out) {
  resetBits();
  MATRIX m;  // identity, fixed form
  if (getBit()) {
    int n = static_cast<int>(getUBits(5));
    m.a = getSBits(n);
    m.d = getSBits(n);
  }
  if (getBit()) {
    int n = static_cast<int>(getUBits(5));
    m.b = getSBits(n);
    m.c = getSBits(n);
  }
  int n = static_cast<int>(getUBits(5));
  m.tx = getSBits(n);
  m.ty = getSBits(n);
  *out = m;
  alignToByte();
  if (presentLength() < position) error = true;
}

void SwfBitParser::readMatrixBounded(MATRIX* out) {
  if (error || position < 0 || position >= presentLength()) {
    error = true;
    return;
  }
  readMatrix(out);
  if (end < position) error = true;
}

void SwfBitParser::readColorTransform(ColorTransform* out, bool withAlpha) {
  resetBits();
  ColorTransform cx;
  // HasAddTerms comes first, so it lands in bit 1 and HasMultTerms in bit 0.
  cx.flags = static_cast<int32_t>(getUBits(2));
  int n = static_cast<int>(getUBits(4));
  if (cx.flags & ColorTransform::kHasMultiply) {
    cx.redMul = static_cast<int16_t>(getSBits(n));
    cx.greenMul = static_cast<int16_t>(getSBits(n));
    cx.blueMul = static_cast<int16_t>(getSBits(n));
    if (withAlpha) cx.alphaMul = static_cast<int16_t>(getSBits(n));
  }
  if (cx.flags & ColorTransform::kHasAdd) {
    cx.redAdd = static_cast<int16_t>(getSBits(n));
    cx.greenAdd = static_cast<int16_t>(getSBits(n));
    cx.blueAdd = static_cast<int16_t>(getSBits(n));
    if (withAlpha) cx.alphaAdd = static_cast<int16_t>(getSBits(n));
  }
  *out = cx;
  alignToByte();
}

void SwfBitParser::readColorTransformBounded(ColorTransform* out, bool withAlpha) {
  if (position < 0 || position > presentLength()) {
    error = true;
    return;
  }
  readColorTransform(out, withAlpha);
  if (presentLength() < position || end < position) error = true;
}

SRGB SwfBitParser::readRGBA(bool withAlpha) {
  uint32_t r = readByte(), g = readByte(), b = readByte();
  uint32_t a = withAlpha ? readByte() : 0xFF;
  return a << 24 | r << 16 | g << 8 | b;
}

void SwfBitParser::readColor16(Color16* out, bool withAlpha) {
  out->red = readByte();
  out->green = readByte();
  out->blue = readByte();
  out->alpha = withAlpha ? readByte() : 255;
}

void SwfBitParser::readSoundInfo(SoundInfo* out) {
  uint8_t flags = readByte();
  if (!out) {
    if (flags & 0x01) skip(4);
    if (flags & 0x02) skip(4);
    if (flags & 0x04) skip(2);
    if (flags & 0x08) {
      int32_t count = readByte();
      skip(8 * count);
    }
    return;
  }
  out->syncFlags = static_cast<uint8_t>(flags >> 4);
  if (flags & 0x01) out->inPoint = readU32();
  if (flags & 0x02) out->outPoint = readU32();
  if (flags & 0x04) out->loopCount = readU16();
  if (flags & 0x08) {
    int count = readByte();
    // Every point is consumed so that the reader ends after the record; only the first eight are kept.
    for (int i = 0; i < count; i++) {
      SoundEnvelopePoint point;
      point.position = readU32();
      point.leftLevel = readU16();
      point.rightLevel = readU16();
      if (i < SoundInfo::kMaxEnvelopePoints) out->envelope[i] = point;
    }
    out->envelopeCount = static_cast<uint8_t>(std::min(count, SoundInfo::kMaxEnvelopePoints));
  }
}

}  // namespace coreplayer
