// The geometric queries of a field that the script natives wrap: line metrics in pixels, character
// boundaries, and the character or line at a point (pixels of the field's space, moved by the historical
// offsets of the version), and the hit test of the mouse in layout units.
#include <algorithm>
#include <cmath>

#include "text/classic/model/rich_edit.h"

namespace textclassic {

std::optional<PixelLineMetrics> RichEdit::getLineMetrics(int32_t index) {
  if (index < 0 || index >= lineCount()) return std::nullopt;
  LineMetrics m = lineMetrics(index);
  PixelLineMetrics out;
  out.ascent = toPixels(m.ascent);
  out.descent = toPixels(m.descent);
  out.height = toPixels(m.height);
  out.leading = toPixels(m.leading);
  if (m.leading < 0 && swfVersion >= 10) out.leading = -out.leading;
  double end = 0;
  double x = charX(index, 0, &end, false);
  out.x = toPixels(static_cast<int32_t>(x));
  out.width = toPixels(static_cast<int32_t>(end - x));
  return out;
}

std::optional<PixelRect> RichEdit::getCharBoundaries(int64_t index, bool atLineEnd) {
  if (index < 0 || index > length || (index == length && !atLineEnd)) return std::nullopt;
  int64_t y = viewRect.ymin;
  int64_t first = 0;
  int32_t line = -1;
  for (int32_t i = 0; i < lineCount(); i++) {
    int32_t n = lines[i]->count();
    if (index < first + n || (atLineEnd && index == first + n)) {
      line = i;
      break;
    }
    if (swfVersion < 13 || i >= scrollV) y += lineMetrics(i).height;
    first += n;
  }
  if (line < 0 || line < scrollV || line > scrollV + visibleLineCount()) return std::nullopt;
  auto offset = static_cast<int32_t>(index - first);
  double left = charX(line, offset);
  double right = atLineEnd ? left : charX(line, offset + 1);
  if (!atLineEnd && right == left) return std::nullopt;
  LineMetrics m = lineMetrics(line);
  PixelRect r{left, double(y), right, double(y + m.ascent + m.descent)};
  if (!embedFonts() && matrixInvertible) {
    auto map = [&](double& px, double& py) {
      coreplayer::SPOINT p =
          deviceToText.transformPoint({int32_t(std::lround(px)), int32_t(std::lround(py))});
      px = p.x;
      py = p.y;
    };
    map(r.left, r.top);
    map(r.right, r.bottom);
  }
  if (swfVersion >= 9 && fromTag) {
    r.left += 40;
    r.right += 40;
    r.top += 40;
    r.bottom += 40;
  }
  return r;
}

namespace {

struct LayoutPoint {
  int32_t x, y;
};

}  // namespace

// The pixel point moved by the version's offsets, in layout units.
static LayoutPoint toLayoutPoint(RichEdit& r, double x, double y) {
  double dx = -1, dy = -2;
  if (r.swfVersion >= 9 && r.fromTag) {
    dx = 1;
    dy = -1;
  }
  return {r.viewRect.xmin + r.toLayoutUnits(static_cast<int32_t>(20 * (x + dx)), false),
          r.viewRect.ymin + r.toLayoutUnits(static_cast<int32_t>(20 * (y + dy)), true)};
}

// The line of the walk from scrollV: the band holding y, else the last line or the one reaching ymax.
static int32_t walkToLine(RichEdit& r, int32_t y, int64_t* top) {
  int64_t at = r.viewRect.ymin;
  int32_t i = std::max(r.scrollV, 0);
  for (; i < r.lineCount(); i++) {
    int32_t h = r.lineMetrics(i).height;
    if (y >= at && y < at + h) break;
    if (i == r.lineCount() - 1 || at + h >= r.viewRect.ymax) break;
    at += h;
  }
  *top = at;
  return std::min(i, r.lineCount() - 1);
}

int64_t RichEdit::charIndexAtPoint(double x, double y) {
  if (length == 0 || viewRect.isEmpty()) return -1;
  LayoutPoint p = toLayoutPoint(*this, x, y);
  if (p.x < viewRect.xmin || p.x > viewRect.xmax || p.y < viewRect.ymin || p.y > viewRect.ymax) return -1;
  int64_t top = 0;
  int32_t line = walkToLine(*this, p.y, &top);
  double end = 0;
  double start = charX(line, 0, &end);
  if (p.x < start || p.x > end) return -1;
  int32_t t = offsetAtX(line, p.x);
  return lineOffset(line) + (t > 0 ? t - 1 : t);
}

int64_t RichEdit::charIndexNearestPoint(double x, double y) {
  if (length == 0 || viewRect.isEmpty()) return -1;
  LayoutPoint p = toLayoutPoint(*this, x, y);
  int64_t top = 0;
  int32_t line = walkToLine(*this, p.y, &top);
  int32_t t = offsetAtX(line, p.x + scrollH);
  if (p.y >= top + lineMetrics(line).height) return lineOffset(line) + lines[line]->count();
  return lineOffset(line) + (t > 0 ? t - 1 : t);
}

int32_t RichEdit::lineIndexAtPoint(double x, double y) {
  if (length == 0 || viewRect.isEmpty()) return -1;
  LayoutPoint p = toLayoutPoint(*this, x, y);
  if (p.x < viewRect.xmin || p.x > viewRect.xmax || p.y < viewRect.ymin || p.y > viewRect.ymax) return -1;
  int64_t top = 0;
  return walkToLine(*this, p.y, &top);
}

TextPosition RichEdit::hitLine(int32_t x, int32_t y, bool nearestHalf, bool strict) {
  if (length == 0 || viewRect.isEmpty()) return {0, 0};
  x = std::clamp(x, viewRect.xmin, viewRect.xmax);
  y = std::clamp(y, viewRect.ymin, viewRect.ymax);
  int64_t at = viewRect.ymin;
  int32_t line = -1;
  for (int32_t i = std::max(scrollV, 0); i < lineCount(); i++) {
    int32_t h = lineMetrics(i).height;
    if (y >= at && y < at + h) {
      line = i;
      break;
    }
    if (i == lineCount() - 1 || at + h >= viewRect.ymax) {
      if (strict) return {-1, -1};
      line = i;
      break;
    }
    at += h;
  }
  if (line < 0) line = lineCount() - 1;
  int32_t offset = offsetAtX(line, x + scrollH);
  if (offset > 0 && offset <= lines[line]->count()) {
    if (nearestHalf) {
      double before = charX(line, offset - 1) - scrollH;
      double after = charX(line, offset) - scrollH;
      if (!(x > (before + after) / 2)) offset--;
    } else {
      offset--;
    }
  }
  return {line, offset};
}

}  // namespace textclassic
