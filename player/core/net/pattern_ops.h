// The regular-expression operations that the player's request checks use: match, the text of a capture
// group, replace-all, split, and quoting of a literal for use inside a pattern. They run on the pattern
// engine the script VM's RegExp uses. Texts are byte strings (bodies may hold any byte, NULs included)
// and are matched byte by byte, never as UTF-8. Flags are letters: "i" ignore case, "s" the dot matches line
// ends, "x" extended (white space in the pattern is ignored). Results: 1 found, 0 not found, negative on a
// pattern error (a pattern that does not compile, or a match that ran out of its step budget).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace coreplayer {

enum PatternResult : int32_t {
  kPatternNoMatch = 0,
  kPatternMatch = 1,
  kPatternBadPattern = -1,
  kPatternMatchFailed = -2,  // the engine gave up (step budget) or failed otherwise
};

// *matchStart, when given, receives the offset of the first match.
int32_t patternMatch(std::string_view pattern, const char* flags, std::string_view text,
                     size_t* matchStart = nullptr);
// On a match, *group is the text of capture group `index` ("" when the group took no part).
int32_t patternGroup(std::string_view pattern, const char* flags, std::string_view text, int index,
                     std::string* group);
// Every non-overlapping match replaced by `replacement` (taken literally).
int32_t patternReplace(std::string_view pattern, const char* flags, std::string_view text,
                       std::string_view replacement, std::string* out);
// The pieces between the matches (a text without a match is one piece). Answers 1, or negative on error.
int32_t patternSplit(std::string_view pattern, const char* flags, std::string_view text,
                     std::vector<std::string>* pieces);
// Letters, digits and '_' unchanged; other printable ASCII (32..126) after a backslash; other bytes as \x and
// two hexadecimal digits.
std::string patternQuote(std::string_view literal);
// The pattern with each "%s" replaced by the argument.
std::string formatPattern(std::string_view pattern, std::string_view argument);

}  // namespace coreplayer
