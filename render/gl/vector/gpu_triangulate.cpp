// Triangulation of a fill group's trapezoid chains: every chain is an x-monotone polygon whose two boundaries
// are the chain's corner vertices and the flattened points of the edges between them; the classic stack
// method turns it into 16-bit triangle indices into the shape's vertex array. The stack and the two boundary
// chains grow as needed, and a vertex adjacent to neither end of the stack is skipped.
#include <new>

#include "render/gl/vector/gpu_fill_group.h"
#include "render/gl/vector/gpu_shape.h"

namespace coreplayer {

void GPUFillGroup::compact() {
  edgeList_.shrink_to_fit();
  triangles_.shrink_to_fit();
  trapezoids_.shrink_to_fit();
}

void GPUFillGroup::addTriangle(uint32_t a, uint32_t b, uint32_t c) {
  triangles_.push_back(uint16_t(a));
  triangles_.push_back(uint16_t(b));
  triangles_.push_back(uint16_t(c));
}

namespace {

// Sweep order of a point against a bound: greater x, or equal x and y at least the bound's.
bool atOrAfter(GPUFloatPoint p, float x, float y) {
  return p.x > x || (p.x == x && p.y >= y);
}

class ChainBuilder {
 public:
  ChainBuilder(const std::vector<GPUEdge>& edges, const std::vector<GPUFloatPoint>& positions)
      : edges_(edges), positions_(positions) {}

  // The edge's flattened points from the first one after (x, y) in sweep order to its last.
  void appendPointsAfter(std::vector<uint32_t>& chain, uint32_t edgeIndex, int32_t x, int32_t y) const {
    const GPUEdge& e = edges_[edgeIndex];
    uint32_t end = e.firstPoint + e.pointCount;
    if (end > positions_.size()) return;
    float fx = float(x), fy = float(y);
    uint32_t k = e.firstPoint;
    while (k < end && !(positions_[k].x > fx || (positions_[k].x == fx && positions_[k].y > fy))) ++k;
    for (; k < end; ++k) chain.push_back(k);
  }

  void trimFrom(std::vector<uint32_t>& chain, int32_t x, int32_t y) const {
    while (chain.size() > 1 && atOrAfter(positions_[chain.back()], float(x), float(y))) chain.pop_back();
  }

  // The extra triangle where the chain's exact right end lies outside the flattened side (`sideA` picks the
  // side and with it the orientation test).
  void sliver(GPUFillGroup& group, const GPUTrapezoid& last, uint32_t edgeIndex, uint32_t chainEnd,
              bool sideA) {
    const GPUEdge& e = edges_[edgeIndex];
    if (last.xRight >= e.x1 || e.pointCount < 2 || e.firstPoint + e.pointCount > positions_.size()) return;
    uint32_t k = e.firstPoint;
    bool found = false;
    for (uint32_t i = e.firstPoint; i < e.firstPoint + e.pointCount; ++i) {
      if (positions_[i].x <= float(last.xRight)) k = i, found = true;
    }
    if (!found || k + 1 >= e.firstPoint + e.pointCount) return;
    GPUFloatPoint p = positions_[chainEnd], q = positions_[k], r = positions_[k + 1];
    float lhs = (q.x - p.x) * (r.y - p.y), rhs = (q.y - p.y) * (r.x - p.x);
    if (sideA ? lhs > rhs : lhs <= rhs) group.addTriangle(k, chainEnd, k + 1);
  }

 private:
  const std::vector<GPUEdge>& edges_;
  const std::vector<GPUFloatPoint>& positions_;
};

}  // namespace

bool GPUFillGroup::triangulate() {
  triangles_.clear();
  if (trapezoids_.empty()) return true;
  const std::vector<GPUFloatPoint>& positions = owner_->positions();
  ChainBuilder builder(owner_->edges(), positions);
  try {
    triangles_.reserve(trapezoids_.size() * 2);
    std::vector<uint32_t> chain1, chain2;
    chain1.reserve(1000);
    chain2.reserve(1000);
    for (const GPUTrapezoid& s : trapezoids_) {
      if (s.hasPrev()) continue;
      if (s.firstVertex == 0xFFFF || size_t(s.firstVertex) + 1 >= positions.size()) return false;
      chain1.assign(1, s.firstVertex);
      chain2.assign(1, s.firstVertex + 1u);
      builder.appendPointsAfter(chain1, s.edgeB, s.xLeft, s.yB0);
      builder.appendPointsAfter(chain2, s.edgeA, s.xLeft, s.yA0);
      const GPUTrapezoid* last = &s;
      // Links run to later columns only; the bound keeps a damaged chain from looping.
      for (size_t steps = 0; last->hasNext() && last->next < trapezoids_.size() && steps < trapezoids_.size();
           ++steps) {
        const GPUTrapezoid& n = trapezoids_[last->next];
        if (n.edgeB != last->edgeB) builder.appendPointsAfter(chain1, n.edgeB, s.xLeft, s.yB0);
        if (n.edgeA != last->edgeA) builder.appendPointsAfter(chain2, n.edgeA, s.xLeft, s.yA0);
        last = &n;
      }
      builder.trimFrom(chain1, last->xRight, last->yB1);
      builder.trimFrom(chain2, last->xRight, last->yA1);
      uint32_t right = last == &s ? s.firstVertex + 2u : last->firstVertex;
      if (last->firstVertex == 0xFFFF || size_t(right) + 1 >= positions.size()) return false;
      chain1.push_back(right);
      chain2.push_back(right + 1);
      triangulateMonotone(chain1, chain2);
      builder.sliver(*this, *last, last->edgeA, chain2.back(), true);
      builder.sliver(*this, *last, last->edgeB, chain1.back(), false);
    }
  } catch (const std::bad_alloc&) {
    triangles_.clear();
    return false;
  }
  return true;
}

namespace {

// The state of one monotone polygon: two chains read in x order and the stack of pending vertices, each
// entry (position in its chain) * 2 + (0 for chain 1, 1 for chain 2).
class MonotoneTriangulator {
 public:
  MonotoneTriangulator(GPUFillGroup& group, const std::vector<GPUFloatPoint>& positions,
                       const std::vector<uint32_t>& chain1, const std::vector<uint32_t>& chain2)
      : group_(group), positions_(positions), chains_{&chain1, &chain2} {}

  void run() {
    for (int k = 0; k < 2; ++k) {
      uint32_t v;
      if (!next(&v)) return;
      push(v);
    }
    uint32_t v;
    while (next(&v)) {
      bool bottom = adjacent(v, stack_.front()), top = adjacent(v, stack_.back());
      if (bottom && top) {
        fan(v);
        return;
      }
      if (bottom) {
        fan(v);
        uint32_t oldTop = stack_.back();
        stack_.assign({oldTop});
        push(v);
      } else if (top) {
        reduce(v);
        push(v);
      } else {
        ++cursor_[v & 1];  // adjacent to neither end: a malformed chain; the vertex is skipped
      }
    }
  }

 private:
  GPUFloatPoint at(uint32_t entry) const { return positions_[vertex(entry)]; }
  uint32_t vertex(uint32_t entry) const { return (*chains_[entry & 1])[entry >> 1]; }
  size_t length(uint32_t flag) const { return chains_[flag]->size(); }

  void push(uint32_t entry) {
    stack_.push_back(entry);
    ++cursor_[entry & 1];
  }

  bool next(uint32_t* entry) {
    bool has1 = cursor_[0] < length(0), has2 = cursor_[1] < length(1);
    uint32_t flag;
    if (has1 && has2) {
      float x1 = positions_[(*chains_[0])[cursor_[0]]].x, x2 = positions_[(*chains_[1])[cursor_[1]]].x;
      if (x1 != x2)
        flag = x1 < x2 ? 0 : 1;
      else
        flag = stack_.size() > 1 && (stack_.back() & 1) == 0 ? 0 : 1;
    } else if (has1) {
      flag = 0;
    } else if (has2) {
      flag = 1;
    } else {
      return false;
    }
    *entry = uint32_t(cursor_[flag]) * 2 + flag;
    // A vertical left side: keep the stack's first vertex on the other chain than the one read next.
    if (stack_.size() == 2 && (stack_[1] >> 1) == 0 && (stack_[0] & 1) == flag &&
        at(stack_[0]).x == at(stack_[1]).x)
      std::swap(stack_[0], stack_[1]);
    return true;
  }

  bool adjacent(uint32_t v, uint32_t s) const {
    uint32_t fv = v & 1, fs = s & 1, pv = v >> 1, ps = s >> 1;
    if (fv == fs) return pv == ps + 1;
    return (pv == 0 && ps == 0) || (pv + 1 == length(fv) && ps + 1 == length(fs));
  }

  void fan(uint32_t v) {
    for (size_t i = 0; i + 1 < stack_.size(); ++i)
      group_.addTriangle(vertex(v), vertex(stack_[i]), vertex(stack_[i + 1]));
  }

  void reduce(uint32_t v) {
    GPUFloatPoint pv = at(v);
    while (stack_.size() > 1) {
      uint32_t t = stack_.back(), s = stack_[stack_.size() - 2];
      GPUFloatPoint pt = at(t), ps = at(s);
      if ((v & 1) == 0) {
        if ((ps.y - pv.y) * (pt.x - pv.x) < (ps.x - pv.x) * (pt.y - pv.y)) break;
        group_.addTriangle(vertex(s), vertex(v), vertex(t));
      } else {
        if ((pv.y - ps.y) * (pt.x - ps.x) < (pv.x - ps.x) * (pt.y - ps.y)) break;
        group_.addTriangle(vertex(v), vertex(s), vertex(t));
      }
      stack_.pop_back();
    }
  }

  GPUFillGroup& group_;
  const std::vector<GPUFloatPoint>& positions_;
  const std::vector<uint32_t>* chains_[2];
  size_t cursor_[2] = {0, 0};
  std::vector<uint32_t> stack_;
};

}  // namespace

void GPUFillGroup::triangulateMonotone(const std::vector<uint32_t>& chain1,
                                       const std::vector<uint32_t>& chain2) {
  if (chain1.empty() || chain2.empty() || chain1.size() + chain2.size() <= 2) return;
  const std::vector<GPUFloatPoint>& positions = owner_->positions();
  for (const auto* chain : {&chain1, &chain2})
    for (uint32_t index : *chain)
      if (index >= positions.size()) return;
  triangles_.reserve(triangles_.size() + 3 * (chain1.size() + chain2.size()));
  MonotoneTriangulator(*this, positions, chain1, chain2).run();
}

}  // namespace coreplayer
