// The text matrix and the layout rectangle of a field, and its scrolling: re-measuring when the scale
// changes, re-breaking when the size or the wrap changes (and on a pure move for SWF 7 and lower), and the
// vertical and horizontal scroll limits.
#include <algorithm>
#include <cmath>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

namespace {

constexpr int32_t kGutter = 40;  // twips on every side of the layout area

bool sameScale(MATRIX a, MATRIX b, bool floatForm) {
  if (floatForm) {
    if (!a.isFloat()) a.toFloatForm();
    if (!b.isFloat()) b.toFloatForm();
    return a.fa() == b.fa() && a.fb() == b.fb() && a.fc() == b.fc() && a.fd() == b.fd();
  }
  if (a.isFloat()) a.toFixedForm();
  if (b.isFloat()) b.toFixedForm();
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

}  // namespace

MATRIX RichEdit::nodeTextMatrix() const {
  if (!node || !node->getWindow()) return textToDevice;
  return node->deviceTransformChain(!embedFonts());
}

bool RichEdit::updateTextMatrix(const MATRIX& deviceMatrix) {
  bool precise = swfVersion >= 8 && host && host->preciseTextScaling();
  bool moved = deviceMatrix.tx != textToDevice.tx || deviceMatrix.ty != textToDevice.ty;
  bool scaled = !sameScale(deviceMatrix, textToDevice, precise) || layoutDirty;
  if (!moved && !scaled) return false;
  layoutDirty = false;
  if (scaled) invalidateMetrics();
  textToDevice = deviceMatrix;
  matrixInvertible = textToDevice.invert(&deviceToText, textToDevice.isFloat());
  SRECT rect;
  if (!bounds_.isEmpty() && bounds_.xmax - kGutter >= bounds_.xmin + kGutter &&
      bounds_.ymax - kGutter >= bounds_.ymin + kGutter) {
    rect = {bounds_.xmin + kGutter, bounds_.xmax - kGutter, bounds_.ymin + kGutter, bounds_.ymax - kGutter};
    if (!embedFonts()) rect = textToDevice.transformRect(rect);
  }
  // Measuring follows the renderer: a field that changes renderer is measured and broken again.
  const bool wasAdvanced = useMardle;
  chooseRenderer();
  if (wasAdvanced != useMardle) invalidateMetrics();
  if (!setViewRect(rect) && wasAdvanced != useMardle) reflow(0, 0);
  return true;
}

coreplayer::TextRenderSettings RichEdit::renderSettings() const {
  return node ? advanced::nodeRenderSettings(node) : ownRenderSettings_;
}

void RichEdit::setRenderSettings(const coreplayer::TextRenderSettings& settings) {
  if (node)
    advanced::storeNodeRenderSettings(node, settings);
  else
    ownRenderSettings_ = settings;
  const bool wasAdvanced = useMardle;
  chooseRenderer();
  if (wasAdvanced == useMardle) return;
  invalidateMetrics();
  reflow(0, 0);
}

void RichEdit::chooseRenderer() {
  useMardle = false;
  coreplayer::CorePlayer* player = host ? host->corePlayer() : nullptr;
  if (!player || !player->globals || !embedFonts() || !node || swfVersion < 8) return;
  if (!advanced::usesAdvancedRenderer(node, movie())) return;
  // The tallest line from scrollV on, in device pixels, at most 256 (5120 twips).
  const double column = std::hypot(textToDevice.getC(), textToDevice.getD());
  const coreplayer::NodeWindow* window = node->getWindow();
  const int32_t factor = std::max(window ? window->rasterFactor() : 1, 1);
  int32_t tallest = 0;
  for (int32_t i = std::max(scrollV, 0); i < lineCount(); i++)
    tallest = std::max(tallest, lineMetrics(i).height);
  cachedMaxLineHeight = tallest;
  if (double(tallest) * column / factor * 20 > 5120) return;
  useMardle = true;
  advanced::Mardle* mardle = advanced::getMardle(player->globals->host());
  if (!mardleRenderer)
    mardleRenderer = std::make_unique<advanced::SMardleRenderer>(mardle, player, node, &bounds_, textToDevice,
                                                                 textToDevice, factor);
  else
    mardleRenderer->reset(mardle, player, node, &bounds_, textToDevice, textToDevice, factor);
}

bool RichEdit::setViewRect(const SRECT& rect) {
  bool sameSize = rect.width() == viewRect.width() && rect.height() == viewRect.height();
  bool moved = rect.xmin != viewRect.xmin || rect.ymin != viewRect.ymin;
  bool wrap = (flags & kWordWrap) != 0;
  bool sameWrap = wrapAtLayout == wrap;
  if (sameSize && !moved && sameWrap) return false;
  viewRect = rect;
  wrapAtLayout = wrap;
  bool relaid = false;
  if (!sameSize || !sameWrap || (moved && swfVersion <= 7)) {
    invalidateMetrics();
    reflow(0, 0);
    relaid = true;
  }
  if (scrollV != 0) scrollV = std::clamp(scrollV, 0, maxScrollV());
  setScrollH(scrollH);
  return relaid;
}

int32_t RichEdit::maxScrollV() {
  if (lineCount() < 2) return 0;
  int32_t n = lineCount();
  if (isReadOnly() && lines.back()->count() == 0) n--;
  int64_t acc = 0;
  if (swfVersion >= 8 && n >= 2) {
    int32_t leading = lineMetrics(n - 1).leading;
    if (leading > 0) acc = -leading;
  }
  int32_t answer = 0;
  for (int32_t b = n - 1; b >= 0; b--) {
    LineMetrics m = lineMetrics(b);
    int64_t need = acc + m.ascent + m.descent + (swfVersion >= 8 ? std::max(m.leading, 0) : 0);
    if (viewRect.height() < need) {
      answer = b + 1;
      break;
    }
    acc += m.height;
  }
  return std::min(answer, lineCount() - 1);
}

void RichEdit::setScrollV(int32_t line) {
  scrollV = line == 0 ? 0 : std::clamp(line, 0, maxScrollV());
}

int32_t RichEdit::visibleLineCount() {
  int64_t y = viewRect.ymin;
  int32_t count = 0;
  for (int32_t i = std::max(scrollV, 0); i < lineCount(); i++) {
    LineMetrics m = lineMetrics(i);
    if (y + m.ascent + m.descent > viewRect.ymax) break;
    y += m.height;
    count++;
  }
  return std::max(count, 1);
}

int32_t RichEdit::heightAboveScroll() {
  int32_t h = 0;
  for (int32_t i = 0; i < scrollV && i < lineCount(); i++) h += lineMetrics(i).height;
  return h;
}

int32_t RichEdit::maxScrollH() {
  if (flags & kWordWrap) return 0;
  int32_t xmin = swfVersion >= 9 && viewRect.isEmpty() ? 0 : viewRect.xmin;
  double widest = 0;
  for (int32_t i = 0; i < lineCount(); i++) {
    double end = 0;
    charX(i, 0, &end, false);
    widest = std::max(widest, end - xmin);
  }
  if (!isReadOnly()) widest += std::max(16, viewRect.width() / 4);
  return std::max(0, static_cast<int32_t>(xmin + widest - (viewRect.isEmpty() ? xmin : viewRect.xmax)));
}

void RichEdit::setScrollH(int32_t x) {
  if (x == 0) {
    scrollH = 0;
    return;
  }
  if ((flags & (kWordWrap | kNotSelectable)) && !(flags & kScriptScrollH)) {
    scrollH = 0;
    return;
  }
  scrollH = std::clamp(x, 0, maxScrollH());
}

void RichEdit::scrollToCaret() {
  TextPosition c = locate(selectionEnd);
  if (c.line >= lineCount()) return;
  if (c.line < scrollV) {
    scrollV = c.line;
  } else {
    int32_t v = visibleLineCount();
    if (c.line - scrollV >= v) {
      int32_t max = maxScrollV();
      scrollV = v == c.line + 1 ? 0 : c.line - v + 1 < max ? c.line - v + 1 : max;
    }
  }
  if (flags & kWordWrap) return;
  int32_t width = viewRect.width();
  if (textWidth() < width) {
    scrollH = 0;
    return;
  }
  bool right = paraFormat.align == EParaFormat::kRight;
  auto x = static_cast<int32_t>(charX(c.line, c.offset)) - scrollH;
  int32_t limit = viewRect.xmax - 4;
  if (right) limit = viewRect.xmax - 1;
  if (autoSize != 0 && swfVersion >= 9) limit = viewRect.xmax;
  int32_t step = std::max(16, width / 4);
  auto steps = [step](int32_t d) { return step * ((d + step - 1) / step); };
  if (x < viewRect.xmin) {
    setScrollH(scrollH - (right ? viewRect.xmin - x : steps(viewRect.xmin - x)));
  } else if (x >= limit) {
    setScrollH(scrollH + (right ? x - limit : steps(x - limit)));
  } else if (right) {
    setScrollH(scrollH + (x - limit));
  }
}

int32_t RichEdit::textWidth() {
  if (cachedTextWidth >= 0) return cachedTextWidth;
  double widest = 0;
  for (int32_t i = 0; i < lineCount(); i++) {
    double end = 0;
    double start = charX(i, 0, &end, false);
    widest = std::max(widest, swfVersion < 7 ? end - viewRect.xmin : end - start);
  }
  cachedTextWidth = static_cast<int32_t>(widest);
  return cachedTextWidth;
}

int32_t RichEdit::textHeight() {
  int32_t n = lineCount();
  if (n >= 2 && isReadOnly() && lines.back()->count() == 0) n--;
  int64_t h = 0;
  if (int32_t uniform = uniformLineHeight())
    h = int64_t{uniform} * n;
  else
    for (int32_t i = 0; i < n; i++) h += lineMetrics(i).height;
  if (n > 1 && swfVersion >= 8) h -= lineMetrics(n - 1).leading;
  return static_cast<int32_t>(h);
}

double RichEdit::toPixels(int32_t value) const {
  if (!embedFonts() && matrixInvertible) {
    return std::abs(double(value)) * std::hypot(deviceToText.getA(), deviceToText.getB()) / 20;
  }
  return std::abs(double(value)) / 20;
}

}  // namespace textclassic
