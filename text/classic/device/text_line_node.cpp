#include "text/classic/device/text_line_node.h"

#include <algorithm>

#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_context.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/device/text_line_batch.h"
#include "vm/gc/gc.h"

namespace textclassic {

using coreplayer::MATRIX;
using coreplayer::SRECT;

void rotateOffset(int32_t rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY) {
  switch (rotation & 3) {
    case 1:
      *outX = -dy;
      *outY = dx;
      break;
    case 2:
      *outX = -dx;
      *outY = -dy;
      break;
    case 3:
      *outX = dy;
      *outY = -dx;
      break;
    default:
      *outX = dx;
      *outY = dy;
      break;
  }
}

TextLineNode* TextLineNode::create(QZgc::GC* gc, TextLineSource* line) {
  return new (gc->alloc(sizeof(TextLineNode), kAllocFlags)) TextLineNode(line);
}

TextLineNode::TextLineNode(TextLineSource* line) : line_(line) {
  flags |= kVisible;
}

void TextLineNode::getCharacterBounds(bool, SRECT* out) {
  *out = line_ ? line_->inkBounds() : SRECT::empty();
}

void TextLineNode::getBounds(const MATRIX& m, SRECT* out) {
  SRECT ink = line_ ? line_->inkBounds() : SRECT::empty();
  *out = ink.isEmpty() ? SRECT::empty() : m.transformRect(ink);
}

SRECT TextLineNode::logicalBounds() const {
  return line_ ? line_->logicalBounds() : SRECT::empty();
}

bool TextLineNode::drawOwnContent(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                                  coreplayer::ShapeColor* clip, void*) {
  if (!line_) return false;
  bool drew = false;
  // On a GPU renderer every glyph is drawn directly: no canvas takes device text after the pass.
  const bool unified = line_->unifiedGlyphDrawing() || gpuRenderer();
  if (!unified && line_->deviceGlyphCount() > 0 && raster) drew = raster->deferDeviceText(this, state);
  const int32_t direct =
      unified ? line_->deviceGlyphCount() + line_->embeddedGlyphCount() : line_->embeddedGlyphCount();
  directBatches = 0;
  if (direct > 0) {
    TextLineBatchDrawer batches(this, raster, state);
    walkLineGlyphs(*line_, unified ? kWalkAllGlyphs : kWalkEmbeddedGlyphs, 0, 0, [&](const TextLineBatch& b) {
      directBatches++;
      batches.draw(b);
    });
    drew = batches.finish(clip) || drew;
  }
  return drew;
}

bool TextLineNode::drawDeferredDeviceText(coreplayer::Canvas* canvas, const SRECT& area,
                                          const coreplayer::RenderState& state, const MATRIX* walkMatrix) {
  if (!line_ || line_->unifiedGlyphDrawing() || line_->deviceGlyphCount() <= 0) return false;
  // The node's device bounds in pixels, grown by one pixel on every side.
  SRECT bounds = devBounds;
  if (!bounds.isEmpty()) {
    coreplayer::NodeWindow* window = getWindow();
    const int32_t f = std::max(window ? window->rasterFactor() : 1, 1);
    bounds = {bounds.xmin / f - 1, bounds.xmax / f + 1, bounds.ymin / f - 1, bounds.ymax / f + 1};
  }
  const SRECT within = bounds.isEmpty() ? area : SRECT::intersect(area, bounds);
  if (within.isEmpty()) return false;
  const MATRIX m = walkMatrix ? *walkMatrix : deviceTransformChain(true);
  GlyphPlacement placement;
  placement.a = m.getA();
  placement.b = m.getB();
  placement.c = m.getC();
  placement.d = m.getD();
  placement.tx = m.tx;
  placement.ty = m.ty;
  placement.colorTransform = state.colorTransform;
  return drawOnCanvas(canvas, within, [&](DeviceTextCanvas& target, const SRECT& clip) {
    CanvasClipScope scope(target, &clip);
    std::vector<uint16_t> glyphs;
    std::vector<int32_t> positions;
    walkLineGlyphs(*line_, kWalkDeviceGlyphs, 0, 0, [&](const TextLineBatch& b) {
      glyphs.clear();
      positions.clear();
      for (size_t i = 0; i < b.count; i++) {
        glyphs.push_back(static_cast<uint16_t>(b.entries[i].glyphId));
        positions.push_back(b.entries[i].x);
        positions.push_back(b.entries[i].y);
      }
      EngineGlyphRun run{b.face.face, b.size, b.color, b.runRotation};
      CGTextDevice::drawGlyphRun(target, clip, placement, run, b.walkRotation, int32_t(b.count),
                                 glyphs.data(), positions.data());
    });
  });
}

size_t TextLineNode::memoryUsed() const {
  size_t bytes = sizeof(TextLineNode);
  if (canvasWidth > 0 && canvasHeight > 0) bytes += size_t(canvasWidth) * size_t(canvasHeight) * 4;
  return bytes + drawerBytes + fillNodeBytes + edgeStoreBytes;
}

}  // namespace textclassic
