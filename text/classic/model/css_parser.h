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

// The legacy engine's reading of the same text: from version 8 "/* ... */" comments count as white space
// (an open comment ends the text), selectors past a rule's 16th are skipped, names keep their letter case,
// and a "{" that ends the text reads as nothing.
std::optional<CssStyles> parseLegacyCss(std::string_view text, int version);

// "Arial, sans-serif" as "Arial,_sans": the generic families sans-serif, serif and mono become the device
// names; quoted names keep their content; none when no name is left.
std::optional<std::string> parseCssFontFamily(std::string_view text);

// "#" and up to six hexadecimal digits, then only whitespace; 0 for anything else.
uint32_t parseCssColor(std::string_view text);

// The legacy engine's colour: exactly "#" and six hexadecimal digits; none for anything else.
std::optional<uint32_t> parseLegacyCssColor(std::string_view text);

}  // namespace textclassic
