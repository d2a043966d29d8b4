// Segment management of the collector's work stacks; see mark_stack.h. Segments come from the page heap
// through the collector (GC::allocStackPage), so that a failed page request fails the push instead of
// aborting.
#include "vm/gc/mark_stack.h"

#include "vm/gc/gc.h"

namespace QZgc {

void MarkStack::init(GC* gc) {
  gc_ = gc;
  Segment* s = static_cast<Segment*>(gc_->allocStackPage(true));
  s->below = nullptr;
  enter(s, s->entries);
}

void MarkStack::destroy() {
  while (current_) {
    Segment* below = current_->below;
    gc_->freeStackPage(current_);
    current_ = below;
  }
  if (spare_) gc_->freeStackPage(spare_);
  spare_ = nullptr;
  base_ = top_ = limit_ = nullptr;
  entriesBelow_ = segmentsBelow_ = 0;
}

MarkStack::Segment* MarkStack::newSegment() {
  return static_cast<Segment*>(gc_->allocStackPage(false));
}

void MarkStack::releaseSegment(Segment* s) {
  if (!spare_) {
    spare_ = s;
  } else {
    gc_->freeStackPage(s);
  }
}

bool MarkStack::pushSegment() {
  Segment* s = spare_;
  if (s) {
    spare_ = nullptr;
  } else if (!(s = newSegment())) {
    return false;
  }
  current_->savedTop = top_;
  s->below = current_;
  entriesBelow_ += static_cast<uint32_t>(top_ - base_);
  segmentsBelow_++;
  enter(s, s->entries);
  return true;
}

void MarkStack::popSegment() {
  Segment* below = current_->below;
  releaseSegment(current_);
  segmentsBelow_--;
  entriesBelow_ -= static_cast<uint32_t>(below->savedTop - below->entries);
  enter(below, below->savedTop);
}

bool MarkStack::pushGroup(const uintptr_t* words, uint32_t n, uintptr_t** where) {
  if (static_cast<uint32_t>(limit_ - top_) < n && !pushSegment()) return false;
  if (where) *where = top_;
  for (uint32_t i = 0; i < n; i++) *top_++ = words[i];
  return true;
}

uintptr_t MarkStack::popGroup(uintptr_t* words) {
  settle();
  uintptr_t tag = top_[-1];
  uint32_t n = tagPayloadWords(tag);
  top_ -= n + 1;
  for (uint32_t i = 0; i < n; i++) words[i] = top_[i];
  words[n] = tag;
  return tag;
}

void MarkStack::clear() {
  while (current_->below) {
    Segment* below = current_->below;
    gc_->freeStackPage(current_);
    current_ = below;
  }
  enter(current_, current_->entries);
  entriesBelow_ = segmentsBelow_ = 0;
  if (spare_) gc_->freeStackPage(spare_);
  spare_ = nullptr;
}

MarkStack::Segment* MarkStack::bottomSegment() const {
  Segment* s = current_;
  while (s->below) s = s->below;
  return s;
}

bool MarkStack::moveOneSegmentTo(MarkStack& to) {
  if (segmentsBelow_ == 0) return false;
  Segment* s = current_->below;
  uint32_t n = static_cast<uint32_t>(s->savedTop - s->entries);
  current_->below = s->below;
  segmentsBelow_--;
  entriesBelow_ -= n;
  s->below = nullptr;
  // The receiving stack's bottom segment is full or empty; either way the moved one goes under it.
  to.bottomSegment()->below = s;
  to.segmentsBelow_++;
  to.entriesBelow_ += n;
  return true;
}

bool MarkStack::moveAllTo(MarkStack& to) {
  uint32_t n = count();
  if (n == 0) return true;
  Segment* fresh = spare_;
  if (fresh) {
    spare_ = nullptr;
  } else if (!(fresh = newSegment())) {
    return false;
  }
  current_->savedTop = top_;
  to.bottomSegment()->below = current_;
  to.entriesBelow_ += n;
  to.segmentsBelow_ += segmentsBelow_ + 1;
  fresh->below = nullptr;
  enter(fresh, fresh->entries);
  entriesBelow_ = segmentsBelow_ = 0;
  return true;
}

}  // namespace QZgc
