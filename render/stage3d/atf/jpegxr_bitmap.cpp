// The JPEG XR bitmap decode: the library's pixels in the file's own format, brought to 8 bits a channel
// (16-bit samples shifted right by 8, 5- and 6-bit ones widened; floating and fixed-point colours through
// the sRGB transfer curve, their alpha and premultiplied floating colour linear), CMYK turned into red,
// green and blue (255 − K − C and so on, not below 0), and premultiplied by alpha as the surface requires.
// Interleaved alpha multiplies with (A × c) >> 8; a planar alpha image with the rounded form; a format
// already premultiplied only has its colours bounded by alpha.
#include "render/stage3d/atf/jpegxr_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_host.h"
#include "render/stage3d/atf/jpegxr_library.h"

namespace coreplayer {
namespace jpegxr_bitmap {

float halfToFloat(uint32_t h) {
  const uint32_t sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float v;
  if (exponent == 0)
    v = std::ldexp(float(mantissa), -24);
  else if (exponent == 31)
    v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
  else
    v = std::ldexp(float(mantissa | 1024), int(exponent) - 25);
  return sign ? -v : v;
}

// A floating value as an 8-bit channel: linear (alpha) or through the sRGB transfer curve (colour); NaN
// and values below 0 give 0.
int floatTo8Bits(float x, bool linear) {
  if (!(x > 0)) return 0;
  if (!linear) x = x <= 0.003130805f ? 12.92f * x : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f;
  return int(std::lround(std::clamp(x * 255.0f, 0.0f, 255.0f)));
}

// Sample i of the pixel at `in`, at 8 bits.
int sampleTo8Bits(const JpegXrPixelLayout& layout, const uint8_t* in, int i, bool alpha) {
  if (layout.sample == JpegXrPixelLayout::kByte) return in[i];
  const bool linear = alpha || layout.linearColour;
  if (layout.sample == JpegXrPixelLayout::kFloat) {
    float f;
    std::memcpy(&f, in + 4 * i, 4);
    return floatTo8Bits(f, linear);
  }
  if (layout.sample == JpegXrPixelLayout::kFixed32) {
    int32_t v;
    std::memcpy(&v, in + 4 * i, 4);
    return floatTo8Bits(float(std::ldexp(double(v), -24)), linear);
  }
  const uint32_t w = uint32_t(in[2 * i] | in[2 * i + 1] << 8);
  switch (layout.sample) {
    case JpegXrPixelLayout::kHalf:
      return floatTo8Bits(halfToFloat(w), linear);
    case JpegXrPixelLayout::kFixed16:
      return floatTo8Bits(std::ldexp(float(int16_t(w)), -13), linear);
    default:
      return int(w >> 8);
  }
}

}  // namespace jpegxr_bitmap

JpegXrBitmapDecoder::JpegXrBitmapDecoder(BitmapBits* bits, const uint8_t* data, size_t length,
                                         ImageHost* host)
    : bits_(bits), data_(data), length_(length), host_(host) {}

bool JpegXrBitmapDecoder::readHeader(bool* separateAlpha) {
  headerRead_ = false;
  if (!parseJpegXrContainer(data_, length_, &container_)) return false;
  const bool accepted =
      host_ ? host_->checkImageSize(width(), height()) != 0 : bitmapSizeAllowed(width(), height());
  if (!accepted) return false;
  const JpegXrPixelLayout* layout =
      container_.knownGuid ? jpegXrPixelLayout(container_.pixelFormat) : nullptr;
  hasAlpha_ = container_.hasAlphaImage() || (layout && layout->alpha);
  if (separateAlpha) *separateAlpha = container_.hasAlphaImage();
  headerRead_ = true;
  return true;
}

bool JpegXrBitmapDecoder::decode() {
  if (!headerRead_) {
    readHeader();
    return false;
  }
  JpegXrPixels px;
  if (!decodeJpegXrPixels(data_, length_, container_, &px)) return false;
  if (!bits_->allocBits(bm32Bit, width(), height(), nullptr, false, false)) return false;
  bits_->lockBits(true);
  uint8_t* base = bits_->lockedPixels();
  if (!base) {
    bits_->unlockBits();
    return false;
  }
  const JpegXrPixelLayout& layout = *jpegXrPixelLayout(container_.pixelFormat);
  const bool planar = container_.hasAlphaImage();
  for (uint32_t y = 0; y < px.height; ++y) {
    uint8_t* out = base + size_t(y) * bits_->rowBytes();
    const uint8_t* row = px.bytes.data() + size_t(y) * px.width * px.bytesPerPixel;
    if (layout.sample == JpegXrPixelLayout::kBit) {
      // One bit a pixel: 1 is black, 0 white; opaque.
      for (uint32_t x = 0; x < px.width; ++x, out += 4) {
        const uint8_t grey = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        out[0] = out[1] = out[2] = grey, out[3] = 255;
      }
      continue;
    }
    const uint8_t* in = row;
    for (uint32_t x = 0; x < px.width; ++x, out += 4, in += px.bytesPerPixel) {
      // The pixel's samples at 8 bits: the first five, and the alpha sample, which ends the pixel.
      int s[5] = {0, 0, 0, 0, 0};
      const int samples = int(layout.bytesPerPixel / layout.sampleBytes());
      for (int i = 0; i < samples && i < 5; ++i)
        s[i] = jpegxr_bitmap::sampleTo8Bits(layout, in, i, layout.alpha && i == samples - 1);
      const int lastSample = layout.alpha ? jpegxr_bitmap::sampleTo8Bits(layout, in, samples - 1, true) : 255;
      int b = 0, g = 0, r = 0, a = 255;
      switch (layout.model) {
        case JpegXrPixelLayout::kGray:
          b = g = r = s[0];
          break;
        case JpegXrPixelLayout::kPacked555:
        case JpegXrPixelLayout::kPacked565: {
          const int w = in[0] | in[1] << 8;
          if (layout.model == JpegXrPixelLayout::kPacked565) {
            const int r5 = w >> 11, g6 = (w >> 5) & 63, b5 = w & 31;
            r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
          } else {
            const int r5 = (w >> 10) & 31, g5 = (w >> 5) & 31, b5 = w & 31;
            r = r5 << 3 | r5 >> 2, g = g5 << 3 | g5 >> 2, b = b5 << 3 | b5 >> 2;
          }
          break;
        }
        case JpegXrPixelLayout::kBgr:
          b = s[0], g = s[1], r = s[2];
          if (layout.alpha) a = s[3];
          break;
        case JpegXrPixelLayout::kRgb:
          r = s[0], g = s[1], b = s[2];
          if (layout.alpha) a = s[3];
          break;
        case JpegXrPixelLayout::kChannels:
          r = s[0], g = s[1], b = s[2];
          a = lastSample;
          break;
        case JpegXrPixelLayout::kRgbe: {
          // Each colour is c × 2^(E − 136), a floating colour.
          auto colour = [&](int c) {
            return jpegxr_bitmap::floatTo8Bits(std::ldexp(float(c), s[3] - 136), false);
          };
          r = colour(s[0]), g = colour(s[1]), b = colour(s[2]);
          break;
        }
        case JpegXrPixelLayout::kCmyk:
          r = std::max(0, 255 - s[3] - s[0]), g = std::max(0, 255 - s[3] - s[1]),
          b = std::max(0, 255 - s[3] - s[2]);
          if (layout.alpha) a = s[4];
          break;
      }
      if (layout.alpha) {
        auto mul = [a](int c) { return (a * c + ((a * c) >> 8) + 1) >> 8; };
        if (planar && layout.linearColour) {
          // A separate alpha image over linear colour: the colour through the sRGB curve, then times alpha.
          auto curve = [](int c) { return jpegxr_bitmap::floatTo8Bits(float(c) / 255.0f, false); };
          b = mul(curve(b)), g = mul(curve(g)), r = mul(curve(r));
        } else if (layout.premultiplied) {
          b = std::min(b, a), g = std::min(g, a), r = std::min(r, a);
        } else if (planar) {
          b = mul(b), g = mul(g), r = mul(r);
        } else {
          b = (a * b) >> 8, g = (a * g) >> 8, r = (a * r) >> 8;
        }
      }
      out[0] = uint8_t(b), out[1] = uint8_t(g), out[2] = uint8_t(r), out[3] = uint8_t(a);
    }
  }
  bits_->setHasAlpha(hasAlpha_);
  bits_->unlockBits();
  return true;
}

}  // namespace coreplayer
