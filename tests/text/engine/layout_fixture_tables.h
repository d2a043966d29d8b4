// Faces with GSUB, GPOS and GDEF tables written by the tests, a glyph run to apply them to, and the subtable
// writers the layout tests share. Each test states only the lookups it is about.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/layout_fixture.h"
#include "text/engine/fontengine/face/opentype_layout.h"

namespace fonttest {

using fontengine::fontTag;

inline uint32_t tagOf(const char* t) {
  return fontTag(t[0], t[1], t[2], t[3]);
}

// --- subtable writers

inline OffsetTable singleSubstitution1(const std::vector<uint32_t>& glyphs, uint32_t delta) {
  OffsetTable t;
  t.u16(1).offset(coverage1(glyphs)).u16(delta);
  return t;
}

// The glyphs (sorted) and their substitutes.
inline OffsetTable singleSubstitution2(const std::vector<uint32_t>& glyphs, const std::vector<uint32_t>& to) {
  OffsetTable t;
  t.u16(2).offset(coverage1(glyphs)).u16(static_cast<uint32_t>(to.size())).glyphs(to);
  return t;
}

inline OffsetTable multipleSubstitution(uint32_t glyph, const std::vector<uint32_t>& sequence) {
  OffsetTable seq;
  seq.u16(static_cast<uint32_t>(sequence.size())).glyphs(sequence);
  OffsetTable t;
  t.u16(1).offset(coverage1({glyph})).u16(1).offset(seq);
  return t;
}

struct Ligature {
  uint32_t glyph;
  std::vector<uint32_t> components;  // after the first
};

// One ligature set for the first glyph.
inline OffsetTable ligatureSubstitution(uint32_t first, const std::vector<Ligature>& ligatures) {
  OffsetTable set;
  set.u16(static_cast<uint32_t>(ligatures.size()));
  for (const Ligature& l : ligatures) {
    OffsetTable lig;
    lig.u16(l.glyph).u16(static_cast<uint32_t>(l.components.size() + 1)).glyphs(l.components);
    set.offset(lig);
  }
  OffsetTable t;
  t.u16(1).offset(coverage1({first})).u16(1).offset(set);
  return t;
}

struct LookupRecord {
  uint32_t sequenceIndex;
  uint32_t lookupIndex;
};

inline void writeRecords(OffsetTable& t, const std::vector<LookupRecord>& records) {
  for (const LookupRecord& r : records) t.u16(r.sequenceIndex).u16(r.lookupIndex);
}

// Context format 3: one coverage per input glyph.
inline OffsetTable context3(const std::vector<std::vector<uint32_t>>& input,
                            const std::vector<LookupRecord>& records) {
  OffsetTable t;
  t.u16(3).u16(static_cast<uint32_t>(input.size())).u16(static_cast<uint32_t>(records.size()));
  for (const auto& glyphs : input) t.offset(coverage1(glyphs));
  writeRecords(t, records);
  return t;
}

// Chaining context format 3; the backtrack coverages in the table's order.
inline OffsetTable chain3(const std::vector<std::vector<uint32_t>>& backtrack,
                          const std::vector<std::vector<uint32_t>>& input,
                          const std::vector<std::vector<uint32_t>>& lookahead,
                          const std::vector<LookupRecord>& records) {
  OffsetTable t;
  t.u16(3).u16(static_cast<uint32_t>(backtrack.size()));
  for (const auto& glyphs : backtrack) t.offset(coverage1(glyphs));
  t.u16(static_cast<uint32_t>(input.size()));
  for (const auto& glyphs : input) t.offset(coverage1(glyphs));
  t.u16(static_cast<uint32_t>(lookahead.size()));
  for (const auto& glyphs : lookahead) t.offset(coverage1(glyphs));
  t.u16(static_cast<uint32_t>(records.size()));
  writeRecords(t, records);
  return t;
}

// Chaining context format 1 with one rule for the first input glyph.
inline OffsetTable chain1(const std::vector<uint32_t>& backtrack, const std::vector<uint32_t>& input,
                          const std::vector<uint32_t>& lookahead, const std::vector<LookupRecord>& records) {
  OffsetTable rule;
  rule.u16(static_cast<uint32_t>(backtrack.size())).glyphs(backtrack);
  rule.u16(static_cast<uint32_t>(input.size())).glyphs(std::vector<uint32_t>(input.begin() + 1, input.end()));
  rule.u16(static_cast<uint32_t>(lookahead.size())).glyphs(lookahead);
  rule.u16(static_cast<uint32_t>(records.size()));
  writeRecords(rule, records);
  OffsetTable set;
  set.u16(1).offset(rule);
  OffsetTable t;
  t.u16(1).offset(coverage1({input[0]})).u16(1).offset(set);
  return t;
}

// A ValueRecord of the format's values in order (x placement, y placement, x advance, y advance).
inline void writeValues(OffsetTable& t, uint32_t format, const std::vector<int32_t>& values) {
  size_t next = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1u << bit))) continue;
    t.s16(bit < 4 && next < values.size() ? values[next++] : 0);
  }
}

inline OffsetTable singlePositioning1(const std::vector<uint32_t>& glyphs, uint32_t format,
                                      const std::vector<int32_t>& values) {
  OffsetTable t;
  t.u16(1).offset(coverage1(glyphs)).u16(format);
  writeValues(t, format, values);
  return t;
}

inline OffsetTable singlePositioning2(const std::vector<uint32_t>& glyphs, uint32_t format,
                                      const std::vector<std::vector<int32_t>>& values) {
  OffsetTable t;
  t.u16(2).offset(coverage1(glyphs)).u16(format).u16(static_cast<uint32_t>(values.size()));
  for (const auto& v : values) writeValues(t, format, v);
  return t;
}

struct PairValue {
  uint32_t second;
  std::vector<int32_t> first, secondValues;
};

// Pair format 1: per first glyph (sorted), its pair set.
inline OffsetTable pairPositioning1(const std::vector<uint32_t>& firsts,
                                    const std::vector<std::vector<PairValue>>& sets, uint32_t format1,
                                    uint32_t format2) {
  OffsetTable t;
  t.u16(1).offset(coverage1(firsts)).u16(format1).u16(format2).u16(static_cast<uint32_t>(sets.size()));
  for (const auto& pairs : sets) {
    OffsetTable set;
    set.u16(static_cast<uint32_t>(pairs.size()));
    for (const PairValue& p : pairs) {
      set.u16(p.second);
      writeValues(set, format1, p.first);
      writeValues(set, format2, p.secondValues);
    }
    t.offset(set);
  }
  return t;
}

// Pair format 2 with first-glyph values only: values[class1][class2] is the x advance of the first glyph.
inline OffsetTable pairPositioning2(const std::vector<uint32_t>& firsts, const OffsetTable& classes1,
                                    const OffsetTable& classes2,
                                    const std::vector<std::vector<int32_t>>& values) {
  OffsetTable t;
  t.u16(2).offset(coverage1(firsts)).u16(0x04).u16(0).offset(classes1).offset(classes2);
  t.u16(static_cast<uint32_t>(values.size())).u16(static_cast<uint32_t>(values[0].size()));
  for (const auto& row : values) {
    for (int32_t v : row) t.s16(v);
  }
  return t;
}

struct MarkEntry {
  uint32_t markClass;
  std::optional<OffsetTable> anchor;
};

inline OffsetTable markArray(const std::vector<MarkEntry>& marks) {
  OffsetTable t;
  t.u16(static_cast<uint32_t>(marks.size()));
  for (const MarkEntry& m : marks) {
    t.u16(m.markClass);
    if (m.anchor)
      t.offset(*m.anchor);
    else
      t.null();
  }
  return t;
}

// An array of anchor rows (BaseArray, Mark2Array, or a LigatureAttach's component rows).
inline OffsetTable anchorRows(const std::vector<std::vector<std::optional<OffsetTable>>>& rows) {
  OffsetTable t;
  t.u16(static_cast<uint32_t>(rows.size()));
  for (const auto& row : rows) {
    for (const auto& a : row) {
      if (a)
        t.offset(*a);
      else
        t.null();
    }
  }
  return t;
}

// Mark-to-base (type 4) or mark-to-mark (type 6): one row of class anchors per base.
inline OffsetTable markAttachment(const std::vector<uint32_t>& markGlyphs,
                                  const std::vector<uint32_t>& baseGlyphs, uint32_t classCount,
                                  const std::vector<MarkEntry>& marks,
                                  const std::vector<std::vector<std::optional<OffsetTable>>>& bases) {
  OffsetTable t;
  t.u16(1).offset(coverage1(markGlyphs)).offset(coverage1(baseGlyphs)).u16(classCount);
  t.offset(markArray(marks)).offset(anchorRows(bases));
  return t;
}

// Mark-to-ligature: per ligature, one row of class anchors per component.
inline OffsetTable markToLigature(
    const std::vector<uint32_t>& markGlyphs, const std::vector<uint32_t>& ligatureGlyphs, uint32_t classCount,
    const std::vector<MarkEntry>& marks,
    const std::vector<std::vector<std::vector<std::optional<OffsetTable>>>>& ligatures) {
  OffsetTable array;
  array.u16(static_cast<uint32_t>(ligatures.size()));
  for (const auto& components : ligatures) array.offset(anchorRows(components));
  OffsetTable t;
  t.u16(1).offset(coverage1(markGlyphs)).offset(coverage1(ligatureGlyphs)).u16(classCount);
  t.offset(markArray(marks)).offset(array);
  return t;
}

struct EntryExit {
  std::optional<OffsetTable> entry, exit;
};

inline OffsetTable cursiveAttachment(const std::vector<uint32_t>& glyphs,
                                     const std::vector<EntryExit>& records) {
  OffsetTable t;
  t.u16(1).offset(coverage1(glyphs)).u16(static_cast<uint32_t>(records.size()));
  for (const EntryExit& r : records) {
    if (r.entry)
      t.offset(*r.entry);
    else
      t.null();
    if (r.exit)
      t.offset(*r.exit);
    else
      t.null();
  }
  return t;
}

inline OffsetTable extension(uint32_t type, const OffsetTable& subtable, uint32_t format = 1) {
  OffsetTable t;
  t.u16(format).u16(type).offset32(subtable);
  return t;
}

// --- the fixture

// A face over a minimal font with the given layout tables, and glyph runs whose glyphs the test names.
struct OpenTypeLayoutTest : FaceTest {
  std::vector<fontengine::GlyphBuffer*> runs;

  fontengine::FontFace* openLayout(const Tables& layout, Tables base = minimalFont()) {
    for (const auto& [tag, table] : layout) base[tag] = table;
    return open(base);
  }
  // One slot per glyph, every slot its own cluster unless listed in `marks` (attached to the glyph before).
  fontengine::GlyphBuffer* run(const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& marks = {}) {
    fontengine::GlyphBuffer* b = fontengine::GlyphBuffer::create(a, &status, 7);
    runs.push_back(b);
    appendTo(b, std::u16string(glyphs.size(), u'x'), 0);
    markAtoms(b);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      fontengine::GlyphBuffer::setGlyph(b, static_cast<int32_t>(i), static_cast<int32_t>(glyphs[i]));
    }
    for (int32_t m : marks) fontengine::GlyphBuffer::setSourceMark(b, m, 0);
    return b;
  }
  int32_t apply(const char* table, std::vector<const char*> features, fontengine::GlyphBuffer* b,
                fontengine::LayoutFilter* filter = nullptr, uint32_t script = tagOf("latn"),
                uint32_t language = tagOf("dflt")) {
    std::vector<uint32_t> tags;
    for (const char* f : features) tags.push_back(tagOf(f));
    const int32_t n = fontengine::GlyphBuffer::count(b);
    return fontengine::FontFace::applyLayout(face, tagOf(table), script, language, tags.data(),
                                             static_cast<uint32_t>(tags.size()), b, 0, n, 0, n, filter);
  }
  static std::vector<uint32_t> glyphsOf(const fontengine::GlyphBuffer* b) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < fontengine::GlyphBuffer::count(b); ++i) {
      out.push_back(static_cast<uint32_t>(fontengine::GlyphBuffer::glyph(b, i)));
    }
    return out;
  }
  void TearDown() override {
    for (fontengine::GlyphBuffer* b : runs) fontengine::GlyphBuffer::destroy(b);
    runs.clear();
    FaceTest::TearDown();
  }
};

// A filter that allows everything and records what it was asked.
struct RecordingFilter {
  fontengine::LayoutFilter base{decide};
  std::vector<std::vector<int32_t>> positions;
  std::vector<std::vector<uint32_t>> requests;
  int answer = 1;

  static int decide(fontengine::LayoutFilter* self, fontengine::GlyphBuffer*, const int32_t* p, uint32_t n,
                    const uint32_t* r, uint32_t rn) {
    auto* me = reinterpret_cast<RecordingFilter*>(self);
    me->positions.emplace_back(p, p + n);
    me->requests.emplace_back(r, r + rn);
    return me->answer;
  }
};

}  // namespace fonttest
