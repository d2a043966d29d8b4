// The count word of the first engine's counted values (objects and indirect cells): the word layout of the
// collector's reference-counted objects (vm/gc/zero_count_table.h: the low byte is count + 1, the value 255
// makes it sticky, 0 means "not counted"), kept in the object itself. A release never enters the
// zero-count table: most holders of these values (slot tables, the bridge's records, the stack) do not
// count, so a count at its floor proves nothing and the collector alone frees what is unreachable.
#pragma once

#include <cstdint>

#include "vm/gc/zero_count_table.h"

namespace coreplayer {

class RefCountWord {
 public:
  void retain() {
    uint32_t w = word_;
    if (w == 0 || (w & QZgc::rc_word::kSticky)) return;
    w++;
    if ((w & QZgc::rc_word::kCountMask) == QZgc::rc_word::kCountMask) w |= QZgc::rc_word::kSticky;
    word_ = w;
  }
  void release() {
    const uint32_t w = word_;
    if (w == 0 || (w & QZgc::rc_word::kSticky) || (w & QZgc::rc_word::kCountMask) <= 1) return;
    word_ = w - 1;
  }
  // The finaliser's step: later releases from holders that die in the same sweep do nothing.
  void retire() { word_ = 0; }

  // References counted; the sticky state answers 254.
  uint32_t refCount() const { return word_ ? (word_ & QZgc::rc_word::kCountMask) - 1 : 0; }
  bool isSticky() const { return (word_ & QZgc::rc_word::kSticky) != 0; }
  uint32_t word() const { return word_; }

 private:
  uint32_t word_ = 1;
};

}  // namespace coreplayer
