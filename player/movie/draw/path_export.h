// The walk state with which a drawing list is exported as path objects for the GPU renderer: the style
// objects collected for the path being built (fills and strokes, in index order), the current fill and
// line-style records, the subpath start, the current point, the segment count of the path and the walk
// state (1 drawing, 2 after a path or triangles record, which starts a new path before the next segment).
#pragma once

#include <cstdint>

#include "vm/gc/gc.h"

namespace coreplayer {

// A list of collected pointers whose storage is a collected block scanned word by word, so the objects it
// holds stay alive while the list is in use. Its length keeps a check copy; a mismatch means the memory was
// overwritten, and the process ends.
class PathStyleList {
 public:
  void init(QZgc::GC* gc, uint32_t capacity);
  void append(void* object);
  uint32_t length() const;
  void* at(uint32_t i) const { return i < length() ? items_[i] : nullptr; }
  void clear() { setLength(0); }
  uint32_t capacity() const { return capacity_; }

 private:
  void setLength(uint32_t n) {
    length_ = n;
    lengthCheck_ = ~n;
  }

  QZgc::GC* gc_ = nullptr;
  void** items_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  uint32_t lengthCheck_ = ~uint32_t{0};
};

struct PathExportState {
  static constexpr uint32_t kInitialStyles = 128;
  static constexpr int32_t kDrawing = 1;
  static constexpr int32_t kAfterPathRecord = 2;

  // Both style lists with room for 128 entries, every other field zero, the walk state drawing.
  void init(QZgc::GC* gc);

  PathStyleList fillStyles;
  PathStyleList strokeStyles;
  const uint32_t* fillRecord = nullptr;
  const uint32_t* lineRecord = nullptr;
  const uint32_t* lineFillRecord = nullptr;
  int32_t startX = 0, startY = 0;
  int32_t currentX = 0, currentY = 0;
  int32_t segments = 0;
  int32_t state = 0;
};

}  // namespace coreplayer
