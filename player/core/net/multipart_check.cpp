// The multipart check is written as patterns in the engine's extended syntax (white space in a pattern is
// ignored, "\ " is a space); the patterns are part of the behaviour, so they are kept exactly as they are
// and formatted with the boundary, quoted, in place of %s.
#include "player/core/net/multipart_check.h"

#include <string_view>
#include <vector>

#include "player/core/net/pattern_ops.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

namespace {

constexpr const char* kPlainBoundary =
    R"( ; \s* boundary \s* = \s*  ( [\'\+\-\.0-9A-Z\_a-z]{1,70} )  ( ; | $ ) )";
constexpr const char* kQuotedBoundary =
    R"( ; \s* boundary \s* = \s*  " ( [\ \'\(\)\+\,\-\.\/0-9\:\=\?A-Z\_a-z]{1,70} ) "  ( ; | $ ) )";
constexpr const char* kDelimiterInsideLine = R"( (?<= [^\x0D\x0A] ) -- %s )";
constexpr const char* kDelimiterWithText = R"( -- %s ( [\ \t]* [^\x0D\x0A\ \t]+ ) )";
constexpr const char* kClosingDelimiterWithText = R"( -- %s -- [\ \t]* [^\x0D\x0A\ \t]+ )";
constexpr const char* kDelimiterLine = R"( ( \x0D\x0A )?  -- %s  ( -- )?  [\ \t]*  ( \x0D\x0A )? )";
constexpr const char* kPartWithoutHeaders = R"( ^ \x0D\x0A )";
constexpr const char* kHeaderBlock = R"( ^ ( .+? \x0D\x0A )  ( \x0D\x0A | $ ) )";
constexpr const char* kFoldedLine = R"(  \x0D\x0A [\ \t]+ )";
constexpr const char* kLineWithoutColon = R"( \x0D\x0A [^\:\x0D\x0A]+ \x0D\x0A )";
constexpr const char* kContentDisposition = R"( ^ \s* Content-Disposition \s* : \s* ( .* ) )";
constexpr const char* kBareCr = R"( \x0D (?! \x0A) )";
constexpr const char* kBareLf = R"( (?<! \x0D) \x0A )";

// 1 for a match of the pattern (its start in *start when given), 0 for none, -1 on a pattern error. The
// pattern's %s, where it has one, takes `argument`.
int32_t findMatch(const char* format, const char* flags, std::string_view text, size_t* start = nullptr,
                  const char* argument = "") {
  korvex::CompiledPattern pattern;
  PatternMatch match;
  int32_t r = patternMatch(text.data(), text.size(), format, flags, &pattern, &match, argument);
  size_t end = 0;
  if (r > 0 && start && !match.group(0, start, &end)) return -1;
  return r > 0 ? 1 : r;
}

// 1 with capture group 1 of the first match in *group, 0 for no match, -1 on a pattern error.
int32_t findGroup(const char* format, const char* flags, std::string_view text, std::string* group,
                  const char* argument = "") {
  korvex::CompiledPattern pattern;
  PatternMatch match;
  int32_t r = patternMatch(text.data(), text.size(), format, flags, &pattern, &match, argument);
  if (r <= 0) return r;
  // A group that took no part reads as empty.
  if (patternCapture(text.data(), &match, 1, group) < 0) group->clear();
  return 1;
}

bool onlyDashes(const std::string& s) {
  for (char c : s) {
    if (c != '-') return false;
  }
  return true;
}

}  // namespace

int32_t parseMultipartBoundary(const char* contentType, std::string* boundary) {
  std::string_view type = contentType ? contentType : "";
  int32_t r = findGroup(kPlainBoundary, "ix", type, boundary);
  if (r != 0) return r;
  r = findGroup(kQuotedBoundary, "ix", type, boundary);
  if (r != 1) return r;
  // A quoted boundary may hold spaces but must not end in one.
  return boundary->empty() || boundary->back() == ' ' ? 0 : 1;
}

int32_t checkMultipartDelimiters(const char* body, size_t length, const std::string& quoted,
                                 const std::string& boundary) {
  std::string_view text(body, length);
  size_t at = 0;
  int32_t r = findMatch(kDelimiterInsideLine, "sx", text, &at, quoted.c_str());
  if (r < 0) return r;
  if (r == 1) {
    // A boundary of dashes alone is found again one byte into its own closing delimiter line.
    bool insideDashes = onlyDashes(boundary) && at >= 3 && text[at - 3] == '\r' && text[at - 2] == '\n' &&
                        text[at - 1] == '-';
    if (!insideDashes) return 0;
  }
  std::string trailing;
  r = findGroup(kDelimiterWithText, "sx", text, &trailing, quoted.c_str());
  if (r < 0) return r;
  if (r == 1 && trailing != "--") return 0;
  r = findMatch(kClosingDelimiterWithText, "sx", text, nullptr, quoted.c_str());
  if (r < 0) return r;
  return r == 1 ? 0 : 1;
}

int32_t checkCrlfLineEnds(const char* text, size_t length) {
  std::string_view t(text, length);
  for (const char* pattern : {kBareCr, kBareLf}) {
    int32_t r = findMatch(pattern, "sx", t);
    if (r != 0) return r == 1 ? 0 : r;
  }
  return 1;
}

int32_t checkMultipartPart(const char* part, size_t length) {
  std::string_view text(part, length);
  int32_t r = findMatch(kPartWithoutHeaders, "sx", text);
  if (r != 0) return r;
  std::string headers;
  r = findGroup(kHeaderBlock, "sx", text, &headers);
  if (r != 1) return r;
  r = checkCrlfLineEnds(headers.data(), headers.size());
  if (r != 1) return r;
  std::string joined;
  r = patternReplaceAll(headers.data(), headers.size(), kFoldedLine, "sx", " ", 1, &joined);
  if (r < 0) return r;
  r = findMatch(kLineWithoutColon, "sx", joined);
  if (r != 0) return r == 1 ? 0 : r;
  TextPieceList lines;
  r = patternSplit(joined.data(), joined.size(), "\\x0D\\x0A", "s", &lines);
  if (r < 0) return r;
  for (const std::string& line : lines) {
    r = findMatch("multipart", "i", line);
    if (r != 0) return r == 1 ? 0 : r;
    std::string value;
    r = findGroup(kContentDisposition, "ix", line, &value);
    if (r < 0) return r;
    if (r == 1) {
      r = findMatch("filename", "i", value);
      if (r != 0) return r == 1 ? 0 : r;
    }
  }
  return 1;
}

bool isRefusedMultipartBody(const char* contentType, const char* body, size_t length) {
  if (length == 0) return false;
  if (!contentType || !*contentType || !body) return true;
  int32_t r = findMatch("multipart", "i", contentType);
  if (r < 0) return true;
  if (r == 0) return false;
  std::string boundary;
  if (parseMultipartBoundary(contentType, &boundary) != 1) return true;
  VexilString quotedText;
  quotePattern(boundary.data(), boundary.size(), &quotedText);
  const std::string quoted = quotedText.c_str();
  if (checkMultipartDelimiters(body, length, quoted, boundary) != 1) return true;
  TextPieceList pieces;
  r = patternSplit(body, length, kDelimiterLine, "sx", &pieces, quoted.c_str());
  if (r < 0 || pieces.size() < 3) return true;
  // The first piece is the preamble and the last the epilogue: only the parts between are looked at.
  for (size_t i = 1; i + 1 < pieces.size(); i++) {
    if (checkMultipartPart(pieces[i].data(), pieces[i].size()) != 1) return true;
  }
  return false;
}

}  // namespace coreplayer
