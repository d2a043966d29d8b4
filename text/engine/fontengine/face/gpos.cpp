// GPOS subtables: single and pair adjustment, cursive attachment, and the attachment of marks to bases,
// ligature components and other marks. Positions change through the run's positioning values (font units);
// a glyph attached to an earlier one gets the cursiveLink bit on its source mark, and the glyph whose
// placement a later pass must not rebase loses its cursiveRoot bit. GPOS never changes the glyph count.
#include <bit>

#include "text/engine/fontengine/face/opentype_layout.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

// Device and variation offsets (bits 0x10 to 0x80) count toward the size and are not read.
int64_t valueRecordSize(uint32_t format) {
  return 2 * std::popcount(format & 0xFF);
}

void applyValueRecord(const LayoutContext* c, uint32_t format, int64_t record, int32_t position) {
  int32_t values[4] = {0, 0, 0, 0};
  int64_t at = record;
  for (int bit = 0; bit < 4; ++bit) {
    if (format & (1u << bit)) {
      values[bit] = layout_read::s16(c->table, c->status, at);
      at += 2;
    }
  }
  if (values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0) return;
  GlyphBuffer::adjustPositioning(c->run, position, values[0], values[1], values[2], values[3]);
}

int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void markAttached(GlyphBuffer* run, int32_t first, int32_t second) {
  for (int32_t k = first + 1; k <= second; ++k) GlyphBuffer::setCursiveLink(run, k, 1);
}

void attachMark(GlyphBuffer* run, int32_t target, AnchorPoint a, int32_t mark, AnchorPoint m) {
  int32_t dx = wrapSub(wrapAdd(a.x, GlyphBuffer::xPlacement(run, target)),
                       wrapAdd(m.x, GlyphBuffer::xPlacement(run, mark)));
  int32_t dy = wrapSub(wrapAdd(a.y, GlyphBuffer::yPlacement(run, target)),
                       wrapAdd(m.y, GlyphBuffer::yPlacement(run, mark)));
  if (GlyphBuffer::bidiLevel(run, target) & 1) {
    for (int32_t k = target + 1; k <= mark; ++k) {
      dx = wrapAdd(dx, GlyphBuffer::advance(run, k));
      dy = wrapAdd(dy, GlyphBuffer::yAdvance(run, k));
    }
  } else {
    for (int32_t k = target; k < mark; ++k) {
      dx = wrapSub(dx, GlyphBuffer::advance(run, k));
      dy = wrapSub(dy, GlyphBuffer::yAdvance(run, k));
    }
  }
  GlyphBuffer::adjustPositioning(run, mark, dx, dy, 0, 0);
  GlyphBuffer::setCursiveRoot(run, mark, 0);
  markAttached(run, target, mark);
}

void attachCursive(GlyphBuffer* run, int32_t first, AnchorPoint exit, int32_t second, AnchorPoint entry,
                   bool rightToLeft) {
  const int32_t p1 = GlyphBuffer::xPlacement(run, first), q1 = GlyphBuffer::yPlacement(run, first);
  const int32_t a1 = GlyphBuffer::advance(run, first), b1 = GlyphBuffer::yAdvance(run, first);
  const int32_t p2 = GlyphBuffer::xPlacement(run, second), q2 = GlyphBuffer::yPlacement(run, second);
  const int32_t a2 = GlyphBuffer::advance(run, second), b2 = GlyphBuffer::yAdvance(run, second);
  // The first glyph's y advance leads from where it is drawn to the point the second one's entry meets: its
  // own placement counts once, with the sign that keeps every link of a chain the same height difference.
  if ((GlyphBuffer::bidiLevel(run, first) & 1) == 0) {
    GlyphBuffer::setPositioning(run, first, p1, q1, wrapAdd(p1, exit.x), wrapAdd(exit.y, q1));
    GlyphBuffer::setPositioning(run, second, -entry.x, -entry.y, wrapSub(wrapSub(a2, p2), entry.x),
                                wrapSub(wrapSub(b2, q2), entry.y));
  } else {
    GlyphBuffer::setPositioning(run, first, -exit.x, -exit.y, wrapSub(wrapSub(a1, p1), exit.x),
                                wrapSub(wrapSub(b1, q1), exit.y));
    GlyphBuffer::setPositioning(run, second, p2, q2, wrapAdd(p2, entry.x), wrapAdd(q2, entry.y));
  }
  GlyphBuffer::setCursiveRoot(run, rightToLeft ? first : second, 0);
  markAttached(run, first, second);
}

}  // namespace

SubtableResult applySingleAdjustment(LayoutContext* c, uint32_t format) {
  const int64_t subtable = c->subtable;
  const uint32_t valueFormat = layout_read::u16(c->table, c->status, subtable + 4);
  int64_t record = subtable + 6;
  if (format == 2) {
    if (c->coverage >= layout_read::u16(c->table, c->status, subtable + 6)) return notApplied(c);
    record = subtable + 8 + valueRecordSize(valueFormat) * c->coverage;
  }
  if (!allowedByFilter(c, &c->position, 1)) return notApplied(c);
  applyValueRecord(c, valueFormat, record, c->position);
  return {1, c->position + 1, 0};
}

SubtableResult applyPairAdjustment(LayoutContext* c, uint32_t format) {
  const int64_t subtable = c->subtable;
  const int32_t second = nextUnskipped(c, c->position, c->rangeEnd);
  if (second < 0) return notApplied(c);
  const int32_t pair[2] = {c->position, second};
  if (!allowedByFilter(c, pair, 2)) return notApplied(c);
  const uint32_t format1 = layout_read::u16(c->table, c->status, subtable + 4);
  const uint32_t format2 = layout_read::u16(c->table, c->status, subtable + 6);
  const int64_t size1 = valueRecordSize(format1), size2 = valueRecordSize(format2);
  int64_t record = 0;
  if (format == 1) {
    if (c->coverage >= layout_read::u16(c->table, c->status, subtable + 8)) return notApplied(c);
    const int64_t set =
        subtable + layout_read::u16(c->table, c->status, subtable + 10 + 2 * int64_t{c->coverage});
    const uint32_t count = layout_read::u16(c->table, c->status, set);
    const uint32_t secondGlyph = runGlyph(c, second);
    const int64_t stride = 2 + size1 + size2;
    // The records are searched in order; long sets cost the budget in proportion.
    if (!spendBudget(c, count / 64)) return notApplied(c);
    for (uint32_t k = 0; k < count && !record; ++k) {
      const int64_t at = set + 2 + stride * k;
      if (layout_read::u16(c->table, c->status, at) == secondGlyph) record = at + 2;
    }
    if (!record) return notApplied(c);
  } else {
    const uint32_t class1 = classValue(c->table, c->status, runGlyph(c, c->position),
                                       subtable + layout_read::u16(c->table, c->status, subtable + 8));
    const uint32_t class2 = classValue(c->table, c->status, runGlyph(c, second),
                                       subtable + layout_read::u16(c->table, c->status, subtable + 10));
    const uint32_t class1Count = layout_read::u16(c->table, c->status, subtable + 12);
    const uint32_t class2Count = layout_read::u16(c->table, c->status, subtable + 14);
    // A class the font does not count has no record: reading one would take another class's values.
    if (class1 >= class1Count || class2 >= class2Count) return notApplied(c);
    record = subtable + 16 + (size1 + size2) * (int64_t{class1} * class2Count + class2);
  }
  if (format1) applyValueRecord(c, format1, record, c->position);
  if (format2) applyValueRecord(c, format2, record + size1, second);
  return {1, format2 ? second + 1 : second, 0};
}

SubtableResult applyCursiveAttachment(LayoutContext* c) {
  const int64_t subtable = c->subtable;
  const int32_t next = nextUnskipped(c, c->position, c->rangeEnd);
  if (next < 0) return notApplied(c);
  const int32_t pair[2] = {c->position, next};
  if (!allowedByFilter(c, pair, 2)) return notApplied(c);
  const uint32_t nextCoverage = coverageIndex(c->table, c->status, runGlyph(c, next),
                                              subtable + layout_read::u16(c->table, c->status, subtable + 2));
  const uint32_t records = layout_read::u16(c->table, c->status, subtable + 4);
  if (nextCoverage == kNotCovered || nextCoverage >= records || c->coverage >= records) return notApplied(c);
  const uint32_t entry = layout_read::u16(c->table, c->status, subtable + 6 + 4 * int64_t{nextCoverage});
  const uint32_t exit = layout_read::u16(c->table, c->status, subtable + 8 + 4 * int64_t{c->coverage});
  if (entry && exit) {
    AnchorPoint exitPoint{}, entryPoint{};
    if (readAnchor(c->table, c->status, subtable + exit, &exitPoint) &&
        readAnchor(c->table, c->status, subtable + entry, &entryPoint)) {
      attachCursive(c->run, c->position, exitPoint, next, entryPoint, (c->lookupFlag & 0x1) != 0);
    }
  }
  // Never applied: the driver moves one glyph on, so the next glyph can attach to its own follower.
  return notApplied(c);
}

SubtableResult applyMarkAttachment(LayoutContext* c, uint32_t type) {
  const int64_t subtable = c->subtable;
  const int32_t mark = c->position;
  int32_t target = -1;
  for (int32_t k = mark - 1; k >= c->contextStart; --k) {
    if (shouldSkipGlyph(c, k)) continue;
    if (type != 6 && c->gdef && glyphClass(c, runGlyph(c, k)) == 3) continue;
    target = k;
    break;
  }
  if (target < 0) return notApplied(c);
  const uint32_t targetCoverage =
      coverageIndex(c->table, c->status, runGlyph(c, target),
                    subtable + layout_read::u16(c->table, c->status, subtable + 4));
  if (targetCoverage == kNotCovered) return notApplied(c);
  const int32_t pair[2] = {target, mark};
  if (!allowedByFilter(c, pair, 2)) return notApplied(c);
  if (type == 6 &&
      GlyphBuffer::ligatureComponent(c->run, mark) != GlyphBuffer::ligatureComponent(c->run, target)) {
    return notApplied(c);
  }
  const uint32_t classCount = layout_read::u16(c->table, c->status, subtable + 6);
  const int64_t markArray = subtable + layout_read::u16(c->table, c->status, subtable + 8);
  if (c->coverage >= layout_read::u16(c->table, c->status, markArray)) return notApplied(c);
  const uint32_t markClass = layout_read::u16(c->table, c->status, markArray + 2 + 4 * int64_t{c->coverage});
  const uint32_t markAnchor = layout_read::u16(c->table, c->status, markArray + 4 + 4 * int64_t{c->coverage});
  if (markClass >= classCount) return notApplied(c);
  const int64_t array = subtable + layout_read::u16(c->table, c->status, subtable + 10);
  if (targetCoverage >= layout_read::u16(c->table, c->status, array)) return notApplied(c);
  int64_t anchorBase = array;
  int64_t anchorAt;
  if (type == 5) {
    anchorBase = array + layout_read::u16(c->table, c->status, array + 2 + 2 * int64_t{targetCoverage});
    const uint32_t component = GlyphBuffer::ligatureComponent(c->run, mark);
    if (component >= layout_read::u16(c->table, c->status, anchorBase)) return notApplied(c);
    anchorAt = anchorBase + 2 + 2 * (markClass + int64_t{classCount} * component);
  } else {
    anchorAt = array + 2 + 2 * (markClass + int64_t{classCount} * targetCoverage);
  }
  const uint32_t targetAnchor = layout_read::u16(c->table, c->status, anchorAt);
  if (targetAnchor && markAnchor) {
    AnchorPoint a{}, m{};
    if (readAnchor(c->table, c->status, anchorBase + targetAnchor, &a) &&
        readAnchor(c->table, c->status, markArray + markAnchor, &m)) {
      attachMark(c->run, target, a, mark, m);
    }
  }
  return {1, mark + 1, 0};
}

}  // namespace fontengine
