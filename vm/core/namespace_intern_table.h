// The core's namespace intern table: one interned namespace per (uri word, API version). Slots in plain
// memory are 0 or a namespace holding a counted reference; the table is not traced: once a sweep's marks are
// final, the slots of namespaces that marking did not reach are emptied and the table is rebuilt at the same
// size, so that a namespace revived in presweep stays the entry.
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
  Namespace* find(uintptr_t uriWord, int32_t apiVersion);
  // A sweep begins; the entries are judged once its marks are final (marksFinal; aborted: every namespace
  // stays), or by the marks as they stand at the first use of the table before then.
  void presweep() { judgmentDue_ = true; }
  void marksFinal(bool aborted);

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }

 private:
  int32_t probe(uintptr_t uriWord, int32_t apiVersion) const;
  void rebuild(int32_t capacity);
  void judge();

  uintptr_t* slots_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  bool judgmentDue_ = false;  // from presweep until the entries are judged
};

}  // namespace korvex
