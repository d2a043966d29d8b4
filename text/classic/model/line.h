// The stored character (`EChar`) and the laid-out line (`ELine`) of classic text. A line keeps its
// characters, its cached metrics and its cache of measured runs; every change goes through its primitives,
// which keep the owner's total length in step and drop the caches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace textclassic {

class RichEdit;

struct EChar {
  uint16_t code = 0;
  uint16_t charFormat = 0;
  uint16_t paraFormat = 0;
};

inline bool isLineEnd(uint16_t code) {
  return code == 10 || code == 13;
}

// The halves of a surrogate pair.
inline bool isHighSurrogate(uint16_t code) {
  return code >= 0xD800 && code <= 0xDBFF;
}
inline bool isLowSurrogate(uint16_t code) {
  return code >= 0xDC00 && code <= 0xDFFF;
}

// One run of the run cache: equally formatted characters (or one TAB) and their width.
struct LineRun {
  int32_t characterCount = 0;
  int32_t width = 0;
};

class ELine {
 public:
  explicit ELine(RichEdit* owner) : owner_(owner) {}

  int32_t count() const { return static_cast<int32_t>(chars.size()); }
  bool endsWithBreak() const { return !chars.empty() && isLineEnd(chars.back().code); }
  // Inserts at an offset clamped to 0..count; in overwrite mode (not at the end, not over an LF or CR) as
  // many code points are replaced as are inserted, never past the paragraph end.
  void insertChars(int32_t offset, const EChar* in, int32_t n, bool overwrite);
  // Ignores a negative offset, n <= 0 or an offset at or past the count; cuts n to what remains.
  void removeChars(int32_t offset, int32_t n);
  void clear();
  // The metrics and the run cache are stale.
  void invalidate() {
    metricsValid = false;
    runs.reset();
  }

  std::vector<EChar> chars;
  bool metricsValid = false;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t leading = 0;
  int32_t height = 0;
  std::unique_ptr<std::vector<LineRun>> runs;

 private:
  RichEdit* owner_;
};

}  // namespace textclassic
