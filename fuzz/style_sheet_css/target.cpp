// A style sheet's CSS text, font family list and colour from arbitrary bytes: the CSS reader, the family
// mapper and the colour reader must end on every input, and what the reader gives must hold together (at
// most 16 selectors a rule means every style name came from the text; keys and values are pieces of it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/classic/model/css_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<textclassic::CssStyles> styles = textclassic::parseCss(text)) {
    for (const textclassic::CssStyles::Style& s : styles->styles) {
      if (s.name.size() > size) std::abort();
      for (const auto& [key, value] : s.declarations)
        if (key.size() + value.size() > size) std::abort();
    }
  }
  if (std::optional<std::string> names = textclassic::parseCssFontFamily(text))
    if (names->empty()) std::abort();
  if (textclassic::parseCssColor(text) > 0xFFFFFF) std::abort();
  return 0;
}
