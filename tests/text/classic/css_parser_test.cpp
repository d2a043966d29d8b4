// The style sheet's CSS reader, font family mapper and colour reader over the cases a sheet's script half
// hands them: rules and selectors, keys and values exactly as written, every syntax error giving nothing.
#include "text/classic/model/css_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace textclassic {
namespace {

// A parse as text: "name{key=value;...}" per style in order, or "null".
std::string described(std::string_view css) {
  std::optional<CssStyles> parsed = parseCss(css);
  if (!parsed) return "null";
  std::string out;
  for (const CssStyles::Style& s : parsed->styles) {
    out += s.name + "{";
    for (const auto& [key, value] : s.declarations) out += key + "=" + value + ";";
    out += "}";
  }
  return out;
}

std::string selectors(int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += (i ? ",s" : "s") + std::to_string(i);
  return out + " { a: 1 }";
}

TEST(CssParser, RulesKeysAndValuesAsWritten) {
  const struct {
    std::string css;
    const char* expected;
  } cases[] = {
      {"p{color:#FF0000}", "p{color=#FF0000;}"},
      {"h1, .Title { font-size: 12px; }", "h1{fontSize=12px;}.title{fontSize=12px;}"},
      {"p { color: red }", "p{color=red ;}"},
      {"p { color : red; }", "p{color =red;}"},
      {"p { color: red", "null"},
      {"p { color: red;", "p{color=red;}"},
      {selectors(16), nullptr},
      {selectors(17), "null"},
      {"p { }", "p{}"},
      {"", ""},
      {"p", "null"},
      {"p {   ", "null"},
      {"p {", "p{}"},
      {"p { x } q { y: 1 }", "null"},
      {"p { a: 1 } P { b: 2 }", "p{b=2 ;}"},  // a later rule replaces the style, nothing merged
      {"a:hover { text-decoration: underline }\nb { margin-left: 4 ; font-weight:bold }",
       "a:hover{textDecoration=underline ;}b{marginLeft=4 ;fontWeight=bold ;}"},
      {"p { trailing-: 1 }", "p{trailing-=1 ;}"},
      {"p { a: 1\n b: 2 }", "p{a=1;b=2 ;}"},
      {"p q { a: 1 }", "null"},
      {"p,\n q{a:1}", "p{a=1;}q{a=1;}"},
  };
  for (const auto& c : cases) {
    if (c.expected)
      EXPECT_EQ(described(c.css), c.expected) << c.css;
    else
      EXPECT_NE(described(c.css), "null") << c.css;
  }
}

TEST(CssParser, FontFamiliesMapTheGenericNames) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"Arial, sans-serif", "Arial,_sans"},
      {"\"Times New Roman\", serif", "Times New Roman,_serif"},
      {"MONO", "_typewriter"},
      {"Arial ,Verdana", "Arial ,Verdana"},  // an unquoted name keeps its trailing blanks
      {"\"A\" x, B", std::nullopt},          // text after a quoted name drops it and stops the scan
      {"B, \"A\" x, C", "B"},
      {"\"Open quote, rest", "Open quote, rest"},
      {", ,", std::nullopt},
      {",,", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCssFontFamily(c.text), c.expected) << c.text;
}

TEST(CssParser, ColoursAreANumberSignAndUpToSixDigits) {
  const struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"#ff8800", 0xFF8800},
      {"#ff8800  \t", 0xFF8800},
      {"ff8800", 0},
      {"#ff88001", 0},
      {"#abc", 0xABC},
      {"#FFF", 0xFFF},
      {"#12 x", 0},
      {"#", 0},
      {"", 0},
      {"#g", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCssColor(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace textclassic
