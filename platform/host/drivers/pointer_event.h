// The plain records a driver delivers to the program: one pointer (a finger, or the mouse standing in for
// one) and one key. Positions are in view points with the origin at the top left of the stage view;
// timestamps are seconds of host::monotonicNanos (the virtual clock when headless). The program turns pointer
// records into the view tree's touches; nothing here depends on the view tree.
#pragma once

#include <cstdint>

namespace host::drivers {

enum class PointerPhase { kBegan, kMoved, kEnded, kCancelled };

const char* pointerPhaseName(PointerPhase phase);

struct PointerEvent {
  int finger = 0;  // 1 is the mouse or the first finger
  PointerPhase phase = PointerPhase::kBegan;
  double x = 0;
  double y = 0;
  double timestamp = 0;
  int tapCount = 0;
};

// Key codes are USB HID usage codes (the window system's scancodes use the same numbers).
struct KeyEvent {
  bool down = false;
  int code = 0;
  double timestamp = 0;
};

}  // namespace host::drivers
