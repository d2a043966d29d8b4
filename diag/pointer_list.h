// A growable list of pointers that tolerates removal while it is being iterated: a removed slot becomes a
// hole that iterations skip, and the list is compacted once no iteration is running. Iteration starts at a
// rotating position, so callers that stop early (the page heap asking listeners for memory) start with a
// different item next time. Storage comes from the system allocator; the list never aborts on its own:
// add() answers false when the array cannot grow and leaves the list unchanged.
#pragma once

#include <cstdint>

class PointerList {
 public:
  // Growing past this capacity is a too-large allocation for the caller to report.
  static constexpr uint32_t kMaxCapacity = 1u << 29;

  PointerList() = default;
  ~PointerList() { destroy(); }
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  bool add(void* item);
  void remove(void* item);
  void compact();
  // Frees the item array; the list is empty afterwards.
  void destroy();

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  bool hasHoles() const { return hasHoles_; }
  uint32_t startPosition() const { return start_; }
  void setStartPosition(uint32_t position) { start_ = position; }
  // Raw slot access for iteration; a hole reads as null. Re-read after any call that may add.
  void* slot(uint32_t i) const { return items_[i]; }
  // The number of slots an iteration looks at: count, or capacity while the list has holes.
  uint32_t slotLimit() const { return hasHoles_ ? capacity_ : count_; }

  void beginIteration() { iterations_++; }
  void endIteration() {
    if (--iterations_ == 0 && hasHoles_) compact();
  }

  // Visits every occupied slot once, starting at the rotating position and wrapping to slot 0; `visit`
  // returns false to stop. The item array may grow and slots may turn into holes while this runs.
  // Returns the index of the last slot visited, or -1 when none was.
  template <typename Visit>
  int64_t iterate(Visit&& visit) {
    beginIteration();
    int64_t last = -1;
    uint32_t start = start_;
    bool stop = false;
    for (uint32_t i = start; !stop && i < slotLimit(); i++) {
      if (void* item = items_[i]) {
        last = i;
        stop = !visit(item);
      }
    }
    for (uint32_t i = 0; !stop && i < start && i < slotLimit(); i++) {
      if (void* item = items_[i]) {
        last = i;
        stop = !visit(item);
      }
    }
    endIteration();
    return last;
  }

 private:
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  void** items_ = nullptr;
  uint32_t iterations_ = 0;
  bool hasHoles_ = false;
  uint32_t start_ = 0;
};
