// A device-font field drawn as a surface of its own: its cache canvas, made through the view's canvas factory
// and kept while its size stays, and the canvas's software composite — the area's rectangle filled with the
// canvas as a clipped, smoothed bitmap placed one to one, added to the walk's raster where the walk meets the
// field, so that the text lies in the display list's order, under the walk's clip and blend levels, also
// inside a cached surface. Drawing the field into the canvas is `RichEdit::drawToCache`'s (field_draw.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "media/codecs/bitmap_cache.h"
#include "player/core/player/movie_images.h"
#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {
class BlendStack;
class CanvasFactory;
class NodeRenderObjects;
class NodeWindow;
class RasterContext;
struct ShapeColor;
}  // namespace coreplayer

namespace textclassic {

class RichEdit;

// Connects a field's cache canvas to the player's bitmap cache (kind 13): the canvas's bytes are accounted
// there while it lives. Text canvases are never purged, like the renderer's surfaces of text nodes: the cache
// may purge from a decoding thread while the main thread draws. It is the canvas's attachment, deleted with
// it; the field detaches it when it lets the canvas go.
class TextCacheSurfaceClient final : public coreplayer::BitmapCacheItem, public coreplayer::CanvasAttachment {
 public:
  static constexpr uint32_t kTextCanvas = 13;

  // Enters `cache` (null: none) at once.
  TextCacheSurfaceClient(coreplayer::BitmapCache* cache, RichEdit* field, coreplayer::Canvas* canvas);

  // The canvas's byte size, or the size recorded at creation when the canvas answers 0.
  uint32_t size() const override;
  bool canPurge() override { return false; }
  // Releases the field's cache canvas (which destroys this item when nothing else holds the canvas).
  void purge() override;
  void rebuild() override {}
  // The field no longer keeps the canvas.
  void detach();
  RichEdit* field() const { return field_; }

 private:
  RichEdit* field_;
  coreplayer::Canvas* canvas_;
  uint32_t storedSize_;
};

// The cache canvas of one field and its composite. The canvas is shared with the fill bitmap over its pixels,
// so that a pass that has not painted yet keeps reading it after the field made a new one or went.
class TextCache final : public coreplayer::ScriptFillPixels {
 public:
  TextCache() = default;
  ~TextCache() override;
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The cache canvas for an area of width x height pixels: the one kept when its size is the same, else a new
  // 32-bit canvas with alpha from `factory` (flag 0x100, software), locked for its whole life and accounted
  // in `cache` for `field`. Null, with no canvas kept, when none can be made or locked.
  coreplayer::Canvas* canvasFor(int32_t width, int32_t height, coreplayer::CanvasFactory* factory,
                                coreplayer::BitmapCache* cache, RichEdit* field);
  coreplayer::Canvas* canvas() const { return canvas_.get(); }
  // Unlocks and lets the canvas go (a pass that still paints it keeps it until it is done).
  void releaseCanvas();
  // Lets the composite's render objects go, and the canvas with them.
  void release();

  // Adds the canvas, shown at `area` (pixels), to `raster` under `clip` and `blend` (null: none): the area's
  // rectangle in raster units, filled with the canvas's pixels. False when nothing was added.
  bool composite(coreplayer::RasterContext* raster, const coreplayer::SRECT& area,
                 coreplayer::ShapeColor* clip, coreplayer::BlendStack* blend, coreplayer::NodeWindow* window,
                 int32_t version);

  // ---- ScriptFillPixels: the fill's pixels are the canvas's.
  std::shared_ptr<coreplayer::FillBitmap> fillPixels() const override { return pixels_; }

 private:
  std::shared_ptr<coreplayer::Canvas> canvas_;
  std::shared_ptr<coreplayer::FillBitmap> pixels_;
  // Made afresh for each composite: the renderer keeps a colour record per colour, made for its placement.
  coreplayer::NodeRenderObjects* objects_ = nullptr;
};

}  // namespace textclassic
