// Reading a display object's vector content back as styles and paths. An object keeps its rendered shape as
// unordered edges, each with a fill style on its left and right, a line width (non-zero for the edges of a
// stroke) and a fill rule; the builder chains the edges into contours per style and emits them in style
// order as MOVE_TO / LINE_TO / CURVE_TO commands with their points. One builder serves one object; the
// read-back walk makes it, loads the object's edges and styles, emits, and recurses into the children.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

struct ShapeColor;
class Window;

// A list of plain values over the system allocator. When the needed size reaches the capacity it grows to
// the largest of the minimum, the needed size and twice the old capacity; new space is zeroed.
template <typename T, uint32_t kMinimum = 16>
class ContourList {
 public:
  static_assert(std::is_trivially_copyable_v<T>);
  ContourList() = default;
  ContourList(const ContourList&) = delete;
  ContourList& operator=(const ContourList&) = delete;
  ~ContourList() { release(); }

  void push(const T& value) {
    reserve(1);
    items_[count_++] = value;
  }
  T& operator[](uint32_t i) { return items_[i]; }
  const T& operator[](uint32_t i) const { return items_[i]; }
  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  void shrinkTo(uint32_t n) {
    if (n < count_) count_ = n;
  }
  void release() {
    if (items_) QZgc::systemFree(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
  }

 private:
  void reserve(uint32_t request) {
    uint64_t needed = uint64_t(count_) + request;
    if (needed < capacity_) return;
    uint64_t capacity = needed > kMinimum ? needed : kMinimum;
    if (uint64_t(capacity_) * 2 > capacity) capacity = uint64_t(capacity_) * 2;
    if (capacity * sizeof(T) > UINT32_MAX) QZgc::abortTooLargeAllocation();
    auto* items = static_cast<T*>(QZgc::systemAlloc(size_t(capacity) * sizeof(T), 1));
    if (count_) std::memcpy(static_cast<void*>(items), items_, size_t(count_) * sizeof(T));
    if (items_) QZgc::systemFree(items_);
    items_ = items;
    capacity_ = uint32_t(capacity);
  }

  T* items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

struct ContourEdge {
  ContourEdge* nextSearch = nullptr;
  ContourEdge* nextAll = nullptr;
  SPOINT start;
  SPOINT control;
  SPOINT end;
  bool isLine = false;
  ShapeColor* left = nullptr;
  ShapeColor* right = nullptr;
  int32_t lineWidth = 0;  // twips; 0 for the edges of a filled area
  uint8_t fillRule = 1;   // 1 even-odd, 2 non-zero
};

// What the read-back gives the script side: per style marker in `points` one entry of `styles` and
// `matrices`; a marker is the pair (0x7ffffff, 0x7ffffff) followed by (fill rule, line width).
struct ContourOutputs {
  enum Command : int32_t { kMoveTo = 1, kLineTo = 2, kCurveTo = 3 };
  static constexpr int32_t kStyleMarker = 0x7ffffff;
  ContourList<ShapeColor*> styles;
  ContourList<MATRIX> matrices;
  ContourList<int32_t> commands;
  ContourList<SPOINT> points;
};

class ContourBuilder {
 public:
  ContourBuilder() = default;
  ContourBuilder(const ContourBuilder&) = delete;
  ContourBuilder& operator=(const ContourBuilder&) = delete;
  ~ContourBuilder() { freeEdges(); }

  void init(const MATRIX& matrix, ContourOutputs* outputs, Window* window);
  // Copies the object's edges (their list links are ignored) and takes its fill styles (linked through
  // ShapeColor::next) in the order of their order keys.
  void load(const ContourEdge* edges, uint32_t edgeCount, ShapeColor* styles);
  // Chains and emits every contour, then frees the edges.
  bool emit();
  // The next unused edge of `style` (any style when null) at `point` (anywhere when null), oriented to
  // continue the contour forward or, backward, to precede it.
  ContourEdge* nextEdge(ShapeColor* style, const SPOINT* point, bool backward);

 private:
  void pushStyle(ShapeColor* style);
  ShapeColor* popStyle();
  void emitStyle(ShapeColor* style);
  void freeEdges();

  MATRIX matrix_;
  bool nonZero_ = false;
  ContourEdge* all_ = nullptr;
  ContourEdge* search_ = nullptr;
  ContourList<ShapeColor*, 256> heap_;
  ContourOutputs* outputs_ = nullptr;
  Window* window_ = nullptr;
};

}  // namespace coreplayer
