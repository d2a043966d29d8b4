// The paragraph format of classic text (`EParaFormat`): alignment, margins, indents, leading, bullet, custom
// tab stops and the per-line margins that inline images impose. Equality and the default test ignore the
// string member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace textclassic {

class EParaFormat {
 public:
  enum Align : int32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 };

  EParaFormat() { reset(); }

  // Everything 0, no tab stops, one zeroed line-margin entry.
  void reset();
  void copyFrom(const EParaFormat& o) { *this = o; }
  bool equals(const EParaFormat& o) const;
  // No line margins, margins, indents, leading or tab stops (align and bullet are not looked at).
  bool isDefault() const;

  // Commas separate entries; digits accumulate in decimal; everything else is skipped. Empty clears.
  void parseTabStops(const std::string& text);
  std::string tabStopsToString() const;
  int32_t tabStopCount() const { return static_cast<int32_t>(tabStops.size()); }

  void resizeLineMargins(uint32_t n);
  // Room for an image margin on `line`: the arrays grow by max(10, line - count + 10) zeroed entries.
  void growLineMargins(uint32_t line);
  uint32_t lineMarginCount() const { return static_cast<uint32_t>(lineLeftMargins.size()); }

  std::vector<int32_t> tabStops;  // pixels
  int32_t align = kLeft;
  std::vector<uint16_t> lineLeftMargins;  // twips, by line number
  std::vector<uint16_t> lineRightMargins;
  int32_t leftMargin = 0;  // twips
  int32_t rightMargin = 0;
  int32_t indent = 0;
  int32_t leading = 0;
  int32_t blockIndent = 0;
  bool bullet = false;
  std::string text;  // ignored by copying tests, equality and the default test
};

}  // namespace textclassic
