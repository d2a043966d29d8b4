// The multipart check is written as patterns in the engine's extended syntax (white space in a pattern is
// ignored, "\ " is a space); the patterns are part of the behaviour, so they are kept exactly as they are
// and formatted with the boundary, quoted, in place of %s.
#include "player/core/net/multipart_check.h"

#include <string_view>
#include <vector>

#include "player/core/net/pattern_ops.h"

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

bool onlyDashes(const std::string& s) {
  for (char c : s) {
    if (c != '-') return false;
  }
  return true;
}

}  // namespace

int32_t parseMultipartBoundary(const char* contentType, std::string* boundary) {
  std::string_view type = contentType ? contentType : "";
  int32_t r = patternGroup(kPlainBoundary, "ix", type, 1, boundary);
  if (r != kPatternNoMatch) return r;
  r = patternGroup(kQuotedBoundary, "ix", type, 1, boundary);
  if (r != kPatternMatch) return r;
  // A quoted boundary may hold spaces but must not end in one.
  return boundary->empty() || boundary->back() == ' ' ? 0 : 1;
}

int32_t checkMultipartDelimiters(const char* body, size_t length, const std::string& quoted,
                                 const std::string& boundary) {
  std::string_view text(body, length);
  size_t at = 0;
  int32_t r = patternMatch(formatPattern(kDelimiterInsideLine, quoted), "sx", text, &at);
  if (r < 0) return r;
  if (r == kPatternMatch) {
    // A boundary of dashes alone is found again one byte into its own closing delimiter line.
    bool insideDashes = onlyDashes(boundary) && at >= 3 && text[at - 3] == '\r' && text[at - 2] == '\n' &&
                        text[at - 1] == '-';
    if (!insideDashes) return 0;
  }
  std::string trailing;
  r = patternGroup(formatPattern(kDelimiterWithText, quoted), "sx", text, 1, &trailing);
  if (r < 0) return r;
  if (r == kPatternMatch && trailing != "--") return 0;
  r = patternMatch(formatPattern(kClosingDelimiterWithText, quoted), "sx", text);
  if (r < 0) return r;
  return r == kPatternMatch ? 0 : 1;
}

int32_t checkCrlfLineEnds(const char* text, size_t length) {
  std::string_view t(text, length);
  for (const char* pattern : {kBareCr, kBareLf}) {
    int32_t r = patternMatch(pattern, "sx", t);
    if (r != kPatternNoMatch) return r == kPatternMatch ? 0 : r;
  }
  return 1;
}

int32_t checkMultipartPart(const char* part, size_t length) {
  std::string_view text(part, length);
  int32_t r = patternMatch(kPartWithoutHeaders, "sx", text);
  if (r != kPatternNoMatch) return r;
  std::string headers;
  r = patternGroup(kHeaderBlock, "sx", text, 1, &headers);
  if (r != kPatternMatch) return r;
  r = checkCrlfLineEnds(headers.data(), headers.size());
  if (r != 1) return r;
  std::string joined;
  r = patternReplace(kFoldedLine, "sx", headers, " ", &joined);
  if (r < 0) return r;
  r = patternMatch(kLineWithoutColon, "sx", joined);
  if (r != kPatternNoMatch) return r == kPatternMatch ? 0 : r;
  std::vector<std::string> lines;
  r = patternSplit("\\x0D\\x0A", "s", joined, &lines);
  if (r < 0) return r;
  for (const std::string& line : lines) {
    r = patternMatch("multipart", "i", line);
    if (r != kPatternNoMatch) return r == kPatternMatch ? 0 : r;
    std::string value;
    r = patternGroup(kContentDisposition, "ix", line, 1, &value);
    if (r < 0) return r;
    if (r == kPatternMatch) {
      r = patternMatch("filename", "i", value);
      if (r != kPatternNoMatch) return r == kPatternMatch ? 0 : r;
    }
  }
  return 1;
}

bool isRefusedMultipartBody(const char* contentType, const char* body, size_t length) {
  if (length == 0) return false;
  if (!contentType || !*contentType || !body) return true;
  int32_t r = patternMatch("multipart", "i", contentType);
  if (r < 0) return true;
  if (r == kPatternNoMatch) return false;
  std::string boundary;
  if (parseMultipartBoundary(contentType, &boundary) != 1) return true;
  const std::string quoted = patternQuote(boundary);
  if (checkMultipartDelimiters(body, length, quoted, boundary) != 1) return true;
  std::vector<std::string> pieces;
  r = patternSplit(formatPattern(kDelimiterLine, quoted), "sx", std::string_view(body, length), &pieces);
  if (r < 0 || pieces.size() < 3) return true;
  // The first piece is the preamble and the last the epilogue: only the parts between are looked at.
  for (size_t i = 1; i + 1 < pieces.size(); i++) {
    if (checkMultipartPart(pieces[i].data(), pieces[i].size()) != 1) return true;
  }
  return false;
}

}  // namespace coreplayer
