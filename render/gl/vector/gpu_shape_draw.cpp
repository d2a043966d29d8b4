// Drawing a GPU shape: the tolerance its transform needs, the lazy re-flatten, the vertex and index buffers
// that survive across frames (or the client arrays), the fills group by group and the strokes thin or wide,
// with the per-draw square caps and miter tips. A GPU out-of-memory error after an upload drops the buffer,
// so that a later draw uploads again.
#include <algorithm>
#include <cmath>

#include "player/core/player/core_player.h"
#include "player/movie/node/scale9.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/programs/draw_setup.h"
#include "render/gl/renderer/gl_buffer.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/vector/gpu_shape.h"

namespace coreplayer {

namespace {

constexpr host::gfx::GLenum kShapeOutOfMemory = 0x0505;
constexpr int32_t kShapeMaxTolerance = 1 << 24;

// The linear part in float, whichever form the matrix holds.
void linearPartOf(const MATRIX& m, float out[4]) {
  if (m.isFloat()) {
    out[0] = m.fa(), out[1] = m.fb(), out[2] = m.fc(), out[3] = m.fd();
  } else {
    const float k = 1.0f / 65536;
    out[0] = float(m.a) * k, out[1] = float(m.b) * k, out[2] = float(m.c) * k, out[3] = float(m.d) * k;
  }
}

bool uploadFailed(GLRenderer* renderer) {
  return drainGLErrors(renderer->player()) == kShapeOutOfMemory;
}

}  // namespace

float GPUShape::neededTolerance(const MATRIX& m) {
  float l[4];
  linearPartOf(m, l);
  float s2 = std::max(l[0] * l[0] + l[1] * l[1], l[2] * l[2] + l[3] * l[3]);
  if (!(s2 > 0)) return float(kShapeMaxTolerance);
  // Half a render unit, the rasteriser's sub-sample (a pixel is the renderer's quality in units across): at
  // quality 4 an eighth of a pixel. A chord half a pixel inside a curve would move the curve's anti-aliased
  // edge pixels by half their range against the rasteriser's.
  return std::min(0.25f / s2, float(kShapeMaxTolerance));
}

bool GPUShape::scale9FillMapping(const MATRIX& m, const Scale9Info& scale9, const SRECT& bounds,
                                 MATRIX* out) {
  if (bounds.isEmpty()) return false;
  SPOINT plain[3], grid[3];
  m.transformRectCorners(bounds, &plain[0], &plain[1], &plain[2]);
  scale9.mapThreePoints(bounds, &grid[0], &grid[1], &grid[2]);
  *out = MATRIX::triangleMapping(grid, plain);
  return !out->isIdentity();
}

bool GPUShape::scale9StrokeMapping(const MATRIX& m, const Scale9Info& scale9, const SRECT& bounds,
                                   float width, MATRIX* out) {
  if (bounds.isEmpty()) return false;
  const int32_t half = int32_t(std::min(std::ceil(std::max(width, 0.0f) / 2), 65536.0f));
  auto grown = [half](SRECT r) {
    if (r.isEmpty()) return r;
    r = {r.xmin - half, r.xmax + half, r.ymin - half, r.ymax + half};
    return r.xmin > r.xmax || r.ymin > r.ymax ? SRECT::empty() : r;
  };
  const SRECT plain = grown(m.transformRect(bounds)), grid = grown(scale9.mapRect(bounds));
  if (plain.isEmpty() || grid.isEmpty()) return false;
  *out = MATRIX::rectMapping(grid, plain, true);
  return !out->isIdentity();
}

SRECT GPUShape::fillGroupBounds(const GPUFillGroup& group) const {
  float xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
  for (uint16_t index : group.triangles()) {
    if (index >= positions_.size()) continue;
    const GPUFloatPoint& p = positions_[index];
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
  if (!(xmin <= xmax && ymin <= ymax)) return SRECT::empty();
  return {int32_t(std::floor(xmin)), int32_t(std::ceil(xmax)), int32_t(std::floor(ymin)),
          int32_t(std::ceil(ymax))};
}

bool GPUShape::drawOnRasterGrid(GLRenderer* renderer, const DrawTransform& t, size_t groupIndex,
                                GPUFillStyle* fill) {
  const int32_t version = renderer->player() ? renderer->player()->contentVersion() : 0;
  // The rasteriser's edges move with a whole-unit translation, except that float stepping (later content)
  // rounds by magnitude: the rectangles are made for the matrix without its translation, or with it.
  const bool moves = version <= 12;
  MATRIX key = t.matrix;
  if (moves) key.tx = key.ty = 0;
  const bool same = grid_.version == version && grid_.key.a == key.a && grid_.key.b == key.b &&
                    grid_.key.c == key.c && grid_.key.d == key.d && grid_.key.tx == key.tx &&
                    grid_.key.ty == key.ty && grid_.key.isFloat() == key.isFloat();
  if (!same || grid_.spans.size() != fillGroups_.size()) {
    grid_.key = key;
    grid_.version = version;
    grid_.spans.assign(fillGroups_.size(), {});
    grid_.state.assign(fillGroups_.size(), RasterGrid::kUnmade);
  }
  GPURasterSpans& spans = grid_.spans[groupIndex];
  uint8_t& state = grid_.state[groupIndex];
  if (state == RasterGrid::kUnmade) {
    state = spans.build(outline_, fillGroups_[groupIndex].get(), key, version) ? RasterGrid::kMade
                                                                               : RasterGrid::kRefused;
    if (state == RasterGrid::kMade) gridBuilds_++;
  }
  if (state == RasterGrid::kRefused) return false;
  const size_t count = spans.rectangleCount();
  if (count == 0) return true;
  // The corners are in the shape's coordinates: the draw's own matrix puts them on whole units (the key's
  // with the translation, which moves them by whole units), and places a texture as on the triangles.
  if (!renderer->setupFill(t, 0, fill, nullptr, 0)) return true;
  if (renderer->drawsFromDestination()) {
    SRECT units = spans.bounds();
    if (moves && !units.isEmpty())
      units = {units.xmin + t.matrix.tx, units.xmax + t.matrix.tx, units.ymin + t.matrix.ty,
               units.ymax + t.matrix.ty};
    renderer->hintDestinationUnits(units);
  }
  for (size_t first = 0; first < count; first += GPURasterSpans::kBatchRectangles) {
    const size_t n = std::min(count - first, GPURasterSpans::kBatchRectangles);
    renderer->drawIndexedTriangles(spans.positions().data() + 8 * first, nullptr, spans.indices().data(),
                                   int32_t(6 * n));
  }
  return true;
}

void GPUShape::releaseGPUBuffers() {
  clientArrays_ = true;
  positionBuffer_.reset();
  sideBuffer_.reset();
}

bool GPUShape::draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9,
                    GPUFillStyle* overrideFill) {
  if (!renderer || !isValid()) return false;
  bool strokes = !overrideFill && !renderer->isDrawingMask() && hasLineGroups();
  if ((fillGroups_.empty() && !strokes) || edges_.empty()) return true;

  int32_t quality = renderer->quality();
  // On a target that samples the rasteriser's grid, fills are drawn as the rasteriser's own edges cover
  // it, and need no flattening.
  const bool onGrid = !scale9 && renderer->samplesRasterGrid();
  auto fillOf = [&](const GPUFillGroup& group) {
    return overrideFill ? overrideFill : fillStyle(group.styleIndex());
  };
  // The vertex arrays, flattened again when the scale moved by more than a factor of four either way since
  // the last flattening (a factor of sixteen in the squared tolerance, told from the tolerances as needed:
  // the whole shape units flattened for may not show the move) and uploaded, once a draw needs them.
  int32_t tolerance = 0;
  bool prepared = false, reflattened = false;
  const float* positions = nullptr;
  const float* sides = nullptr;
  auto prepareVertices = [&] {
    if (prepared) return true;
    prepared = true;
    const float need = neededTolerance(t.matrix);
    tolerance = std::max(minimumTolerance_, int32_t(need));
    if (lastTolerance_ < 0 || need * 16 < lastNeed_ || need > lastNeed_ * 16) {
      if (!flatten(tolerance)) return false;
      lastNeed_ = need;
      reflattened = true;
    }
    positions = reinterpret_cast<const float*>(positions_.data());
    sides = reinterpret_cast<const float*>(sides_.data());
    const bool withSides = hasLineGroups();
    if (clientArrays_) return true;
    if (positionBuffer_ && !positionBuffer_->hasName()) positionBuffer_.reset();
    if (reflattened || !positionBuffer_) {
      if (!positionBuffer_) positionBuffer_ = renderer->createBuffer();
      if (withSides && !sideBuffer_) sideBuffer_ = renderer->createBuffer();
      positionBuffer_->setVertexData(4, 2, int32_t(positions_.size()), positions);
      if (withSides) sideBuffer_->setVertexData(4, 2, int32_t(sides_.size()), sides);
      if (uploadFailed(renderer)) {
        positionBuffer_.reset();
        sideBuffer_.reset();
        return false;
      }
    }
    return true;
  };

  for (size_t i = 0; i < fillGroups_.size(); i++) {
    auto& group = fillGroups_[i];
    GPUFillStyle* fill = fillOf(*group);
    if (!fill) continue;
    // A fill whose rectangles cannot be made (too tall a shape) is tessellated instead.
    if (onGrid && drawOnRasterGrid(renderer, t, i, fill)) continue;
    if (!prepareVertices()) return false;
    std::unique_ptr<GLBuffer>& indexBuffer = group->indexBuffer();
    if (reflattened || group->triangles().empty()) {
      group->triangulate();
      indexBuffer.reset();
    }
    if (group->triangles().empty()) continue;
    if (!clientArrays_ && !(indexBuffer && indexBuffer->hasName())) {
      indexBuffer = renderer->createBuffer();
      indexBuffer->setIndexData(int32_t(group->triangles().size()), group->triangles().data());
      if (uploadFailed(renderer)) {
        indexBuffer.reset();
        break;
      }
    }
    MATRIX mapping;
    // A solid colour has no texture to keep in place.
    const bool mapped = scale9 && fill->kind != kGPUFillSolid &&
                        scale9FillMapping(t.matrix, *scale9, fillGroupBounds(*group), &mapping);
    if (!renderer->setupFill(t, 0, fill, nullptr, 0, scale9, mapped ? &mapping : nullptr)) continue;
    // A fill blended from a copy of the destination copies only the pixels under its triangles.
    if (!scale9 && renderer->drawsFromDestination())
      renderer->hintDestinationUnits(t.matrix.transformRect(fillGroupBounds(*group)));
    if (!clientArrays_ && positionBuffer_ && indexBuffer)
      renderer->drawBufferTriangles(positionBuffer_.get(), nullptr, nullptr, indexBuffer.get());
    else
      renderer->drawIndexedTriangles(positions, nullptr, group->triangles().data(),
                                     int32_t(group->triangles().size()));
  }

  if (!strokes) return true;
  if (!prepareVertices()) return false;
  float l[4];
  linearPartOf(t.matrix, l);
  float det = l[0] * l[3] - l[1] * l[2];
  if (det == 0) return true;
  bool needsBlending =
      t.colorTransform.flags != 0 && (t.colorTransform.alphaMul <= 255 || t.colorTransform.alphaAdd < 0);
  for (const auto& group : lineGroups_) {
    const GPULineStyle* style = group ? lineStyle(group->styleIndex()) : nullptr;
    if (style && style->fill && style->fill->hasTransparency) needsBlending = true;
  }
  bool layer = renderer->blendModeNeedsLayer(&t.nesting, 0, needsBlending);
  float m[6] = {l[0], l[1], l[2], l[3], 0, 0};
  float inverse[6] = {l[3] / det, -l[1] / det, -l[2] / det, l[0] / det, 0, 0};
  GPUStrokeScratch scratch;
  bool layerBegun = false;
  for (const auto& group : lineGroups_) {
    if (!group || group->edgeList().empty()) continue;
    const GPULineStyle* style = lineStyle(group->styleIndex());
    if (!style || !style->fill) continue;
    bool thin = strokeIsThin(*style, quality, m);
    group->buildIndices(*style, reflattened, thin, float(tolerance));
    const std::vector<uint16_t>& list = thin ? group->thinIndices() : group->wideIndices();
    if (list.empty()) continue;
    // Caps and joins may have added vertices since the arrays were taken.
    positions = reinterpret_cast<const float*>(positions_.data());
    sides = reinterpret_cast<const float*>(sides_.data());
    if (layer && !layerBegun) {
      renderer->beginDepthLayer();
      layerBegun = true;
    }
    MATRIX mapping;
    SRECT anchors;
    const bool mapped = scale9 && style->fill->kind != kGPUFillSolid && group->bounds(&anchors) &&
                        scale9StrokeMapping(t.matrix, *scale9, anchors, style->width, &mapping);
    if (!renderer->setupFill(t, thin ? 2 : 3, style->fill.get(), style, 0, scale9,
                             mapped ? &mapping : nullptr))
      continue;
    if (thin) {
      renderer->drawIndexedLines(positions, list.data(), int32_t(list.size()));
      continue;
    }
    renderer->drawIndexedTriangles(positions, sides, list.data(), int32_t(list.size()));
    scratch.clear();
    float scale = strokeWidthScale(style->scaleMode, quality, m[0], m[1], m[2], m[3]);
    group->buildTransformDependent(*style, m, inverse, scratch, scale);
    if (!scratch.indices.empty())
      renderer->drawIndexedTriangles(reinterpret_cast<const float*>(scratch.positions.data()),
                                     reinterpret_cast<const float*>(scratch.sides.data()),
                                     scratch.indices.data(), int32_t(scratch.indices.size()));
  }
  if (layerBegun) renderer->endDepthLayer();
  return true;
}

}  // namespace coreplayer
