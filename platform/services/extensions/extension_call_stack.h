// ExtensionCallStack: the contexts whose extension calls are in progress on one thread, innermost on top.
// The VRE functions find their context here, and a thread without a stack is outside every extension call
// (VRE_WRONG_THREAD). The stack is made on the first push, starts with 128 entries, grows to five quarters
// of its capacity when full, and is deleted when its last entry is popped.
#pragma once

#include <cstdint>

namespace coreplayer {

class ExtensionContextObject;

class ExtensionCallStack {
 public:
  static constexpr uint32_t kInitialCapacity = 128;

  static void push(ExtensionContextObject* context);
  static void pop();
  // The innermost context of this thread; null when no extension call is in progress on it.
  static ExtensionContextObject* top();
  // The capacity of this thread's stack (0 without one); for tests.
  static uint32_t capacity();

 private:
  ExtensionCallStack();
  ~ExtensionCallStack();
  ExtensionContextObject** entries_;
  uint32_t top_ = 0;
  uint32_t capacity_ = kInitialCapacity;
};

}  // namespace coreplayer
