// The references through which display-list nodes show and fill with bitmap cores (bitmap_reference.h).
#include "player/core/player/bitmap_reference.h"

#include <memory>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "player/core/player/movie_images.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/raster_pixels.h"

namespace coreplayer {

namespace {

// A core's pixels as the bitmap fills read them: the rows are looked up at every lock, so a disposed core
// shows nothing. No reduced level is kept: the pixels change under it.
class CoreFillBitmap final : public FillBitmap {
 public:
  explicit CoreFillBitmap(SBitmapCore& core)
      : FillBitmap(kPremultiplied32, core.getWidth(), core.getHeight(), core.rowStride() * 4,
                   reinterpret_cast<const uint8_t*>(core.pixels()), core.transparent()),
        core_(core) {
    setNoLevels(true);
  }

 protected:
  bool acquirePixels() override {
    setPixels(reinterpret_cast<const uint8_t*>(core_.pixels()));
    return hasPixels();
  }

 private:
  SBitmapCore& core_;
};

// The pixels of a movie bitmap as a core shares them until it needs pixels of its own: the fill bitmap's
// rows when they are 32-bit premultiplied words, else the fill's pixels expanded once. They are decoded when
// first read (or by a Loader's background decode, which a reader waits for); from then on the image keeps
// the fill locked while it lives, and goes with its last share.
class MovieBitmapImage final : public SharedBitmapImage {
 public:
  explicit MovieBitmapImage(std::shared_ptr<FillBitmap> fill) : fill_(std::move(fill)) {}
  ~MovieBitmapImage() override {
    if (locked_) fill_->unlockPixels();
  }

  bool ensureDecoded() override { return decode(); }
  // Until a decode failed, the header's promise stands.
  bool hasPixels() const override { return !failed_ && !fill_->isEmpty(); }
  int32_t width() const override { return fill_->width(); }
  int32_t height() const override { return fill_->height(); }
  bool hasAlpha() const override { return fill_->transparent(); }
  const uint32_t* decodedRow(int32_t y) const override {
    if (!decode() || y < 0 || y >= fill_->height()) return nullptr;
    if (expanded_.empty()) return reinterpret_cast<const uint32_t*>(fill_->row(y));
    return expanded_.data() + size_t(y) * size_t(fill_->width());
  }
  void releaseShare(bool) override {
    if (--shares_ <= 0) delete this;
  }
  void addShare() override { shares_++; }
  const std::shared_ptr<FillBitmap>& fill() const { return fill_; }

 private:
  bool decode() const {
    if (!locked_ && !failed_) {
      // A background decode of the image is this decode: its end is waited for.
      if (BitmapBits* bits = bitsOfMovieFill(fill_.get())) bits->waitForDecode();
      locked_ = !fill_->isEmpty() && fill_->lockPixels();
      failed_ = !locked_;
      if (locked_ && !wordRows()) expand();
    }
    return locked_;
  }
  bool wordRows() const {
    return fill_->format() == FillBitmap::kPremultiplied32 && fill_->rowBytes() % 4 == 0 &&
           reinterpret_cast<uintptr_t>(fill_->row(0)) % alignof(uint32_t) == 0;
  }
  void expand() const {
    const int32_t w = fill_->width(), h = fill_->height();
    expanded_.resize(size_t(w) * size_t(h));
    const BitmapTexels texels = fill_->texels();
    uint32_t* out = expanded_.data();
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) *out++ = packPixel(texels.expandedAt(x, y));
  }

  std::shared_ptr<FillBitmap> fill_;
  // The decode on first read happens behind the const readers.
  mutable std::vector<uint32_t> expanded_;
  int32_t shares_ = 0;
  mutable bool locked_ = false;
  mutable bool failed_ = false;
};

}  // namespace

SharedBitmapImage* shareMovieBitmap(std::shared_ptr<FillBitmap> pixels) {
  if (!pixels || pixels->isEmpty()) return nullptr;
  return new MovieBitmapImage(std::move(pixels));
}

BitmapFillReference::BitmapFillReference(SBitmapCore* core) {
  core->ensureOwnPixels();
  state_.init(core, this, nullptr);
  pixels_ = std::make_shared<CoreFillBitmap>(*core);
}

BitmapFillReference::~BitmapFillReference() {
  pixels_.reset();
  state_.release();
}

void BitmapFillReference::setDirty(uint32_t) {
  for (SObject* node : users_) node->setDirty(SObject::kChanged);
}

void BitmapFillReference::removeUser(SObject* node) {
  auto it = users_.find(node);
  if (it != users_.end()) users_.erase(it);
}

ScriptBitmapImage::ScriptBitmapImage(SObject* node) : node_(node) {}

ScriptBitmapImage::~ScriptBitmapImage() {
  releaseCore();
}

void ScriptBitmapImage::show(SBitmapCore* core, const CharacterDef* character) {
  releaseCore();
  state_.init(core, this, character);
  display = &state_;
  // A core sharing a movie bitmap shows the movie's pixels until it takes pixels of its own.
  auto* shared = dynamic_cast<MovieBitmapImage*>(core->sharedImage());
  showsShared_ = shared != nullptr;
  pixels = shared ? shared->fill() : nullptr;
  if (!shared) {
    core->ensureOwnPixels();
    pixels = std::make_shared<CoreFillBitmap>(*core);
  }
}

void ScriptBitmapImage::releaseCore() {
  showsShared_ = false;
  pixels.reset();
  display = nullptr;
  state_.release();
  state_.core = nullptr;
}

void ScriptBitmapImage::setDirty(uint32_t flag) {
  if (showsShared_ && state_.core && !state_.core->sharesImage()) {
    showsShared_ = false;
    pixels = std::make_shared<CoreFillBitmap>(*state_.core);
  }
  if (node_) node_->setDirty(flag);
}

void ScriptBitmapImage::release(void* image) {
  delete static_cast<ScriptBitmapImage*>(static_cast<PlacedImage*>(image));
}

ScriptBitmapImage* ScriptBitmapImage::adopt(SObject* node) {
  CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kPlacedBitmapChar) return nullptr;
  if (ScriptBitmapImage* own = of(node)) return own;
  if (void* placed = def->kindData.bitmap.image) {
    if (def->kindData.bitmap.releaseImage) def->kindData.bitmap.releaseImage(placed);
    def->kindData.bitmap.image = nullptr;
  }
  auto* image = new ScriptBitmapImage(node);
  def->kindData.bitmap.image = static_cast<PlacedImage*>(image);
  def->kindData.bitmap.releaseImage = &ScriptBitmapImage::release;
  return image;
}

ScriptBitmapImage* ScriptBitmapImage::of(const SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kPlacedBitmapChar || !def->kindData.bitmap.image ||
      def->kindData.bitmap.releaseImage != &ScriptBitmapImage::release)
    return nullptr;
  return static_cast<ScriptBitmapImage*>(static_cast<PlacedImage*>(def->kindData.bitmap.image));
}

BitmapBits* movieBitsOfImage(SharedBitmapImage* image) {
  auto* movie = dynamic_cast<MovieBitmapImage*>(image);
  return movie ? bitsOfMovieFill(movie->fill().get()) : nullptr;
}

}  // namespace coreplayer
