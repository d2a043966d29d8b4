// Whether an edit of a native text input may replace `rangeLength` units of a text of `currentLength` units
// with `replacement`: first the maximum length, then the restrict map (no map lets everything through).
// The keyboard of a stage text and that of a classic text field both ask this before a change is stored.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/services/stagetext/restrict_map.h"

namespace stagetext {

struct TextChange {
  uint32_t currentLength = 0;
  uint32_t rangeLength = 0;
  std::u16string_view replacement;
};

// maxChars 0 sets no limit, and so does a negative one (the limit compares unsigned). Without
// `strictLength` a change that adds no characters passes the limit even when the text is already over it.
bool textChangeAllowed(const TextChange& change, int32_t maxChars, bool strictLength,
                       const RestrictMap* restrict);

}  // namespace stagetext
