// Key codes: special keys by table, keypad characters by their own range, other characters by the US key
// that carries them (shifted symbols share the code of their unshifted key).
#include "player/core/player/key_codes.h"

namespace coreplayer {

namespace {

int32_t specialKeyCode(int32_t key) {
  switch (key) {
    case 1:
      return 37;
    case 2:
      return 39;
    case 3:
      return 36;
    case 4:
      return 35;
    case 5:
      return 45;
    case 6:
      return 46;
    case 7:
      return 12;
    case 8:
      return 8;
    case 13:
      return 13;
    case 14:
      return 38;
    case 15:
      return 40;
    case 16:
      return 33;
    case 17:
      return 34;
    case 18:
      return 9;
    case 19:
      return 27;
    case 22:
      return 19;
    case 23:
      return 20;
    case 24:
      return 144;
    case 25:
      return 145;
    case 32:
      return 32;
    case 56:
      return 91;
    case 57:
      return 92;
    case 58:
      return 93;
    case 101:
      return 16;
    case 102:
      return 17;
    case 103:
      return 15;
    case 104:
      return 18;
    default:
      break;
  }
  if (key >= 41 && key <= 55) return key + 71;                // F1-F15
  if (key >= 59 && key <= 90) return 0x1000000 + (key - 59);  // extended platform keys
  return -1;
}

int32_t characterKeyCode(int32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  switch (c) {
    case '!':
      return '1';
    case '@':
      return '2';
    case '#':
      return '3';
    case '$':
      return '4';
    case '%':
      return '5';
    case '^':
      return '6';
    case '&':
      return '7';
    case '*':
      return '8';
    case '(':
      return '9';
    case ')':
      return '0';
    case ';':
    case ':':
      return 186;
    case '=':
    case '+':
      return 187;
    case ',':
    case '<':
      return 188;
    case '-':
    case '_':
      return 189;
    case '.':
    case '>':
      return 190;
    case '/':
    case '?':
      return 191;
    case '`':
    case '~':
      return 192;
    case '[':
    case '{':
      return 219;
    case '\\':
    case '|':
      return 220;
    case ']':
    case '}':
      return 221;
    case '\'':
    case '"':
      return 222;
    default:
      return c;
  }
}

}  // namespace

int32_t keyCodeOf(int32_t key, bool special, bool keypad) {
  if (special) return specialKeyCode(key);
  if (keypad) {
    if (key >= '0' && key <= '9') return key + 48;
    switch (key) {
      case '*':
      case '+':
      case ',':
      case '-':
      case '.':
      case '/':
        return key + 64;
      default:
        return 0;
    }
  }
  return characterKeyCode(key);
}

void VexilKey::init(int32_t k, bool isSpecial, bool isShift, bool m1, bool m2, bool m3, bool isKeypad,
                    uint64_t extra) {
  key = k;
  cachedKeyCode = -1;
  special = isSpecial;
  shift = isShift;
  modifier1 = m1;
  modifier2 = m2;
  modifier3 = m3;
  keypad = isKeypad;
  extra0 = static_cast<uint8_t>(extra);
  extra1 = static_cast<uint8_t>(extra >> 8);
  extra2 = static_cast<int32_t>(static_cast<uint32_t>(extra >> 32));
  securityContext = nullptr;
}

int32_t VexilKey::keyCode() {
  if (cachedKeyCode == -1) cachedKeyCode = keyCodeOf(key, special, keypad);
  return cachedKeyCode;
}

}  // namespace coreplayer
