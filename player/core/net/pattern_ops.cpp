// The pattern operations over korvex::CompiledPattern. The engine runs without UTF mode: the subjects are
// request bodies and URL texts, which need not be UTF-8, so matching is byte by byte. Each match runs under
// the engine's step and depth budgets; running out of them is an engine error, answered -1 like a bad
// pattern, which the checks treat as a refusal.
#include "player/core/net/pattern_ops.h"

#include <cstring>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

namespace {

// The engine's "no match"; lower values are failures.
constexpr int32_t kEngineNoMatch = -1;

bool flagOptions(const char* flags, uint32_t* options) {
  *options = 0;
  for (const char* f = flags ? flags : ""; *f; f++) {
    switch (*f) {
      case 'i':
        *options |= korvex::kRegexCaseless;
        break;
      case 'm':
        *options |= korvex::kRegexMultiline | korvex::kRegexAllowEmptyClass;
        break;
      case 's':
        *options |= korvex::kRegexDotAll;
        break;
      case 'x':
        *options |= korvex::kRegexExtended;
        break;
      default:
        return false;
    }
  }
  return true;
}

// One match from `start`: the pair count, 0 for no match, -1 on an engine failure.
int32_t matchFrom(const korvex::CompiledPattern& pattern, const char* subject, size_t length, size_t start,
                  korvex::RegexMatch& record) {
  int32_t rc = pattern.match(reinterpret_cast<const uint8_t*>(subject), length, start, 0, record);
  if (rc == kEngineNoMatch) return 0;
  return rc < 0 ? -1 : rc;
}

// Walks every non-overlapping match of the compiled pattern; visit(start, end) per match. An empty match
// moves the search on by one byte so that it always ends. Answers 0, or -1 on an engine failure.
template <typename Visit>
int32_t forEachMatch(const korvex::CompiledPattern& pattern, const char* subject, size_t length,
                     Visit visit) {
  korvex::RegexMatch record;
  size_t from = 0;
  while (from <= length) {
    int32_t rc = matchFrom(pattern, subject, length, from, record);
    if (rc < 0) return -1;
    if (rc == 0) break;
    size_t s = 0, e = 0;
    if (!record.group(0, &s, &e)) return -1;  // a start after the end (\K); none of ours use it
    visit(s, e);
    from = e > s ? e : e + 1;
  }
  return 0;
}

bool compileV(korvex::CompiledPattern* pattern, const char* flags, const char* format, va_list args) {
  uint32_t options = 0;
  if (!pattern || !format || !*format || !flagOptions(flags, &options)) return false;
  VexilString text;
  text.appendFormatV(format, args);
  return pattern->compile(nullptr, reinterpret_cast<const uint8_t*>(text.c_str()),
                          static_cast<size_t>(text.length()), options);
}

// The split shared by patternSplit and patternReplaceAll (length > 0): -1, or the number of matches.
int32_t splitInto(const char* subject, size_t length, const char* flags, const char* format, va_list args,
                  TextPieceList* pieces) {
  korvex::CompiledPattern pattern;
  if (!compileV(&pattern, flags, format, args)) return -1;
  size_t kept = 0;
  int32_t matches = 0;
  int32_t rc = forEachMatch(pattern, subject, length, [&](size_t s, size_t e) {
    pieces->emplace_back(subject + kept, s - kept);
    kept = e;
    matches++;
  });
  if (rc < 0) return -1;
  pieces->emplace_back(subject + kept, length - kept);
  return matches;
}

}  // namespace

PatternMatch::PatternMatch() = default;
PatternMatch::~PatternMatch() = default;

bool PatternMatch::group(int32_t index, size_t* start, size_t* end) const {
  if (!record_ || index < 0 || index >= pairs_) return false;
  return record_->group(static_cast<uint32_t>(index), start, end);
}

void PatternMatch::release() {
  record_.reset();
  pairs_ = 0;
}

korvex::RegexMatch& PatternMatch::renew() {
  release();
  record_ = std::make_unique<korvex::RegexMatch>();
  return *record_;
}

bool compileFormattedPatternV(korvex::CompiledPattern* pattern, const char* flags, const char* format,
                              va_list args) {
  return compileV(pattern, flags, format, args);
}

bool compileFormattedPattern(korvex::CompiledPattern* pattern, const char* flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = compileV(pattern, flags, format, args);
  va_end(args);
  return ok;
}

int32_t patternMatch(const char* subject, size_t length, const char* format, const char* flags,
                     korvex::CompiledPattern* pattern, PatternMatch* match, ...) {
  if (!subject || !format || !*format || !pattern || !match) return -1;
  va_list args;
  va_start(args, match);
  bool ok = compileV(pattern, flags, format, args);
  va_end(args);
  if (!ok) return -1;
  if (length == 0) return 0;
  korvex::RegexMatch& record = match->renew();
  int32_t rc = matchFrom(*pattern, subject, length, 0, record);
  if (rc > 0) match->setPairs(rc);
  return rc;
}

int32_t patternCapture(const char* subject, const PatternMatch* match, int32_t group, TextPiece* out) {
  if (!subject || !match || !out || match->pairs() <= 0) return -1;
  size_t s = 0, e = 0;
  if (!match->group(group, &s, &e)) return -1;
  out->assign(subject + s, e - s);
  return static_cast<int32_t>(out->size());
}

int32_t patternSplit(const char* subject, size_t length, const char* format, const char* flags,
                     TextPieceList* list, ...) {
  if (!subject || !format || !*format || !list) return -1;
  if (length == 0) {
    list->emplace_back();
    return 1;
  }
  va_list args;
  va_start(args, list);
  int32_t rc = splitInto(subject, length, flags, format, args, list);
  va_end(args);
  return rc < 0 ? -1 : static_cast<int32_t>(list->size());
}

int32_t patternReplaceAll(const char* subject, size_t length, const char* format, const char* flags,
                          const char* replacement, size_t replacementLength, TextPiece* out, ...) {
  if (!subject || !format || !*format || !out || (!replacement && replacementLength)) return -1;
  if (length == 0) {
    out->clear();
    return 0;
  }
  va_list args;
  va_start(args, out);
  TextPieceList pieces;
  int32_t rc = splitInto(subject, length, flags, format, args, &pieces);
  va_end(args);
  if (rc < 0) return -1;
  out->clear();
  for (size_t i = 0; i < pieces.size(); i++) {
    if (i) out->append(replacement, replacementLength);
    out->append(pieces[i]);
  }
  return rc;
}

int32_t quotePattern(const char* text, size_t length, VexilString* out) {
  if (!text || !out) return -1;
  out->clear();
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      out->appendChar(c);
    } else if (c >= 32 && c <= 126) {
      out->appendChar('\\');
      out->appendChar(c);
    } else {
      out->appendChar('\\');
      out->appendChar('x');
      out->appendChar(kHex[c >> 4]);
      out->appendChar(kHex[c & 15]);
    }
  }
  return 1;
}

bool containsWithin(const char* text, int64_t limit, const char* needle) {
  if (!text || !needle || limit <= 0) return false;
  const size_t length = std::strlen(needle);
  if (length == 0 || static_cast<uint64_t>(limit) < length) return false;
  const uint64_t lastStart = static_cast<uint64_t>(limit) - length;
  for (uint64_t start = 0; start <= lastStart; start++)
    if (std::memcmp(text + start, needle, length) == 0) return true;
  return false;
}

}  // namespace coreplayer
