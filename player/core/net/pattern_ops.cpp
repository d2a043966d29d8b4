// The pattern operations over PCRE2's 8-bit library. Patterns are compiled without UTF mode: the texts are
// request bodies, which need not be UTF-8, and every pattern here is ASCII, so byte matching gives the same
// answers without trusting the bytes. Each match runs under a step budget, so a hostile body cannot make a
// check run for ever; running out of it is an error, which the callers treat as a refusal.
#include "player/core/net/pattern_ops.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace coreplayer {

namespace {

constexpr uint32_t kMatchStepLimit = 10'000'000;
constexpr uint32_t kMatchDepthLimit = 100'000;

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct ContextDeleter {
  void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};

// One compiled pattern with its match data, freed together.
class Compiled {
 public:
  Compiled(std::string_view pattern, const char* flags) {
    uint32_t options = 0;
    for (const char* f = flags ? flags : ""; *f; f++) {
      if (*f == 'i') options |= PCRE2_CASELESS;
      if (*f == 's') options |= PCRE2_DOTALL;
      if (*f == 'x') options |= PCRE2_EXTENDED;
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                              &offset, nullptr));
    if (!code_) return;
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    context_.reset(pcre2_match_context_create(nullptr));
    if (context_) {
      pcre2_set_match_limit(context_.get(), kMatchStepLimit);
      pcre2_set_depth_limit(context_.get(), kMatchDepthLimit);
    }
  }
  bool ok() const { return code_ && data_ && context_; }

  // 1 with the match's start and end, 0, or negative.
  int32_t match(std::string_view text, size_t from, size_t* start, size_t* end) {
    int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                         data_.get(), context_.get());
    if (rc == PCRE2_ERROR_NOMATCH) return kPatternNoMatch;
    if (rc < 0) return kPatternMatchFailed;
    PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_.get());
    if (v[0] > v[1]) return kPatternMatchFailed;  // \K tricks; none of ours use it
    *start = v[0];
    *end = v[1];
    return kPatternMatch;
  }
  std::string group(std::string_view text, int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= pcre2_get_ovector_count(data_.get())) return {};
    PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_.get());
    PCRE2_SIZE s = v[2 * index], e = v[2 * index + 1];
    if (s == PCRE2_UNSET || e < s || e > text.size()) return {};
    return std::string(text.substr(s, e - s));
  }

 private:
  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data_;
  std::unique_ptr<pcre2_match_context, ContextDeleter> context_;
};

// Walks every non-overlapping match; an empty match moves on by one byte. visit(start, end) per match.
template <typename Visit>
int32_t forEachMatch(Compiled& re, std::string_view text, Visit visit) {
  size_t from = 0;
  while (from <= text.size()) {
    size_t s = 0, e = 0;
    int32_t r = re.match(text, from, &s, &e);
    if (r < 0) return r;
    if (r == kPatternNoMatch) break;
    visit(s, e);
    from = e > s ? e : e + 1;
  }
  return kPatternMatch;
}

}  // namespace

int32_t patternMatch(std::string_view pattern, const char* flags, std::string_view text, size_t* matchStart) {
  Compiled re(pattern, flags);
  if (!re.ok()) return kPatternBadPattern;
  size_t s = 0, e = 0;
  int32_t r = re.match(text, 0, &s, &e);
  if (r == kPatternMatch && matchStart) *matchStart = s;
  return r;
}

int32_t patternGroup(std::string_view pattern, const char* flags, std::string_view text, int index,
                     std::string* group) {
  Compiled re(pattern, flags);
  if (!re.ok()) return kPatternBadPattern;
  size_t s, e;
  int32_t r = re.match(text, 0, &s, &e);
  if (r == kPatternMatch) *group = re.group(text, index);
  return r;
}

int32_t patternReplace(std::string_view pattern, const char* flags, std::string_view text,
                       std::string_view replacement, std::string* out) {
  Compiled re(pattern, flags);
  if (!re.ok()) return kPatternBadPattern;
  std::string result;
  size_t kept = 0;
  int32_t r = forEachMatch(re, text, [&](size_t s, size_t e) {
    result.append(text.substr(kept, s - kept));
    result.append(replacement);
    kept = e;
  });
  if (r < 0) return r;
  result.append(text.substr(kept));
  *out = std::move(result);
  return kPatternMatch;
}

int32_t patternSplit(std::string_view pattern, const char* flags, std::string_view text,
                     std::vector<std::string>* pieces) {
  Compiled re(pattern, flags);
  if (!re.ok()) return kPatternBadPattern;
  std::vector<std::string> result;
  size_t kept = 0;
  int32_t r = forEachMatch(re, text, [&](size_t s, size_t e) {
    result.emplace_back(text.substr(kept, s - kept));
    kept = e;
  });
  if (r < 0) return r;
  result.emplace_back(text.substr(kept));
  *pieces = std::move(result);
  return kPatternMatch;
}

std::string patternQuote(std::string_view literal) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : literal) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string formatPattern(std::string_view pattern, std::string_view argument) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      out.append(argument);
      i++;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace coreplayer
