// A list of pointers that tolerates removal while it is being walked: removal leaves a hole, which an add
// reuses while a walk is in progress and which is compacted away once no walk runs. The player registry
// (and lists of the same kind elsewhere) use it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace host {

class SparsePointerList {
 public:
  void add(void* item);
  // Does nothing for an item that is not in the list.
  void remove(void* item);
  bool contains(void* item) const;
  // Visits every entry in use once, starting at the start index; the visitor may add and remove.
  void forEach(const std::function<void(void*)>& visit);
  size_t count() const { return count_; }
  size_t capacity() const { return entries_.size(); }
  bool hasHoles() const { return holes_; }
  // The entries as stored, holes included (tests).
  const std::vector<void*>& entries() const { return entries_; }

 private:
  void compact();
  size_t lastUsed() const;
  std::vector<void*> entries_;
  size_t count_ = 0;
  bool holes_ = false;
  int iterations_ = 0;
  size_t start_ = 0;
};

}  // namespace host
