// StageTextCache: the text settings a native text input keeps for its script StageText and applies to its
// platform control whenever one changes — flags, limits, keyboard and alignment codes, colours, font family,
// locale and size. It is a collector root over itself, so the strings it refers to stay alive; the native
// text input constructs it and destroys it with itself, and its getters answer from it.
#pragma once

#include <cstdint>

#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace korvex {
class String;
}  // namespace korvex

namespace coreplayer {
struct PlayerCompatibilityFlags;
}

namespace stagetext {

class StageTextCache : public QZgc::GCRoot {
 public:
  // The flag bits; bits 0 and 1 stay 0.
  static constexpr uint32_t kAutoCorrect = 1u << 2;
  static constexpr uint32_t kBorder = 1u << 3;
  static constexpr uint32_t kBackground = 1u << 4;
  static constexpr uint32_t kBold = 1u << 5;
  static constexpr uint32_t kItalic = 1u << 6;
  static constexpr uint32_t kVisible = 1u << 7;
  // The running content's compatibility bit that makes a new input visible: bit 20 of the flag set's
  // second word.
  static constexpr int kVisibleCompatibilityBit = 52;
  // The "start" alignment.
  static constexpr uint8_t kAlignStart = 4;

  // Registered with the collector of the VM core; visible exactly when the running content's compatibility
  // bit is set (`running`: the flags of the current code context, null when no content runs).
  StageTextCache(QZgc::GC* gc, const coreplayer::PlayerCompatibilityFlags* running);
  // Releases the third string, the locale and the font family, in that order.
  ~StageTextCache() override;

  uint32_t flags = 0;
  uint32_t maxChars = 0;  // 0: no limit
  // 0 "default", 1 "punctuation", 2 "url", 3 "number", 4 "contact", 5 "email", 6 "phone", 7 "decimalpad".
  int32_t softKeyboardType = 0;
  int32_t autoCapitalize = 0;  // 0 "none", 1 "word", 2 "sentence", 3 "all"
  int32_t returnKeyLabel = 0;  // 0 "default", 1 "done", 2 "go", 3 "next", 4 "search"
  // ARGB colours; the script's text colour is the low 24 bits of `color`.
  uint32_t backgroundColor = 0xFFFFFFFF;
  uint32_t borderColor = 0xFF000000;
  uint32_t color = 0xFF000000;
  uint8_t textAlign = kAlignStart;            // 0 left, 1 right, 2 center, 3 justify, 4 start, 5 end
  QZgc::RCMember<korvex::String> fontFamily;  // null: the system font
  QZgc::RCMember<korvex::String> locale;
  QZgc::RCMember<korvex::String> third;  // set by no operation of this platform
  int32_t fontSize = 0;                  // points, before the input's content scale

  uint32_t scriptColor() const { return color & 0xFFFFFF; }
};

}  // namespace stagetext
