// The core player's side of bitmap definitions: the definition's BitmapBits over its tag bytes, the fill
// bitmap that locks them while the rasteriser draws, and the player's answers to the image code (size
// check, halt, processor count).
#include "player/core/player/movie_images.h"

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_builder.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/thread_util.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// A fill bitmap over a definition's bits (owned) or one of their mip levels (the bits' own): the first lock
// of a pass locks the bits (decoding them the first time, and again after a purge), the last unlock releases
// them, so that the cache may purge pixels nobody draws. Made from the image's header: the colour table and
// the alpha come with the first decode. Its half-size level is the bits' mip child, purgeable in its turn.
class BitsFill final : public FillBitmap {
 public:
  BitsFill(std::unique_ptr<BitmapBits> bits, ImageHost* host) : BitsFill(bits.get(), host) {
    owned_ = std::move(bits);
  }
  BitsFill(BitmapBits* bits, ImageHost* host)
      : FillBitmap(int32_t(bits->format()), bits->getWidth(), bits->getHeight(), bits->rowBytes(), nullptr,
                   bits->hasAlphaFlag()),
        bits_(bits),
        host_(host) {}
  BitmapBits* bits() const { return bits_; }
  // The definition goes: its bytes can no longer be read, so the pixels stay as long as the fill does. Its
  // levels stay purgeable: they are rebuilt from those pixels.
  void detach() {
    bits_->setCacheItem(nullptr);
    bits_->setSource(nullptr, nullptr, 0);
  }

  FillBitmap* halfSize() override {
    if (half_) return half_.get();
    if (BitmapBits* child = bits_->getMipChild(host_)) half_ = std::make_unique<BitsFill>(child, host_);
    return half_.get();
  }

 protected:
  bool acquirePixels() override {
    // The first decode decides: damaged data is not decoded again on every frame. While a background
    // decode of the image runs, nothing is drawn of it rather than the renderer waiting for the worker.
    if (broken_ || bits_->awaitsDecode()) return false;
    bits_->lockBits(false);
    uint8_t* p = bits_->lockedPixels();
    // Pixels of another size or format than the header promised are not read by the fill's measures.
    if (!p || bits_->getWidth() != width() || bits_->getHeight() != height() ||
        int32_t(bits_->format()) != format()) {
      bits_->unlockBits();
      broken_ = broken_ || !built_ || p;
      return false;
    }
    if (!built_) {
      built_ = true;
      if (format() == kIndexed) {
        SRGB palette[256] = {};
        if (const BitmapColorTable* table = bits_->colorTable())
          for (uint32_t i = 0; i < table->count && i < 256; i++) palette[i] = table->entries[i];
        setPalette(palette);
      }
      setTransparent(bits_->hasAlphaFlag());
    }
    setRowBytes(bits_->rowBytes());
    setPixels(p);
    return true;
  }
  void releasePixels() override {
    setPixels(nullptr);
    bits_->unlockBits();
  }

 private:
  std::unique_ptr<BitmapBits> owned_;
  BitmapBits* bits_;
  ImageHost* host_;
  bool built_ = false;
  bool broken_ = false;
  // A level of the bits: declared after `owned_`, so that it goes first.
  std::unique_ptr<BitsFill> half_;
};

JpegDecoder* movieTables(const CharacterDef* def) {
  return def->owner ? def->owner->jpegTables.get() : nullptr;
}

}  // namespace

MovieImage::MovieImage(const CharacterDef* def, ImageHost* host) : def_(def), host_(host) {}

MovieImage::~MovieImage() {
  if (!bitmap_) return;
  auto* fill = static_cast<BitsFill*>(bitmap_.get());
  // A placed node that still shows the image keeps its pixels: build them while the bytes (and the movie's
  // tables, if it still has them) exist.
  BitmapBits* bits = fill->bits();
  if (auto* item = static_cast<DecodedImageItem*>(bits->cacheItem())) item->setTables(movieTables(def_));
  // Bytes that went already (the movie's buffer released first) are not read.
  if (bitmap_.use_count() > 1 && def_->dataPointer() == bits->sourceRecord()) bits->buildBits();
  fill->detach();
}

BitmapBits* MovieImage::bits() const {
  return bitmap_ ? static_cast<BitsFill*>(bitmap_.get())->bits() : nullptr;
}

std::shared_ptr<FillBitmap> MovieImage::fillBitmap() {
  if (tried_) return bitmap_;
  tried_ = true;
  const uint8_t* data = def_->dataPointer();
  if (!data || def_->dataLength <= 0) return nullptr;
  const uint32_t length = uint32_t(def_->dataLength);
  // The definition's bytes are loaded whole by the time it is defined; the block only names them.
  auto* shared = new SharedImageData;
  shared->data = data;
  shared->length.store(length);
  auto bits = std::make_unique<BitmapBits>(shared, data, length);
  shared->release();
  // The header only (format, size, alpha, each bounded by the image rules): the pixels are decoded when
  // first drawn or read, or by a Loader's background decode, through the cache item this read made.
  if (!decodeNow(bits.get(), host_, movieTables(def_), true)) return nullptr;
  const uint32_t format = bits->format();
  const int32_t w = bits->getWidth(), h = bits->getHeight();
  if (format < bm8Bit || format > bm32Bit ||
      (host_ ? host_->checkImageSize(w, h) == 0 : !bitmapSizeAllowed(w, h)))
    return nullptr;
  bitmap_ = std::make_shared<BitsFill>(std::move(bits), host_);
  return bitmap_;
}

BitmapBits* bitsOfMovieFill(const FillBitmap* fill) {
  auto* bits = dynamic_cast<const BitsFill*>(fill);
  return bits ? bits->bits() : nullptr;
}

std::shared_ptr<FillBitmap> movieBitmapLookup(const CharacterDef* def, const void* source) {
  if (def && def->kind == kPlacedBitmapChar && def->kindData.bitmap.image)
    return static_cast<const PlacedImage*>(def->kindData.bitmap.image)->pixels;
  if (!def && source) return static_cast<const ScriptFillPixels*>(source)->fillPixels();
  if (source || !def || def->kind != kBitmapChar || !def->kindData.bitmap.image) return nullptr;
  return static_cast<MovieImage*>(def->kindData.bitmap.image)->fillBitmap();
}

int32_t CorePlayer::checkImageSize(int32_t width, int32_t height) {
  return bitmapSizeAllowed(width, height) ? 1 : 0;
}

void CorePlayer::halt() {
  halted = true;
}

int CorePlayer::processorCount() {
  return host::getCpuCount();
}

bool CorePlayer::isGpuRendering() {
  const uint32_t mode = renderMode();
  return mode == kRenderGpu || mode == kRenderDirect;
}

void CorePlayer::suspendGpu(bool enable) {
  if (!enable)
    softwareOnly_++;
  else if (softwareOnly_ > 0)
    softwareOnly_--;
}

bool CorePlayer::stageSize(int32_t* width, int32_t* height) {
  SRECT rect;
  if (!movieRect(&rect)) return false;
  *width = rect.xmax - rect.xmin;
  *height = rect.ymax - rect.ymin;
  return true;
}

host::CriticalSection& CorePlayer::globalCriticalSection() {
  static host::TMutex section;
  return section.section;
}

host::BackgroundThreadManager* CorePlayer::backgroundWorkers() {
  return globals ? globals->host().backgroundThreads() : nullptr;
}

}  // namespace coreplayer
