// `TextFormatRecord`: a set of optional character and paragraph attributes of classic text, each with a
// presence bit, as both script generations' TextFormat objects carry it; and its four exchanges with a
// field: the common format of a range, the field's default format, and the record merged into a range or
// into the default format. The record keeps points and pixels; the field's formats keep twips (a size as
// minus its twips), and the exchanges convert between them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace textclassic {

class ECharFormat;
class EParaFormat;
class RichEdit;

class TextFormatRecord {
 public:
  // Presence bits.
  static constexpr uint32_t kFont = 0x1;
  static constexpr uint32_t kSize = 0x2;
  static constexpr uint32_t kColor = 0x4;
  static constexpr uint32_t kBold = 0x8;
  static constexpr uint32_t kItalic = 0x10;
  static constexpr uint32_t kUnderline = 0x20;
  static constexpr uint32_t kUrl = 0x40;
  static constexpr uint32_t kTarget = 0x80;
  static constexpr uint32_t kAlign = 0x100;
  static constexpr uint32_t kLeftMargin = 0x200;
  static constexpr uint32_t kRightMargin = 0x400;
  static constexpr uint32_t kIndent = 0x800;
  static constexpr uint32_t kLeading = 0x1000;
  static constexpr uint32_t kBlockIndent = 0x2000;
  static constexpr uint32_t kTabStops = 0x4000;
  static constexpr uint32_t kBullet = 0x8000;
  static constexpr uint32_t kKerning = 0x20000;
  static constexpr uint32_t kLetterSpacing = 0x40000;
  static constexpr uint32_t kCharacterBits = 0x600FF;
  static constexpr uint32_t kParagraphBits = 0xFF00;
  // The longest font name a record keeps, in code units.
  static constexpr size_t kMaxFontName = 64;
  enum Display : int32_t { kBlock = 0, kInline = 1, kNone = 2, kUnrecognised = 3 };

  bool has(uint32_t bit) const { return (mask & bit) != 0; }
  void set(uint32_t bit, bool on) { mask = on ? mask | bit : mask & ~bit; }

  // The common format of the characters [begin, end) (clamped to the text; an empty range leaves every
  // bit clear): an attribute whose value all the characters (paragraph attributes: all the paragraphs)
  // share is set, one that differs stays unset.
  void fromRange(const RichEdit& field, int64_t begin, int64_t end);
  // The field's current character and paragraph formats, every attribute set.
  void fromDefaults(const RichEdit& field);
  // The set attributes merged into the formats of [begin, end), which are interned again; then the text
  // is laid out again from the line before the first changed one. `limitSize` caps a size at 127 points
  // (the content's compatibility decides).
  void applyToRange(RichEdit& field, int64_t begin, int64_t end, bool limitSize) const;
  // The same merged into the field's current formats, which then no longer follow the selection.
  void applyToDefaults(RichEdit& field, bool limitSize) const;

  // The first engine's alignment by name: "left", "center", "right", "justify" (ASCII case ignored); false
  // and no change for any other name.
  bool setAlignByName(const std::u16string& name);
  // The name up to its first control character, DEL, '"', '<', '>' or '\\', at most 64 units.
  void setFontName(const char16_t* units, size_t n);
  void setTabStops(const int32_t* values, int32_t count);

  void applyTo(ECharFormat* format, int32_t swfVersion, bool limitSize) const;
  void applyTo(EParaFormat* format) const;

  std::vector<int32_t> tabStops;  // pixels
  std::u16string font;
  int32_t size = 0;  // points
  uint32_t color = 0;
  std::u16string url;
  std::u16string target;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int32_t align = 0;
  int32_t leftMargin = 0;  // pixels
  int32_t rightMargin = 0;
  int32_t indent = 0;
  int32_t blockIndent = 0;
  int32_t leading = 0;
  bool bullet = false;
  uint32_t mask = 0;
  int32_t display = kBlock;
  bool kerning = false;
  double letterSpacing = 0;
};

}  // namespace textclassic
