// The core's namespace intern table: one interned namespace per (uri word, API version). Slots in plain
// memory are 0 or a namespace holding a counted reference; the table is not traced, and presweep empties
// the slots of namespaces that marking did not reach and rebuilds the table at the same size.
#pragma once

#include <cstdint>

namespace korvex {

class Namespace;

class NamespaceInternTable {
 public:
  static constexpr int32_t kInitialCapacity = 1024;

  void init(int32_t capacity = kInitialCapacity);
  void destroy();
  // The interned namespace equal to ns (ns itself when it becomes the entry). Namespaces without a prefix
  // (private ones) are never entered.
  Namespace* intern(Namespace* ns);
  Namespace* find(uintptr_t uriWord, int32_t apiVersion) const;
  void presweep();

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

 private:
  int32_t probe(uintptr_t uriWord, int32_t apiVersion) const;
  void rebuild(int32_t capacity);

  uintptr_t* slots_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace korvex
