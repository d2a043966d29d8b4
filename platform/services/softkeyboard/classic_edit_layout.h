// Where the native control that edits a classic text field goes, and what an edit of it may change. The
// control lies over the field: its frame is the field's bounds in stage-view points moved by the field's
// gutter (the 2-point text inset scaled by the field and its parents) and margins, so the native text
// lines up with the field's own. A single-line control too narrow for a clear button shows none.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/ui/geometry.h"

namespace textclassic {
class RichEdit;
}

namespace softkeyboard {

// The field's text gutter: (2, 2) scaled by the horizontal and vertical scale of the field and each
// ancestor below the root, given field first.
host::ui::CGPoint gutterPoint(const std::vector<std::pair<double, double>>& scales);

struct NativeEditorFrame {
  host::ui::CGRect frame;
  int clearButtonMode = 0;  // single-line: 0 never, 3 always
  double leftMargin = 0;    // multi-line: the text inset, points
  double topMargin = 0;
};

// `bounds` is the field's rectangle in stage-view points; `alignment` the field's (0 left, 1 right,
// 2 centre); `leftMargin` the field's left margin in stage-view points.
NativeEditorFrame layoutNativeEditor(const host::ui::CGRect& bounds, bool multiline, int alignment,
                                     double leftMargin, double screenScale, host::ui::CGPoint gutter);

// Whether an edit replacing `rangeLength` of `currentLength` units with `replacement` keeps the field's
// maxChars (0 or less: no limit) and passes its restrict set, where one refused unit refuses the whole.
bool classicChangeAllowed(const textclassic::RichEdit& field, int32_t maxChars, uint32_t currentLength,
                          uint32_t rangeLength, std::u16string_view replacement);

}  // namespace softkeyboard
