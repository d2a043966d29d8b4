// The pattern operations that the player's own code uses where it checks or picks apart text with fixed
// patterns: the URL model's page domain, the security contexts' naming and the core's multipart body check.
// They run on the script VM's pattern engine (korvex::CompiledPattern) over 8-bit text that may hold any
// byte, NULs included. A pattern is a printf-style format for the player's formatter (VexilString::format),
// so a quoted literal can be put into it with %s. Flag letters: "i" ignore case, "m" multiline, "s" the dot
// matches line ends, "x" extended (white space in the pattern is ignored); any other letter is an error.
// They live beside the core's multipart check, which the networking layer above the core shares with them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/lib/regexp_pattern.h"

namespace coreplayer {

class VexilString;

// An owned piece of bytes (may hold NULs) and a list of them.
using TextPiece = std::string;
using TextPieceList = std::vector<TextPiece>;

// The record of a caller's last match: the pair count and the offsets of the match and its captures.
class PatternMatch {
 public:
  PatternMatch();
  ~PatternMatch();
  PatternMatch(const PatternMatch&) = delete;
  PatternMatch& operator=(const PatternMatch&) = delete;

  // The number of offset pairs of the last match, 0 when the record holds none.
  int32_t pairs() const { return pairs_; }
  // Offsets of pair `index` ([start, end)); false for a group that took no part or is out of range.
  bool group(int32_t index, size_t* start, size_t* end) const;
  // Frees the match data (the next match makes it afresh from its pattern).
  void release();
  // Releases the previous match and gives a fresh engine record for the next one, whose pair count the
  // caller then stores with setPairs.
  korvex::RegexMatch& renew();
  void setPairs(int32_t pairs) { pairs_ = pairs; }

 private:
  std::unique_ptr<korvex::RegexMatch> record_;
  int32_t pairs_ = 0;
};

// Formats `format` with the arguments and compiles it into *pattern with the flag letters' options; false
// for a bad letter or a pattern that does not compile.
bool compileFormattedPattern(korvex::CompiledPattern* pattern, const char* flags, const char* format, ...);
bool compileFormattedPatternV(korvex::CompiledPattern* pattern, const char* flags, const char* format,
                              va_list args);

// Matches from offset 0: -1 on an error (null subject, null or empty format, null pattern or match record,
// bad flags, a compile error, an engine failure such as a spent step budget), 0 for a zero length or no
// match, else the number of offset pairs, which `match` keeps (its previous match data released first).
// *pattern holds the compiled pattern afterwards, for patternCapture.
int32_t patternMatch(const char* subject, size_t length, const char* format, const char* flags,
                     korvex::CompiledPattern* pattern, PatternMatch* match, ...);

// Copies capture group `group` of the last match into *out and answers its length; -1 when the subject,
// the record or out is missing, the record holds no match, or the group is not set.
int32_t patternCapture(const char* subject, const PatternMatch* match, int32_t group, TextPiece* out);

// Appends to *list the pieces between successive matches (the matches removed) and the rest after the last
// one; a zero length appends one empty piece. Answers the list's count, or -1 on an error.
int32_t patternSplit(const char* subject, size_t length, const char* format, const char* flags,
                     TextPieceList* list, ...);

// The pieces of patternSplit joined by the replacement bytes into *out; answers the number of replacements
// (0 and an empty out for a zero length), or -1 on an error.
int32_t patternReplaceAll(const char* subject, size_t length, const char* format, const char* flags,
                          const char* replacement, size_t replacementLength, TextPiece* out, ...);

// A pattern that matches the text literally: letters, digits and '_' copied, other printable ASCII after a
// backslash, every other byte as \x and two upper-case hexadecimal digits. 1, or -1 for a null text or out;
// a zero length clears out.
int32_t quotePattern(const char* text, size_t length, VexilString* out);

// Whether `needle` occurs in `text` starting inside its first `limit` bytes and ending within them (the
// stream code's look for a status name near the start of a data message). A non-positive limit, a null
// text or needle, or an empty needle answers false; the text is not read past `limit`.
bool containsWithin(const char* text, int64_t limit, const char* needle);

}  // namespace coreplayer
