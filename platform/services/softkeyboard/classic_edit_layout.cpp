#include "platform/services/softkeyboard/classic_edit_layout.h"

#include "platform/services/stagetext/text_change_filter.h"
#include "text/classic/model/rich_edit.h"

namespace softkeyboard {

host::ui::CGPoint gutterPoint(const std::vector<std::pair<double, double>>& scales) {
  double x = 1, y = 1;
  for (auto [sx, sy] : scales) {
    x *= sx;
    y *= sy;
  }
  return {2 * x, 2 * y};
}

NativeEditorFrame layoutNativeEditor(const host::ui::CGRect& bounds, bool multiline, int alignment,
                                     double leftMargin, double screenScale, host::ui::CGPoint gutter) {
  const double s = screenScale > 0 ? screenScale : 1;
  const bool retina = s > 1;
  double a = 0;
  if (alignment == 2) a = retina ? -3 : 4;
  if (alignment == 1) a = retina ? -4.5 : 8;
  const double m = -(gutter.x - 2) / s;
  const double o = -(gutter.y - 2) / s;
  NativeEditorFrame out;
  if (multiline) {
    out.frame = bounds;
    out.leftMargin = (retina ? 7 : 6) + a + m - leftMargin / s - 3.5 * gutter.x;
    out.topMargin = (retina ? 8.5 : 7) + o;
    return out;
  }
  const double mx = (retina ? -1 : -2) + m - leftMargin / s;
  const double oy = (retina ? 0.2 : -1) + o;
  out.frame = host::ui::CGRect::make(bounds.origin.x - mx, bounds.origin.y - oy, bounds.size.width + mx,
                                     bounds.size.height + oy);
  out.clearButtonMode = bounds.size.width + mx < 80 ? 0 : 3;
  return out;
}

bool classicChangeAllowed(const textclassic::RichEdit& field, int32_t maxChars, uint32_t currentLength,
                          uint32_t rangeLength, std::u16string_view replacement) {
  // The classic limit is always strict: a change that leaves the text over the limit is refused.
  stagetext::TextChange change{currentLength, rangeLength, replacement};
  if (!stagetext::textChangeAllowed(change, maxChars, true, nullptr)) return false;
  return field.passesRestrict(reinterpret_cast<const uint16_t*>(replacement.data()),
                              static_cast<int32_t>(replacement.size()), true);
}

}  // namespace softkeyboard
