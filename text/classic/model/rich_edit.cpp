// The store of a rich text field: construction, index arithmetic over the lines (walked from the start on
// every call; no index of line starts is kept), line storage, format interning by linear search, the text
// extraction and the layout-unit conversion.
#include "text/classic/model/rich_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/core/util/code_page.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/device/edevice.h"
#include "text/classic/device/text_cache.h"
#include "text/classic/model/text_conversion.h"
#include "text/classic/model/text_host.h"
#include "vm/gc/gc.h"

namespace textclassic {

namespace {

constexpr int32_t kChunk = 1024;  // units of a soft line that insertion makes of a long paragraph

}  // namespace

RichEdit* RichEdit::create(QZgc::GC* gc, TextHost* host, coreplayer::ScriptPlayer* movie, int32_t swfVersion,
                           uint32_t flags, std::unique_ptr<EDevice> device) {
  auto* r = new (gc->alloc(sizeof(RichEdit), QZgc::kFinalize | QZgc::kZero | QZgc::kContainsPointers |
                                                 QZgc::kExactlyTraced)) RichEdit();
  r->host = host;
  r->movieHandle_ = movie ? movie->getHandle()->retain() : nullptr;
  r->swfVersion = swfVersion;
  r->flags = flags;
  r->device = device ? std::move(device) : createTextDevice();
  r->device->owner = r;
  r->init();
  return r;
}

RichEdit::~RichEdit() {
  releaseRenderCache();
  coreplayer::ScriptPlayerHandle::release(movieHandle_);
}

coreplayer::ScriptPlayer* RichEdit::movie() const {
  return movieHandle_ ? movieHandle_->movie : nullptr;
}

void RichEdit::init() {
  bool precise = swfVersion >= 8 && host && host->preciseTextScaling();
  if (precise) {
    textToDevice = MATRIX::scaleFloat(0.05f, 0.05f);
    deviceToText = MATRIX::scaleFloat(20.0f, 20.0f);
  } else {
    textToDevice = MATRIX::scale(3276, 3276);
    deviceToText = MATRIX::scale(0x140000, 0x140000);
  }
  // The first matrix update lays the field out whatever matrix it brings.
  layoutDirty = true;
  charFormats.clear();
  paraFormats.clear();
  internCharFormat(charFormat);
  internParaFormat(paraFormat);
  insertLine(0);
}

// ---- index arithmetic

TextPosition RichEdit::locate(int64_t index) const {
  if (length == 0) return {0, 0};
  auto pastTheEnd = [&]() -> TextPosition {
    const ELine* last = lines.back().get();
    if (last->endsWithBreak()) return {lineCount(), 0};
    return {lineCount() - 1, last->count()};
  };
  // The lines' counts add up to `length`: an index at or past the end needs no walk, and one in the second
  // half is found from the end, so edits at the end of a long text (the HTML reader's appends) do not walk
  // every line before them.
  if (index >= length) return pastTheEnd();
  if (index >= length / 2) {
    int64_t end = length;
    for (int32_t i = lineCount() - 1; i >= 0 && end > index; i--) {
      const int64_t start = end - lines[i]->count();
      if (start <= index) return {i, static_cast<int32_t>(index - start)};
      end = start;
    }
  }
  int64_t end = 0;
  for (int32_t i = 0; i < lineCount(); i++) {
    end += lines[i]->count();
    if (end > index) return {i, static_cast<int32_t>(index - (end - lines[i]->count()))};
  }
  return pastTheEnd();
}

int64_t RichEdit::indexOf(int32_t line, int32_t offset) const {
  if (line < 0) return 0;
  line = std::min(line, lineCount());
  int64_t index = 0;
  for (int32_t i = 0; i < line; i++) index += lines[i]->count();
  if (line < lineCount()) {
    const ELine* l = lines[line].get();
    int32_t limit = l->endsWithBreak() ? l->count() - 1 : l->count();
    offset = std::clamp(offset, 0, limit);
  } else {
    offset = 0;
  }
  return index + offset;
}

int32_t RichEdit::lineLength(int32_t line) const {
  if (line == -1) line = locate(selectionEnd).line;
  return line >= 0 && line < lineCount() ? lines[line]->count() : -1;
}

bool RichEdit::charAt(int64_t index, EChar* out) const {
  if (index < 0 || index >= length) return false;
  TextPosition p = locate(index);
  if (p.line >= lineCount() || p.offset >= lines[p.line]->count()) return false;
  *out = lines[p.line]->chars[p.offset];
  return true;
}

int64_t RichEdit::lineOffset(int32_t line) const {
  if (line < 0 || line >= lineCount()) return -1;
  int64_t index = 0;
  for (int32_t i = 0; i < line; i++) index += lines[i]->count();
  return index;
}

int32_t RichEdit::lineIndexOfChar(int64_t index) const {
  if (index < 0 || index >= length) return -1;
  return locate(index).line;
}

int64_t RichEdit::firstCharInParagraph(int64_t index) const {
  if (index < 0 || index > length) return -1;
  int32_t line = locate(index).line;
  if (line >= lineCount()) {
    if (line > lineCount()) return -1;
    return length;  // the empty position after a final break starts its own paragraph
  }
  while (line > 0 && !lines[line - 1]->endsWithBreak()) line--;
  return lineOffset(line);
}

int64_t RichEdit::paragraphEnd(int64_t index) const {
  if (index < 0 || index > length) return -1;
  int32_t line = locate(index).line;
  for (; line < lineCount(); line++) {
    const ELine* l = lines[line].get();
    if (l->count() == 0 || l->endsWithBreak()) {
      int64_t first = lineOffset(line);
      return l->count() < 2 ? first : first + l->count() - 1;
    }
  }
  return length;
}

int64_t RichEdit::paragraphLength(int64_t index) const {
  int64_t first = firstCharInParagraph(index);
  if (first < 0) return -1;
  int64_t at = index;
  while (at < length && firstCharInParagraph(at) == first) at++;
  return at - first;
}

std::optional<std::u16string> RichEdit::lineText(int32_t line) const {
  if (line < 0 || line >= lineCount()) return std::nullopt;
  std::u16string out;
  for (const EChar& c : lines[line]->chars) out.push_back(c.code);
  if (!out.empty() && isLineEnd(out.back())) {
    while (!out.empty() && isLineEnd(out.back())) out.pop_back();
    out.push_back(u'\r');
  }
  return out;
}

// ---- line storage

bool RichEdit::insertLine(int32_t at) {
  at = std::clamp(at, 0, lineCount());
  size_t cap = lines.capacity();
  if (lines.size() == cap) lines.reserve(cap < 9 ? cap + 8 : cap <= 256 ? cap * 2 : cap + 256);
  lines.insert(lines.begin() + at, std::make_unique<ELine>(this));
  return true;
}

void RichEdit::removeLines(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, lineCount() - 1);
  if (first > last) return;
  for (int32_t i = first; i <= last; i++) lines[i]->clear();
  lines.erase(lines.begin() + first, lines.begin() + last + 1);
}

void RichEdit::splitLine(int32_t line, int32_t offset) {
  ELine* l = lines[line].get();
  if (offset >= l->count()) return;
  insertLine(line + 1);
  ELine* next = lines[line + 1].get();
  next->insertChars(0, l->chars.data() + offset, l->count() - offset, false);
  l->removeChars(offset, l->count() - offset);
}

void RichEdit::mergeNext(int32_t line) {
  if (line + 1 >= lineCount()) return;
  ELine* l = lines[line].get();
  ELine* next = lines[line + 1].get();
  l->insertChars(l->count(), next->chars.data(), next->count(), false);
  removeLines(line + 1, line + 1);
}

// ---- formats

int32_t RichEdit::internCharFormat(const ECharFormat& format) {
  // The first equal format, found through the index while a scope keeps one, else by comparing each.
  int32_t first = -1;
  uint64_t h = 0;
  if (charFormatIndexOn_) {
    if (charFormatsIndexed_ != charFormats.size()) {
      charFormatIndex_.clear();
      for (size_t i = 0; i < charFormats.size(); i++)
        charFormatIndex_.emplace(charFormats[i].hash(), uint16_t(i));
      charFormatsIndexed_ = charFormats.size();
    }
    h = format.hash();
    for (auto [at, end] = charFormatIndex_.equal_range(h); at != end; ++at)
      if ((first < 0 || at->second < first) && charFormats[at->second].equals(format)) first = at->second;
  } else {
    for (size_t i = 0; i < charFormats.size() && first < 0; i++)
      if (charFormats[i].equals(format)) first = static_cast<int32_t>(i);
  }
  if (first >= 0) return first;
  if (charFormats.size() >= 0xFFFF) return 0;  // indices are 16-bit
  charFormats.push_back(format);
  if (charFormatIndexOn_) {
    charFormatIndex_.emplace(h, uint16_t(charFormats.size() - 1));
    charFormatsIndexed_ = charFormats.size();
  }
  return static_cast<int32_t>(charFormats.size() - 1);
}

RichEdit::CharFormatIndexScope::CharFormatIndexScope(RichEdit* field) : field_(field) {
  field_->charFormatIndexOn_ = true;
  field_->charFormatsIndexed_ = 0;
  field_->charFormatIndex_.clear();
}

RichEdit::CharFormatIndexScope::~CharFormatIndexScope() {
  field_->charFormatIndexOn_ = false;
  field_->charFormatsIndexed_ = 0;
  field_->charFormatIndex_.clear();
}

int32_t RichEdit::internParaFormat(const EParaFormat& format) {
  for (size_t i = 0; i < paraFormats.size(); i++)
    if (paraFormats[i].equals(format)) return static_cast<int32_t>(i);
  if (paraFormats.size() >= 0xFFFF) return 0;
  paraFormats.push_back(format);
  return static_cast<int32_t>(paraFormats.size() - 1);
}

void RichEdit::invalidateMetrics() {
  for (ECharFormat& f : charFormats) f.invalidateMetrics();
  charFormat.invalidateMetrics();
  for (auto& l : lines) l->invalidate();
  cachedTextWidth = -1;
}

// ---- text

std::string RichEdit::getTextRange(int64_t first, int64_t end, const char* separator) const {
  std::string out;
  if (!separator) separator = "\r";
  first = std::max<int64_t>(first, 0);
  end = std::min(end, length);
  if (first >= end) return out;
  TextPosition p = locate(first);
  int64_t at = first;
  std::u16string run;
  auto flush = [&] {
    if (swfVersion >= 6)
      encodeUtf8Units(run.data(), static_cast<int32_t>(run.size()), &out);
    else
      encodeLegacyMultiByte(run.data(), static_cast<int32_t>(run.size()), &out);
    run.clear();
  };
  for (int32_t li = p.line; li < lineCount() && at < end; li++) {
    const ELine* l = lines[li].get();
    for (int32_t o = li == p.line ? p.offset : 0; o < l->count() && at < end; o++, at++) {
      uint16_t code = l->chars[o].code;
      if (code == 13) continue;
      if (code == 10) {
        flush();
        out += separator;
        continue;
      }
      run.push_back(code);
    }
    flush();  // a pair is joined only inside one line
  }
  return out;
}

void RichEdit::insertBytes(const char* text, int32_t n, bool fromUser) {
  if (!text || n <= 0) return;
  std::u16string units = swfVersion >= 6 ? decodeUtf8(text, n)
                                         : decodeLegacyMultiByte(text, n, coreplayer::isDoubleByteLeadByte);
  insertUnits(units, fromUser);
}

size_t RichEdit::fittingInsertion(const std::u16string& units, bool overwrite, int64_t room) const {
  // The code points an overwrite may replace: those after the selection up to its line's end, in units.
  std::vector<int32_t> replaceable;
  if (overwrite && lineCount() > 0) {
    const TextPosition p = locate(std::max(selectionStart, selectionEnd));
    if (p.line < lineCount()) {
      const ELine& l = *lines[p.line];
      for (int32_t i = p.offset; i < l.count() && !isLineEnd(l.chars[i].code); i++) {
        const bool pair = isHighSurrogate(l.chars[i].code) && i + 1 < l.count();
        replaceable.push_back(pair ? 2 : 1);
        if (pair) i++;
      }
    }
  }
  const size_t n = units.size();
  size_t best = 0;
  size_t points = 0;
  int64_t replaced = 0;
  bool oneSegment = true;
  for (size_t i = 0; i < n;) {
    // A line end before the last unit makes the text more than one paragraph: nothing is overwritten.
    if (i > 0 && isLineEnd(units[i - 1])) oneSegment = false;
    const size_t step = isHighSurrogate(units[i]) && i + 1 < n ? 2 : 1;
    i += step;
    if (points < replaceable.size()) replaced += replaceable[points];
    points++;
    const bool overwrites = oneSegment && static_cast<int64_t>(i) <= kChunk;
    const int64_t growth = static_cast<int64_t>(i) - (overwrites ? replaced : 0);
    if (growth <= room) best = i;
  }
  return best;
}

void RichEdit::replaceSelection(const std::u16string& units, bool overwrite) {
  int64_t start = std::min(selectionStart, selectionEnd);
  int64_t end = std::max(selectionStart, selectionEnd);
  // The images of deleted placeholders go; those after the edit follow their placeholders (the HTML reader
  // records each image at its placeholder's index itself).
  removeImages(start, end);
  if (!readingHtml)
    for (ImageTag& image : images)
      if (image.index >= start) image.index += static_cast<int64_t>(units.size());
  // An edit of the text around an open composition moves it; one that reaches into it ends it.
  if (!composing && composition.begin < composition.end) {
    const int64_t delta = static_cast<int64_t>(units.size()) - (end - start);
    if (end <= composition.begin)
      composition = {composition.begin + delta, composition.end + delta};
    else if (start < composition.end)
      composition = {};
  }
  TextPosition from = locate(start);
  int32_t firstLine = std::min(from.line, lineCount() - 1);
  // Remove [start, end) line by line from the end.
  for (int64_t left = end - start; left > 0;) {
    TextPosition p = locate(start);
    if (p.line >= lineCount()) break;
    ELine* l = lines[p.line].get();
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, l->count() - p.offset));
    if (n <= 0) {
      if (p.line + 1 >= lineCount()) break;
      mergeNext(p.line);
      continue;
    }
    l->removeChars(p.offset, n);
    left -= n;
    if (left > 0) mergeNext(p.line);
  }
  if (!units.empty()) {
    uint16_t cf = static_cast<uint16_t>(internCharFormat(charFormat));
    uint16_t pf = static_cast<uint16_t>(internParaFormat(paraFormat));
    std::vector<EChar> chars(units.size());
    for (size_t i = 0; i < units.size(); i++) chars[i] = {units[i], cf, pf};
    TextPosition p = locate(start);
    if (p.line >= lineCount()) {
      p = {lineCount() - 1, lines.back()->count()};
    }
    firstLine = std::min(firstLine, p.line);
    // Each paragraph goes into lines of its own at once, a long one in soft lines of at most kChunk units:
    // moving the rest of a long text from line to line at every break would cost the text's length per
    // line. The wrapping merges unterminated lines before it breaks them, so the lines come out the same.
    auto n = static_cast<int32_t>(chars.size());
    int32_t cut = 0;
    while (cut < n && !isLineEnd(chars[cut].code)) cut++;
    if (cut >= n - 1 && n <= kChunk) {
      lines[p.line]->insertChars(p.offset, chars.data(), n, overwrite);
    } else {
      ELine* l = lines[p.line].get();
      std::vector<EChar> tail(l->chars.begin() + p.offset, l->chars.end());
      l->removeChars(p.offset, l->count() - p.offset);
      int32_t line = p.line;
      for (int32_t from = 0; from < n;) {
        int32_t to = from;
        while (to < n && to - from < kChunk && !isLineEnd(chars[to].code)) to++;
        if (to < n && isLineEnd(chars[to].code)) {
          to++;  // the break ends its line
        } else if (to < n && to > from + 1 && chars[to - 1].code >= 0xD800 && chars[to - 1].code <= 0xDBFF) {
          to--;  // a surrogate pair stays in one piece
        }
        if (from > 0) insertLine(++line);
        ELine* target = lines[line].get();
        target->insertChars(target->count(), chars.data() + from, to - from, false);
        from = to;
      }
      ELine* last = lines[line].get();
      if (!tail.empty())
        last->insertChars(last->count(), tail.data(), static_cast<int32_t>(tail.size()), false);
    }
  }
  // Edits below SWF 7 re-break with the older routine; a whole new text is broken by the reflow.
  if (swfVersion < 7 && !settingText) {
    EDevice::Pass pass(device.get());
    for (int32_t i = std::max(0, firstLine - 1); i < lineCount(); i = rewrapLegacy(i) + 1) {
    }
  } else
    reflow(std::max(0, firstLine - 1), 0);
  int64_t caret = std::min(start + static_cast<int64_t>(units.size()), length);
  setSelection(caret, caret);
}

void RichEdit::setSelection(int64_t start, int64_t end, bool quiet, bool remember, bool takeFormats,
                            bool force) {
  start = std::clamp<int64_t>(start, 0, length);
  end = std::clamp<int64_t>(end, 0, length);
  if (start == selectionStart && end == selectionEnd && !force) return;
  bool endChanged = end != selectionEnd || start == selectionStart;
  selectionStart = start;
  selectionEnd = end;
  if (start > 0 || end > 0 || remember) {
    savedSelectionStart = start;
    savedSelectionEnd = end;
  }
  TextPosition p = locate(end);
  if (!caretXValid && p.line < lineCount()) caretX = static_cast<int32_t>(charX(p.line, p.offset));
  caretXValid = false;
  int64_t source = end;
  if (p.offset > 0 &&
      ((swfVersion >= 9 && (start == end || dragSelecting)) || (swfVersion == 8 && dragSelecting)))
    source--;
  EChar c;
  if (takeFormats && (!force || endChanged) && charAt(std::max<int64_t>(source, 0), &c)) {
    if (!formatsFromSelection) {
      savedCharFormat = charFormat;
      savedParaFormat = paraFormat;
    }
    charFormat = charFormats[c.charFormat];
    if (swfVersion >= 9) paraFormat = paraFormats[c.paraFormat];
    formatsFromSelection = true;
  }
  // The caret report to the platform's input method comes with focus handling.
  if (quiet) return;
  scrollToCaret();
}

int32_t RichEdit::toLayoutUnits(int32_t value, bool vertical) const {
  if (value == 0 || embedFonts()) return value;
  bool precise = swfVersion >= 8 && host && host->preciseTextScaling();
  MATRIX m = textToDevice;
  if (precise || value < 1 || value > 65534) {
    if (!m.isFloat()) m.toFloatForm();
    double scale = vertical ? m.fd() : m.fa();
    return static_cast<int32_t>(std::nearbyint(scale * value));
  }
  if (m.isFloat()) m.toFixedForm();
  int64_t scale = vertical ? m.d : m.a;
  return static_cast<int32_t>(scale * static_cast<int16_t>(value) / 65536);
}

}  // namespace textclassic
