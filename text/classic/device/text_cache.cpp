// The cache canvas of a device-font field and its software composite (see text_cache.h).
#include "text/classic/device/text_cache.h"

#include <algorithm>

#include "player/movie/node/render_context.h"
#include "player/movie/node/render_edges.h"
#include "render/soft/bitmap_fill.h"
#include "render/soft/surface_canvas.h"
#include "text/classic/model/rich_edit.h"

namespace textclassic {

namespace {

using coreplayer::Canvas;

// The fill bitmap over a cache canvas's pixels (premultiplied 32-bit), holding the canvas so that the
// pixels outlive the field's use of them for as long as a pass's colour record reads them.
class CacheCanvasBitmap final : public coreplayer::FillBitmap {
 public:
  explicit CacheCanvasBitmap(std::shared_ptr<Canvas> canvas)
      : FillBitmap(kPremultiplied32, canvas->width(), canvas->height(), canvas->getRowBytes(), canvas->row(0),
                   true),
        canvas_(std::move(canvas)) {
    // Half-size levels would keep an old picture of the text: the canvas is drawn again in place.
    setNoLevels(true);
  }

 private:
  std::shared_ptr<Canvas> canvas_;
};

uint32_t bytesOf(const Canvas* c) {
  return c ? uint32_t(std::min<uint64_t>(coreplayer::canvasBytes(*c), UINT32_MAX)) : 0;
}

}  // namespace

// ---- the bitmap cache's item

TextCacheSurfaceClient::TextCacheSurfaceClient(coreplayer::BitmapCache* cache, RichEdit* field,
                                               Canvas* canvas)
    : BitmapCacheItem(cache, kTextCanvas), field_(field), canvas_(canvas), storedSize_(bytesOf(canvas)) {
  touch();
}

uint32_t TextCacheSurfaceClient::size() const {
  const uint32_t bytes = bytesOf(canvas_);
  return bytes ? bytes : storedSize_;
}

void TextCacheSurfaceClient::purge() {
  if (RichEdit* field = field_) field->releaseCacheCanvas();
}

void TextCacheSurfaceClient::detach() {
  field_ = nullptr;
  remove();
}

// ---- the cache

TextCache::~TextCache() {
  release();
}

Canvas* TextCache::canvasFor(int32_t width, int32_t height, coreplayer::CanvasFactory* factory,
                             coreplayer::BitmapCache* cache, RichEdit* field) {
  // The sizes are guarded words: a corrupted copy ends the process as they are read.
  if (canvas_ && canvas_->width() == width && canvas_->height() == height) {
    if (auto* client = dynamic_cast<TextCacheSurfaceClient*>(canvas_->attachment())) client->touch();
    return canvas_.get();
  }
  releaseCanvas();
  if (!factory || width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<Canvas> made = factory->createCanvas(width, height, coreplayer::kPixelArgb32, 0x100);
  if (!made || !made->hasStorage() || made->width() != width || made->height() != height ||
      !made->is32Bit() || made->isBottomUp() || !made->lock())
    return nullptr;
  made->setAttachment(std::make_unique<TextCacheSurfaceClient>(cache, field, made.get()));
  canvas_ = std::move(made);
  pixels_ = std::make_shared<CacheCanvasBitmap>(canvas_);
  return canvas_.get();
}

void TextCache::releaseCanvas() {
  if (!canvas_) return;
  if (auto* client = dynamic_cast<TextCacheSurfaceClient*>(canvas_->attachment())) client->detach();
  canvas_->unlock(false);
  pixels_.reset();
  canvas_.reset();
}

void TextCache::release() {
  releaseCanvas();
  if (objects_) objects_->release();
  objects_ = nullptr;
}

bool TextCache::composite(coreplayer::RasterContext* raster, const coreplayer::SRECT& area,
                          coreplayer::ShapeColor* clip, coreplayer::BlendStack* blend,
                          coreplayer::NodeWindow* window, int32_t version) {
  if (!raster || !canvas_ || area.isEmpty()) return false;
  if (objects_) objects_->release();
  objects_ = coreplayer::NodeRenderObjects::create();
  coreplayer::ShapeColor* c = coreplayer::ShapeColor::push(&objects_->colors);
  c->setKind(coreplayer::ShapeColor::kBitmap);
  c->hasAlpha = true;
  coreplayer::BitmapFillData* b = c->bitmap.get();
  b->fillType = 0x41;  // clipped, smoothed
  b->source = static_cast<const coreplayer::ScriptFillPixels*>(this);
  // Device pixels back to the canvas's pixels: the canvas's (0, 0) lies at the area's origin, one to one.
  auto pixels16 = [](int32_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(-int64_t{v} * 65536, INT32_MIN, INT32_MAX));
  };
  b->deviceMatrix = coreplayer::MATRIX::translation(pixels16(area.xmin), pixels16(area.ymin));
  b->deviceMatrix.form = 2;
  raster->buildColor(c);
  const int32_t factor = std::max(raster->rasterFactor(), 1);
  coreplayer::addRectangleEdges(area, coreplayer::MATRIX::scale(factor << 16, factor << 16), c, window,
                                &objects_->edges, factor, false, version);
  return raster->addEdges(objects_, clip, blend);
}

}  // namespace textclassic
