// Line breaking: the per-position break test by version, the reflow driver and the two wrapping routines
// (SWF 8 and later; below SWF 8). Lines always end at every LF and CR; with wordWrap they also end at break
// opportunities chosen so that each line fits between its margins. Wrapping measures prefixes of the line
// through the device (alignment ignored); the hint from the first line keeps the measurements per line few.
#include <algorithm>

#include "text/classic/device/edevice.h"
#include "text/classic/model/break_rules.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

bool RichEdit::canBreakAfter(int64_t index) const {
  if (index < 0 || index >= length) return false;
  EChar c, next;
  charAt(index, &c);
  bool hasNext = charAt(index + 1, &next);
  bool doubleByte = host ? host->systemDoubleByte() : false;
  if (swfVersion < 6) {
    bool cjk = hasNext && ((charFormats[c.charFormat].flags | charFormats[next.charFormat].flags) &
                           ECharFormat::kDoubleByte);
    return canBreakBetweenLegacy(c.code, hasNext ? next.code : 0, cjk, doubleByte);
  }
  if (!hasNext) return false;
  bool cjk = (charFormats[c.charFormat].flags & ECharFormat::kDoubleByte) != 0;
  // From SWF 10 the following unit itself is not looked at.
  return canBreakBetween(c.code, swfVersion >= 10 ? 'a' : next.code, languageCode, cjk, doubleByte);
}

bool RichEdit::isWordBoundary(int64_t index) const {
  EChar c;
  if (charAt(index, &c) && (isLineEnd(c.code) || c.code == ' ' || c.code == '-')) return true;
  return canBreakAfter(index);
}

bool RichEdit::breakTest(int32_t index, int32_t at) {
  const ELine* l = lines[index].get();
  if (at < 0 || at + 1 >= l->count()) return false;
  uint16_t ch = l->chars[at].code, next = l->chars[at + 1].code;
  if (swfVersion >= 8) return canBreakBetweenWrapped(ch, next, languageCode);
  bool cjk = (charFormats[l->chars[at].charFormat].flags & ECharFormat::kDoubleByte) != 0;
  bool doubleByte = host ? host->systemDoubleByte() : false;
  if (swfVersion < 6) return canBreakBetweenLegacy(ch, next, cjk, doubleByte);
  return canBreakBetween(ch, next, languageCode, cjk, doubleByte);
}

RichEdit::Limits RichEdit::lineLimits(int32_t index) {
  const ELine* l = lines[index].get();
  const EParaFormat& pf = l->count() ? paraFormats[l->chars[0].paraFormat] : paraFormat;
  int32_t left = lineLeftMargin(index, pf);
  int32_t right = lineRightMargin(index, pf);
  int32_t w = viewRect.width();
  Limits lim;
  lim.right = std::max(viewRect.xmax - std::min(w, right), viewRect.xmin);
  lim.left = std::min(viewRect.xmin + std::min(w, left), viewRect.xmax);
  lim.right = std::max(lim.right, lim.left);
  return lim;
}

void RichEdit::reflow(int32_t firstLine, int32_t keepAtEnd) {
  if (lines.empty()) return;
  reflowLines(firstLine, keepAtEnd);
  if (!images.empty()) createDueImages();
}

void RichEdit::reflowLines(int32_t firstLine, int32_t keepAtEnd) {
  EDevice::Pass pass(device.get());
  firstLine = std::clamp(firstLine, 0, lineCount() - 1);
  int32_t hint = 0;
  const ELine* first = lines[firstLine].get();
  if (first->count() && (flags & kWordWrap)) {
    int32_t n = swfVersion >= 8 ? std::min(first->count(), 100) : first->count();
    auto width = static_cast<int32_t>(measureLine(firstLine, 0, n, nullptr, true, true, 0));
    hint = std::max(width / n, 1);
  }
  // The images' margins of a line follow from the lines above it: with images every line is laid out.
  const bool withImages = !images.empty();
  if (withImages) {
    firstLine = 0;
    startImageLayout();
  } else {
    imageMargins.clear();
  }
  for (int32_t i = firstLine; i < lineCount() - keepAtEnd; i++) {
    if (swfVersion >= 8) {
      i = wrapLine(i, hint);
    } else {
      wrapLineV7(i, hint);
      applyImageMargins(i);
    }
  }
  if (withImages) layoutImages();
}

bool RichEdit::finishLine(int32_t index) {
  splitAtInnerBreak(index);
  ELine* l = lines[index].get();
  if (l->endsWithBreak()) {
    if (index == lineCount() - 1) insertLine(index + 1);
    return false;
  }
  if (index + 1 < lineCount()) {
    mergeNext(index);
    return true;
  }
  return false;
}

void RichEdit::splitAtInnerBreak(int32_t index) {
  ELine* l = lines[index].get();
  for (int32_t i = 0; i + 1 < l->count(); i++)
    if (isLineEnd(l->chars[i].code)) return splitLine(index, i + 1);
}

int32_t RichEdit::wrapLine(int32_t index, int32_t hint) {
  for (;;) {
    // Lines end at every LF and CR whatever the wrapping does: split there first.
    splitAtInnerBreak(index);
    ELine* l = lines[index].get();
    bool splitSoft = false;
    if (l->count() && (flags & kWordWrap) && !viewRect.isEmpty()) {
      const auto& c = l->chars;
      Limits lim = lineLimits(index);
      int32_t avail = lim.right - lim.left;
      int32_t end = l->count() - 1;
      for (int32_t i = 0; i < l->count(); i++)
        if (isLineEnd(c[i].code)) {
          end = i;
          break;
        }
      int32_t guess = end;
      if (hint >= 1) {
        guess = avail / hint;
        if (guess > 1) guess--;
        guess = std::min(guess, end);
      }
      auto endX = [&](int32_t e) { return endXOf(index, e + 1); };
      auto breakBefore = [&](int32_t from) {
        for (int32_t n = from; n >= 0; n--)
          if (breakTest(index, n)) return n;
        return -1;
      };
      int32_t e = breakBefore(guess);
      bool found = e >= 0;
      if (!found) e = guess;
      double f = endX(e);
      if (f > lim.right) {
        if (found) {
          for (int32_t p = breakBefore(e - 1); f > lim.right && p >= 0; p = breakBefore(e - 1)) {
            e = p;
            f = endX(e);
          }
        }
        // A word longer than the line: characters go one at a time, at least one stays, never half a pair.
        while (f > lim.right && e > 0) {
          e--;
          if (e > 0 && isHighSurrogate(c[e].code) && e + 1 < l->count() && isLowSurrogate(c[e + 1].code)) e--;
          f = endX(e);
        }
      }
      if (f <= lim.right) {
        bool took = false;
        for (;;) {
          // No more characters are looked at than the remaining width in layout units.
          int32_t q = -1;
          int64_t window = std::max<int64_t>(static_cast<int64_t>(lim.right - f), 1);
          for (int32_t n = e + 1; n <= end && n - e <= window; n++)
            if (breakTest(index, n)) {
              q = n;
              break;
            }
          if (q < 0) {
            if (lim.right - f > end - e && e < end) {
              double fe = endX(end);
              if (fe <= lim.right) {
                e = end;
                f = fe;
                took = true;
              }
            }
            break;
          }
          double fq = endX(q);
          if (fq > lim.right) break;
          e = q;
          f = fq;
          took = true;
          if (fq == lim.right) break;
        }
        if (swfVersion >= 9 && !found && !took) {
          while (e + 1 <= end && !breakTest(index, e)) {
            int32_t step =
                isHighSurrogate(c[e + 1].code) && e + 2 <= end && isLowSurrogate(c[e + 2].code) ? 2 : 1;
            if (endX(e + step) > lim.right) break;
            e += step;
          }
        }
      }
      if (isHighSurrogate(c[e].code) && e + 1 < l->count() && isLowSurrogate(c[e + 1].code)) e++;
      while (e + 1 < l->count() && (c[e + 1].code == ' ' || c[e + 1].code == 0xA0)) e++;
      if (e + 1 < l->count() && isLineEnd(c[e + 1].code)) e++;
      if (e + 1 < l->count() && !isLineEnd(c[e].code)) {
        splitLine(index, e + 1);
        splitSoft = true;
      }
    }
    if (splitSoft) {
      applyImageMargins(index);
      index++;
      continue;
    }
    if (finishLine(index)) continue;
    applyImageMargins(index);
    ELine* done = lines[index].get();
    if (done->endsWithBreak() || index + 1 >= lineCount()) return index;
    index++;
  }
}

void RichEdit::wrapLineV7(int32_t index, int32_t hint) {
  for (;;) {
    splitAtInnerBreak(index);
    ELine* l = lines[index].get();
    if (l->count() && (flags & kWordWrap)) {
      const auto& c = l->chars;
      Limits lim = lineLimits(index);
      int32_t last = l->count() - 1;
      int32_t guess = last;
      if (hint >= 1) {
        guess = (lim.right - lim.left) / hint;
        if (guess > 1) guess--;
        guess = std::clamp(guess, 0, last);
      }
      int32_t playerVersion = host ? host->contentVersion() : 0;
      if (playerVersion > 27 && guess < last && c[guess].code != ' ' && c[guess + 1].code == ' ') guess++;
      auto endX = [&](int32_t b) { return endXOf(index, b + 1); };
      int32_t b = guess;
      bool found = false;
      for (int32_t i = 0; i <= guess; i++)
        if (isLineEnd(c[i].code)) found = true;
      if (!found) {
        for (int32_t n = guess; n >= 0; n--)
          if (breakTest(index, n)) {
            b = n;
            found = true;
            break;
          }
      }
      double f = endX(b);
      while (f > lim.right && b > 0) {
        int32_t p = -1;
        if (found)
          for (int32_t n = b - 1; n >= 0; n--)
            if (breakTest(index, n)) {
              p = n;
              break;
            }
        b = p >= 0 ? p : b - 1;
        f = endX(b);
      }
      while (f <= lim.right && b < last) {
        // As in the SWF 8 wrap, the search ahead looks no further than the remaining width.
        int32_t q = last;
        int64_t window = std::max<int64_t>(static_cast<int64_t>(lim.right - f), 1);
        for (int32_t n = b + 1; n <= last; n++) {
          if (n - b > window) {
            q = n;
            break;
          }
          if (isLineEnd(c[n].code) || breakTest(index, n)) {
            q = n;
            break;
          }
        }
        if (q == last && (c[q].code == 10 || c[q].code == ' ')) break;
        double fq = endX(q);
        if (fq > lim.right) break;
        b = q;
        f = fq;
      }
      int32_t keep = b;
      if (keep < last) {
        if (c[keep + 1].code == ' ' || c[keep + 1].code == 10) {
          keep++;
        } else if (!breakTest(index, keep) && !isLineEnd(c[keep].code)) {
          for (int32_t n = keep - 1; n >= 0; n--)
            if (breakTest(index, n)) {
              keep = n;
              break;
            }
        }
      }
      // A pair stays on one line.
      if (keep < last && isHighSurrogate(c[keep].code) && isLowSurrogate(c[keep + 1].code)) keep++;
      if (keep < last) {
        splitLine(index, keep + 1);
        return;
      }
    }
    if (!finishLine(index)) return;
  }
}

// The older re-break after edits below SWF 7: a line that reaches its limit splits at its first LF or CR
// within the part that fits, else after the last break before the limit (one character before it when
// there is none); unterminated lines take in the next line's characters first. Answers the line it stopped
// at (the end of the paragraph).
int32_t RichEdit::rewrapLegacy(int32_t index) {
  EDevice::Pass pass(device.get());
  while (index >= 0 && index < lineCount()) {
    ELine* l = lines[index].get();
    int32_t before = lineCount();
    if (l->count() && (flags & kWordWrap)) {
      const EParaFormat& pf = paraFormats[l->chars[0].paraFormat];
      int32_t limit = std::max(viewRect.xmax - lineRightMargin(index, pf), viewRect.xmin);
      if (endXOf(index, l->count()) >= limit) {
        int32_t last = l->count() - 1;
        int32_t h = std::min(offsetAtX(index, limit, true), last);
        while (h > 0 && charX(index, h, nullptr, true) >= limit) h--;
        int32_t lineEnd = -1;
        for (int32_t i = 0; i <= h; i++)
          if (isLineEnd(l->chars[i].code)) {
            lineEnd = i;
            break;
          }
        if (lineEnd >= 0 && l->count() > 1) {
          splitLine(index, lineEnd + 1);
        } else if (h > 1) {
          int32_t b = h - 1;
          for (int32_t n = h; n >= 0; n--)
            if (breakTest(index, n)) {
              b = n;
              break;
            }
          // A pair stays on one line.
          if (b + 1 < l->count() && isHighSurrogate(l->chars[b].code) && isLowSurrogate(l->chars[b + 1].code))
            b++;
          if (b > 0 && b + 1 < l->count()) splitLine(index, b + 1);
        }
      }
    }
    if (lineCount() == before) splitAtInnerBreak(index);
    if (lineCount() != before) {
      index++;
      continue;
    }
    if (l->endsWithBreak()) {
      if (index == lineCount() - 1) insertLine(index + 1);
      return index;
    }
    if (index == lineCount() - 1) return index;
    mergeNext(index);
  }
  return index;
}

}  // namespace textclassic
