// The PNG decoder: chunk walk, header, the inflate into one buffer, unfiltering, Adam7 placement and the
// pixel conversion with colour key, gamma and premultiplication.
#include "media/codecs/png_decoder.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_host.h"

namespace coreplayer {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint32_t chunkType(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint8_t(t[3]);
}
constexpr uint32_t kIHDR = chunkType("IHDR");
constexpr uint32_t kIDAT = chunkType("IDAT");
constexpr uint32_t kIEND = chunkType("IEND");
constexpr uint32_t kPLTE = chunkType("PLTE");
constexpr uint32_t kGAMA = chunkType("gAMA");
constexpr uint32_t kTRNS = chunkType("tRNS");

// Adam7: first column, column step, first row, row step; pass 0 is the whole image.
constexpr int kFirstColumn[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr int kColumnStep[8] = {1, 8, 8, 4, 4, 2, 2, 1};
constexpr int kFirstRow[8] = {0, 0, 0, 4, 0, 2, 0, 1};
constexpr int kRowStep[8] = {1, 8, 8, 8, 4, 4, 2, 2};

uint32_t readU32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t readU16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}

// Grey samples of depths below 8 widened to 8 bits.
uint32_t widenSample(uint32_t v, int depth) {
  switch (depth) {
    case 1:
      return v ? 255 : 0;
    case 2:
      return v * 85;
    case 4:
      return v * 17;
    default:
      return v;
  }
}

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

void unfilter(uint8_t* row, const uint8_t* prior, int64_t bytes, int64_t bpp) {
  const uint8_t filter = row[-1];
  switch (filter) {
    case 1:
      for (int64_t i = bpp; i < bytes; i++) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case 2:
      if (prior)
        for (int64_t i = 0; i < bytes; i++) row[i] = uint8_t(row[i] + prior[i]);
      break;
    case 3:
      for (int64_t i = 0; i < bytes; i++) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = prior ? prior[i] : 0;
        row[i] = uint8_t(row[i] + ((left + up) >> 1));
      }
      break;
    case 4:
      for (int64_t i = 0; i < bytes; i++) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = prior ? prior[i] : 0;
        const int upLeft = prior && i >= bpp ? prior[i - bpp] : 0;
        row[i] = uint8_t(row[i] + paeth(left, up, upLeft));
      }
      break;
    default:
      break;
  }
}

struct Inflater {
  z_stream z{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
};

}  // namespace

PngDecoder::PngDecoder(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host)
    : bits_(bits), host_(host), length_(data ? length : 0), data_(data) {}

int PngDecoder::channels() const {
  switch (colorType_) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

int64_t PngDecoder::readChunk(uint32_t* type) {
  const uint64_t start = position_;
  if (start + 8 >= length_) return -1;
  const uint64_t length = readU32(data_ + start);
  const uint64_t dataEnd = start + 8 + length;
  if (length > 0x7FFFFFFF || dataEnd + 4 > length_) return -1;
  *type = readU32(data_ + start + 4);
  const uLong crc = crc32(crc32(0, nullptr, 0), data_ + start + 4, static_cast<uInt>(length + 4));
  if (crc != readU32(data_ + dataEnd) || *type == kIEND) return -1;
  position_ = start + 8;
  return static_cast<int64_t>(length);
}

int64_t PngDecoder::passSize(int pass) {
  const int64_t w = width_, h = height_;
  const int64_t passWidth = (w + kColumnStep[pass] - kFirstColumn[pass] - 1) / kColumnStep[pass];
  passRows_ = (h + kRowStep[pass] - kFirstRow[pass] - 1) / kRowStep[pass];
  const int64_t sampleBytes = ((passWidth * bitDepth_ + 7) >> 3) * channels();
  passRowBytes_ = sampleBytes + 1;
  bytesPerPixel_ = ((bitDepth_ + 7) / 8) * channels();
  if (bytesPerPixel_ < 1) bytesPerPixel_ = 1;
  if (passRows_ <= 0 || sampleBytes <= 0) {
    passRows_ = 0;
    return 0;
  }
  return passRowBytes_ * passRows_;
}

bool PngDecoder::readHeader() {
  hasAlpha_ = false;
  if (length_ < 8 || std::memcmp(data_, kSignature, 8) != 0) return false;
  position_ = 8;
  uint32_t type = 0;
  if (readChunk(&type) != 13 || type != kIHDR) return false;
  header_ = data_ + position_;
  const int32_t w = static_cast<int32_t>(readU32(header_));
  const int32_t h = static_cast<int32_t>(readU32(header_ + 4));
  if (w < 1 || h < 1) return false;
  if (host_ ? host_->checkImageSize(w, h) == 0 : !bitmapSizeAllowed(w, h)) return false;
  width_ = w;
  height_ = h;
  bitDepth_ = header_[8];
  colorType_ = header_[9];
  const uint8_t d = bitDepth_;
  switch (colorType_) {
    case 0:
      if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) return false;
      break;
    case 3:
      if (d != 1 && d != 2 && d != 4 && d != 8) return false;
      break;
    case 2:
      if (d != 8 && d != 16) return false;
      break;
    case 4:
    case 6:
      if (d != 8 && d != 16) return false;
      hasAlpha_ = true;
      break;
    default:
      return false;
  }
  if (header_[10] != 0 || header_[11] != 0 || header_[12] > 1) return false;
  interlace_ = header_[12];
  afterHeader_ = position_ + 13 + 4;
  position_ = afterHeader_;
  for (int64_t n; (n = readChunk(&type)) >= 0;) {
    if (type == kTRNS) hasAlpha_ = true;
    position_ += static_cast<size_t>(n) + 4;
  }
  position_ = afterHeader_;
  return true;
}

bool PngDecoder::readGamma(const uint8_t* p) {
  const uint32_t raw = readU32(p);
  // A gamma of 0 has no exponent: the chunk is ignored.
  if (raw == 0) return true;
  const double g = raw / 100000.0;
  double e = 1.0 / (g * 2.2);
  const bool modern = !host_ || host_->contentVersion() >= 13;
  if (modern && std::fabs(e - 1.0) < 0.05) e = 1.0;
  for (int i = 0; i < 256; i++) {
    const double v = std::pow(i / (modern ? 255.0 : 256.0), e) * 255.0;
    gamma_[i] = static_cast<uint8_t>(v > 255.0 ? 255.0 : v);
  }
  return true;
}

bool PngDecoder::readTransparency(const uint8_t* p, int64_t length) {
  hasAlpha_ = true;
  switch (colorType_) {
    case 0: {
      if (length != 2) return false;
      const uint32_t v = readU16(p);
      // 16-bit samples are keyed on all their bits: the high byte alone would also clear near neighbours.
      if (bitDepth_ == 16) {
        key16_ = true;
        key16Values_[0] = key16Values_[1] = key16Values_[2] = uint16_t(v);
        return true;
      }
      const uint32_t k = bitDepth_ == 16 ? v >> 8 : widenSample(v & 0xFF, bitDepth_) & 0xFF;
      colorKey_ = 0xFF000000u | k * 0x010101u;
      return true;
    }
    case 2: {
      if (length != 6) return false;
      if (bitDepth_ == 16) {
        key16_ = true;
        for (int i = 0; i < 3; i++) key16Values_[i] = uint16_t(readU16(p + 2 * i));
        return true;
      }
      const int at = 1;
      colorKey_ = 0xFF000000u | uint32_t{p[at]} << 16 | uint32_t{p[2 + at]} << 8 | p[4 + at];
      return true;
    }
    case 3:
      if (length > 256) return false;
      for (int64_t i = 0; i < length; i++) palette_[i] = (palette_[i] & 0x00FFFFFF) | uint32_t{p[i]} << 24;
      return true;
    default:
      return true;
  }
}

void PngDecoder::putPixel(uint32_t c, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !pixels_) return;
  uint32_t out;
  if (colorKey_ != 0 && (c & 0xFFFFFF) == (colorKey_ & 0xFFFFFF)) {
    out = 0;
  } else {
    if (gamma_[255] != 0)
      c = (c & 0xFF000000u) | uint32_t{gamma_[c >> 16 & 0xFF]} << 16 | uint32_t{gamma_[c >> 8 & 0xFF]} << 8 |
          gamma_[c & 0xFF];
    const uint32_t a = c >> 24;
    if (a == 0)
      out = 0;
    else if (a == 255)
      out = c;
    else
      out = a << 24 | ((c >> 16 & 0xFF) * a >> 8) << 16 | ((c >> 8 & 0xFF) * a >> 8) << 8 |
            ((c & 0xFF) * a >> 8);
  }
  std::memcpy(pixels_ + y * stride_ + x * 4, &out, 4);
}

bool PngDecoder::keyed16(const uint8_t* p, int samples) const {
  if (!key16_ || bitDepth_ != 16) return false;
  for (int i = 0; i < samples; i++)
    if (readU16(p + 2 * i) != key16Values_[i]) return false;
  return true;
}

void PngDecoder::convertRow(const uint8_t* row, int pass, int64_t y) {
  const int64_t x0 = kFirstColumn[pass], dx = kColumnStep[pass];
  const int64_t py = kFirstRow[pass] + y * kRowStep[pass];
  const int64_t passWidth = (int64_t{width_} + dx - x0 - 1) / dx;
  const bool wide = bitDepth_ == 16;
  const int step = wide ? 2 : 1;
  switch (colorType_) {
    case 0:
    case 3: {
      if (bitDepth_ >= 8) {
        for (int64_t i = 0; i < passWidth; i++) {
          const uint32_t v = row[i * step];
          if (keyed16(row + i * step, 1))
            putPixel(0, x0 + i * dx, py);
          else
            putPixel(colorType_ == 3 ? palette_[v] : 0xFF000000u | v * 0x010101u, x0 + i * dx, py);
        }
        break;
      }
      const int perByte = 8 / bitDepth_;
      const uint32_t mask = (1u << bitDepth_) - 1;
      // Every sample of the row's bytes; those past the width fall outside and are dropped by putPixel.
      const int64_t bytes = (passWidth * bitDepth_ + 7) >> 3;
      for (int64_t b = 0; b < bytes; b++) {
        for (int s = 0; s < perByte; s++) {
          const uint32_t v = row[b] >> (8 - bitDepth_ * (s + 1)) & mask;
          const int64_t i = b * perByte + s;
          if (i >= passWidth) break;
          const uint32_t c =
              colorType_ == 3 ? palette_[v] : 0xFF000000u | widenSample(v, bitDepth_) * 0x010101u;
          putPixel(c, x0 + i * dx, py);
        }
      }
      break;
    }
    case 2:
      for (int64_t i = 0; i < passWidth; i++) {
        const uint8_t* p = row + i * 3 * step;
        if (keyed16(p, 3)) {
          putPixel(0, x0 + i * dx, py);
          continue;
        }
        putPixel(0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[step]} << 8 | p[2 * step], x0 + i * dx, py);
      }
      break;
    case 4:
      for (int64_t i = 0; i < passWidth; i++) {
        const uint8_t* p = row + i * 2 * step;
        putPixel(uint32_t{p[step]} << 24 | p[0] * 0x010101u, x0 + i * dx, py);
      }
      break;
    case 6:
      for (int64_t i = 0; i < passWidth; i++) {
        const uint8_t* p = row + i * 4 * step;
        putPixel(uint32_t{p[3 * step]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[step]} << 8 | p[2 * step],
                 x0 + i * dx, py);
      }
      break;
    default:
      break;
  }
}

bool PngDecoder::decode() {
  if (!header_ && !readHeader()) return false;
  const int first = interlace_ ? 1 : 0, last = interlace_ ? 7 : 0;
  int64_t total = 0;
  for (int pass = first; pass <= last; pass++) total += passSize(pass);
  if (total <= 0) return true;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(total)]());
  if (!buffer) return false;

  Inflater inflater;
  bool sawData = false, sawPalette = false;
  uint64_t inflated = 0;
  position_ = afterHeader_;
  uint32_t type = 0;
  for (int64_t n; (n = readChunk(&type)) >= 0; position_ += static_cast<size_t>(n) + 4) {
    const uint8_t* p = data_ + position_;
    if (type == kIDAT) {
      z_stream& z = inflater.z;
      if (!sawData) {
        sawData = true;
        if (inflateInit(&z) != Z_OK) return false;
        inflater.open = true;
        z.next_out = buffer.get();
        // Whole-image buffers above 4 GiB cannot occur: sizes are held to 16M pixels of 8 bytes.
        z.avail_out = static_cast<uInt>(total);
      }
      z.next_in = const_cast<Bytef*>(p);
      z.avail_in = static_cast<uInt>(n);
      const int r = inflate(&z, Z_SYNC_FLUSH);
      inflated = z.total_out;
      // No progress (an empty chunk, a full buffer) is not damage.
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return false;
    } else if (type == kPLTE) {
      if (n > 768 || n % 3 != 0) return false;
      for (int64_t i = 0; i < 256; i++)
        palette_[i] =
            i < n / 3 ? 0xFF000000u | uint32_t{p[i * 3]} << 16 | uint32_t{p[i * 3 + 1]} << 8 | p[i * 3 + 2]
                      : 0;
      sawPalette = true;
    } else if (type == kGAMA) {
      if (n != 4 || !readGamma(p)) return false;
    } else if (type == kTRNS) {
      if (!readTransparency(p, n)) return false;
    }
  }
  if (!sawData) return true;
  if (colorType_ == 3 && !sawPalette) return false;
  if (bits_->hasPixels()) return true;
  if (!bits_->allocBits(bm32Bit, width_, height_, nullptr, false, false)) return true;
  bits_->setHasAlpha(hasAlpha_);

  bits_->lockBits(true);
  pixels_ = bits_->lockedPixels();
  stride_ = bits_->rowBytes();
  uint8_t* at = buffer.get();
  // Rows the data never reached stay zero (transparent), whatever zero bytes would convert to.
  const uint8_t* reached = buffer.get() + inflated;
  for (int pass = first; pass <= last; pass++) {
    if (passSize(pass) == 0) continue;
    const int64_t bytes = passRowBytes_ - 1;
    const uint8_t* prior = nullptr;
    for (int64_t y = 0; y < passRows_ && at + passRowBytes_ <= reached; y++, at += passRowBytes_) {
      unfilter(at + 1, prior, bytes, bytesPerPixel_);
      convertRow(at + 1, pass, y);
      prior = at + 1;
    }
  }
  pixels_ = nullptr;
  bits_->unlockBits();
  return true;
}

}  // namespace coreplayer
