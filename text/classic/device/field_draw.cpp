// Drawing a field through its device: the box, then the visible lines from scrollV as runs of one format
// (tabs apart, justified text cut at spaces) with their underlines and bullets, and the render walk's
// entries. Embedded-font fields are drawn into the device's edge lists, which go to the walk's raster (box
// first, text above it); vertically only the lines that fit (and the first one drawn) are visited, and the
// text of a field that scrolls sideways goes under the clip shape of its view rectangle. Device-font fields
// the software walk meets are drawn into the field's cache canvas, which the raster composites in the walk's
// order (text_cache.h). On a GPU context the same draws go to the context: the outlines as its glyph shapes
// and solid rectangles, the cache canvas as a texture.
#include <algorithm>
#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/canvas/canvas.h"
#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/sobject.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/device/edevice.h"
#include "text/classic/device/text_cache.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

constexpr uint16_t kTab = 9;
constexpr int32_t kBulletOffset = 360;  // twips left of the text

}  // namespace

void RichEdit::drawLineRuns(int32_t index, int32_t y, const LineMetrics& m, bool skipGlyphs) {
  ELine* l = lines[index].get();
  const int32_t n = l->endsWithBreak() ? l->count() - 1 : l->count();
  if (n <= 0) return;
  LineStart start = lineRuns(index);
  const EParaFormat& pf = *start.paraFormat;
  const bool password = (flags & kPassword) != 0;
  const bool justified = swfVersion >= 8 && pf.align == EParaFormat::kJustify;
  const bool paragraphStart = index == 0 || lines[index - 1]->endsWithBreak();
  const int32_t baseline = y + m.ascent;
  std::vector<uint16_t> units;
  for (int32_t a = 0; a < n;) {
    const EChar& c = l->chars[a];
    const bool tab = c.code == kTab && !password;
    int32_t b = a + 1;
    while (b < n && l->chars[b].charFormat == c.charFormat &&
           ((l->chars[b].code == kTab && !password) == tab) &&
           !(justified && isJustifySpace(l->chars[b - 1].code)))
      b++;
    ECharFormat* format = &charFormats[c.charFormat];
    const bool underline = (format->flags & ECharFormat::kUnderline) != 0;
    const int32_t x = static_cast<int32_t>(charX(index, a));
    const int32_t xEnd = underline ? static_cast<int32_t>(charX(index, b)) : 0;
    device->selectFormatDefault(format, swfVersion);
    if (!tab && !skipGlyphs) {
      units.clear();
      for (int32_t k = a; k < b; k++) units.push_back(password ? u'*' : l->chars[k].code);
      uint16_t following = !password && b < l->count() ? l->chars[b].code : 0;
      device->drawRun(units.data(), following, b - a, format->color, x - scrollH, baseline);
    }
    if (underline) {
      int32_t uy = baseline + m.descent / 2;
      device->drawLine(x - scrollH, uy, std::min(viewRect.xmax, xEnd - scrollH), uy, format->color, false);
    }
    if (a == 0 && pf.bullet && paragraphStart && !skipGlyphs) {
      const uint16_t bullet = swfVersion < 6 ? 149 : 0x2022;
      uint32_t colour = swfVersion < 8 ? 0xFF000000 : charFormats[l->chars[0].charFormat].color;
      device->drawRun(&bullet, 0, 1, colour, x - scrollH - toLayoutUnits(kBulletOffset, false), baseline);
    }
    a = b;
  }
}

void RichEdit::draw(const MATRIX& deviceMatrix, void* target, const SRECT* clip, const SRECT* overrideRect) {
  device->begin(target);
  updateTextMatrix(deviceMatrix);
  const bool embedded = embedFonts();
  if (!embedded) {
    if (!matrixInvertible) {
      device->end();
      return;
    }
    if (clip) device->setClip(clip->xmin, clip->ymin, clip->xmax, clip->ymax);
  }
  if (flags & (kBorder | kBackground)) {
    SRECT box = overrideRect ? *overrideRect : embedded ? bounds_ : textToDevice.transformRect(bounds_);
    device->drawBox(box, borderColor, backgroundColor, (flags & kBorder) != 0, (flags & kBackground) != 0);
  }
  const bool textShown = !(flags & kTextHidden) && (embedded || !viewRect.isEmpty());
  if (textShown) {
    if (!embedded || maxScrollH() > 0)
      device->setClip(viewRect.xmin, viewRect.ymin, viewRect.xmax, viewRect.ymax);
    const int32_t first = std::clamp(scrollV, 0, maxScrollV());
    int64_t y = viewRect.ymin;
    for (int32_t i = first; i < lineCount(); i++) {
      LineMetrics m = lineMetrics(i);
      if (i != first && y + m.ascent + m.descent > viewRect.ymax) break;
      drawLineRuns(i, static_cast<int32_t>(y), m, false);
      y += m.height;
      if (y > viewRect.ymax) break;
    }
  }
  device->end();
}

advanced::GlyphRunNode* RichEdit::prepareGlyphRun(const MATRIX& deviceMatrix, int32_t rasterFactor) {
  updateTextMatrix(deviceMatrix);
  coreplayer::CorePlayer* player = host ? host->corePlayer() : nullptr;
  if (!useMardle || !mardleRenderer || !node || !player || !player->globals) return nullptr;
  advanced::SMardleRenderer& r = *mardleRenderer;
  r.reset(advanced::getMardle(player->globals->host()), player, node, &bounds_, textToDevice, textToDevice,
          rasterFactor);
  auto* run = static_cast<advanced::GlyphRunNode*>(node->findRenderNode(advanced::GlyphRunNode::kKind));
  if (run) {
    advanced::prepareRenderNode(r, true, false, nullptr, false);
    run->beginDraw();
    run->setupRenderNode(MATRIX::identity(), r.deviceBounds, r.aaFactor);
  } else {
    run = advanced::prepareRenderNode(r, false, false, &renderNodeCounter_, false);
  }
  if (run) {
    coreplayer::NodeWindow* window = node->getWindow();
    run->run().gpuRenderer = window && window->gpuContext();
  }
  return run;
}

bool RichEdit::drawOutlines(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                            coreplayer::ShapeColor* clip, coreplayer::BlendStack* blend) {
  if (!embedFonts() || !device) return false;
  colorTransform = state.colorTransform;
  device->rasterFactor = raster->rasterFactor();
  device->clearEdges();
  advanced::GlyphRunNode* glyphs = prepareGlyphRun(state.matrix, raster->rasterFactor());
  device->advancedRenderer = glyphs ? mardleRenderer.get() : nullptr;
  draw(state.matrix, nullptr, nullptr, nullptr);
  device->advancedRenderer = nullptr;
  bool added = false;
  auto add = [&](coreplayer::NodeRenderObjects* list, coreplayer::ShapeColor* under) {
    if (!list || list->edges.empty()) return;
    for (coreplayer::ShapeColor* c = list->colors; c; c = c->next) raster->buildColor(c);
    added = raster->addEdges(list, under, blend) || added;
  };
  // The box and background lie beneath the clip the draw set for the text (the view rectangle of a field
  // that scrolls sideways): the text, its underlines and the glyph records are drawn under it, nothing of
  // them when the rectangle was empty.
  add(device->builtSelectionEdges(), clip);
  coreplayer::ShapeColor* textClip = clip;
  if (coreplayer::NodeRenderObjects* shape = device->builtClipEdges()) {
    if (shape->edges.empty()) return added;
    raster->buildColor(shape->colors);
    shape->colors->outerClip = clip;
    raster->addEdges(shape, clip, nullptr);
    textClip = shape->colors;
  }
  add(device->builtTextEdges(), textClip);
  coreplayer::NodeRenderObjects* run = glyphs ? glyphs->renderObjects() : nullptr;
  if (run && !glyphs->run().records.empty()) add(run, textClip);
  return added;
}

void RichEdit::dropRenderState() {
  if (device) device->clearEdges();
}

bool RichEdit::drawToCache(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                           coreplayer::ShapeColor* clip, coreplayer::BlendStack* blend, bool byWalk) {
  if (!raster || !raster->hasCanvas()) return false;
  SRECT area;
  if (!drawIntoCache(raster, state, byWalk, &area)) return false;
  coreplayer::NodeWindow* window = node ? node->getWindow() : nullptr;
  return cache_->composite(raster, area, clip, blend, window, host ? host->contentVersion() : swfVersion);
}

bool RichEdit::drawWithGpu(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                           coreplayer::GpuCompositing* gpu, coreplayer::NodeGpuRenderer* clips, bool byWalk) {
  if (!device || !raster || !gpu || !clips) return false;
  if (!embedFonts()) return drawDeviceFieldWithGpu(raster, state, gpu, byWalk);
  // The outlines of the software draw, each straight to the context; with the advanced renderer the
  // glyphs are its records, drawn as the context's glyph bitmaps inside the field's clip.
  colorTransform = state.colorTransform;
  device->rasterFactor = raster->rasterFactor();
  device->clearEdges();
  advanced::GlyphRunNode* glyphs = prepareGlyphRun(state.matrix, raster->rasterFactor());
  device->advancedRenderer = glyphs ? mardleRenderer.get() : nullptr;
  device->beginGpuDraw(gpu, clips, &state);
  draw(state.matrix, nullptr, nullptr, nullptr);
  if (glyphs) glyphs->run().drawWithGpu(gpu);
  device->endGpuDraw();
  device->advancedRenderer = nullptr;
  return true;
}

bool RichEdit::drawDeviceFieldWithGpu(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                                      coreplayer::GpuCompositing* gpu, bool byWalk) {
  SRECT area;
  CacheLayout laid;
  device->inked = false;
  device->deviceTextLeftOut = true;
  coreplayer::Canvas* canvas = drawIntoCache(raster, state, byWalk, &area, &laid);
  device->deviceTextLeftOut = false;
  if (!canvas) return false;
  if (device->inked && !gpu->drawCanvas(canvas, area, std::max(raster->rasterFactor(), 1), state))
    return false;
  // The runs as the canvas's draw laid them, where the canvas shows them; the canvas is their scratch.
  EDevice::GpuRuns runs{gpu,
                        canvas,
                        {laid.own.xmin, laid.own.ymin},
                        {area.xmin, area.ymin},
                        {0, area.width(), 0, area.height()}};
  DeviceTextCanvas target{nullptr, area.width(), area.height(), laid.own.xmin, laid.own.ymin};
  colorTransform = state.colorTransform;
  device->gpuRuns = &runs;
  draw(laid.matrix, &target, &laid.own, nullptr);
  device->gpuRuns = nullptr;
  return true;
}

coreplayer::Canvas* RichEdit::drawIntoCache(coreplayer::RasterContext* raster,
                                            const coreplayer::RenderState& state, bool byWalk, SRECT* drawn,
                                            CacheLayout* laid) {
  if (embedFonts() || !device || !raster) return nullptr;
  const int32_t factor = std::max(raster->rasterFactor(), 1);
  MATRIX deviceMatrix;
  if (byWalk) {
    // The walk's matrix is in the raster's sub-pixels.
    MATRIX walk = state.matrix;
    MATRIX down = MATRIX::scale(65536 / factor, 65536 / factor);
    MATRIX::concat(walk, down, &deviceMatrix);
  } else {
    deviceMatrix = node && node->getWindow() ? nodeTextMatrix() : state.matrix;
  }
  // A surface that draws the field at another place than its window only moves the field's canvas: the
  // field keeps its own text matrix, so its layout and the queries between draws stay in the window's
  // pixels (a moved matrix would also break a field of version 7 or lower into lines again on every draw).
  int64_t shiftX = 0, shiftY = 0;
  if (byWalk && node && node->getWindow()) {
    const MATRIX own = nodeTextMatrix();
    if (own.form == deviceMatrix.form && own.a == deviceMatrix.a && own.b == deviceMatrix.b &&
        own.c == deviceMatrix.c && own.d == deviceMatrix.d) {
      shiftX = int64_t{deviceMatrix.tx} - own.tx;
      shiftY = int64_t{deviceMatrix.ty} - own.ty;
      deviceMatrix = own;
    }
  }
  auto shifted = [](const SRECT& r, int64_t dx, int64_t dy) {
    if (r.isEmpty()) return r;
    auto at = [](int32_t v, int64_t d) {
      return static_cast<int32_t>(std::clamp<int64_t>(v + d, -(int64_t{1} << 30), int64_t{1} << 30));
    };
    return SRECT{at(r.xmin, dx), at(r.xmax, dx), at(r.ymin, dy), at(r.ymax, dy)};
  };
  updateTextMatrix(deviceMatrix);
  if (!matrixInvertible) return nullptr;
  SRECT area = viewRect;
  if (flags & (kBorder | kBackground)) {
    area = textToDevice.transformRect(bounds_);
    if (!area.isEmpty()) area = {area.xmin, area.xmax + 1, area.ymin, area.ymax + 1};
  }
  // The area in the raster's pixels.
  area = shifted(area, shiftX, shiftY);
  // Cut to what the raster's canvas shows (the pass's clip where the canvas cannot be measured).
  int32_t width = 0, height = 0;
  SRECT shown;
  if (raster->directCanvasSize(&width, &height)) {
    shown = {0, width, 0, height};
  } else {
    const SRECT c = raster->clipRect();
    shown = {c.xmin / factor, (c.xmax + factor - 1) / factor, c.ymin / factor,
             (c.ymax + factor - 1) / factor};
  }
  area = SRECT::intersect(area, shown);
  if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin) return nullptr;

  if (!cache_) cache_ = std::make_unique<TextCache>();
  coreplayer::Canvas* canvas =
      cache_->canvasFor(area.width(), area.height(), host ? host->canvasFactory() : nullptr,
                        host ? host->bitmapCache() : nullptr, this);
  if (!canvas) return nullptr;
  canvas->clearRect();
  colorTransform = state.colorTransform;
  const bool drew =
      drawOnCanvas(canvas, {0, area.width(), 0, area.height()}, [&](DeviceTextCanvas& target, const SRECT&) {
        // The canvas's pixel (0, 0) is the area's origin on the device, in the field's own pixels.
        const SRECT own = shifted(area, -shiftX, -shiftY);
        target.originX = own.xmin;
        target.originY = own.ymin;
        draw(deviceMatrix, &target, &own, nullptr);
      });
  if (!drew) {
    releaseCacheCanvas();
    return nullptr;
  }
  *drawn = area;
  if (laid) *laid = {deviceMatrix, shifted(area, -shiftX, -shiftY)};
  return canvas;
}

void RichEdit::releaseCacheCanvas() {
  if (cache_) cache_->releaseCanvas();
}

void RichEdit::releaseRenderCache() {
  if (cache_) cache_->release();
  if (device) {
    device->clearEdges();
    device->releaseGpuTextRuns();
  }
}

coreplayer::Canvas* RichEdit::cacheCanvas() const {
  return cache_ ? cache_->canvas() : nullptr;
}

bool RichEdit::drawDeviceText(void* target, const coreplayer::RenderState& state) {
  if (embedFonts() || !device) return false;
  colorTransform = state.colorTransform;
  // Device text is placed in device pixels: the node's chain to the device, not the walk's raster units.
  draw(node && node->getWindow() ? nodeTextMatrix() : state.matrix, target, nullptr, nullptr);
  return true;
}

}  // namespace textclassic
