// The style sheet's CSS reader, font family mapper and colour reader over the cases a sheet's script half
// hands them: rules and selectors, keys and values exactly as written, every syntax error giving nothing;
// the legacy engine's reading and colour beside them.
#include "text/classic/model/css_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace textclassic {
namespace {

// A parse as text: "name{key=value;...}" per style in order, or "null".
std::string described(const std::optional<CssStyles>& parsed) {
  if (!parsed) return "null";
  std::string out;
  for (const CssStyles::Style& s : parsed->styles) {
    out += s.name + "{";
    for (const auto& [key, value] : s.declarations) out += key + "=" + value + ";";
    out += "}";
  }
  return out;
}

std::string described(std::string_view css) {
  return described(parseCss(css));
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

TEST(CssParser, TheLegacyReadingSkipsCommentsFromVersion8AndExtraSelectorsAndKeepsNames) {
  std::string seventeen;
  for (int i = 0; i < 17; i++) seventeen += (i ? ",s" : "s") + std::to_string(i);
  seventeen += "{a:1}";
  std::string sixteen;
  for (int i = 0; i < 16; i++) sixteen += "s" + std::to_string(i) + "{a=1;}";
  const struct {
    const char* css;
    int version;
    std::string expected;
  } cases[] = {
      {"p{color:red}", 8, "p{color=red;}"},
      {"h1,h2{font-size:12px}", 8, "h1{fontSize=12px;}h2{fontSize=12px;}"},
      {"p{color :red}", 8, "p{color =red;}"},  // the blank before the colon stays in the name
      {"p{color:red", 8, "null"},
      {"/* a */ p{color:red}", 8, "p{color=red;}"},
      {"p{/* a */color:red;/* b */}", 8, "p{color=red;}"},
      {"/* a */ p{color:red}", 7, "null"},  // "/*" is a selector name, then "a" is not "{" or ","
      {"p{color:red} /* open", 8, "p{color=red;}"},
      {"Title{a:1} title{b:2}", 8, "Title{a=1;}title{b=2;}"},
      {"p{", 8, "null"},
      {"p{", 7, "null"},
      {"", 8, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(described(parseLegacyCss(c.css, c.version)), c.expected) << c.css << " v" << c.version;
  EXPECT_EQ(described(parseLegacyCss(seventeen, 8)), sixteen);  // the 17th selector is skipped
  EXPECT_EQ(described(seventeen), "null");                      // the newer reading fails on it
}

TEST(CssParser, TheLegacyColourIsExactlySixDigits) {
  const struct {
    const char* text;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"#ff0000", 16711680},      {"#00FF7f", 0x00FF7F},      {"#fff", std::nullopt},
      {"ff0000", std::nullopt},   {"#ff00001", std::nullopt}, {"#ff000g", std::nullopt},
      {"#ff0000 ", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLegacyCssColor(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace textclassic
