// Line metrics, the run cache and horizontal positions: how tall a line is, where its content starts, how
// wide each run of equally formatted characters is (tabs, letter spacing, kerning, password masking) and at
// which x a character offset lies once the line is aligned. Metrics and runs are cached per line until its
// characters change or the metrics are invalidated; hit testing needs one partial-run measurement.
#include <algorithm>
#include <cmath>

#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"

namespace textclassic {

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kSpace = 0x20;
constexpr uint16_t kNoBreakSpace = 0xA0;

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

LineMetrics RichEdit::lineMetrics(int32_t index) {
  LineMetrics m;
  if (index < 0 || index >= lineCount()) return m;
  EDevice::Pass pass(device.get());
  device->selectFormat(&charFormat, swfVersion);
  ELine* l = lines[index].get();
  if (!l->metricsValid) {
    const EParaFormat& pf = l->count() ? paraFormats[l->chars[0].paraFormat] : paraFormat;
    l->leading = toLayoutUnits(pf.leading, true);
    if (l->count() == 0) {
      l->ascent = charFormat.ascent;
      l->descent = charFormat.descent;
    } else {
      l->ascent = l->descent = 0;
      int32_t previous = -1;
      for (const EChar& c : l->chars) {
        if (c.charFormat == previous) continue;
        previous = c.charFormat;
        device->selectFormat(&charFormats[c.charFormat], swfVersion);
        l->ascent = std::max(l->ascent, charFormats[c.charFormat].ascent);
        l->descent = std::max(l->descent, charFormats[c.charFormat].descent);
      }
    }
    l->height = l->ascent + l->descent + l->leading;
    if (swfVersion >= 8 && l->height < 0) l->height = 0;
    l->metricsValid = true;
  }
  m = {l->ascent, l->descent, l->leading, l->height};
  return m;
}

// Custom stops (pixels) from the left of the layout area and margin: the first beyond the cursor, none 0;
// default stops every 4 x tabUnit from x = 0, strictly beyond the cursor.
int32_t RichEdit::tabWidth(const EParaFormat& pf, int32_t leftMargin, const ECharFormat& format,
                           int32_t cursor) const {
  if (!pf.tabStops.empty()) {
    for (int32_t stop : pf.tabStops) {
      int64_t x = int64_t{viewRect.xmin} + leftMargin + toLayoutUnits(20 * stop, false);
      if (x > cursor) return static_cast<int32_t>(x - cursor);
    }
    return 0;
  }
  if (format.tabUnit <= 0) return 0;
  int64_t interval = 4 * int64_t{format.tabUnit};
  return static_cast<int32_t>((floorDiv(cursor, interval) + 1) * interval - cursor);
}

int32_t RichEdit::lineStartX(const LineStart& start) const {
  int32_t x0 = viewRect.xmin, x1 = viewRect.xmax;
  if (swfVersion >= 9 && viewRect.isEmpty()) x0 = x1 = 0;
  int32_t s = start.startOffset + start.leftMargin;
  return swfVersion < 8 ? std::min(x0 + s, x1) : std::min(x0 + std::max(s, 0), x1);
}

LineStart RichEdit::lineRuns(int32_t index) {
  LineStart start;
  if (index < 0 || index >= lineCount()) return start;
  lineMetrics(index);
  EDevice::Pass pass(device.get());
  ELine* l = lines[index].get();
  const EParaFormat& pf = l->count() ? paraFormats[l->chars[0].paraFormat] : paraFormat;
  start.paraFormat = &pf;
  if (index == 0 || lines[index - 1]->endsWithBreak()) start.startOffset = toLayoutUnits(pf.indent, false);
  start.startOffset += toLayoutUnits(pf.blockIndent, false);
  if (pf.bullet) start.startOffset += toLayoutUnits(720, false);
  start.leftMargin = lineLeftMargin(index, pf);
  start.rightMargin = lineRightMargin(index, pf);
  if (!l->runs) {
    auto runs = std::make_unique<std::vector<LineRun>>();
    bool password = (flags & kPassword) != 0;
    int32_t cursor = lineStartX(start);
    int32_t end = l->endsWithBreak() ? l->count() - 1 : l->count();
    std::vector<uint16_t> units;
    for (int32_t i = 0; i < end;) {
      const EChar& c = l->chars[i];
      ECharFormat* format = &charFormats[c.charFormat];
      device->selectFormat(format, swfVersion);
      if (c.code == kTab && !password) {
        int32_t width = tabWidth(pf, start.leftMargin, *format, cursor);
        runs->push_back({1, width});
        cursor += width;
        i++;
        continue;
      }
      int32_t j = i;
      while (j < end && l->chars[j].charFormat == c.charFormat && (password || l->chars[j].code != kTab)) j++;
      units.clear();
      for (int32_t k = i; k < j; k++) units.push_back(password ? u'*' : l->chars[k].code);
      uint16_t following = !password && j < l->count() ? l->chars[j].code : 0;
      int32_t width = device->measureRun(units.data(), following, j - i, nullptr, cursor);
      runs->push_back({j - i, width});
      cursor += width;
      i = j;
    }
    l->runs = std::move(runs);
  }
  start.runs = l->runs.get();
  return start;
}

double RichEdit::charX(int32_t index, int32_t offset, double* outLineEnd, bool ignoreAlign) {
  if (index < 0 || index >= lineCount()) return 0;
  LineStart start = lineRuns(index);
  EDevice::Pass pass(device.get());
  ELine* l = lines[index].get();
  const EParaFormat& pf = *start.paraFormat;
  bool password = (flags & kPassword) != 0;
  int32_t p = lineStartX(start);
  double x = p;

  // Trailing white space and whether this line ends its paragraph.
  bool lastOfParagraph = index == lineCount() - 1;
  int32_t trailingWidth = 0, trailingSpaces = 0;
  if (swfVersion >= 7 && !ignoreAlign && pf.align != EParaFormat::kLeft) {
    for (int32_t i = l->count() - 1; i >= 0; i--) {
      uint16_t code = l->chars[i].code;
      if (code == 10) {
        lastOfParagraph = true;
      } else if (code == 13) {
        continue;
      } else if (code == kSpace || code == kNoBreakSpace) {
        device->selectFormat(&charFormats[l->chars[i].charFormat], swfVersion);
        uint16_t unit = password ? u'*' : code;
        trailingWidth += device->measureRun(&unit, 0, 1, nullptr, 0);
        if (code == kSpace) trailingSpaces++;
      } else {
        break;
      }
    }
  }

  // The runs up to the offset, and the end of the last run.
  int32_t at = 0;
  double end = p;
  double atOffset = -1;
  bool offsetInTab = false;
  for (const LineRun& run : *start.runs) {
    if (atOffset < 0 && offset < at + run.characterCount) {
      atOffset = end;
      if (offset > at) {
        device->selectFormat(&charFormats[l->chars[at].charFormat], swfVersion);
        std::vector<uint16_t> units;
        for (int32_t k = at; k < offset; k++) units.push_back(password ? u'*' : l->chars[k].code);
        uint16_t following = password ? 0 : l->chars[offset].code;
        atOffset +=
            device->measureRun(units.data(), following, offset - at, nullptr, static_cast<int32_t>(end));
      }
      offsetInTab = run.characterCount == 1 && l->chars[at].code == kTab && !password;
    }
    end += run.width;
    at += run.characterCount;
  }
  if (atOffset < 0) atOffset = end;
  x = atOffset;

  if (!ignoreAlign) {
    int32_t x1 = swfVersion >= 9 && viewRect.isEmpty() ? 0 : viewRect.xmax;
    double free = std::max<double>(x1 - (p + start.rightMargin), 0);
    double endPrime = swfVersion >= 8 ? end - trailingWidth : end;
    double e = 0;
    switch (pf.align) {
      case EParaFormat::kRight:
        e = free + p - endPrime - 1;
        break;
      case EParaFormat::kCenter:
        e = std::floor((p + free - endPrime) / 2);
        break;
      case EParaFormat::kJustify: {
        if (swfVersion < 8 || lastOfParagraph) break;
        int32_t spacesInLine = 0, spacesBefore = 0;
        for (int32_t i = 0; i < l->count(); i++) {
          if (l->chars[i].code != kSpace) continue;
          spacesInLine++;
          if (i < offset) spacesBefore++;
        }
        if (offsetInTab) spacesInLine = spacesBefore = 0;
        int32_t lastFormat = l->count() ? l->chars[l->count() - 1].charFormat : 0;
        double endSecond = end - trailingWidth - toLayoutUnits(charFormats[lastFormat].letterSpacing, false);
        int32_t spaces = spacesInLine - trailingSpaces;
        if (spaces < 1) break;
        if (spacesBefore > spaces)
          e = free + p - endSecond;
        else
          e = std::trunc(spacesBefore * (free + p - endSecond) / spaces);
        break;
      }
      default:
        break;
    }
    if (e > 0) {
      x += e;
      end += e;
    }
  }
  if (outLineEnd) *outLineEnd = end;
  return x;
}

double RichEdit::measureLine(int32_t index, int32_t from, int32_t to, double* outLineEnd, bool relative,
                             bool ignoreAlign, int32_t startX) {
  if (index < 0 || index >= lineCount()) return 0;
  lineMetrics(index);
  EDevice::Pass pass(device.get());
  ELine* l = lines[index].get();
  LineStart start;
  const EParaFormat& pf = l->count() ? paraFormats[l->chars[0].paraFormat] : paraFormat;
  if (index == 0 || lines[index - 1]->endsWithBreak()) start.startOffset = toLayoutUnits(pf.indent, false);
  start.startOffset += toLayoutUnits(pf.blockIndent, false);
  if (pf.bullet) start.startOffset += toLayoutUnits(720, false);
  start.leftMargin = lineLeftMargin(index, pf);
  bool password = (flags & kPassword) != 0;
  int32_t end = l->endsWithBreak() ? l->count() - 1 : l->count();
  to = std::clamp(to, 0, end);
  from = std::clamp(from, 0, to);
  double cursor = lineStartX(start) + startX;
  double atFrom = cursor;
  std::vector<uint16_t> units;
  for (int32_t i = 0; i < to;) {
    if (i == from) atFrom = cursor;
    const EChar& c = l->chars[i];
    ECharFormat* format = &charFormats[c.charFormat];
    device->selectFormat(format, swfVersion);
    if (c.code == kTab && !password) {
      cursor += tabWidth(pf, start.leftMargin, *format, static_cast<int32_t>(cursor));
      i++;
      continue;
    }
    int32_t j = i;
    // A run stops at `from` too, so that the x there is a boundary of the walk.
    while (j < to && l->chars[j].charFormat == c.charFormat && (password || l->chars[j].code != kTab) &&
           (j == i || j != from))
      j++;
    units.clear();
    for (int32_t k = i; k < j; k++) units.push_back(password ? u'*' : l->chars[k].code);
    uint16_t following = !password && j < l->count() ? l->chars[j].code : 0;
    cursor += device->measureRun(units.data(), following, j - i, nullptr, static_cast<int32_t>(cursor));
    i = j;
  }
  if (from == to) atFrom = cursor;
  double e = 0;
  if (!ignoreAlign) e = charX(index, to, nullptr, false) - charX(index, to, nullptr, true);
  if (outLineEnd) *outLineEnd = cursor + e;
  return relative ? cursor - atFrom : cursor + e;
}

int32_t RichEdit::offsetAtX(int32_t index, double x, bool ignoreAlign) {
  if (index < 0 || index >= lineCount()) return 0;
  int32_t lo = 0, hi = lines[index]->count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (charX(index, mid, nullptr, ignoreAlign) < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int32_t RichEdit::uniformLineHeight() {
  if (charFormats.size() != 1 || paraFormats.size() != 1 || lines.empty()) return 0;
  return lineMetrics(0).height;
}

}  // namespace textclassic
