// Recording, sweeping and flattening of a GPU shape. Every index the shape hands to GL is 16-bit, so the
// vertex count is tested as each trapezoid's corners and each edge's points are added, never after the fact.
#include "render/gl/vector/gpu_shape.h"

#include <algorithm>

#include "platform/host/log.h"
#include "render/gl/renderer/gl_buffer.h"

namespace coreplayer {

namespace {

// Edge lists hold 16-bit edge indices.
constexpr size_t kGPUShapeMaxEdges = 65536;

class ShapeEdgeRecorder : public GPUEdgeSink {
 public:
  ShapeEdgeRecorder(GPUShape* shape, GPUFillGroup* fill0, GPUFillGroup* fill1, GPULineGroup* line)
      : shape_(shape), fill0_(fill0), fill1_(fill1), line_(line) {}
  void acceptEdge(const GPUEdge& piece) override {
    ok_ = shape_->recordEdge(piece, fill0_, fill1_, line_) && ok_;
  }
  bool ok() const { return ok_; }

 private:
  GPUShape* shape_;
  GPUFillGroup* fill0_;
  GPUFillGroup* fill1_;
  GPULineGroup* line_;
  bool ok_ = true;
};

}  // namespace

GPUShape::GPUShape() = default;
GPUShape::~GPUShape() = default;

void GPUShape::invalidate(const char* reason) {
  if (minimumTolerance_ != 0) host::logf(1, "GPU shape: %s; the shape is not drawn", reason);
  minimumTolerance_ = 0;
}

void GPUShape::sizeTables(int32_t fillCount, int32_t lineCount) {
  fillStyles_.reset(size_t(std::max(fillCount, 0)) + 1);
  fillGroups_.reserve(size_t(std::max(fillCount, 0)) + 1);
  if (lineCount > 0) {
    lineStyles_.reset(size_t(lineCount) + 1);
    lineGroups_.clear();
    lineGroups_.resize(size_t(lineCount) + 1);
  }
}

void GPUShape::setFillStyle(int32_t index, std::unique_ptr<GPUFillStyle> style) {
  fillStyles_.set(index, std::move(style));
}

void GPUShape::setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style) {
  lineStyles_.set(index, std::move(style));
}

GPUFillStyle* GPUShape::fillStyle(int32_t index) const {
  return fillStyles_.get(index);
}

GPULineStyle* GPUShape::lineStyle(int32_t index) const {
  return lineStyles_.get(index);
}

GPULineGroup* GPUShape::lineGroupFor(int32_t styleIndex) {
  if (styleIndex < 0 || styleIndex > 0xFFFF) return nullptr;
  if (size_t(styleIndex) >= lineGroups_.size()) lineGroups_.resize(size_t(styleIndex) + 1);
  auto& slot = lineGroups_[size_t(styleIndex)];
  if (!slot) slot = std::make_unique<GPULineGroup>(this, styleIndex);
  return slot.get();
}

bool GPUShape::hasLineGroups() const {
  for (const auto& g : lineGroups_)
    if (g) return true;
  return false;
}

GPUFillGroup* GPUShape::fillGroupFor(int32_t styleIndex, bool evenOdd) {
  for (auto& group : fillGroups_)
    if (group->styleIndex() == styleIndex) return group.get();
  fillGroups_.push_back(std::make_unique<GPUFillGroup>(this, styleIndex, evenOdd));
  return fillGroups_.back().get();
}

bool GPUShape::recordEdge(const GPUEdge& piece, GPUFillGroup* fill0, GPUFillGroup* fill1,
                          GPULineGroup* line) {
  if (!isValid()) return false;
  if (edges_.size() >= kGPUShapeMaxEdges) {
    invalidate("more than 65536 edge pieces");
    return false;
  }
  auto index = uint16_t(edges_.size());
  if (fill0 != fill1) {
    if (fill0) fill0->addEdge(index);
    if (fill1) fill1->addEdge(index);
  }
  edges_.push_back(piece);
  if (line) line->addEdge(edges_.back(), index);
  return true;
}

bool GPUShape::addEdge(const GPUEdge& edge, bool wide, GPUFillGroup* fill0, GPUFillGroup* fill1,
                       GPULineGroup* line) {
  ShapeEdgeRecorder recorder(this, fill0, fill1, line);
  if (!prepareEdge(edge, wide, recorder) || !recorder.ok()) return false;
  if (fill0 != fill1)
    outline_.push_back({edge.x0, edge.y0, edge.cx, edge.cy, edge.x1, edge.y1, edge.straight(), fill0, fill1});
  return true;
}

void GPUShape::finish() {
  for (auto& group : fillGroups_) group->sweep();
  lastTolerance_ = -1;
}

bool GPUShape::flatten(int32_t tolerance2) {
  if (!isValid()) return false;
  positions_.clear();
  lastTolerance_ = tolerance2;
  ++flattenCount_;
  if (edges_.empty()) return true;
  auto corners = [this](GPUTrapezoid& t, int32_t x, uint32_t edgeB, uint32_t edgeA) {
    if (t.firstVertex == 0xFFFF) t.firstVertex = uint16_t(positions_.size());
    float yb = edges_[edgeB].yAtFloat(x), ya = edges_[edgeA].yAtFloat(x);
    // Columns run between whole units, so a chain can end up to one unit past a crossing of its two sides,
    // where they have changed places; a steep side then puts B's corner above A's, and the monotone
    // polygon would fold back over area outside the fill. The corners meet at their middle instead.
    if (yb < ya) yb = ya = (ya + yb) * 0.5f;
    positions_.push_back({float(x), yb});
    positions_.push_back({float(x), ya});
  };
  for (auto& group : fillGroups_) {
    for (GPUTrapezoid& t : group->trapezoids()) {
      t.firstVertex = 0xFFFF;
      size_t needed = (t.hasPrev() ? 0 : 2) + (t.hasNext() ? 0 : 2);
      if (positions_.size() + needed > kGPUMaxVertices) {
        invalidate("more than 65534 vertices");
        return false;
      }
      if (!t.hasPrev()) corners(t, t.xLeft, t.edgeB, t.edgeA);
      if (!t.hasNext()) corners(t, t.xRight, t.edgeB, t.edgeA);
    }
  }
  bool strokes = hasLineGroups();
  if (strokes) sides_.assign(positions_.size(), GPUFloatPoint{});
  float points[2 * kGPUFlattenMaxPoints], normals[2 * kGPUFlattenMaxPoints];
  for (GPUEdge& e : edges_) {
    bool stroked = strokes && (e.flags & kGPUEdgeStroked);
    int n = (stroked ? e.flattenWithNormals(points, normals, kGPUFlattenDepth, float(tolerance2))
                     : e.flatten(points, kGPUFlattenDepth, float(tolerance2))) /
            2;
    if (positions_.size() + size_t(stroked ? 2 * n : n) > kGPUMaxVertices) {
      invalidate("more than 65534 vertices");
      return false;
    }
    e.firstPoint = uint32_t(positions_.size());
    e.pointCount = uint16_t(n);
    for (int i = 0; i < n; ++i) positions_.push_back({points[2 * i], points[2 * i + 1]});
    if (!strokes) continue;
    if (!stroked) {
      sides_.resize(positions_.size());
      continue;
    }
    for (int i = 0; i < n; ++i) sides_.push_back({normals[2 * i], normals[2 * i + 1]});
    // The same points again with the side vectors negated: the stroke's other side.
    for (int i = 0; i < n; ++i) {
      positions_.push_back({points[2 * i], points[2 * i + 1]});
      sides_.push_back({-normals[2 * i], -normals[2 * i + 1]});
    }
  }
  return true;
}

int64_t GPUShape::addStrokeVertex(GPUFloatPoint position, GPUFloatPoint side) {
  if (positions_.size() >= kGPUMaxVertices) return -1;
  sides_.resize(positions_.size());
  positions_.push_back(position);
  sides_.push_back(side);
  return int64_t(positions_.size() - 1);
}

void GPUShape::compact() {
  edges_.shrink_to_fit();
  outline_.shrink_to_fit();
  positions_.shrink_to_fit();
  sides_.shrink_to_fit();
  fillGroups_.shrink_to_fit();
  lineGroups_.shrink_to_fit();
  for (auto& g : fillGroups_) g->compact();
  for (auto& g : lineGroups_)
    if (g) g->compact();
}

uint32_t GPUShape::memorySize() const {
  size_t size =
      216 + sizeof(GPUEdge) * edges_.capacity() +
      8 * (positions_.capacity() + sides_.capacity() + fillGroups_.capacity() + lineGroups_.capacity());
  size += sizeof(GPUOutlineCurve) * outline_.capacity();
  for (const GPURasterSpans& spans : grid_.spans) size += spans.memorySize();
  for (const auto& g : fillGroups_) size += g->memorySize();
  for (const auto& g : lineGroups_)
    if (g) size += g->memorySize();
  return uint32_t(std::min<size_t>(size, UINT32_MAX));
}

}  // namespace coreplayer
