#include "platform/services/stagetext/text_change_filter.h"

namespace stagetext {

bool textChangeAllowed(const TextChange& change, int32_t maxChars, bool strictLength,
                       const RestrictMap* restrict) {
  if (maxChars != 0) {
    int64_t delta = int64_t(change.replacement.size()) - int64_t(change.rangeLength);
    // A range past the end of the text makes the new length negative, which compares as huge and refuses.
    uint64_t newLength = static_cast<uint64_t>(int64_t(change.currentLength) + delta);
    bool over = newLength > uint64_t(uint32_t(maxChars));
    if (strictLength ? over : (delta >= 1 && over)) return false;
  }
  if (change.replacement.empty() || restrict == nullptr) return true;
  for (char16_t unit : change.replacement) {
    if (!restrict->isCharAvailable(unit, false)) return false;
  }
  return true;
}

}  // namespace stagetext
