#include "player/movie/draw/contour_builder.h"

#include <utility>
#include <vector>

#include "player/movie/swf/shape_color.h"

namespace coreplayer {

namespace {

bool samePoint(const SPOINT& a, const SPOINT& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

void ContourBuilder::init(const MATRIX& matrix, ContourOutputs* outputs, Window* window) {
  heap_.shrinkTo(0);
  matrix_ = matrix;
  nonZero_ = false;
  freeEdges();
  outputs_ = outputs;
  window_ = window;
}

void ContourBuilder::freeEdges() {
  while (all_) {
    ContourEdge* next = all_->nextAll;
    QZgc::systemFree(all_);
    all_ = next;
  }
  search_ = nullptr;
}

void ContourBuilder::load(const ContourEdge* edges, uint32_t edgeCount, ShapeColor* styles) {
  for (uint32_t i = 0; i < edgeCount; i++) {
    auto* e = new (QZgc::systemAlloc(sizeof(ContourEdge), 1)) ContourEdge(edges[i]);
    e->nextSearch = search_;
    search_ = e;
    e->nextAll = all_;
    all_ = e;
  }
  for (ShapeColor* s = styles; s; s = s->next) pushStyle(s);
}

// The style heap: smallest order key first. An equal key stops the sift-up, so it stays below its parent.
void ContourBuilder::pushStyle(ShapeColor* style) {
  heap_.push(style);
  uint32_t i = heap_.count() - 1;
  while (i > 0) {
    uint32_t parent = (i - 1) / 2;
    if (!(heap_[i]->order < heap_[parent]->order)) break;
    std::swap(heap_[i], heap_[parent]);
    i = parent;
  }
}

ShapeColor* ContourBuilder::popStyle() {
  ShapeColor* top = heap_[0];
  uint32_t n = heap_.count() - 1;
  heap_[0] = heap_[n];
  heap_.shrinkTo(n);
  uint32_t i = 0;
  for (;;) {
    uint32_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && heap_[child + 1]->order < heap_[child]->order) child++;
    if (!(heap_[child]->order < heap_[i]->order)) break;
    std::swap(heap_[i], heap_[child]);
    i = child;
  }
  return top;
}

ContourEdge* ContourBuilder::nextEdge(ShapeColor* style, const SPOINT* point, bool backward) {
  ContourEdge** link = &search_;
  while (ContourEdge* e = *link) {
    bool pointMatch = true;
    bool reversed = false;
    if (point) {
      const SPOINT& asIs = backward ? e->end : e->start;
      const SPOINT& other = backward ? e->start : e->end;
      if (samePoint(asIs, *point)) {
        pointMatch = true;
      } else if (samePoint(other, *point)) {
        // A non-zero contour keeps the direction of its edges.
        reversed = true;
        pointMatch = !nonZero_;
      } else {
        pointMatch = false;
      }
    }
    if (pointMatch) {
      bool swapStyles = false;
      bool styleMatch;
      if (style) {
        styleMatch = e->left == style || (swapStyles = e->right == style);
      } else {
        styleMatch = e->left || (swapStyles = e->right != nullptr);
      }
      if (styleMatch) {
        if (swapStyles) std::swap(e->left, e->right);
        if (reversed) std::swap(e->start, e->end);
        return e;
      }
    }
    // Forward searches drop edges that no style needs any more.
    if (!backward && !e->left && !e->right) {
      *link = e->nextSearch;
      continue;
    }
    link = &e->nextSearch;
  }
  return nullptr;
}

void ContourBuilder::emitStyle(ShapeColor* style) {
  ContourEdge* e = nullptr;
  for (ContourEdge* f = search_; f; f = f->nextSearch)
    if (f->left == style || f->right == style) {
      e = f;
      break;
    }
  if (!e) return;
  if (e->right == style && e->left != style) std::swap(e->left, e->right);

  ContourOutputs& out = *outputs_;
  out.styles.push(style);
  out.matrices.push(matrix_);
  nonZero_ = e->fillRule == 2;
  out.points.push({ContourOutputs::kStyleMarker, ContourOutputs::kStyleMarker});
  out.points.push({nonZero_ ? 2 : 1, e->lineWidth});

  if (e->lineWidth != 0) {
    // A stroke's polyline is emitted from its first edge: walk back to it, then give the edges back. The
    // edge itself is out of the search meanwhile, or it would match its own start reversed and the walk
    // would run the polyline the other way.
    std::vector<ContourEdge*> kept = {e};
    e->left = nullptr;
    SPOINT at = e->start;
    while (ContourEdge* f = nextEdge(style, &at, true)) {
      f->left = nullptr;
      kept.push_back(f);
      at = f->start;
    }
    for (ContourEdge* f : kept) f->left = style;
    e = kept.back();
  }

  while (e) {
    out.commands.push(ContourOutputs::kMoveTo);
    out.points.push(e->start);
    while (e) {
      if (e->isLine) {
        out.commands.push(ContourOutputs::kLineTo);
      } else {
        out.commands.push(ContourOutputs::kCurveTo);
        out.points.push(e->control);
      }
      out.points.push(e->end);
      e->left = nullptr;
      SPOINT at = e->end;
      e = nextEdge(style, &at, false);
    }
    e = nextEdge(style, nullptr, false);
  }
}

bool ContourBuilder::emit() {
  while (heap_.count() > 0) emitStyle(popStyle());
  freeEdges();
  return true;
}

}  // namespace coreplayer
