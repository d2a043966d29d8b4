// The player's key record and the script key codes. A key event arrives from the platform as a character or a
// special-key number with its modifiers; scripts see a key code, the code of the key that carries the
// character on a US keyboard, computed once and cached in the record.
#pragma once

#include <cstdint>

namespace QZgc {
class GCObject;
}

namespace coreplayer {

// Special-key numbers (`VexilKey::special` set).
enum SpecialKey : int32_t {
  kKeyLeft = 1,
  kKeyRight = 2,
  kKeyHome = 3,
  kKeyEnd = 4,
  kKeyInsert = 5,
  kKeyDelete = 6,
  kKeyClear = 7,
  kKeyCut = 9,
  kKeyCopy = 10,
  kKeyPaste = 11,
  kKeySelectAll = 12,
  kKeyBackspace = 8,
  kKeyEnter = 13,
  kKeyUp = 14,
  kKeyDown = 15,
  kKeyPageUp = 16,
  kKeyPageDown = 17,
  kKeyTab = 18,
  kKeyEscape = 19,
  kKeySpace = 32,
  kKeyF1 = 41,
};

struct VexilKey {
  int32_t key = 0;
  int32_t cachedKeyCode = -1;  // -1 until computed
  uint8_t special = 0;
  uint8_t shift = 0;  // for Tab: backwards
  uint8_t modifier1 = 0;
  uint8_t modifier2 = 0;
  uint8_t modifier3 = 0;
  uint8_t keypad = 0;
  uint8_t extra0 = 0;
  uint8_t extra1 = 0;
  int32_t extra2 = 0;
  QZgc::GCObject* securityContext = nullptr;  // held by the player that holds the key

  // `extra`: its low byte, its second byte and its upper 32 bits fill the three extra fields. The platform
  // makes special keys with extra 256.
  void init(int32_t key, bool special, bool shift, bool m1, bool m2, bool m3, bool keypad, uint64_t extra);
  // The script key code, cached after the first call.
  int32_t keyCode();
};

// The key code of a key without caching.
int32_t keyCodeOf(int32_t key, bool special, bool keypad);

}  // namespace coreplayer
