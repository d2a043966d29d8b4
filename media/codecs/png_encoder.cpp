// The PNG encoder: colour type choice, un-premultiplication, the five row filters with the least-sum rule,
// row-by-row deflate into one IDAT, and the length patch.
#include "media/codecs/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace coreplayer {
namespace {

constexpr uint8_t kEncodedSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A PNG chunk length is at most 2^31 - 1.
constexpr uint64_t kMaxChunk = 0x7FFFFFFFu;

void putBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t crcOf(uint32_t crc, const uint8_t* p, size_t n) {
  // zlib's running CRC-32 (polynomial 0xEDB88320, pre- and post-inverted), fed in pieces below 4 GB.
  return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

uint8_t unpremultiply(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>(std::min<uint32_t>(255, c * 256 / a));
}

// One row of the rectangle as PNG samples after the filter byte: R, G, B (and A).
void rawRow(const uint8_t* src, int32_t width, bool alpha, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, src += 4) {
    uint32_t b = src[0], g = src[1], r = src[2];
    const uint32_t a = src[3];
    if (alpha && a > 0 && a < 255) {
      r = unpremultiply(r, a);
      g = unpremultiply(g, a);
      b = unpremultiply(b, a);
    }
    *out++ = static_cast<uint8_t>(r);
    *out++ = static_cast<uint8_t>(g);
    *out++ = static_cast<uint8_t>(b);
    if (alpha) *out++ = static_cast<uint8_t>(a);
  }
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

uint64_t score(const uint8_t* row, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(row[i])));
  return sum;
}

// Fills the four filtered candidates (1..4) of `raw` (filter byte first) against `prior`, and answers the
// number of the candidate with the least score, the lower number on equal scores.
int chooseFilter(const uint8_t* raw, const uint8_t* prior, size_t length, size_t bpp,
                 uint8_t* const cand[5]) {
  const uint8_t* x = raw + 1;
  const uint8_t* up = prior + 1;
  for (int f = 1; f < 5; ++f) cand[f][0] = static_cast<uint8_t>(f);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t left = i >= bpp ? x[i - bpp] : 0;
    const uint8_t upLeft = i >= bpp ? up[i - bpp] : 0;
    cand[1][i + 1] = static_cast<uint8_t>(x[i] - left);
    cand[2][i + 1] = static_cast<uint8_t>(x[i] - up[i]);
    cand[3][i + 1] = static_cast<uint8_t>(x[i] - ((left + up[i]) >> 1));
    cand[4][i + 1] = static_cast<uint8_t>(x[i] - paeth(left, up[i], upLeft));
  }
  int best = 0;
  uint64_t bestScore = score(x, length);
  for (int f = 1; f < 5; ++f) {
    const uint64_t s = score(cand[f] + 1, length);
    if (s < bestScore) {
      bestScore = s;
      best = f;
    }
  }
  return best;
}

// The deflate stream of the IDAT chunk: output buffer, running CRC, byte count; every failure is sticky.
class IdatStream {
 public:
  IdatStream(PngOutput& out, size_t bufferSize)
      : out_(out), buffer_(new uint8_t[bufferSize]), size_(bufferSize) {
    crc_ = crcOf(crc32(0, nullptr, 0), reinterpret_cast<const uint8_t*>("IDAT"), 4);
  }
  ~IdatStream() {
    if (initialised_) deflateEnd(&z_);
  }

  bool init(bool fast) {
    std::memset(&z_, 0, sizeof(z_));
    initialised_ = deflateInit2(&z_, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    resetBuffer();
    return initialised_;
  }

  bool compress(const uint8_t* row, size_t length) {
    z_.next_in = const_cast<Bytef*>(row);
    z_.avail_in = static_cast<uInt>(length);
    while (z_.avail_in > 0) {
      const int ret = deflate(&z_, Z_NO_FLUSH);
      if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
      if (z_.avail_out == 0 && !drain()) return false;
    }
    return true;
  }

  bool end() {
    for (;;) {
      const int ret = deflate(&z_, Z_FINISH);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) return false;
      if (!drain()) return false;
      if (ret == Z_STREAM_END) return true;
    }
  }

  uint64_t written() const { return written_; }
  uint32_t crc() const { return crc_; }

 private:
  void resetBuffer() {
    z_.next_out = buffer_.get();
    z_.avail_out = static_cast<uInt>(size_);
  }
  bool drain() {
    const size_t used = size_ - z_.avail_out;
    if (used > 0) {
      if (!out_.write(buffer_.get(), used)) return false;
      crc_ = crcOf(crc_, buffer_.get(), used);
      written_ += used;
      if (written_ > kMaxChunk) return false;
    }
    resetBuffer();
    return true;
  }

  PngOutput& out_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t size_;
  z_stream z_{};
  bool initialised_ = false;
  uint32_t crc_ = 0;
  uint64_t written_ = 0;
};

// The pixel rows of the rectangle: answers whether any alpha byte is not 255, stopping at the first.
bool anyTranslucent(const uint8_t* top, int32_t rowBytes, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = top + ptrdiff_t{y} * rowBytes;
    for (int32_t x = 0; x < width; ++x)
      if (p[4 * x + 3] != 255) return true;
  }
  return false;
}

}  // namespace

PngCanvasPixels::PngCanvasPixels(PngCanvas& canvas, const PngRect& rect) {
  if (!canvas.lock()) return;
  locked_ = &canvas;
  const uint8_t* first = canvas.rectPixels(rect, &rowBytes);
  if (first && std::llabs(int64_t{rowBytes}) >= int64_t{rect.xmax - rect.xmin} * 4) top = first;
}

PngCanvasPixels::~PngCanvasPixels() {
  unlock();
}

void PngCanvasPixels::unlock() {
  if (locked_) locked_->unlock();
  locked_ = nullptr;
  top = nullptr;
}

bool PngBufferOutput::write(const uint8_t* data, size_t length) {
  if (length > limit_ || position_ > limit_ - length) return false;
  const size_t end = position_ + length;
  if (end > bytes.size()) bytes.resize(end);
  if (length > 0) std::memcpy(bytes.data() + position_, data, length);
  position_ = end;
  return true;
}

bool PngBufferOutput::seek(uint64_t position) {
  if (position > bytes.size()) return false;
  position_ = static_cast<size_t>(position);
  return true;
}

bool PngEncoder::writeChunk(const char type[4], const uint8_t* data, uint32_t length, PngOutput& output) {
  if (length > kMaxChunk) return false;
  uint8_t header[8];
  putBig32(header, length);
  std::memcpy(header + 4, type, 4);
  uint32_t crc = crcOf(crc32(0, nullptr, 0), header + 4, 4);
  if (length > 0) crc = crcOf(crc, data, length);
  uint8_t trailer[4];
  putBig32(trailer, crc);
  if (length == 0) {
    uint8_t whole[12];
    std::memcpy(whole, header, 8);
    std::memcpy(whole + 8, trailer, 4);
    return output.write(whole, sizeof(whole));
  }
  return output.write(header, 8) && output.write(data, length) && output.write(trailer, 4);
}

int64_t PngEncoder::encode(PngCanvas& canvas, const PngRect& rect, PngOutput& output, bool fast) {
  const uint32_t format = canvas.format();
  if (format != PngCanvas::kOpaque && format != PngCanvas::kAlpha) return 0;
  if (!rect.within(canvas.width(), canvas.height())) return 0;
  // The canvas stays locked until the last row is compressed.
  PngCanvasPixels pixels(canvas, rect);
  if (!pixels.top) return 0;
  const uint8_t* top = pixels.top;
  const int32_t rowBytes = pixels.rowBytes;
  const int32_t width = rect.xmax - rect.xmin;
  const int32_t height = rect.ymax - rect.ymin;

  bool alpha = false;
  if (format == PngCanvas::kAlpha) alpha = fast || anyTranslucent(top, rowBytes, width, height);
  const size_t bpp = alpha ? 4 : 3;
  const uint64_t length = uint64_t{bpp} * static_cast<uint64_t>(width);
  // A row and its filter byte go to deflate in one piece of at most 4 GB.
  if (length + 1 > 0xFFFFFFFFu / 2) return 0;
  const size_t rowSize = static_cast<size_t>(length) + 1;

  uint8_t ihdr[13];
  putBig32(ihdr, static_cast<uint32_t>(width));
  putBig32(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = 8;
  ihdr[9] = alpha ? 6 : 2;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  if (!output.begin(canvas) || !output.write(kEncodedSignature, sizeof(kEncodedSignature)) ||
      !writeChunk("IHDR", ihdr, sizeof(ihdr), output))
    return 0;

  IdatStream idat(output, 2 * rowSize);
  if (!idat.init(fast)) return 0;
  const uint64_t idatStart = output.position();
  const uint8_t placeholder[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  if (!output.write(placeholder, sizeof(placeholder))) return 0;

  // The previous raw row, the raw row (candidate 0, None) and the four filtered candidates.
  std::vector<uint8_t> rows(6 * rowSize, 0);
  uint8_t* prior = rows.data();
  uint8_t* const cand[5] = {prior + rowSize, prior + 2 * rowSize, prior + 3 * rowSize, prior + 4 * rowSize,
                            prior + 5 * rowSize};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* raw = cand[0];
    raw[0] = 0;
    rawRow(top + ptrdiff_t{y} * rowBytes, width, alpha, raw + 1);
    const int filter = fast ? 0 : chooseFilter(raw, prior, static_cast<size_t>(length), bpp, cand);
    if (!idat.compress(cand[filter], rowSize)) return 0;
    std::memcpy(prior, raw, rowSize);
  }
  pixels.unlock();

  if (!idat.end()) return 0;
  const uint64_t idatEnd = output.position();
  uint8_t header[8];
  putBig32(header, static_cast<uint32_t>(idat.written()));
  std::memcpy(header + 4, "IDAT", 4);
  uint8_t crc[4];
  putBig32(crc, idat.crc());
  if (!output.seek(idatStart) || !output.write(header, sizeof(header)) || !output.seek(idatEnd) ||
      !output.write(crc, sizeof(crc)))
    return 0;
  if (!writeChunk("IEND", nullptr, 0, output)) return 0;
  return output.finish();
}

}  // namespace coreplayer
