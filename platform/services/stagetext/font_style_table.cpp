#include "platform/services/stagetext/font_style_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace stagetext {

namespace {

struct StyleRow {
  const char* family;
  const char* styles[4];  // regular, italic, bold, bold italic
};

// Sorted by family (byte order) for the binary search.
constexpr StyleRow kStyles[] = {
    {"Arial", {"ArialMT", "Arial-ItalicMT", "Arial-BoldMT", "Arial-BoldItalicMT"}},
    {"Courier", {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"}},
    {"Courier New",
     {"CourierNewPSMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldMT", "CourierNewPS-BoldItalicMT"}},
    {"Georgia", {"Georgia", "Georgia-Italic", "Georgia-Bold", "Georgia-BoldItalic"}},
    {"Helvetica", {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique"}},
    {"Helvetica Neue",
     {"HelveticaNeue", "HelveticaNeue-Italic", "HelveticaNeue-Bold", "HelveticaNeue-BoldItalic"}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldMT",
      "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Italic", "TrebuchetMS-Bold", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Italic", "Verdana-Bold", "Verdana-BoldItalic"}},
};

}  // namespace

const char* fontStyleTable(const char* family, bool bold, bool italic) {
  if (family == nullptr) return nullptr;
  auto row =
      std::lower_bound(std::begin(kStyles), std::end(kStyles), family,
                       [](const StyleRow& r, const char* name) { return std::strcmp(r.family, name) < 0; });
  if (row == std::end(kStyles) || std::strcmp(row->family, family) != 0) return nullptr;
  return row->styles[(bold ? 2 : 0) + (italic ? 1 : 0)];
}

}  // namespace stagetext
