// A style sheet's CSS text, font family list and colour from arbitrary bytes: the CSS readers of both engines
// (the legacy one as version 7 and 8 content), the family mapper and the colour readers must end on every
// input, and what the readers give must hold together (at most 16 selectors a rule means every style name
// came from the text; keys and values are pieces of it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/classic/model/css_parser.h"

namespace {

void checkStyles(const std::optional<textclassic::CssStyles>& styles, size_t size) {
  if (!styles) return;
  for (const textclassic::CssStyles::Style& s : styles->styles) {
    if (s.name.size() > size) std::abort();
    for (const auto& [key, value] : s.declarations)
      if (key.size() + value.size() > size) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkStyles(textclassic::parseCss(text), size);
  checkStyles(textclassic::parseLegacyCss(text, 7), size);
  checkStyles(textclassic::parseLegacyCss(text, 8), size);
  if (std::optional<uint32_t> colour = textclassic::parseLegacyCssColor(text))
    if (*colour > 0xFFFFFF || size != 7) std::abort();
  if (std::optional<std::string> names = textclassic::parseCssFontFamily(text))
    if (names->empty()) std::abort();
  if (textclassic::parseCssColor(text) > 0xFFFFFF) std::abort();
  return 0;
}
