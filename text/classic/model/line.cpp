// Line storage primitives: inserting (with overwrite), removing and clearing characters of one line. The
// owner's length changes only after the line changed, and every change drops the line's caches.
#include "text/classic/model/line.h"

#include <algorithm>

#include "text/classic/model/rich_edit.h"

namespace textclassic {

void ELine::insertChars(int32_t offset, const EChar* in, int32_t n, bool overwrite) {
  if (n <= 0) return;
  offset = std::clamp(offset, 0, count());
  int32_t replaced = 0;
  if (overwrite && offset < count() && !isLineEnd(chars[offset].code)) {
    int32_t points = 0;
    for (int32_t i = 0; i < n; i++, points++)
      if (isHighSurrogate(in[i].code) && i + 1 < n) i++;
    // Old code points are replaced one for one, up to (never over) the paragraph end.
    while (points > 0 && offset + replaced < count() && !isLineEnd(chars[offset + replaced].code)) {
      if (isHighSurrogate(chars[offset + replaced].code) && offset + replaced + 1 < count()) replaced++;
      replaced++;
      points--;
    }
  }
  chars.reserve(chars.size() - replaced + n + 64);
  chars.erase(chars.begin() + offset, chars.begin() + offset + replaced);
  chars.insert(chars.begin() + offset, in, in + n);
  owner_->length += n - replaced;
  invalidate();
}

void ELine::removeChars(int32_t offset, int32_t n) {
  if (offset < 0 || n <= 0 || offset >= count()) return;
  n = std::min(n, count() - offset);
  chars.erase(chars.begin() + offset, chars.begin() + offset + n);
  if (static_cast<size_t>(count()) + 64 < chars.capacity() / 2) chars.shrink_to_fit();
  owner_->length -= n;
  invalidate();
}

void ELine::clear() {
  owner_->length -= count();
  chars.clear();
  chars.shrink_to_fit();
  invalidate();
}

}  // namespace textclassic
