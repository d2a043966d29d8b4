// Paragraph formats: reset, equality, the default test, tab-stop text and the image line margins.
#include "text/classic/model/para_format.h"

#include <algorithm>

namespace textclassic {

void EParaFormat::reset() {
  tabStops.clear();
  align = kLeft;
  resizeLineMargins(1);
  leftMargin = rightMargin = indent = leading = blockIndent = 0;
  bullet = false;
  text.clear();
}

bool EParaFormat::equals(const EParaFormat& o) const {
  return lineLeftMargins == o.lineLeftMargins && lineRightMargins == o.lineRightMargins &&
         leftMargin == o.leftMargin && rightMargin == o.rightMargin && align == o.align &&
         indent == o.indent && blockIndent == o.blockIndent && bullet == o.bullet && tabStops == o.tabStops &&
         leading == o.leading;
}

bool EParaFormat::isDefault() const {
  auto zero = [](uint16_t v) { return v == 0; };
  return std::all_of(lineLeftMargins.begin(), lineLeftMargins.end(), zero) &&
         std::all_of(lineRightMargins.begin(), lineRightMargins.end(), zero) && leftMargin == 0 &&
         rightMargin == 0 && indent == 0 && blockIndent == 0 && leading == 0 && tabStops.empty();
}

void EParaFormat::parseTabStops(const std::string& source) {
  tabStops.clear();
  if (source.empty()) return;
  tabStops.assign(std::count(source.begin(), source.end(), ',') + 1, 0);
  size_t entry = 0;
  for (char ch : source) {
    if (ch == ',')
      entry++;
    else if (ch >= '0' && ch <= '9')
      tabStops[entry] = static_cast<int32_t>(static_cast<uint32_t>(tabStops[entry]) * 10u + (ch - '0'));
  }
}

std::string EParaFormat::tabStopsToString() const {
  std::string out;
  for (size_t i = 0; i < tabStops.size(); i++) {
    if (i) out += ',';
    out += std::to_string(tabStops[i]);
  }
  return out;
}

void EParaFormat::resizeLineMargins(uint32_t n) {
  lineLeftMargins.assign(n, 0);
  lineRightMargins.assign(n, 0);
}

void EParaFormat::growLineMargins(uint32_t line) {
  uint32_t count = lineMarginCount();
  uint32_t extra = line > count ? std::max<uint32_t>(10, line - count + 10) : 10;
  lineLeftMargins.resize(count + extra, 0);
  lineRightMargins.resize(count + extra, 0);
}

}  // namespace textclassic
