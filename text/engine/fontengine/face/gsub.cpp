// GSUB subtables (single, multiple, alternate and ligature substitution) and the contextual machinery GSUB
// types 5 and 6 share with GPOS types 7 and 8: rule matching over backtrack, input and lookahead sequences
// with the skipped glyphs stepped over, and the nested lookup records a matched rule runs. The driver
// (layout_driver.cpp) has checked the coverage of the current glyph for every format but contextual format 3.
#include "text/engine/fontengine/face/opentype_layout.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

// How a sequence's 16-bit values are compared with a glyph.
enum class MatchBy { kGlyph, kClass, kCoverage };

struct Sequence {
  MatchBy by;
  int64_t values;    // the first 16-bit value
  int64_t classDef;  // kClass: the ClassDef the glyph's class comes from
  int64_t base;      // kCoverage: what the coverage offsets count from
};

bool matchesValue(const LayoutContext* c, const Sequence& s, uint32_t k, int32_t position) {
  const uint32_t glyph = runGlyph(c, position);
  const uint32_t value = layout_read::u16(c->table, c->status, s.values + 2 * int64_t{k});
  switch (s.by) {
    case MatchBy::kGlyph:
      return glyph == value;
    case MatchBy::kClass:
      return classValue(c->table, c->status, glyph, s.classDef) == value;
    case MatchBy::kCoverage:
      return coverageIndex(c->table, c->status, glyph, s.base + value) != kNotCovered;
  }
  return false;
}

// The input: the current glyph and count − 1 more glyphs before the range end. With `firstToo` the sequence's
// value 0 tests the current glyph (coverage format 3); otherwise value k tests input glyph k + 1.
bool matchInput(const LayoutContext* c, const Sequence& s, uint32_t count, bool firstToo,
                int32_t* positions) {
  positions[0] = c->position;
  if (firstToo && !matchesValue(c, s, 0, c->position)) return false;
  for (uint32_t k = 1; k < count; ++k) {
    const int32_t p = nextUnskipped(c, positions[k - 1], c->rangeEnd);
    if (p < 0 || !matchesValue(c, s, firstToo ? k : k - 1, p)) return false;
    positions[k] = p;
  }
  return true;
}

bool matchBacktrack(const LayoutContext* c, const Sequence& s, uint32_t count) {
  int32_t p = c->position;
  for (uint32_t k = 0; k < count; ++k) {
    p = previousUnskipped(c, p, c->contextStart);
    if (p < 0 || !matchesValue(c, s, k, p)) return false;
  }
  return true;
}

// The tool-built fonts' chaining format 3 stores its backtrack coverages in text order, farthest glyph
// first. The rule written down for them: walk back from the current glyph over skipped glyphs as for any
// font, one glyph per coverage, then test coverage i against the (count − 1 − i)-th glyph of that walk, that
// is backtrack count minus the scan step. Only glyphs in [context start, current glyph) are ever read.
bool matchBacktrackTextOrder(const LayoutContext* c, const Sequence& s, uint32_t count) {
  PositionList walked{};
  if (!walked.reserve(c->allocator, c->status, count)) return false;
  int32_t p = c->position;
  for (uint32_t k = 0; k < count; ++k) {
    p = previousUnskipped(c, p, c->contextStart);
    if (p < 0) return false;
    walked.items[k] = p;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!matchesValue(c, s, i, walked.items[count - 1 - i])) return false;
  }
  return true;
}

bool matchLookahead(const LayoutContext* c, const Sequence& s, uint32_t count, int32_t last) {
  int32_t p = last;
  for (uint32_t k = 0; k < count; ++k) {
    p = nextUnskipped(c, p, c->contextEnd);
    if (p < 0 || !matchesValue(c, s, k, p)) return false;
  }
  return true;
}

// Runs a matched rule's SequenceLookupRecords over its input positions.
SubtableResult applyNestedLookups(LayoutContext* c, const int32_t* p, uint32_t n, int64_t records,
                                  uint32_t recordCount) {
  LayoutContext nested = *c;
  nested.rangeStart = p[0];
  nested.rangeEnd = p[n - 1] + 1;
  nested.depth = c->depth + 1;
  int32_t total = 0;
  for (uint32_t r = 0; r < recordCount; ++r) {
    const uint32_t sequenceIndex = layout_read::u16(c->table, c->status, records + 4 * int64_t{r});
    const uint32_t lookupIndex = layout_read::u16(c->table, c->status, records + 4 * int64_t{r} + 2);
    if (sequenceIndex >= n) {
      setEngineError(c->status, layoutFailure(0x5D6, kKindMalformed));
      break;
    }
    const int64_t lookup = lookupOffset(c->table, c->status, lookupIndex);
    if (!lookup) continue;
    const LookupHeader header = readLookupHeader(c->table, c->status, lookup);
    nested.lookupFlag = header.flag;
    nested.markFilteringSet = header.markFilteringSet;
    // Positions are those of the match: an earlier record's growth does not shift them, so one may now lie
    // outside the (grown or shrunk) range.
    const int32_t position = p[sequenceIndex];
    if (position < nested.rangeStart || position >= nested.rangeEnd) continue;
    if (shouldSkipGlyph(&nested, position)) continue;
    for (uint32_t j = 0; j < header.subtableCount; ++j) {
      if (!spendBudget(c, 1)) return {1, p[n - 1] + 1 + total, total};
      nested.position = position;
      nested.coverage = kNotCovered;
      nested.subtable = lookup + layout_read::u16(c->table, c->status, lookup + 6 + 2 * int64_t{j});
      const SubtableResult result = dispatchLookupSubtable(&nested, header.type);
      if (!result.applied) continue;
      nested.rangeEnd += result.growth;
      nested.contextEnd += result.growth;
      total += result.growth;
      if (result.growth > 0 && (failed(c->status) || GlyphBuffer::status(c->run) != 0)) {
        return {1, p[n - 1] + 1 + total, total};
      }
      break;
    }
  }
  return {1, p[n - 1] + 1 + total, total};
}

// A rule's input fits when its glyphs could all lie before the range end.
bool inputFits(const LayoutContext* c, uint32_t count) {
  return int64_t{count} <= int64_t{c->rangeEnd} - c->position;
}

// Matches the input, asks the filter and runs the records; `matched` tells whether the rule matched.
SubtableResult applyRule(LayoutContext* c, const Sequence& input, uint32_t inputCount, bool firstToo,
                         const Sequence* backtrack, uint32_t backtrackCount, bool textOrderBacktrack,
                         const Sequence* lookahead, uint32_t lookaheadCount, int64_t records,
                         uint32_t recordCount, bool* matched) {
  *matched = false;
  if (!inputFits(c, inputCount)) return notApplied(c);
  // Long sequences cost in proportion to the glyphs they may compare.
  if (!spendBudget(c, (int64_t{inputCount} + backtrackCount + lookaheadCount) / 8)) return notApplied(c);
  PositionList positions{};
  if (!positions.reserve(c->allocator, c->status, inputCount)) return notApplied(c);
  if (backtrack) {
    const bool ok = textOrderBacktrack ? matchBacktrackTextOrder(c, *backtrack, backtrackCount)
                                       : matchBacktrack(c, *backtrack, backtrackCount);
    if (!ok) return notApplied(c);
  }
  if (!matchInput(c, input, inputCount, firstToo, positions.items)) return notApplied(c);
  if (lookahead && !matchLookahead(c, *lookahead, lookaheadCount, positions.items[inputCount - 1])) {
    return notApplied(c);
  }
  *matched = true;
  if (!allowedByFilter(c, positions.items, inputCount)) return notApplied(c);
  if (c->depth >= kMaxLookupNesting) return notApplied(c);
  return applyNestedLookups(c, positions.items, inputCount, records, recordCount);
}

// The rule set of formats 1 and 2: the offset of set `index` of `count` sets listed at `offsets`; 0 when
// none.
int64_t ruleSet(const LayoutContext* c, uint32_t index, int64_t countAt, int64_t offsets) {
  if (index >= layout_read::u16(c->table, c->status, countAt)) return 0;
  const uint32_t offset = layout_read::u16(c->table, c->status, offsets + 2 * int64_t{index});
  return offset ? c->subtable + offset : 0;
}

}  // namespace

SubtableResult applySingleSubstitution(LayoutContext* c, uint32_t format) {
  const int64_t sub = c->subtable;
  uint32_t glyph;
  if (format == 1) {
    glyph = (runGlyph(c, c->position) + layout_read::u16(c->table, c->status, sub + 4)) & 0xFFFF;
  } else {
    if (c->coverage >= layout_read::u16(c->table, c->status, sub + 4)) return notApplied(c);
    glyph = layout_read::u16(c->table, c->status, sub + 6 + 2 * int64_t{c->coverage});
  }
  if (!allowedByFilter(c, &c->position, 1)) return notApplied(c);
  GlyphBuffer::setGlyph(c->run, c->position, static_cast<int32_t>(glyph));
  return {1, c->position + 1, 0};
}

SubtableResult applyMultipleSubstitution(LayoutContext* c) {
  const int64_t sub = c->subtable;
  if (c->coverage >= layout_read::u16(c->table, c->status, sub + 4)) return notApplied(c);
  const int64_t sequence = sub + layout_read::u16(c->table, c->status, sub + 6 + 2 * int64_t{c->coverage});
  const uint32_t count = layout_read::u16(c->table, c->status, sequence);
  if (count == 0) {
    setEngineError(c->status, layoutFailure(0x37A, kKindMalformed));
    return notApplied(c);
  }
  if (!allowedByFilter(c, &c->position, 1)) return notApplied(c);
  // Every glyph made counts against the call's budget, so nested growth cannot make the run unbounded.
  if (!spendBudget(c, count)) return notApplied(c);
  auto* glyphs = static_cast<int32_t*>(c->allocator->alloc(c->allocator, sizeof(int32_t) * count));
  if (!glyphs) {
    setEngineError(c->status, layoutFailure(0x38E, kKindOutOfMemory));
    return notApplied(c);
  }
  for (uint32_t k = 0; k < count; ++k) {
    glyphs[k] = static_cast<int32_t>(layout_read::u16(c->table, c->status, sequence + 2 + 2 * int64_t{k}));
  }
  const int32_t before = GlyphBuffer::count(c->run);
  GlyphBuffer::replaceWithGlyphs(c->run, c->position, glyphs, static_cast<int32_t>(count));
  releaseBlock(c->allocator, glyphs);
  // The buffer refuses to split what is not a glyph slot, and may run out of memory: the growth is what it
  // did.
  const int32_t growth = GlyphBuffer::count(c->run) - before;
  return {1, c->position + 1 + growth, growth};
}

SubtableResult applyAlternateSubstitution(LayoutContext* c) {
  const int64_t sub = c->subtable;
  if (c->coverage >= layout_read::u16(c->table, c->status, sub + 4)) return notApplied(c);
  const int64_t set = sub + layout_read::u16(c->table, c->status, sub + 6 + 2 * int64_t{c->coverage});
  if (layout_read::u16(c->table, c->status, set) == 0) return notApplied(c);
  const uint32_t glyph = layout_read::u16(c->table, c->status, set + 2);
  if (!allowedByFilter(c, &c->position, 1)) return notApplied(c);
  GlyphBuffer::setGlyph(c->run, c->position, static_cast<int32_t>(glyph));
  return {1, c->position + 1, 0};
}

SubtableResult applyLigatureSubstitution(LayoutContext* c) {
  const int64_t sub = c->subtable;
  if (c->coverage >= layout_read::u16(c->table, c->status, sub + 4)) return notApplied(c);
  const int64_t set = sub + layout_read::u16(c->table, c->status, sub + 6 + 2 * int64_t{c->coverage});
  const uint32_t ligatures = layout_read::u16(c->table, c->status, set);
  GlyphBuffer* run = c->run;
  for (uint32_t l = 0; l < ligatures; ++l) {
    if (!spendBudget(c, 1)) return notApplied(c);
    const int64_t ligature = set + layout_read::u16(c->table, c->status, set + 2 + 2 * int64_t{l});
    const uint32_t ligatureGlyph = layout_read::u16(c->table, c->status, ligature);
    const uint32_t m = layout_read::u16(c->table, c->status, ligature + 2);
    if (m == 0 || !inputFits(c, m)) continue;
    if (!spendBudget(c, m / 8)) return notApplied(c);
    PositionList positions{};
    if (!positions.reserve(c->allocator, c->status, m)) return notApplied(c);
    const Sequence components{MatchBy::kGlyph, ligature + 4, 0, 0};
    if (!matchInput(c, components, m, false, positions.items)) continue;
    const int32_t* p = positions.items;
    bool contiguous = true;
    for (uint32_t k = 1; k < m; ++k) contiguous &= p[k] == p[k - 1] + 1;
    if (!allowedByFilter(c, p, m)) return notApplied(c);

    // The marks after each component learn which component of the ligature they belong to.
    const bool ligatureIsLigature = glyphClass(c, ligatureGlyph) == 2;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < m; ++k) {
      if (c->gdef) {
        const int32_t end = k + 1 < m ? p[k + 1] : c->rangeEnd;
        for (int32_t q = p[k] + 1; q < end && glyphClass(c, runGlyph(c, q)) == 3; ++q) {
          const uint32_t index = ligatureIsLigature ? sum + GlyphBuffer::ligatureComponent(run, q) : 0;
          if (index <= 0xFFFE) GlyphBuffer::setLigatureComponent(run, q, static_cast<uint16_t>(index));
        }
      }
      sum += GlyphBuffer::ligatureComponentCount(run, p[k]);
    }
    const int32_t before = GlyphBuffer::count(run);
    if (contiguous) {
      GlyphBuffer::ligateRange(run, p[0], p[m - 1] + 1, static_cast<int32_t>(ligatureGlyph));
    } else {
      GlyphBuffer::ligateSlots(run, p, static_cast<int32_t>(m), static_cast<int32_t>(ligatureGlyph));
    }
    const uint32_t count = c->gdef && ligatureIsLigature ? sum : 1;
    if (count <= 0xFFFE) GlyphBuffer::setLigatureComponentCount(run, p[0], static_cast<uint16_t>(count));
    const int32_t growth = GlyphBuffer::count(run) - before;
    return {1, p[m - 1] + 1 + growth, growth};
  }
  return notApplied(c);
}

SubtableResult applyContext(LayoutContext* c, uint32_t format) {
  const int64_t sub = c->subtable;
  bool matched = false;
  if (format == 3) {
    const uint32_t count = layout_read::u16(c->table, c->status, sub + 2);
    const uint32_t records = layout_read::u16(c->table, c->status, sub + 4);
    if (count == 0) {
      setEngineError(c->status, layoutFailure(0x70B, kKindMalformed));
      return notApplied(c);
    }
    const Sequence input{MatchBy::kCoverage, sub + 6, 0, sub};
    return applyRule(c, input, count, true, nullptr, 0, false, nullptr, 0, sub + 6 + 2 * int64_t{count},
                     records, &matched);
  }
  int64_t set;
  Sequence input{MatchBy::kGlyph, 0, 0, 0};
  if (format == 1) {
    set = ruleSet(c, c->coverage, sub + 4, sub + 6);
  } else {
    input.by = MatchBy::kClass;
    input.classDef = sub + layout_read::u16(c->table, c->status, sub + 4);
    set = ruleSet(c, classValue(c->table, c->status, runGlyph(c, c->position), input.classDef), sub + 6,
                  sub + 8);
  }
  if (!set) return notApplied(c);
  const uint32_t rules = layout_read::u16(c->table, c->status, set);
  for (uint32_t r = 0; r < rules; ++r) {
    if (!spendBudget(c, 1)) return notApplied(c);
    const int64_t rule = set + layout_read::u16(c->table, c->status, set + 2 + 2 * int64_t{r});
    const uint32_t count = layout_read::u16(c->table, c->status, rule);
    const uint32_t records = layout_read::u16(c->table, c->status, rule + 2);
    if (count == 0) {
      setEngineError(c->status, layoutFailure(0x640, kKindMalformed));
      return notApplied(c);
    }
    input.values = rule + 4;
    const SubtableResult result = applyRule(c, input, count, false, nullptr, 0, false, nullptr, 0,
                                            rule + 4 + 2 * int64_t{count - 1}, records, &matched);
    if (matched) return result;
  }
  return notApplied(c);
}

SubtableResult applyChainingContext(LayoutContext* c, uint32_t format) {
  const int64_t sub = c->subtable;
  bool matched = false;
  if (format == 3) {
    const uint32_t backtrackCount = layout_read::u16(c->table, c->status, sub + 2);
    const int64_t backtrackAt = sub + 4;
    const int64_t inputCountAt = backtrackAt + 2 * int64_t{backtrackCount};
    const uint32_t inputCount = layout_read::u16(c->table, c->status, inputCountAt);
    const int64_t lookaheadCountAt = inputCountAt + 2 + 2 * int64_t{inputCount};
    const uint32_t lookaheadCount = layout_read::u16(c->table, c->status, lookaheadCountAt);
    const int64_t recordCountAt = lookaheadCountAt + 2 + 2 * int64_t{lookaheadCount};
    if (inputCount == 0) {
      setEngineError(c->status, layoutFailure(0x70B, kKindMalformed));
      return notApplied(c);
    }
    const Sequence backtrack{MatchBy::kCoverage, backtrackAt, 0, sub};
    const Sequence input{MatchBy::kCoverage, inputCountAt + 2, 0, sub};
    const Sequence lookahead{MatchBy::kCoverage, lookaheadCountAt + 2, 0, sub};
    bool textOrder = false;
    if (backtrackCount >= 2 && c->face) textOrder = detectToolBuiltFont(c->face) == 1;
    return applyRule(c, input, inputCount, true, &backtrack, backtrackCount, textOrder, &lookahead,
                     lookaheadCount, recordCountAt + 2, layout_read::u16(c->table, c->status, recordCountAt),
                     &matched);
  }
  int64_t set;
  Sequence backtrack{MatchBy::kGlyph, 0, 0, 0}, input = backtrack, lookahead = backtrack;
  if (format == 1) {
    set = ruleSet(c, c->coverage, sub + 4, sub + 6);
  } else {
    backtrack.by = input.by = lookahead.by = MatchBy::kClass;
    backtrack.classDef = sub + layout_read::u16(c->table, c->status, sub + 4);
    input.classDef = sub + layout_read::u16(c->table, c->status, sub + 6);
    lookahead.classDef = sub + layout_read::u16(c->table, c->status, sub + 8);
    set = ruleSet(c, classValue(c->table, c->status, runGlyph(c, c->position), input.classDef), sub + 10,
                  sub + 12);
  }
  if (!set) return notApplied(c);
  const uint32_t rules = layout_read::u16(c->table, c->status, set);
  for (uint32_t r = 0; r < rules; ++r) {
    if (!spendBudget(c, 1)) return notApplied(c);
    const int64_t rule = set + layout_read::u16(c->table, c->status, set + 2 + 2 * int64_t{r});
    const uint32_t backtrackCount = layout_read::u16(c->table, c->status, rule);
    const int64_t inputCountAt = rule + 2 + 2 * int64_t{backtrackCount};
    const uint32_t inputCount = layout_read::u16(c->table, c->status, inputCountAt);
    if (inputCount == 0) {
      setEngineError(c->status, layoutFailure(0x68D, kKindMalformed));
      return notApplied(c);
    }
    const int64_t lookaheadCountAt = inputCountAt + 2 + 2 * int64_t{inputCount - 1};
    const uint32_t lookaheadCount = layout_read::u16(c->table, c->status, lookaheadCountAt);
    const int64_t recordCountAt = lookaheadCountAt + 2 + 2 * int64_t{lookaheadCount};
    backtrack.values = rule + 2;
    input.values = inputCountAt + 2;
    lookahead.values = lookaheadCountAt + 2;
    const SubtableResult result =
        applyRule(c, input, inputCount, false, &backtrack, backtrackCount, false, &lookahead, lookaheadCount,
                  recordCountAt + 2, layout_read::u16(c->table, c->status, recordCountAt), &matched);
    if (matched) return result;
  }
  return notApplied(c);
}

}  // namespace fontengine
