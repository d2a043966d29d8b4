#include "platform/services/stagetext/stage_text_codes.h"

#include <cstdint>

namespace stagetext {

int keyboardTypeFor(int code) {
  static constexpr int kTypes[] = {0, 2, 3, 4, 6, 7, 5, 8};
  return code >= 1 && code <= 7 ? kTypes[code] : 0;
}

int returnKeyTypeFor(int code) {
  static constexpr int kTypes[] = {0, 9, 1, 4, 6};
  return code >= 1 && code <= 4 ? kTypes[code] : 0;
}

int textAlignmentFor(int code) {
  switch (code) {
    case 1:
    case 5:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

int autocapitalizationFor(int code) {
  return code >= 1 && code <= 3 ? code : 0;
}

host::ui::Color colorFromArgb(uint32_t argb) {
  auto channel = [argb](int shift) { return double((argb >> shift) & 0xFF) / 255.0; };
  return {channel(16), channel(8), channel(0), channel(24)};
}

int pointSizeFor(int fontSize, double screenScale, double stageScale) {
  int points = screenScale >= 1 ? int(fontSize / screenScale) : fontSize;
  double size = stageScale * points + 0.5;
  // A stage scale of NaN or one that overflows gives no size rather than an undefined one.
  return size > INT32_MIN && size < INT32_MAX ? int(size) : 0;
}

}  // namespace stagetext
