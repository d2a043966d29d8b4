// The collector's work stacks (the mark stack and the barrier stack): pointer-sized entries in segments of
// one page each. An entry whose low two bits are 0 is an object to scan; larger work items are groups of
// words whose topmost word is a tag (low bits 2) and whose payload words have bit 0 set. A group never
// straddles two segments, so a recorded position can later be overwritten with the dead-entry value. Pushing
// never aborts: when no page can be had the push fails and the marker takes the overflow path (mark.cpp).
#pragma once

#include <cstdint>

namespace QZgc {

class GC;

// Tags of the work items.
enum MarkTag : uintptr_t {
  kTagExactContinue = 6,    // cursor * 4 + 1, object | 3
  kTagStackRange = 10,      // owner | 1, size | 3, start | 3
  kTagLargeRest = 14,       // owner | 1, size | 3, start | 3
  kTagRootRest = 18,        // root | 1, size | 3, start | 3
  kTagRootProtector = 22,   // root | 1
  kTagLargeProtector = 26,  // object | 1
};

inline uint32_t tagPayloadWords(uintptr_t tag) {
  return tag == kTagRootProtector || tag == kTagLargeProtector ? 1 : tag == kTagExactContinue ? 2 : 3;
}

class MarkStack {
 public:
  static constexpr uint32_t kEntriesPerSegment = 510;

  MarkStack() = default;
  MarkStack(const MarkStack&) = delete;
  MarkStack& operator=(const MarkStack&) = delete;

  // Takes the first segment (aborting through the page heap when there is none).
  void init(GC* gc);
  // Returns every segment, the spare included.
  void destroy();

  void setDeadEntry(uintptr_t value) { dead_ = value; }
  uintptr_t deadEntry() const { return dead_; }

  bool push(uintptr_t word) {
    if (top_ == limit_ && !pushSegment()) return false;
    *top_++ = word;
    return true;
  }
  // push while the current segment has room; false (nothing pushed) when a new segment is needed.
  bool pushInSegment(uintptr_t word) {
    if (top_ == limit_) return false;
    *top_++ = word;
    return true;
  }
  // Makes sure the next n words go into the current segment; false when a needed segment cannot be had.
  bool reserve(uint32_t n) { return static_cast<uint32_t>(limit_ - top_) >= n || pushSegment(); }
  // Pushes n words as one contiguous group; *where (optional) receives the position of the first word.
  bool pushGroup(const uintptr_t* words, uint32_t n, uintptr_t** where = nullptr);

  bool isEmpty() {
    settle();
    return top_ == base_;
  }
  uint32_t count() const { return static_cast<uint32_t>(top_ - base_) + entriesBelow_; }
  uint32_t segmentsBelow() const { return segmentsBelow_; }
  // The topmost word (the stack must not be empty).
  uintptr_t peek() {
    settle();
    return top_[-1];
  }
  uintptr_t pop() {
    settle();
    return *--top_;
  }
  // Pops the topmost entry, which must be an object entry. When the current segment holds another object
  // entry `depth` words below it, that one is taken instead and the top takes its place: the object of an
  // entry pushed a while ago has had time to arrive in the cache, the newest one was pushed just now. Tag
  // groups never move.
  uintptr_t popSeasonedObject(uint32_t depth) {
    settle();
    uintptr_t top = *--top_;
    if (static_cast<uintptr_t>(top_ - base_) >= depth) {
      uintptr_t& older = top_[-static_cast<ptrdiff_t>(depth)];
      if (older != 0 && (older & 3) == 0) {
        uintptr_t taken = older;
        older = top;
        return taken;
      }
    }
    return top;
  }
  // Pops a tag group into words[0..payload] (bottom first, the tag last) and answers the tag.
  uintptr_t popGroup(uintptr_t* words);

  // Overwrites n words at a recorded position with the dead-entry value.
  void kill(uintptr_t* where, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) where[i] = dead_;
  }

  // Empties the stack; the segments go back to the page heap (no spare is kept).
  void clear();

  // Barrier-stack transfers into the bottom of another stack (the mark stack).
  // Moves one whole segment from below the current one; false when there is none.
  bool moveOneSegmentTo(MarkStack& to);
  // Moves every entry; false when no fresh segment could be had (nothing moved).
  bool moveAllTo(MarkStack& to);

 private:
  struct Segment {
    uintptr_t* savedTop;
    Segment* below;
    uintptr_t entries[kEntriesPerSegment];
  };
  static_assert(sizeof(Segment) == 4096);

  Segment* newSegment();
  void releaseSegment(Segment* s);
  bool pushSegment();
  void popSegment();
  // A segment that empties is released, so the current one is empty only when it is the only one.
  void settle() {
    while (top_ == base_ && current_ && current_->below) popSegment();
  }
  void enter(Segment* s, uintptr_t* top) {
    current_ = s;
    base_ = s->entries;
    limit_ = s->entries + kEntriesPerSegment;
    top_ = top;
  }
  Segment* bottomSegment() const;

  uintptr_t* base_ = nullptr;
  uintptr_t* top_ = nullptr;
  uintptr_t* limit_ = nullptr;
  Segment* current_ = nullptr;
  uint32_t entriesBelow_ = 0;
  uint32_t segmentsBelow_ = 0;
  Segment* spare_ = nullptr;
  uintptr_t dead_ = 0;
  GC* gc_ = nullptr;
};

}  // namespace QZgc
