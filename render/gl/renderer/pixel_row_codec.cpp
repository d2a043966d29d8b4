// Readers and writers of the source pixel layouts, and the scaling copy between two of them.
#include "render/gl/renderer/pixel_row_codec.h"

#include <algorithm>
#include <cstring>

#include "render/gl/renderer/texture_formats.h"

namespace coreplayer {

const uint8_t kDither4x4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

namespace {

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void store16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}
// A 5-bit field widened as the layouts define it (the low bits repeat the field's own low bits).
uint8_t widen5(uint32_t v) {
  return uint8_t((v << 3) | (v & 7));
}
uint8_t widen6(uint32_t v) {
  return uint8_t((v << 2) | (v & 3));
}

}  // namespace

std::unique_ptr<PixelRowCodec> PixelRowCodec::create(int32_t formatId, uint8_t* pixels, int64_t rowBytes,
                                                     int32_t width, int32_t height, const uint8_t* palette) {
  if (formatId < 0 || formatId >= kPixelNoFormat) return nullptr;
  std::unique_ptr<PixelRowCodec> codec(new PixelRowCodec);
  codec->format_ = formatId;
  codec->pixels_ = pixels;
  codec->rowBytes_ = rowBytes;
  codec->width_ = width;
  codec->height_ = height;
  codec->palette_ = palette;
  return codec;
}

std::unique_ptr<PixelRowCodec> PixelRowCodec::createStorage(int32_t row, uint8_t* pixels, int64_t rowBytes,
                                                            int32_t width, int32_t height) {
  auto codec = create(row, pixels, rowBytes, width, height, nullptr);
  if (codec) codec->glWord_ = storageRepacks(row);
  return codec;
}

void PixelRowCodec::read(int32_t x, int32_t y, int32_t count, uint8_t* out) const {
  const uint8_t* row = rowAt(y);
  for (int32_t i = 0; i < count; i++, out += 4) {
    const int32_t c = x + i;
    switch (format_) {
      case kPixelIndexed1:
      case kPixelIndexed2:
      case kPixelIndexed4:
      case kPixelIndexed8: {
        const int32_t bits = 1 << format_;
        const int64_t bit = int64_t{c} * bits;
        const uint32_t index = (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
        const uint8_t* e = palette_ + index * 4;
        out[0] = e[2], out[1] = e[1], out[2] = e[0], out[3] = e[3];
        break;
      }
      case kPixelRgba4444: {
        const uint16_t v = load16(row + c * 2);
        out[0] = uint8_t(((v >> 12) & 15) * 17), out[1] = uint8_t(((v >> 8) & 15) * 17);
        out[2] = uint8_t(((v >> 4) & 15) * 17), out[3] = uint8_t((v & 15) * 17);
        break;
      }
      case kPixelArgb1555:
      case kPixelArgb1555b:
      case kPixelXrgb1555: {
        const uint16_t v = load16(row + c * 2);
        if (glWord_) {
          out[0] = widen5(v >> 11), out[1] = widen5((v >> 6) & 31), out[2] = widen5((v >> 1) & 31);
          out[3] = (v & 1) ? 255 : 0;
          break;
        }
        out[0] = widen5((v >> 10) & 31), out[1] = widen5((v >> 5) & 31), out[2] = widen5(v & 31);
        out[3] = format_ == kPixelXrgb1555 || (v & 0x8000) ? 255 : 0;
        break;
      }
      case kPixelRgb565: {
        const uint16_t v = load16(row + c * 2);
        out[0] = widen5(v >> 11), out[1] = widen6((v >> 5) & 63), out[2] = widen5(v & 31), out[3] = 255;
        break;
      }
      case kPixelRgb888: {
        const uint8_t* p = row + c * 3;
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        break;
      }
      case kPixelBgrx8888:
      case kPixelBgra8888:
      case kPixelBgra8888b: {
        const uint8_t* p = row + c * 4;
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = format_ == kPixelBgrx8888 ? 255 : p[3];
        break;
      }
      case kPixelRgbx8888:
      case kPixelRgba8888: {
        const uint8_t* p = row + c * 4;
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = format_ == kPixelRgbx8888 ? 255 : p[3];
        break;
      }
      case kPixelAlpha8:
        out[0] = out[1] = out[2] = out[3] = row[c];
        break;
    }
  }
}

void PixelRowCodec::write(int32_t x, int32_t y, int32_t count, const uint8_t* in) {
  uint8_t* row = rowAt(y);
  for (int32_t i = 0; i < count; i++, in += 4) {
    const int32_t c = x + i;
    switch (format_) {
      case kPixelRgba4444: {
        const uint8_t d = kDither4x4[y & 3][c & 3];
        uint32_t n[4];
        for (int k = 0; k < 4; k++) n[k] = std::min<uint32_t>(in[k] + d, 255) >> 4;
        store16(row + c * 2, uint16_t(n[0] << 12 | n[1] << 8 | n[2] << 4 | n[3]));
        break;
      }
      case kPixelArgb1555:
      case kPixelArgb1555b:
      case kPixelXrgb1555: {
        uint32_t v;
        if (glWord_) {
          v = uint32_t(in[0] >> 3) << 11 | uint32_t(in[1] >> 3) << 6 | uint32_t(in[2] >> 3) << 1 |
              uint32_t(in[3] >> 7);
          store16(row + c * 2, uint16_t(v));
          break;
        }
        v = uint32_t(in[0] >> 3) << 10 | uint32_t(in[1] >> 3) << 5 | uint32_t(in[2] >> 3);
        if (format_ != kPixelXrgb1555) v |= uint32_t(in[3] >> 7) << 15;
        store16(row + c * 2, uint16_t(v));
        break;
      }
      case kPixelRgb565:
        store16(row + c * 2,
                uint16_t(uint32_t(in[0] >> 3) << 11 | uint32_t(in[1] >> 2) << 5 | uint32_t(in[2] >> 3)));
        break;
      case kPixelRgb888: {
        uint8_t* p = row + c * 3;
        p[0] = in[0], p[1] = in[1], p[2] = in[2];
        break;
      }
      case kPixelBgrx8888:
      case kPixelBgra8888:
      case kPixelBgra8888b: {
        uint8_t* p = row + c * 4;
        p[2] = in[0], p[1] = in[1], p[0] = in[2];
        if (format_ != kPixelBgrx8888)
          p[3] = in[3];
        else if (glWord_)
          p[3] = 255;
        break;
      }
      case kPixelRgbx8888:
      case kPixelRgba8888: {
        uint8_t* p = row + c * 4;
        p[0] = in[0], p[1] = in[1], p[2] = in[2];
        if (format_ == kPixelRgba8888)
          p[3] = in[3];
        else if (glWord_)
          p[3] = 255;
        break;
      }
      case kPixelAlpha8:
        row[c] = in[0];
        break;
      default:  // the palette layouts are never written
        return;
    }
  }
}

void scaleCopyPixels(const PixelRowCodec& from, PixelRowCodec& to) {
  const int32_t dw = to.width(), dh = to.height();
  if (dw <= 0 || dh <= 0 || from.width() <= 0 || from.height() <= 0) return;
  const int64_t rowStep = int64_t{from.height()} * 256 / dh;
  uint8_t run[256 * 4];
  for (int32_t i = 0; i < dh; i++) {
    const int32_t sy = int32_t((i * rowStep) >> 8);
    if (from.width() == dw) {
      for (int32_t x = 0; x < dw; x += 256) {
        const int32_t n = std::min(256, dw - x);
        from.read(x, sy, n, run);
        to.write(x, i, n, run);
      }
      continue;
    }
    const int64_t colStep = int64_t{from.width()} * 256 / dw;
    int64_t sx = 0;
    for (int32_t x = 0; x < dw; x++, sx += colStep) {
      from.read(int32_t(sx >> 8), sy, 1, run);
      to.write(x, i, 1, run);
    }
  }
}

}  // namespace coreplayer
