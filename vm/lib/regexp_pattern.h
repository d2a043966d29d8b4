// The VM's thin wrapper around PCRE2 (8-bit code units, patterns and subjects in UTF-8): a compiled pattern
// with the library's general, compile and match contexts, the match holder a caller keeps for the output
// vector of its last match, and the counted holder through which RegExp objects and the core's pattern
// cache share one compiled pattern. Every match runs under a step limit and a depth limit, so a hostile
// pattern or subject ends in "no match" instead of running for ever; compiling is guarded against deep
// recursion on the native stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/rc_object.h"

struct pcre2_real_code_8;
struct pcre2_real_general_context_8;
struct pcre2_real_compile_context_8;
struct pcre2_real_match_context_8;
struct pcre2_real_match_data_8;

namespace korvex {

class Toplevel;

// Library option bits the RegExp flags and the wrapper use.
enum RegexOption : uint32_t {
  kRegexAllowEmptyClass = 0x1,
  kRegexAltBsux = 0x2,
  kRegexCaseless = 0x8,
  kRegexDotAll = 0x20,
  kRegexExtended = 0x80,
  kRegexMatchUnsetBackref = 0x200,
  kRegexMultiline = 0x400,
  kRegexUcp = 0x20000,
  kRegexUtf = 0x80000,
  kRegexNoUtfCheck = 0x40000000,
};
// Added to every compile: empty classes, the alternative \u \x \U forms, unset back references matching
// the empty string, Unicode properties for \d, \w and the like.
inline constexpr uint32_t kRegexWrapperOptions =
    kRegexAllowEmptyClass | kRegexAltBsux | kRegexMatchUnsetBackref | kRegexUcp;

// Budgets of one match call; running out of either answers a negative result like a failed match.
inline constexpr uint32_t kRegexMatchLimit = 10'000'000;
inline constexpr uint32_t kRegexDepthLimit = 100'000;

// The output vector of a caller's last match; the match data is made from the pattern on first use.
class RegexMatch {
 public:
  RegexMatch() = default;
  ~RegexMatch();
  RegexMatch(const RegexMatch&) = delete;
  RegexMatch& operator=(const RegexMatch&) = delete;

  uint32_t pairs() const { return pairs_; }
  // Byte offsets of pair i ([start, end)); a group that did not take part answers false.
  bool group(uint32_t i, size_t* start, size_t* end) const;

 private:
  friend class CompiledPattern;
  pcre2_real_match_data_8* data_ = nullptr;
  const size_t* ovector_ = nullptr;
  uint32_t pairs_ = 0;
};

class CompiledPattern {
 public:
  CompiledPattern();
  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // Compiles pattern with options | kRegexWrapperOptions, replacing any earlier code; answers whether a
  // code was produced. Compiling under a toplevel that runs out of native stack calls the core's
  // stack-overflow handling (the pattern stays uncompiled when that returns).
  bool compile(Toplevel* toplevel, const uint8_t* pattern, size_t length, uint32_t options);
  bool compiled() const { return code_ != nullptr; }

  // The number of pairs captured (at least 1), or a negative library code (no match, no code, a limit
  // reached, a bad start offset). The subject must be valid UTF-8 when options carry kRegexNoUtfCheck.
  int32_t match(const uint8_t* subject, size_t length, size_t start, uint32_t options, RegexMatch& out) const;

  // The name table of the pattern's named groups: count entries of entrySize bytes, each the group
  // number (two bytes, high first) and the NUL-terminated name. Zero entries without code.
  uint32_t nameCount() const;
  uint32_t nameEntrySize() const;
  const uint8_t* nameTable() const;

 private:
  pcre2_real_code_8* code_ = nullptr;
  pcre2_real_general_context_8* general_ = nullptr;
  pcre2_real_compile_context_8* compileContext_ = nullptr;
  pcre2_real_match_context_8* matchContext_ = nullptr;
};

// A counted, collected owner of one compiled pattern, freed with it when the holder is reaped.
class CompiledPatternHolder : public QZgc::RCObject {
 public:
  static CompiledPatternHolder* create(QZgc::GC* gc);
  CompiledPattern& pattern() { return pattern_; }

 private:
  CompiledPatternHolder() = default;
  CompiledPattern pattern_;
};

// The toplevel whose code is compiling or matching on this thread (null outside those calls).
Toplevel* currentRegexToplevel();

}  // namespace korvex
