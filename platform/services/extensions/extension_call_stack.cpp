// The per-thread stack of extension contexts: a thread_local pointer stands for the thread-specific key.
#include "platform/services/extensions/extension_call_stack.h"

#include <cstdlib>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {
thread_local ExtensionCallStack* tStack = nullptr;
}

ExtensionCallStack::ExtensionCallStack()
    : entries_(static_cast<ExtensionContextObject**>(
          QZgc::systemAlloc(sizeof(ExtensionContextObject*) * kInitialCapacity))) {}

ExtensionCallStack::~ExtensionCallStack() {
  QZgc::systemFree(entries_);
}

void ExtensionCallStack::push(ExtensionContextObject* context) {
  if (!tStack) tStack = new ExtensionCallStack();
  ExtensionCallStack& s = *tStack;
  if (s.top_ == s.capacity_) {
    const uint64_t grown = uint64_t(s.capacity_) * 5 / 4;
    if (grown > UINT32_MAX / sizeof(ExtensionContextObject*)) QZgc::abortTooLargeAllocation();
    auto** entries =
        static_cast<ExtensionContextObject**>(QZgc::systemAlloc(sizeof(ExtensionContextObject*) * grown));
    for (uint32_t i = 0; i < s.top_; i++) entries[i] = s.entries_[i];
    QZgc::systemFree(s.entries_);
    s.entries_ = entries;
    s.capacity_ = uint32_t(grown);
  }
  s.entries_[s.top_++] = context;
}

void ExtensionCallStack::pop() {
  if (!tStack || tStack->top_ == 0) return;
  if (--tStack->top_ == 0) {
    delete tStack;
    tStack = nullptr;
  }
}

ExtensionContextObject* ExtensionCallStack::top() {
  return tStack ? tStack->entries_[tStack->top_ - 1] : nullptr;
}

uint32_t ExtensionCallStack::capacity() {
  return tStack ? tStack->capacity_ : 0;
}

}  // namespace coreplayer
