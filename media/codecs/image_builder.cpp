// The image builder: the tag header read from the bits' source record, the choice of decoder, the JPEG
// family with its alpha plane, GIF through the player's GIF reader, PNG, the lossless formats, and the
// accounting at the end.
#include "media/codecs/image_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "diag/telemetry.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_host.h"
#include "media/codecs/image_signature.h"
#include "media/codecs/jpeg_decoder.h"
#include "media/codecs/png_decoder.h"
#include "player/core/util/gif_decoder.h"

namespace coreplayer {

namespace {

uint16_t readU16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t readU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

// A zlib stream (zlib header, 15-bit window) over a byte range, read in exact amounts.
class ZStream {
 public:
  enum Result { kFull, kEnded, kDamaged };
  ZStream(const uint8_t* data, size_t length) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(std::min<size_t>(length, 0xFFFFFFFFu));
    open_ = inflateInit2(&z_, 15) == Z_OK;
  }
  ~ZStream() {
    if (open_) inflateEnd(&z_);
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  // Exactly `n` bytes into `out`; at the stream's end (or the data's) the rest of `out` is zeroed and every
  // later read gives zeros.
  Result read(uint8_t* out, size_t n) {
    if (!open_) return kDamaged;
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out > 0 && !ended_) {
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END || (r == Z_BUF_ERROR && z_.avail_in == 0)) {
        ended_ = true;
      } else if (r != Z_OK) {
        return kDamaged;
      }
    }
    if (z_.avail_out > 0) std::memset(z_.next_out, 0, z_.avail_out);
    return ended_ ? kEnded : kFull;
  }

 private:
  z_stream z_{};
  bool open_ = false;
  bool ended_ = false;
};

// The GIF reader's view of the bits: format 3 of the logical screen's size with the GIF's colour table.
class GifTarget : public GifBitmapTarget {
 public:
  GifTarget(BitmapBits* bits, ImageHost* host) : bits_(bits), host_(host) {}
  bool hasStorage() const override { return bits_->hasPixels(); }
  bool initIndexed(int32_t w, int32_t h, const BitmapPalette& palette, bool hasAlpha) override {
    if (host_ ? host_->checkImageSize(w, h) == 0 : !bitmapSizeAllowed(w, h)) return false;
    BitmapColorTable table;
    table.count = uint32_t(std::clamp(palette.count, 0, 256));
    std::memcpy(table.entries, palette.entries, sizeof table.entries);
    if (!bits_->allocBits(bm8Bit, w, h, &table, false, false)) return false;
    bits_->setHasAlpha(hasAlpha);
    return true;
  }
  uint8_t* lockBitsForWrite() override {
    bits_->lockBits(true);
    return bits_->lockedPixels();
  }
  void unlockBits() override { bits_->unlockBits(); }
  int32_t width() const override { return bits_->getWidth(); }
  int32_t height() const override { return bits_->getHeight(); }
  int32_t rowBytes() const override { return bits_->rowBytes(); }

 private:
  BitmapBits* bits_;
  ImageHost* host_;
};

// The colour table at the start of an indexed lossless stream: `count` entries of 3 bytes (R, G, B) or, with
// alpha, 4 (premultiplied R, G, B, A). A stream that ends inside the table leaves the missing entries (and
// every row) zero.
bool readLosslessTable(ZStream& z, uint32_t count, bool alpha, BitmapColorTable* table) {
  const size_t entry = alpha ? 4 : 3;
  uint8_t raw[256 * 4] = {};
  if (z.read(raw, count * entry) == ZStream::kDamaged) return false;
  table->count = count;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = raw + i * entry;
    const uint32_t a = alpha ? e[3] : 0xFF;
    table->entries[i] = a << 24 | uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
  }
  return true;
}

// A lossless row as stored (big-endian 16-bit A-R-G-B 1-5-5-5 units, 32-bit A, R, G, B units) into the
// bits' little-endian layout.
void swapLosslessRow(uint8_t* row, size_t rowBytes, uint8_t format) {
  if (format == bm16Bit)
    for (size_t i = 0; i + 1 < rowBytes; i += 2) std::swap(row[i], row[i + 1]);
  else if (format == bm32Bit)
    for (size_t i = 0; i + 3 < rowBytes; i += 4) {
      std::swap(row[i], row[i + 3]);
      std::swap(row[i + 1], row[i + 2]);
    }
}

bool sizeAccepted(ImageHost* host, int32_t w, int32_t h) {
  return host ? host->checkImageSize(w, h) != 0 : bitmapSizeAllowed(w, h);
}

}  // namespace

bool bitmapSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= 8191 && height <= 8191 && width * height <= 16777215;
}

ImageDecoderHooks& jpegXrDecoderHooks() {
  static ImageDecoderHooks hooks;
  return hooks;
}

ImageDecoderHooks& textureContainerHooks() {
  static ImageDecoderHooks hooks;
  return hooks;
}

ImageBuilder::ImageBuilder(BitmapBits* bits, ImageHost* host, JpegDecoder* tables)
    : bits_(bits), host_(host), tables_(tables) {}

ImageBuilder::Kind ImageBuilder::sniff(const uint8_t* data, size_t length) {
  // The encoding codes are the kinds.
  return Kind(classifyImageData(data, length));
}

bool ImageBuilder::run(BitmapBits* bits, ImageHost* host, JpegDecoder* tables, bool headerOnly) {
  TelemetrySpanScope span(".rend.buildbits", host ? host->telemetry() : nullptr);
  ImageBuilder builder(bits, host, tables);
  builder.begin(headerOnly);
  builder.step();
  builder.finish();
  return !builder.failed();
}

bool ImageBuilder::readTagHeader() {
  record_ = bits_->sourceRecord();
  if (!record_) return false;
  // What is loaded of the record so far.
  size_t available = bits_->sourceLength();
  if (SharedImageData* data = bits_->sourceData()) {
    const uint8_t* loadedEnd = data->data + data->length.load(std::memory_order_acquire);
    available = record_ >= loadedEnd ? 0 : std::min<size_t>(available, size_t(loadedEnd - record_));
  }
  if (available < 2) return false;
  const uint16_t word = readU16(record_);
  code_ = word >> 6;
  int64_t length = word & 0x3F;
  size_t header = 2;
  if (length == 0x3F) {
    if (available < 6) return false;
    length = int32_t(readU32(record_ + 2));
    header = 6;
    if (length < 0) {
      halt_ = failed_ = true;
      return false;
    }
  }
  if (header + uint64_t(length) > available) return false;
  tagEnd_ = header + size_t(length);
  position_ = header;
  dataEnd_ = tagEnd_;
  // The character id; a tag too short for it leaves nothing to read.
  position_ = std::min(position_ + 2, tagEnd_);
  return true;
}

void ImageBuilder::begin(bool headerOnly) {
  { host::CriticalSectionLock hold(bits_->lock()); }
  headerOnly_ = headerOnly;
  BitmapCache* cache = host_ ? host_->imageCache() : nullptr;
  if (!bits_->cacheItem())
    bits_->setCacheItem(std::make_unique<DecodedImageItem>(cache, host_, tables_, bits_));
  else if (!headerOnly && cache)
    cache->markUsed(bits_->cacheItem());
  if (bits_->borrowed() || bits_->hasPixels()) return;
  bits_->purgeBits(false);
  if (!readTagHeader()) return;
  switch (code_) {
    case kDefineBits:
      decodeShared();
      break;
    case kDefineBitsLossless:
    case kDefineBitsLossless2:
      kind_ = kLossless;
      break;
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsJpeg4:
      sniffImage();
      break;
    default:
      break;
  }
}

void ImageBuilder::sniffImage() {
  if (code_ == kDefineBitsJpeg3 || code_ == kDefineBitsJpeg4) {
    if (tagEnd_ - position_ < 4) {
      failed_ = true;
      return;
    }
    const int32_t n = int32_t(readU32(record_ + position_));
    position_ += 4;
    if (n < 0) {
      halt_ = failed_ = true;
      return;
    }
    const size_t extra = code_ == kDefineBitsJpeg4 ? 2 : 0;
    dataEnd_ = std::min<size_t>(tagEnd_, position_ + extra + size_t(n));
    if (code_ == kDefineBitsJpeg4 && tagEnd_ - position_ >= 2) deblocking_ = readU16(record_ + position_);
    position_ = std::min(position_ + extra, dataEnd_);
  }
  kind_ = sniff(record_ + position_, dataEnd_ - position_);
}

void ImageBuilder::step() {
  if (failed_) return;
  switch (kind_) {
    case kGif:
      decodeGif();
      break;
    case kPng:
      decodePng();
      break;
    case kJpeg:
      decodeJpeg();
      break;
    case kJpegXr:
      decodeHooked(jpegXrDecoderHooks());
      break;
    case kTextureContainer:
      decodeHooked(textureContainerHooks());
      break;
    case kLossless:
      decodeLossless();
      break;
    case kNone:
      break;
  }
}

void ImageBuilder::finish() {
  bool dropMips = false;
  if (bits_->takeDeferredRefresh())
    for (BitmapBits* b = bits_; b; b = b->mipChild()) b->onPixelsChanged(b->deviceContext());
  if (bits_->takeDeferredPurge(&dropMips)) bits_->purgeBits(dropMips);
  if (halt_ && host_) host_->halt();
  if (failed_) {
    // A failed build leaves no pixels behind, so that the next access tries again and nothing stays
    // allocated outside the cache's account.
    if (!bits_->borrowed()) bits_->purgeBits(false);
    return;
  }
  if ((bits_->hasPixels() || bits_->borrowed()) && bits_->cacheItem()) bits_->cacheItem()->touch();
}

void ImageBuilder::decodeShared() {
  const uint8_t* data = record_ + position_;
  const size_t length = tagEnd_ - position_;
  bool corrupt = false;
  if (tables_ && tables_->opened()) {
    bits_->setSharedTables(true);
    tables_->setSource(data, length);
    if (headerOnly_) {
      if (!tables_->readHeaderInto(bits_, &corrupt) ||
          !sizeAccepted(host_, bits_->getWidth(), bits_->getHeight()))
        failed_ = true;
      return;
    }
    tables_->decode(bits_, &corrupt, 0, 1, host_);
    return;
  }
  // Without shared tables the data may still carry its own.
  JpegDecoder own;
  if (!own.create()) return;
  own.setSource(data, length);
  if (headerOnly_) {
    if (!own.readHeaderInto(bits_, &corrupt) || !sizeAccepted(host_, bits_->getWidth(), bits_->getHeight()))
      failed_ = true;
    return;
  }
  own.decode(bits_, &corrupt, 0, 1, host_);
}

void ImageBuilder::decodeJpeg() {
  const uint8_t* data = record_ + position_;
  const size_t length = dataEnd_ - position_;
  JpegDecoder decoder;
  bool corrupt = false;
  if (!decoder.create()) {
    failed_ = true;
    return;
  }
  decoder.setSource(data, length);
  if (!decoder.readHeaderInto(bits_, &corrupt)) {
    failed_ = true;
    halt_ |= corrupt;
    return;
  }
  if (headerOnly_) {
    if (!sizeAccepted(host_, bits_->getWidth(), bits_->getHeight())) {
      failed_ = true;
      return;
    }
    bits_->setHasAlpha(code_ == kDefineBitsJpeg3 || (code_ == kDefineBitsJpeg4 && dataEnd_ < tagEnd_));
    return;
  }
  decoder.setSource(data, length);
  if (!decoder.decode(bits_, &corrupt, deblocking_, 1, host_)) {
    failed_ = true;
    return;
  }
  const size_t start = position_;
  dataEnd_ = tagEnd_;
  position_ = std::min(start + decoder.consumed(), tagEnd_);
  if (code_ == kDefineBitsJpeg3 || (code_ == kDefineBitsJpeg4 && position_ < tagEnd_))
    mergeAlpha(bits_, position_, 1);
}

// The alpha plane after the JPEG data, one byte per full-size pixel, applied to `target` at 1/`divisor`:
// each d x d block's mean (sum / d^2) is the pixel's alpha, and no colour byte may exceed it.
void ImageBuilder::mergeAlpha(BitmapBits* target, size_t from, int divisor) {
  ZStream z(record_ + from, tagEnd_ - from);
  target->setHasAlpha(true);
  target->lockBits(true);
  uint8_t* base = target->lockedPixels();
  const int32_t w = target->getWidth(), h = target->getHeight(), stride = target->rowBytes();
  if (base && w > 0) {
    const size_t band = size_t(w) * size_t(divisor);
    std::unique_ptr<uint8_t[]> alpha(new uint8_t[band * size_t(divisor)]);
    const uint32_t area = uint32_t(divisor * divisor);
    for (int32_t y = 0; y < h; y++) {
      if (z.read(alpha.get(), band * size_t(divisor)) == ZStream::kDamaged) break;
      uint8_t* px = base + int64_t{y} * stride;
      for (int32_t x = 0; x < w; x++, px += 4) {
        uint32_t sum = 0;
        for (int r = 0; r < divisor; r++)
          for (int c = 0; c < divisor; c++)
            sum += alpha[size_t(r) * band + size_t(x) * size_t(divisor) + size_t(c)];
        const uint8_t a = uint8_t(sum / area);
        px[0] = std::min(px[0], a);
        px[1] = std::min(px[1], a);
        px[2] = std::min(px[2], a);
        px[3] = a;
      }
    }
  }
  target->unlockBits();
}

bool ImageBuilder::decodeScaled(BitmapBits* level, int divisor) {
  if (!readTagHeader()) return false;
  switch (code_) {
    case kDefineBitsLossless:
    case kDefineBitsLossless2:
      return decodeLosslessScaled(level, divisor);
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsJpeg4:
      sniffImage();
      return !failed_ && kind_ == kJpeg && decodeJpegScaled(level, divisor);
    default:
      return false;
  }
}

bool ImageBuilder::decodeLosslessScaled(BitmapBits* level, int divisor) {
  const size_t left = tagEnd_ - position_;
  const uint8_t* p = record_ + position_;
  if (left < 5) return false;
  const uint8_t format = p[0];
  if (format != bm8Bit && format != bm16Bit && format != bm32Bit) return false;
  const int32_t w = readU16(p + 1), h = readU16(p + 3);
  position_ += 5;
  // The level must be exactly 1/d of the tag's image: the chain of halvings made it so from the header.
  if (!sizeAccepted(host_, w, h) || w / divisor != level->getWidth() || h / divisor != level->getHeight() ||
      w % divisor != 0 || h % divisor != 0)
    return false;
  uint32_t count = 0;
  if (format == bm8Bit && position_ < tagEnd_) count = uint32_t{record_[position_++]} + 1;
  const bool alpha = code_ == kDefineBitsLossless2;
  ZStream z(record_ + position_, tagEnd_ - position_);
  BitmapColorTable table;
  if (format == bm8Bit && !readLosslessTable(z, count, alpha, &table)) return false;
  if (!level->allocBits(bm32Bit, w / divisor, h / divisor, nullptr, false, false)) return false;
  level->setHasAlpha(alpha);
  const size_t rowBytes = size_t(BitmapBits::rowBytesFor(format, w));
  std::vector<uint8_t> band(rowBytes * size_t(divisor));
  std::vector<uint32_t> scratch;
  level->lockBits(true);
  uint8_t* base = level->lockedPixels();
  const int32_t stride = level->rowBytes();
  bool ok = base != nullptr;
  for (int32_t y = 0; ok && y < level->getHeight(); y++) {
    if (z.read(band.data(), band.size()) == ZStream::kDamaged) {
      ok = false;
      break;
    }
    for (int r = 0; r < divisor; r++) swapLosslessRow(band.data() + size_t(r) * rowBytes, rowBytes, format);
    halveBand(band.data(), int32_t(rowBytes), format, format == bm8Bit ? &table : nullptr, level->getWidth(),
              divisor, base + int64_t{y} * stride, &scratch);
  }
  level->unlockBits();
  if (!ok) level->purgeBits(false);
  return ok;
}

bool ImageBuilder::decodeJpegScaled(BitmapBits* level, int divisor) {
  const uint8_t* data = record_ + position_;
  const size_t length = dataEnd_ - position_;
  JpegDecoder decoder;
  bool corrupt = false;
  if (!decoder.open(data, length, &corrupt) || decoder.tablesOnly()) return false;
  const int64_t w = decoder.imageWidth(), h = decoder.imageHeight();
  if (w % divisor != 0 || h % divisor != 0 || w / divisor != level->getWidth() ||
      h / divisor != level->getHeight())
    return false;
  decoder.setSource(data, length);
  if (!decoder.decode(level, &corrupt, deblocking_, divisor, host_)) return false;
  if (level->getWidth() != w / divisor || level->getHeight() != h / divisor) {
    level->purgeBits(false);
    return false;
  }
  const size_t end = std::min(position_ + decoder.consumed(), tagEnd_);
  if (code_ == kDefineBitsJpeg3 || (code_ == kDefineBitsJpeg4 && end < tagEnd_)) {
    dataEnd_ = tagEnd_;
    mergeAlpha(level, end, divisor);
  }
  return true;
}

void ImageBuilder::decodeGif() {
  const uint8_t* data = record_ + position_;
  const size_t length = dataEnd_ - position_;
  GifTarget target(bits_, host_);
  GifDecoder gif(data, int32_t(std::min<size_t>(length, 0x7FFFFFFF)), headerOnly_ ? nullptr : &target);
  if (!gif.readHeader()) {
    failed_ = true;
    return;
  }
  if (headerOnly_) {
    if (!sizeAccepted(host_, gif.screenWidth(), gif.screenHeight())) {
      failed_ = true;
      return;
    }
    bits_->setHeader(bm8Bit, gif.screenWidth(), gif.screenHeight());
    bits_->setHasAlpha(true);
    bits_->setAlphaPending(true);
    return;
  }
  if (!gif.readFirstImage() || !bits_->hasPixels()) {
    failed_ = true;
    return;
  }
  position_ = dataEnd_;
}

void ImageBuilder::decodePng() {
  PngDecoder png(record_ + position_, dataEnd_ - position_, bits_, host_);
  if (headerOnly_) {
    if (!png.readHeader()) {
      failed_ = true;
      return;
    }
    bits_->setHeader(bm32Bit, png.width(), png.height());
    bits_->setHasAlpha(png.hasAlpha());
    return;
  }
  if (!png.decode()) {
    failed_ = true;
    return;
  }
  position_ = dataEnd_;
}

void ImageBuilder::decodeHooked(const ImageDecoderHooks& hooks) {
  const uint8_t* data = record_ + position_;
  const size_t length = dataEnd_ - position_;
  if (headerOnly_) {
    int32_t w = 0, h = 0;
    bool alpha = false;
    if (!hooks.header || !hooks.header(data, length, &w, &h, &alpha) || !sizeAccepted(host_, w, h)) {
      failed_ = true;
      return;
    }
    bits_->setHeader(bm32Bit, w, h);
    bits_->setHasAlpha(alpha);
    bits_->setAlphaPending(alpha);
    return;
  }
  if (!hooks.decode || !hooks.decode(data, length, bits_, host_)) {
    failed_ = true;
    return;
  }
  position_ = dataEnd_;
}

void ImageBuilder::decodeLossless() {
  const size_t left = tagEnd_ - position_;
  const uint8_t* p = record_ + position_;
  if (left < 1) {
    failed_ = true;
    return;
  }
  const uint8_t format = p[0];
  if (format > 6) {
    failed_ = true;
    return;
  }
  // Missing size bytes read as 0.
  const int32_t w = left >= 3 ? readU16(p + 1) : 0;
  const int32_t h = left >= 5 ? readU16(p + 3) : 0;
  position_ += std::min<size_t>(left, 5);
  const bool alpha = code_ == kDefineBitsLossless2;
  if (headerOnly_) {
    // A size the decode would refuse is refused here too, so that nobody sizes anything by it.
    if (!sizeAccepted(host_, w, h)) {
      failed_ = true;
      return;
    }
    bits_->setHeader(format, w, h);
    bits_->setHasAlpha(alpha);
    return;
  }
  uint32_t count = 0;
  if (format <= bm8Bit && position_ < tagEnd_) count = uint32_t{record_[position_++]} + 1;
  if (!sizeAccepted(host_, w, h)) {
    failed_ = true;
    return;
  }
  ZStream z(record_ + position_, tagEnd_ - position_);
  BitmapColorTable table;
  if (format <= bm8Bit && !readLosslessTable(z, count, alpha, &table)) {
    failed_ = true;
    return;
  }
  if (!bits_->allocBits(format, w, h, format <= bm8Bit ? &table : nullptr, false, false)) return;
  bits_->setHasAlpha(alpha);
  bits_->lockBits(true);
  uint8_t* base = bits_->lockedPixels();
  const int32_t stride = bits_->rowBytes();
  const size_t rowBytes = size_t(BitmapBits::rowBytesFor(format, w));
  for (int32_t y = 0; base && y < h; y++) {
    uint8_t* row = base + int64_t{y} * stride;
    if (z.read(row, rowBytes) == ZStream::kDamaged) {
      failed_ = true;
      break;
    }
    swapLosslessRow(row, rowBytes, format);
  }
  bits_->unlockBits();
}

bool decodeNow(BitmapBits* bits, ImageHost* host, JpegDecoder* tables, bool headerOnly) {
  // A build inside a caller's lock (a rebuild from lockBits) must leave that lock in place.
  const int32_t locks = bits->lockCount();
  bool pending;
  {
    host::CriticalSectionLock hold(bits->lock());
    pending = bits->decodePending();
  }
  if (pending) {
    // The worker's decode is this decode: wait for it instead of decoding twice.
    bits->waitForDecode();
    return true;
  }
  const bool built = ImageBuilder::run(bits, host, tables, headerOnly);
  bits->restoreLockCount(locks);
  return built;
}

}  // namespace coreplayer
