// What a style sheet's native half reads: CSS text as rules of selectors and declarations, a CSS font
// family list as the field's face list, and a "#rrggbb" colour. Plain text in, plain values out; the
// StyleSheet natives build the script objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace textclassic {

// The styles a CSS text defines, in the order their names first appeared: each name (its ASCII letters
// lower-cased) with the declarations of its last rule, as (camel-cased key, value) text pairs in order.
struct CssStyles {
  struct Style {
    std::string name;
    std::vector<std::pair<std::string, std::string>> declarations;
  };
  std::vector<Style> styles;
};

// The rules of `text`; none for any syntax error (a rule of more than 16 selectors, a declaration without
// ":" or a value without its terminator, text after a selector that is not "{" or ","). Comments are not
// recognised.
std::optional<CssStyles> parseCss(std::string_view text);

// "Arial, sans-serif" as "Arial,_sans": the generic families sans-serif, serif and mono become the device
// names; quoted names keep their content; none when no name is left.
std::optional<std::string> parseCssFontFamily(std::string_view text);

// "#" and up to six hexadecimal digits, then only whitespace; 0 for anything else.
uint32_t parseCssColor(std::string_view text);

}  // namespace textclassic
