// Colour-transform concatenation: per channel offset = o1 + (m1 * o2) >> 8 and multiplier = (m1 * m2) >> 8,
// both kept as 16-bit values, then the flags are recomputed from the result.
#include "player/movie/geom/color.h"

namespace coreplayer {

namespace {

int16_t low16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

void combine(int16_t outerMul, int16_t outerAdd, int16_t innerMul, int16_t innerAdd, int16_t* mul,
             int16_t* add) {
  *add = low16(outerAdd + ((int32_t{outerMul} * innerAdd) >> 8));
  *mul = low16((int32_t{outerMul} * innerMul) >> 8);
}

}  // namespace

void ColorTransform::updateFlags() {
  flags = 0;
  if (alphaMul != 256 || redMul != 256 || greenMul != 256 || blueMul != 256) flags |= kHasMultiply;
  if (alphaAdd != 0 || redAdd != 0 || greenAdd != 0 || blueAdd != 0) flags |= kHasAdd;
}

void ColorTransform::concatInto(ColorTransform* out, const ColorTransform& first,
                                const ColorTransform& second) {
  if (second.isIdentity()) {
    *out = first;
    return;
  }
  if (first.isIdentity()) {
    *out = second;
    return;
  }
  ColorTransform r;
  combine(first.alphaMul, first.alphaAdd, second.alphaMul, second.alphaAdd, &r.alphaMul, &r.alphaAdd);
  combine(first.redMul, first.redAdd, second.redMul, second.redAdd, &r.redMul, &r.redAdd);
  combine(first.greenMul, first.greenAdd, second.greenMul, second.greenAdd, &r.greenMul, &r.greenAdd);
  combine(first.blueMul, first.blueAdd, second.blueMul, second.blueAdd, &r.blueMul, &r.blueAdd);
  r.updateFlags();
  *out = r;
}

void ColorTransform::concat(const ColorTransform& other) {
  concatInto(this, *this, other);
}

uint32_t ColorTransform::apply(const ColorTransform& t, uint32_t argb) {
  if (t.flags == 0) return argb;
  auto channel = [](uint32_t c, int32_t mul, int32_t add) -> uint32_t {
    auto v = static_cast<int16_t>(add + ((static_cast<int32_t>(c) * mul) >> 8));
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v);
  };
  return channel(argb >> 24, t.alphaMul, t.alphaAdd) << 24 |
         channel(argb >> 16 & 0xFF, t.redMul, t.redAdd) << 16 |
         channel(argb >> 8 & 0xFF, t.greenMul, t.greenAdd) << 8 | channel(argb & 0xFF, t.blueMul, t.blueAdd);
}

}  // namespace coreplayer
