// The pointer on a field: a press places the caret (a double press selects the word, a triple press the
// paragraph), a release over a link follows it, a press inside the selection collapses it on release, and a
// finger dragged over a field that cannot be selected scrolls it. This platform has no native editing
// overlay, so the paths without one apply: a drag selects nothing. Links whose url begins with "event:"
// become the script's "link" event; other links go to the host's navigation.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

constexpr int32_t kLinkSlop = 4;            // units of the caller's space between a press and its release
constexpr int64_t kAutoScrollStepMs = 100;  // at most one automatic scroll step per this long

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text after "event:" (ASCII case ignored, leading white space skipped); false for other urls.
bool eventLinkText(const std::string& url, std::string* text) {
  size_t at = 0;
  while (at < url.size() && isAsciiSpace(url[at])) at++;
  static constexpr char kPrefix[] = "event:";
  for (size_t i = 0; i + 1 < sizeof kPrefix; i++) {
    if (at + i >= url.size()) return false;
    char c = url[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  *text = url.substr(at + sizeof kPrefix - 1);
  return true;
}

}  // namespace

int64_t RichEdit::indexUnder(int32_t x, int32_t y, bool awayFromAnchor) {
  const int64_t index = indexAtPoint(x, y);
  if (!splitsSurrogatePair(index)) return index;
  return awayFromAnchor && index <= anchorIndex ? index - 1 : index + 1;
}

coreplayer::SPOINT RichEdit::layoutPointOf(coreplayer::SPOINT device) {
  if (!embedFonts()) return device;
  updateTextMatrix();
  return deviceToText.transformPoint(device);
}

bool RichEdit::handleMouse(int32_t x, int32_t y, int32_t kind, int32_t clickCount) {
  mouse.callerX = x;
  mouse.callerY = y;
  const coreplayer::SPOINT p = layoutPointOf({x, y});
  mouse.x = p.x;
  mouse.y = p.y;
  switch (kind) {
    case kMousePress: {
      const bool used = mouseDown(clickCount);
      mouse.pressed = true;
      return used;
    }
    case kMouseMove:
      return mouseMove();
    case kMouseRelease: {
      const bool used = mouseUp();
      mouse.pressed = false;
      return used;
    }
    case kMouseCancel:
      needsRedraw = false;
      return false;
    default:
      needsRedraw = true;
      return false;
  }
}

bool RichEdit::mouseDown(int32_t clickCount) {
  mouse.pressX = mouse.x;
  mouse.pressY = mouse.y;
  mouse.pressCallerX = mouse.callerX;
  mouse.pressCallerY = mouse.callerY;
  mouse.dragX = mouse.x;
  mouse.dragY = mouse.y;
  mouse.pressInSelection = false;
  mouse.tracking = true;
  // Only a native editing overlay starts a drag selection at the press.
  dragSelecting = false;
  if (clickCount >= 3) return triplePress();
  if (clickCount == 2) return doublePress();
  return singlePress();
}

bool RichEdit::singlePress() {
  const std::optional<std::string> url = linkAtPoint(mouse.x, mouse.y, nullptr);
  if (!isSelectable()) {
    needsRedraw = false;
    return url.has_value();
  }
  const int64_t index = indexUnder(mouse.x, mouse.y, false);
  const int64_t low = std::min(selectionStart, selectionEnd), high = std::max(selectionStart, selectionEnd);
  if (low != high && index >= low && index < high) {
    mouse.pressInSelection = true;
    return true;
  }
  selectMode = 0;
  anchorIndex = index;
  selectByMode(0, index, index);
  return true;
}

bool RichEdit::doublePress() {
  if (!isSelectable()) return false;
  if (selectionStart != selectionEnd) {
    dragSelecting = true;
    return true;
  }
  const int64_t index = indexUnder(mouse.x, mouse.y, false);
  if (flags & kPassword)
    setSelection(0, length, false, false, true);
  else
    selectByMode(1, index, index);
  selectMode = 1;
  return true;
}

bool RichEdit::triplePress() {
  if (!isSelectable()) return false;
  const int64_t index = indexUnder(mouse.x, mouse.y, false);
  selectByMode(2, index, index);
  if (selectionStart != selectionEnd) {
    anchorIndex = index;
    selectMode = 2;
    dragSelecting = true;
  }
  return true;
}

// Only moves with the button held after a press on the field reach here (others are recorded only).
bool RichEdit::mouseMove() {
  if (!mouse.tracking) return false;
  if (!isSelectable()) dragScroll();
  return true;
}

void RichEdit::dragScroll() {
  const int32_t h = lineCount() > 0 ? lineMetrics(0).height : 0;
  const int32_t before = scrollV;
  if (mouse.y - mouse.dragY > h) {
    setScrollV(scrollV - 1);
    mouse.dragY = mouse.y;
  } else if (mouse.dragY - mouse.y > h) {
    setScrollV(scrollV + 1);
    mouse.dragY = mouse.y;
  }
  if (scrollV != before) {
    needsRedraw = true;
    if (isSelectable()) {
      const TextPosition p = locate(selectionEnd);
      const int32_t target = p.line + (scrollV - before);
      const int64_t caret = offPairRight(target < 0              ? 0
                                         : target >= lineCount() ? length
                                                                 : indexOf(target, p.offset));
      setSelection(caret, caret, true);
    }
  } else if (!(flags & kWordWrap) || (flags & kScriptScrollH)) {
    const int32_t h0 = scrollH;
    if (mouse.dragX - mouse.x > 5)
      setScrollH(std::min(scrollH + 16, maxScrollH()));
    else if (mouse.x - mouse.dragX > 5)
      setScrollH(std::max(scrollH - 16, 0));
    if (scrollH != h0) {
      mouse.dragX = mouse.x;
      needsRedraw = true;
    }
  }
}

bool RichEdit::mouseUp() {
  // A release of a press elsewhere is not the field's.
  if (!mouse.tracking) return false;
  mouse.tracking = false;
  std::string target;
  if (std::optional<std::string> url = linkAtPoint(mouse.x, mouse.y, &target)) {
    if (std::abs(mouse.callerX - mouse.pressCallerX) <= kLinkSlop &&
        std::abs(mouse.callerY - mouse.pressCallerY) <= kLinkSlop) {
      openLink(*url, target);
      return true;
    }
  }
  if (mouse.pressInSelection && !dragSelecting) {
    if (selectionStart != selectionEnd) {
      const int64_t index = indexUnder(mouse.x, mouse.y, false);
      setSelection(index, index, false, false, true);
    }
    return true;
  }
  dragSelecting = false;
  return true;
}

void RichEdit::selectByMode(int32_t mode, int64_t start, int64_t end) {
  if (mode == 1) {
    setSelection(wordStartAt(start), wordEndAt(end), false, false, true);
  } else if (mode == 2) {
    setSelection(firstCharInParagraph(start), paragraphEnd(end), false, false, true);
  } else {
    setSelection(start, end, true, false, true);
  }
}

std::optional<std::string> RichEdit::linkAtPoint(int32_t x, int32_t y, std::string* target) {
  if (!(flags & kHtml)) return std::nullopt;
  if (x < viewRect.xmin || x > viewRect.xmax || y < viewRect.ymin || y > viewRect.ymax) return std::nullopt;
  if (const ImageTag* image = imageAtPoint(x, y); image && !image->url.empty()) {
    if (target && !image->target.empty()) *target = image->target;
    return image->url;
  }
  const TextPosition p = hitLine(x, y, false, true);
  if (p.line < 0 || p.line >= lineCount() || p.offset < 0 || p.offset >= lines[p.line]->count())
    return std::nullopt;
  const ECharFormat& format = charFormats[lines[p.line]->chars[p.offset].charFormat];
  if (format.url.empty()) return std::nullopt;
  if (target) *target = format.target;
  return format.url;
}

void RichEdit::openLink(const std::string& url, const std::string& target) {
  if (!host) return;
  std::string text;
  if (eventLinkText(url, &text) && host->dispatchLinkEvent(this, text)) return;
  host->navigate(this, url, target.empty() ? "_self" : target);
}

bool RichEdit::autoScrollWhileDragging() {
  if (!isSelectable() || !dragSelecting) return false;
  if (mouse.x >= viewRect.xmin && mouse.x <= viewRect.xmax && mouse.y >= viewRect.ymin &&
      mouse.y <= viewRect.ymax)
    return false;
  const int64_t now = host ? host->nowMs() : 0;
  if (now - lastAutoScrollTime < kAutoScrollStepMs) return false;
  lastAutoScrollTime = now;
  const int32_t v = scrollV, h = scrollH;
  if (mouse.y < viewRect.ymin && selectionEnd > 0 && scrollV > 0) setScrollV(scrollV - 1);
  if (mouse.y > viewRect.ymax && selectionEnd < length) setScrollV(std::min(scrollV + 1, maxScrollV()));
  if (!(flags & kWordWrap)) {
    const int32_t step = std::max(16, viewRect.width() / 4);
    const TextPosition p = locate(selectionEnd);
    if (mouse.x > viewRect.xmax && p.line < lineCount() && p.offset < lineLength(p.line)) {
      double end = 0;
      const double start = charX(p.line, 0, &end);
      setScrollH(std::min(scrollH + step, std::max(0, static_cast<int32_t>(end - start) - step)));
    } else if (mouse.x < viewRect.xmin && p.offset > 0) {
      setScrollH(std::max(0, scrollH - step));
    }
  }
  if (scrollV == v && scrollH == h) return false;
  handleMouse(mouse.callerX, mouse.callerY, kMouseRecord, 0);
  return true;
}

}  // namespace textclassic
