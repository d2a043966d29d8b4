// The two lists of cache-as-bitmap script objects a display list keeps: a node whose script object is bound
// registers it when it gets a cache-as-bitmap matrix and takes it out again when the matrix goes (its
// destruction included), so an entry never outlives its registration. Each list's length is kept with a
// check word; a length that no longer matches it ends the process rather than reading past the entries.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/canvas/canvas.h"

namespace QZgc {
class RCObject;
}

namespace coreplayer {

class CacheObjectLists {
 public:
  static constexpr int kLists = 2;

  // Appends to list 0 or 1; other list numbers are ignored.
  void add(int list, QZgc::RCObject* object);
  // Takes the object's last entry out of the list (nothing when it has none).
  void remove(int list, QZgc::RCObject* object);
  // The last entry of the list, null when it is empty or the list number is not 0 or 1.
  QZgc::RCObject* last(int list) const;
  int32_t size(int list) const;

 private:
  static bool valid(int list) { return list >= 0 && list < kLists; }

  std::vector<QZgc::RCObject*> entries_[kLists];
  Guarded<int32_t> length_[kLists];
};

}  // namespace coreplayer
