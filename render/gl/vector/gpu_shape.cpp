// Recording, sweeping and flattening of a GPU shape. Every index the shape hands to GL is 16-bit, so the
// vertex count is tested as each trapezoid's corners and each edge's points are added, never after the fact.
#include "render/gl/vector/gpu_shape.h"

#include "platform/host/log.h"

namespace coreplayer {

namespace {

// Edge lists hold 16-bit edge indices.
constexpr size_t kGPUShapeMaxEdges = 65536;

class ShapeEdgeRecorder : public GPUEdgeSink {
 public:
  ShapeEdgeRecorder(GPUShape* shape, GPUFillGroup* fill0, GPUFillGroup* fill1)
      : shape_(shape), fill0_(fill0), fill1_(fill1) {}
  void acceptEdge(const GPUEdge& piece) override { ok_ = shape_->recordEdge(piece, fill0_, fill1_) && ok_; }
  bool ok() const { return ok_; }

 private:
  GPUShape* shape_;
  GPUFillGroup* fill0_;
  GPUFillGroup* fill1_;
  bool ok_ = true;
};

}  // namespace

GPUShape::GPUShape() = default;
GPUShape::~GPUShape() = default;

void GPUShape::invalidate(const char* reason) {
  if (minimumTolerance_ != 0) host::logf(1, "GPU shape: %s; the shape is not drawn", reason);
  minimumTolerance_ = 0;
}

GPUFillGroup* GPUShape::fillGroupFor(int32_t styleIndex, bool evenOdd) {
  for (auto& group : fillGroups_)
    if (group->styleIndex() == styleIndex) return group.get();
  fillGroups_.push_back(std::make_unique<GPUFillGroup>(this, styleIndex, evenOdd));
  return fillGroups_.back().get();
}

bool GPUShape::recordEdge(const GPUEdge& piece, GPUFillGroup* fill0, GPUFillGroup* fill1) {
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
  return true;
}

bool GPUShape::addEdge(const GPUEdge& edge, bool wide, GPUFillGroup* fill0, GPUFillGroup* fill1) {
  ShapeEdgeRecorder recorder(this, fill0, fill1);
  return prepareEdge(edge, wide, recorder) && recorder.ok();
}

void GPUShape::finish() {
  for (auto& group : fillGroups_) group->sweep();
  lastTolerance_ = -1;
}

bool GPUShape::flatten(int32_t tolerance2) {
  if (!isValid()) return false;
  positions_.clear();
  lastTolerance_ = tolerance2;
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
  float points[2 * kGPUFlattenMaxPoints];
  for (GPUEdge& e : edges_) {
    int n = e.flatten(points, kGPUFlattenDepth, float(tolerance2)) / 2;
    if (positions_.size() + size_t(n) > kGPUMaxVertices) {
      invalidate("more than 65534 vertices");
      return false;
    }
    e.firstPoint = uint32_t(positions_.size());
    e.pointCount = uint16_t(n);
    for (int i = 0; i < n; ++i) positions_.push_back({points[2 * i], points[2 * i + 1]});
  }
  return true;
}

}  // namespace coreplayer
