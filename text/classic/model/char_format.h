// The character format of classic text (`ECharFormat`) with its font handle (`EFont`): face, link target and
// address, inline-image markup, style flags, colour, size and letter spacing, and the metrics the text device
// caches in it. Equality ignores the cached metrics, so a measured and an unmeasured copy intern to one
// entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host::cg {
class Font;
}

namespace textclassic {

// The face names of a character format: the UTF-8 name (SWF 6 and later) and the legacy code-page name, and
// the device font they resolved to (with the format flags it was resolved for; cg_text_device.h).
// The two names are the font's name pair: a font set by `setName` holds its name in one slot only, the
// legacy name for a style below 6 (content before version 6), the UTF-8 name otherwise.
struct EFont {
  static constexpr size_t kMaxNameBytes = 127;

  std::string name;
  std::string legacyName;
  std::shared_ptr<host::cg::Font> device;
  uint32_t deviceStyle = 0;
  bool resolved = false;
  // Empties both names, then keeps at most 127 bytes of `text` in the slot of `style`; the device font is
  // dropped.
  void setName(const char* text, int32_t style);
  // Both names of `other`; the device font is dropped.
  void copyNames(const EFont& other);
  // The legacy names equal, then the UTF-8 names, byte for byte.
  static bool namesEqual(const EFont& a, const EFont& b) {
    return a.legacyName == b.legacyName && a.name == b.name;
  }
  bool operator==(const EFont& o) const { return namesEqual(*this, o); }
  void forgetFont() {
    device.reset();
    resolved = false;
  }
};

class ECharFormat {
 public:
  static constexpr uint32_t kBold = 0x1;
  static constexpr uint32_t kItalic = 0x2;
  static constexpr uint32_t kUnderline = 0x8;
  static constexpr uint32_t kDoubleByte = 0x40;
  static constexpr uint32_t kKerning = 0x100;
  static constexpr uint32_t kMetricsValid = 0x4000;
  static constexpr int32_t kTargetBytes = 33;

  ECharFormat() { target[0] = 0; }

  // Setters clear the cached metrics.
  void setFace(const std::string& name, const std::string& legacyName);
  void setUrl(const std::string& u);
  // Keeps at most 31 characters: the copy is cut to 32 bytes and the 32nd forced to NUL.
  void setTarget(const char* text);
  void setSize(int32_t twips);
  void setFlags(uint32_t f);
  void invalidateMetrics();
  bool metricsValid() const { return (flags & kMetricsValid) != 0; }

  // Font, target (ASCII case ignored), url, image markup, size, flags without the metrics bit, colour and
  // letter spacing.
  bool equals(const ECharFormat& o) const;
  // The same without target, url and image markup.
  bool equalsIgnoringLink(const ECharFormat& o) const;
  // Equal for formats that `equals` finds equal (the font and the target's letters are left out).
  uint64_t hash() const;

  EFont font;
  char target[kTargetBytes];
  std::string url;
  std::string imageMarkup;
  uint32_t flags = 0;
  uint32_t color = 0xFF000000;
  int32_t size = -1;  // negative twips (-20 x points); -1 not set
  int32_t letterSpacing = 0;
  int32_t ascent = -1;
  int32_t descent = -1;
  int32_t tabUnit = -1;
};

}  // namespace textclassic
