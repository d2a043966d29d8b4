// The text format record and its exchange with a field's formats (see the header). Readings convert twips
// to the record's pixels by truncation toward zero; the size is minus the height in twips / 20 for a
// negative height, else height / 10.
#include "text/classic/model/text_format_record.h"

#include <algorithm>
#include <cmath>

#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_conversion.h"

namespace textclassic {

namespace {

std::string utf8Of(const std::u16string& units) {
  std::string out;
  encodeUtf8Units(units.data(), static_cast<int32_t>(units.size()), &out);
  return out;
}

std::u16string unitsOf(const std::string& text) {
  return decodeUtf8(text.data(), static_cast<int32_t>(text.size()));
}

// Merges one attribute of a range reading: the first value sets it, a different one later unsets it for
// good.
class RangeMerge {
 public:
  explicit RangeMerge(TextFormatRecord* record) : record_(record) {}
  template <class T>
  void merge(uint32_t bit, T* field, const T& value) {
    if (mixed_ & bit) return;
    if (!(seen_ & bit)) {
      seen_ |= bit;
      *field = value;
      record_->set(bit, true);
    } else if (!(*field == value)) {
      record_->set(bit, false);
      mixed_ |= bit;
    }
  }

 private:
  TextFormatRecord* record_;
  uint32_t seen_ = 0;
  uint32_t mixed_ = 0;
};

int32_t pointsOf(int32_t height) {
  return height < 0 ? -height / 20 : height / 10;
}

void mergeCharacter(RangeMerge& m, TextFormatRecord* r, const ECharFormat& f, int32_t swfVersion) {
  using R = TextFormatRecord;
  m.merge(R::kFont, &r->font, unitsOf(swfVersion >= 6 ? f.font.name : f.font.legacyName));
  m.merge(R::kSize, &r->size, pointsOf(f.size));
  m.merge(R::kColor, &r->color, f.color & 0xFFFFFF);
  m.merge(R::kBold, &r->bold, (f.flags & ECharFormat::kBold) != 0);
  m.merge(R::kItalic, &r->italic, (f.flags & ECharFormat::kItalic) != 0);
  m.merge(R::kUnderline, &r->underline, (f.flags & ECharFormat::kUnderline) != 0);
  m.merge(R::kKerning, &r->kerning, (f.flags & ECharFormat::kKerning) != 0);
  m.merge(R::kLetterSpacing, &r->letterSpacing, f.letterSpacing / 20.0);
  m.merge(R::kUrl, &r->url, unitsOf(f.url));
  m.merge(R::kTarget, &r->target, unitsOf(std::string(f.target)));
}

void mergeParagraph(RangeMerge& m, TextFormatRecord* r, const EParaFormat& f) {
  using R = TextFormatRecord;
  m.merge(R::kAlign, &r->align, f.align);
  m.merge(R::kLeftMargin, &r->leftMargin, f.leftMargin / 20);
  m.merge(R::kRightMargin, &r->rightMargin, f.rightMargin / 20);
  m.merge(R::kIndent, &r->indent, f.indent / 20);
  m.merge(R::kBlockIndent, &r->blockIndent, f.blockIndent / 20);
  m.merge(R::kLeading, &r->leading, f.leading / 20);
  m.merge(R::kBullet, &r->bullet, f.bullet);
  m.merge(R::kTabStops, &r->tabStops, f.tabStops);
}

}  // namespace

void TextFormatRecord::fromRange(const RichEdit& field, int64_t begin, int64_t end) {
  begin = std::clamp<int64_t>(begin, 0, field.length);
  end = std::clamp<int64_t>(end, 0, field.length);
  if (begin >= end) return;
  RangeMerge merge(this);
  TextPosition p = field.locate(begin);
  int32_t lastChar = -1, lastPara = -1;
  int64_t at = begin;
  for (int32_t li = p.line; li < field.lineCount() && at < end; li++) {
    const ELine* l = field.line(li);
    for (int32_t o = li == p.line ? p.offset : 0; o < l->count() && at < end; o++, at++) {
      const EChar& c = l->chars[o];
      if (c.charFormat != lastChar) {
        lastChar = c.charFormat;
        mergeCharacter(merge, this, field.charFormatAt(c.charFormat), field.getSwfVersion());
      }
      if (c.paraFormat != lastPara) {
        lastPara = c.paraFormat;
        mergeParagraph(merge, this, field.paraFormatAt(c.paraFormat));
      }
    }
  }
}

void TextFormatRecord::fromDefaults(const RichEdit& field) {
  RangeMerge merge(this);
  mergeCharacter(merge, this, field.charFormat, field.getSwfVersion());
  mergeParagraph(merge, this, field.paraFormat);
}

void TextFormatRecord::applyTo(ECharFormat* f, int32_t swfVersion, bool limitSize) const {
  if (has(kFont)) {
    std::string name = utf8Of(font);
    f->setFace(name, name);
  }
  if (has(kSize)) {
    int64_t twips = int64_t(size) * 20;
    if (twips >= 2537 && limitSize) twips = 2540;
    if (twips < 20) twips = 20;
    f->setSize(static_cast<int32_t>(-std::min<int64_t>(twips, INT32_MAX)));
  }
  uint32_t style = f->flags;
  auto styleBit = [&](uint32_t bit, uint32_t flag, bool on) {
    if (has(bit)) style = on ? style | flag : style & ~flag;
  };
  styleBit(kBold, ECharFormat::kBold, bold);
  styleBit(kItalic, ECharFormat::kItalic, italic);
  styleBit(kUnderline, ECharFormat::kUnderline, underline);
  styleBit(kKerning, ECharFormat::kKerning, kerning);
  if (style != f->flags) f->setFlags(style);
  if (has(kLetterSpacing)) {
    double twips = std::nearbyint(letterSpacing * 20);
    f->letterSpacing = std::isnan(twips) ? 0 : static_cast<int32_t>(std::clamp(twips, -32768.0, 32767.0));
    f->invalidateMetrics();
  }
  if (has(kColor)) {
    f->color = (color & 0xFFFFFF) | 0xFF000000;
    f->invalidateMetrics();
  }
  if (has(kUrl) && (!url.empty() || swfVersion >= 7)) f->setUrl(utf8Of(url));
  if (has(kTarget) && (!target.empty() || swfVersion >= 7)) f->setTarget(utf8Of(target).c_str());
}

void TextFormatRecord::applyTo(EParaFormat* f) const {
  auto twips = [](int32_t pixels) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(pixels) * 20, INT32_MIN, INT32_MAX));
  };
  if (has(kAlign)) f->align = align;
  if (has(kLeftMargin)) f->leftMargin = twips(leftMargin);
  if (has(kRightMargin)) f->rightMargin = twips(rightMargin);
  if (has(kIndent)) f->indent = twips(indent);
  if (has(kLeading)) f->leading = twips(leading);
  if (has(kBlockIndent)) f->blockIndent = twips(blockIndent);
  if (has(kTabStops)) f->tabStops = tabStops;
  if (has(kBullet)) f->bullet = bullet;
}

void TextFormatRecord::applyToRange(RichEdit& field, int64_t begin, int64_t end, bool limitSize) const {
  begin = std::clamp<int64_t>(begin, 0, field.length);
  end = std::clamp<int64_t>(end, 0, field.length);
  if (begin >= end) return;
  TextPosition p = field.locate(begin);
  const int32_t linesBefore = field.lineCount();
  int32_t lastLine = p.line;
  int32_t fromChar = -1, fromPara = -1, toChar = 0, toPara = 0;
  int64_t at = begin;
  for (int32_t li = p.line; li < field.lineCount() && at < end; li++) {
    ELine* l = field.line(li);
    lastLine = li;
    for (int32_t o = li == p.line ? p.offset : 0; o < l->count() && at < end; o++, at++) {
      EChar& c = l->chars[o];
      if (c.charFormat != fromChar) {
        fromChar = c.charFormat;
        ECharFormat f = field.charFormatAt(c.charFormat);
        applyTo(&f, field.getSwfVersion(), limitSize);
        toChar = field.internCharFormat(f);
      }
      if (c.paraFormat != fromPara) {
        fromPara = c.paraFormat;
        EParaFormat f = field.paraFormatAt(c.paraFormat);
        applyTo(&f);
        toPara = field.internParaFormat(f);
      }
      c.charFormat = static_cast<uint16_t>(toChar);
      c.paraFormat = static_cast<uint16_t>(toPara);
    }
    l->invalidate();
  }
  field.cachedTextWidth = -1;
  field.cachedMaxLineHeight = -1;
  const int32_t first = std::max(0, p.line - 1);
  if (field.getSwfVersion() >= 7) {
    field.reflow(first, 0);
  } else {
    EDevice::Pass pass(field.device.get());
    for (int32_t i = first; i <= lastLine + (field.lineCount() - linesBefore) && i < field.lineCount();
         i = field.rewrapLegacy(i) + 1) {
    }
  }
}

void TextFormatRecord::applyToDefaults(RichEdit& field, bool limitSize) const {
  ECharFormat c = field.charFormat;
  EParaFormat p = field.paraFormat;
  applyTo(&c, field.getSwfVersion(), limitSize);
  applyTo(&p);
  field.charFormat = c;
  field.paraFormat = p;
  field.formatsFromSelection = false;
  field.cachedTextWidth = -1;
  field.cachedMaxLineHeight = -1;
  field.caretXValid = false;
}

bool TextFormatRecord::setAlignByName(const std::u16string& name) {
  static const struct {
    const char* name;
    int32_t code;
  } kNames[] = {{"left", 0}, {"center", 2}, {"right", 1}, {"justify", 3}};
  for (const auto& n : kNames) {
    const size_t len = std::char_traits<char>::length(n.name);
    if (name.size() != len) continue;
    bool same = true;
    for (size_t i = 0; i < len && same; i++) {
      char16_t u = name[i];
      if (u >= 'A' && u <= 'Z') u = char16_t(u + 32);
      same = u == char16_t(n.name[i]);
    }
    if (!same) continue;
    align = n.code;
    set(kAlign, true);
    return true;
  }
  return false;
}

void TextFormatRecord::setFontName(const char16_t* units, size_t n) {
  size_t cut = 0;
  while (cut < n && cut < kMaxFontName) {
    char16_t u = units[cut];
    if (u < 32 || u == 127 || u == '"' || u == '<' || u == '>' || u == '\\') break;
    cut++;
  }
  font.assign(units, cut);
  set(kFont, true);
}

void TextFormatRecord::setTabStops(const int32_t* values, int32_t count) {
  tabStops.assign(values, values + std::max(count, 0));
  set(kTabStops, true);
}

}  // namespace textclassic
