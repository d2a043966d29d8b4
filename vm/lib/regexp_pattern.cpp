// The PCRE2 wrapper: contexts over the plain allocator, the compile recursion guard and the limited match.
#include "vm/lib/regexp_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>

#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"

namespace korvex {

namespace {

thread_local Toplevel* currentToplevel = nullptr;

// Sets the thread's current toplevel for one library call.
class ToplevelScope {
 public:
  explicit ToplevelScope(Toplevel* t) : saved_(currentToplevel) { currentToplevel = t; }
  ~ToplevelScope() { currentToplevel = saved_; }
  ToplevelScope(const ToplevelScope&) = delete;
  ToplevelScope& operator=(const ToplevelScope&) = delete;

 private:
  Toplevel* saved_;
};

void* plainAlloc(PCRE2_SIZE size, void*) {
  return std::malloc(size);
}

void plainFree(void* p, void*) {
  std::free(p);
}

// The compile recursion guard: refuses to go deeper once the native stack passes the core's limit. The
// refusal makes the compile fail; the caller then reports the overflow outside the library's frames.
int recursionGuard(uint32_t, void* tripped) {
  Toplevel* t = currentToplevel;
  if (!t) return 0;
  char here;
  uintptr_t limit = t->core()->stackLimit();
  if (limit && reinterpret_cast<uintptr_t>(&here) < limit) {
    *static_cast<bool*>(tripped) = true;
    return 1;
  }
  return 0;
}

}  // namespace

Toplevel* currentRegexToplevel() {
  return currentToplevel;
}

RegexMatch::~RegexMatch() {
  pcre2_match_data_free(data_);
}

bool RegexMatch::group(uint32_t i, size_t* start, size_t* end) const {
  if (i >= pairs_) return false;
  size_t s = ovector_[2 * i];
  size_t e = ovector_[2 * i + 1];
  if (s == PCRE2_UNSET || e < s) return false;
  *start = s;
  *end = e;
  return true;
}

CompiledPattern::CompiledPattern() {
  general_ = pcre2_general_context_create(plainAlloc, plainFree, nullptr);
  compileContext_ = pcre2_compile_context_create(general_);
  matchContext_ = pcre2_match_context_create(general_);
  if (matchContext_) {
    pcre2_set_match_limit(matchContext_, kRegexMatchLimit);
    pcre2_set_depth_limit(matchContext_, kRegexDepthLimit);
  }
}

CompiledPattern::~CompiledPattern() {
  pcre2_code_free(code_);
  pcre2_match_context_free(matchContext_);
  pcre2_compile_context_free(compileContext_);
  pcre2_general_context_free(general_);
}

bool CompiledPattern::compile(Toplevel* toplevel, const uint8_t* pattern, size_t length, uint32_t options) {
  pcre2_code_free(code_);
  code_ = nullptr;
  if (!compileContext_ || !matchContext_) return false;
  bool tripped = false;
  pcre2_set_compile_recursion_guard(compileContext_, recursionGuard, &tripped);
  int error = 0;
  PCRE2_SIZE offset = 0;
  {
    ToplevelScope scope(toplevel);
    code_ = pcre2_compile(pattern, length, options | kRegexWrapperOptions, &error, &offset, compileContext_);
  }
  pcre2_set_compile_recursion_guard(compileContext_, nullptr, nullptr);
  if (tripped && toplevel) toplevel->core()->stackOverflow();
  return code_ != nullptr;
}

int32_t CompiledPattern::match(const uint8_t* subject, size_t length, size_t start, uint32_t options,
                               RegexMatch& out) const {
  if (!code_) return PCRE2_ERROR_NOMATCH;
  if (!out.data_) {
    out.data_ = pcre2_match_data_create_from_pattern(code_, general_);
    if (!out.data_) return PCRE2_ERROR_NOMEMORY;
  }
  int rc = pcre2_match(code_, subject, length, start, options, out.data_, matchContext_);
  if (rc < 0) return rc;
  out.ovector_ = pcre2_get_ovector_pointer(out.data_);
  // 0 means the vector was too small; match data made from the pattern always holds every group.
  out.pairs_ = rc ? uint32_t(rc) : pcre2_get_ovector_count(out.data_);
  return int32_t(out.pairs_);
}

uint32_t CompiledPattern::nameCount() const {
  uint32_t n = 0;
  if (code_) pcre2_pattern_info(code_, PCRE2_INFO_NAMECOUNT, &n);
  return n;
}

uint32_t CompiledPattern::nameEntrySize() const {
  uint32_t n = 0;
  if (code_) pcre2_pattern_info(code_, PCRE2_INFO_NAMEENTRYSIZE, &n);
  return n;
}

const uint8_t* CompiledPattern::nameTable() const {
  PCRE2_SPTR table = nullptr;
  if (code_) pcre2_pattern_info(code_, PCRE2_INFO_NAMETABLE, &table);
  return table;
}

CompiledPatternHolder* CompiledPatternHolder::create(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(CompiledPatternHolder), QZgc::kRCObjectFlags)) CompiledPatternHolder();
}

}  // namespace korvex
