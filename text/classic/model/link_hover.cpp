// The hover and active styles of links: the link under the pointer (the run of neighbouring characters with
// its url) takes the attached sheet's "a:hover" style, or "a:active" while the button is held; when the
// pointer leaves it, its characters take their own formats again.
#include "player/movie/node/sobject.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/style_sheet_impl.h"
#include "text/classic/model/text_format_record.h"

namespace textclassic {

std::vector<RichEdit::FormatPair> RichEdit::saveFormats(int64_t begin, int64_t end) const {
  std::vector<FormatPair> out;
  begin = std::max<int64_t>(begin, 0);
  end = std::min(end, length);
  if (begin >= end) return out;
  out.reserve(static_cast<size_t>(end - begin));
  TextPosition p = locate(begin);
  for (int32_t li = p.line; li < lineCount() && static_cast<int64_t>(out.size()) < end - begin; li++) {
    const ELine* l = lines[li].get();
    for (int32_t o = li == p.line ? p.offset : 0;
         o < l->count() && static_cast<int64_t>(out.size()) < end - begin; o++)
      out.push_back({l->chars[o].charFormat, l->chars[o].paraFormat});
  }
  return out;
}

void RichEdit::restoreFormats(int64_t begin, const std::vector<FormatPair>& saved) {
  if (begin < 0 || begin >= length || saved.empty()) return;
  TextPosition p = locate(begin);
  size_t next = 0;
  for (int32_t li = p.line; li < lineCount() && next < saved.size(); li++) {
    ELine* l = lines[li].get();
    for (int32_t o = li == p.line ? p.offset : 0; o < l->count() && next < saved.size(); o++, next++) {
      const FormatPair& pair = saved[next];
      // An index past the tables (they were cut back since) is not written.
      if (pair.charFormat >= charFormats.size() || pair.paraFormat >= paraFormats.size()) return;
      l->chars[o].charFormat = pair.charFormat;
      l->chars[o].paraFormat = pair.paraFormat;
    }
    l->invalidate();
  }
  cachedTextWidth = -1;
  cachedMaxLineHeight = -1;
}

void RichEdit::updateLinkHover(const coreplayer::SPOINT* device, bool buttonDown) {
  AnchorStyle next;
  if (device) {
    const coreplayer::SPOINT p = layoutPointOf(*device);
    const TextPosition hit = p.x >= viewRect.xmin && p.x <= viewRect.xmax && p.y >= viewRect.ymin &&
                                     p.y <= viewRect.ymax && !imageAtPoint(p.x, p.y)
                                 ? hitLine(p.x, p.y, false, true)
                                 : TextPosition{-1, -1};
    EChar c;
    const int64_t index =
        hit.line >= 0 && hit.line < lineCount() && hit.offset >= 0 && hit.offset < lines[hit.line]->count()
            ? indexOf(hit.line, hit.offset)
            : -1;
    if (index >= 0 && charAt(index, &c) && !charFormats[c.charFormat].url.empty()) {
      const std::string& url = charFormats[c.charFormat].url;
      auto sameLink = [&](int64_t at) {
        EChar other;
        return charAt(at, &other) &&
               (other.charFormat == c.charFormat || charFormats[other.charFormat].url == url);
      };
      int64_t start = index, end = index + 1;
      while (start > 0 && sameLink(start - 1)) start--;
      while (end < length && sameLink(end)) end++;
      next = {buttonDown ? 2 : 1, start, end, {}};
    }
  }
  if (next.state == anchorStyle.state && next.start == anchorStyle.start && next.end == anchorStyle.end)
    return;
  if (node) node->setDirty(coreplayer::SObject::kChanged);
  // The link left takes its own formats again; its lines are laid out again unless a new style does it.
  const int64_t restoredAt = anchorStyle.saved.empty() ? -1 : anchorStyle.start;
  if (restoredAt >= 0) restoreFormats(restoredAt, anchorStyle.saved);
  anchorStyle = std::move(next);
  const TextFormatRecord* style = nullptr;
  if (anchorStyle.state != 0) {
    anchorStyle.saved = saveFormats(anchorStyle.start, anchorStyle.end);
    if (StyleSheetImpl* sheet = styleSheet())
      style = sheet->getStyle(anchorStyle.state == 2 ? "a:active" : "a:hover");
  }
  if (restoredAt >= 0 && (!style || locate(restoredAt).line < locate(anchorStyle.start).line))
    reflow(std::max(0, locate(restoredAt).line - 1), 0);
  if (style) style->applyToRange(*this, anchorStyle.start, anchorStyle.end, false);
}

}  // namespace textclassic
