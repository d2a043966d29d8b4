// Small sfnt fonts written by the tests themselves: a big-endian byte writer, the font and collection
// containers, and the few tables the face tests vary. Each test states only the tables it is about.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/engine/fontengine/core/engine_allocator.h"

namespace fonttest {

using ByteVector = std::vector<uint8_t>;

struct Bytes {
  ByteVector data;
  Bytes& u8(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& s16(int32_t v) { return u16(static_cast<uint32_t>(v) & 0xFFFF); }
  Bytes& u24(uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& tag(const char* t) { return u8(t[0]).u8(t[1]).u8(t[2]).u8(t[3]); }
  Bytes& bytes(const ByteVector& b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  size_t size() const { return data.size(); }
  // Overwrites a 16/32-bit value already written.
  void put16(size_t at, uint32_t v) {
    data[at] = static_cast<uint8_t>(v >> 8);
    data[at + 1] = static_cast<uint8_t>(v);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, v >> 16);
    put16(at + 2, v);
  }
};

using Tables = std::map<std::string, ByteVector>;

// A table directory for tables laid out from `dataStart`; appends the table bytes to `body`.
inline void writeDirectory(Bytes& out, uint32_t version, const Tables& tables, Bytes& body,
                           uint32_t dataStart) {
  out.u32(version).u16(static_cast<uint32_t>(tables.size())).u16(0).u16(0).u16(0);
  for (const auto& [tag, data] : tables) {
    uint32_t offset = dataStart + static_cast<uint32_t>(body.size());
    out.tag(tag.c_str()).u32(0).u32(offset).u32(static_cast<uint32_t>(data.size()));
    body.bytes(data);
    while (body.size() % 4) body.u8(0);
  }
}

inline ByteVector sfnt(const Tables& tables, uint32_t version = 0x00010000) {
  Bytes out, body;
  uint32_t dataStart = 12 + 16 * static_cast<uint32_t>(tables.size());
  writeDirectory(out, version, tables, body, dataStart);
  return out.bytes(body.data).data;
}

// A TrueType collection of the faces; every face has its own directory and tables.
inline ByteVector collection(const std::vector<Tables>& faces) {
  Bytes out;
  uint32_t headerSize = 12 + 4 * static_cast<uint32_t>(faces.size());
  out.tag("ttcf").u32(0x00010000).u32(static_cast<uint32_t>(faces.size()));
  uint32_t directories = headerSize;
  std::vector<uint32_t> offsets;
  for (const Tables& t : faces) {
    offsets.push_back(directories);
    directories += 12 + 16 * static_cast<uint32_t>(t.size());
  }
  for (uint32_t o : offsets) out.u32(o);
  Bytes body;
  for (size_t i = 0; i < faces.size(); ++i) writeDirectory(out, 0x00010000, faces[i], body, directories);
  return out.bytes(body.data).data;
}

// The tables of a single sfnt font (to rebuild real fonts into collections).
inline Tables tablesOf(const ByteVector& font) {
  auto be = [&](size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | font.at(at + i);
    return v;
  };
  Tables tables;
  uint32_t count = be(4, 2);
  for (uint32_t i = 0; i < count; ++i) {
    size_t record = 12 + 16 * size_t{i};
    std::string tag(font.begin() + record, font.begin() + record + 4);
    uint32_t offset = be(record + 8, 4), length = be(record + 12, 4);
    tables[tag] = ByteVector(font.begin() + offset, font.begin() + offset + length);
  }
  return tables;
}

inline ByteVector headTable(uint32_t unitsPerEm, uint32_t macStyle = 0, uint32_t indexToLocFormat = 0,
                            uint32_t majorVersion = 1) {
  Bytes b;
  b.u16(majorVersion).u16(0).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x000B).u16(unitsPerEm).zeros(16);
  b.s16(-10).s16(-20).s16(900).s16(800).u16(macStyle).u16(8).s16(2).u16(indexToLocFormat).u16(0);
  return b.data;
}

inline ByteVector horizontalHeader(int32_t ascender, int32_t descender, int32_t lineGap,
                                   uint32_t longMetrics) {
  Bytes b;
  b.u32(0x00010000).s16(ascender).s16(descender).s16(lineGap).zeros(24).u16(longMetrics);
  return b.data;
}

// (advance, side bearing) pairs, then the bare side bearings of the glyphs after them.
inline ByteVector metricsTable(const std::vector<std::pair<uint32_t, int32_t>>& longMetrics,
                               const std::vector<int32_t>& bearings = {}) {
  Bytes b;
  for (auto [advance, bearing] : longMetrics) b.u16(advance).s16(bearing);
  for (int32_t bearing : bearings) b.s16(bearing);
  return b.data;
}

struct Os2Values {
  uint32_t version = 4;
  uint32_t weightClass = 400;
  int32_t typoAscender = 800, typoDescender = -200, typoLineGap = 90;
  int32_t xHeight = 500, capHeight = 700;
  uint32_t contrast = 0;
};

inline ByteVector os2Table(const Os2Values& v) {
  Bytes b;
  b.u16(v.version).s16(500).u16(v.weightClass).u16(5).s16(8);
  b.s16(11).s16(12).s16(13).s16(14).s16(21).s16(22).s16(23).s16(24).s16(31).s16(32).s16(0);  // 10 .. 30
  b.u8(2).u8(3).u8(4).u8(5).u8(v.contrast).zeros(5);                                         // panose at 32
  b.zeros(16).tag("TEST").u16(0).u16(0x20).u16(0xFFFF);                                      // to 68
  b.s16(v.typoAscender).s16(v.typoDescender).s16(v.typoLineGap).u16(900).u16(300).zeros(8);  // to 86
  b.s16(v.xHeight).s16(v.capHeight).u16(0).u16(32).u16(2);                                   // to 96
  return b.data;
}

// A format 4 subtable from segments (start, end, idDelta): idRangeOffset 0 when the segment lists no glyphs,
// else it points at the segment's `glyphs` (one per code from its start) in the glyph array.
struct Segment {
  uint32_t start, end;
  int32_t delta;
  std::vector<uint32_t> glyphs = {};
};

inline ByteVector cmapFormat4(const std::vector<Segment>& segments) {
  uint32_t n = static_cast<uint32_t>(segments.size());
  Bytes b;
  b.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
  for (const Segment& s : segments) b.u16(s.end);
  b.u16(0);
  for (const Segment& s : segments) b.u16(s.start);
  for (const Segment& s : segments) b.s16(s.delta);
  // idRangeOffset i points from its own position into the glyph array after the offsets.
  uint32_t arrayIndex = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (segments[i].glyphs.empty()) {
      b.u16(0);
    } else {
      b.u16(2 * (n - i) + 2 * arrayIndex);
      arrayIndex += static_cast<uint32_t>(segments[i].glyphs.size());
    }
  }
  for (const Segment& s : segments) {
    for (uint32_t g : s.glyphs) b.u16(g);
  }
  b.put16(2, static_cast<uint32_t>(b.size()));
  return b.data;
}

struct Group {
  uint32_t start, end, startGlyph;
};

inline ByteVector cmapFormat12(const std::vector<Group>& groups) {
  Bytes b;
  b.u16(12)
      .u16(0)
      .u32(16 + 12 * static_cast<uint32_t>(groups.size()))
      .u32(0)
      .u32(static_cast<uint32_t>(groups.size()));
  for (const Group& g : groups) b.u32(g.start).u32(g.end).u32(g.startGlyph);
  return b.data;
}

struct EncodingRecord {
  uint32_t platform, encoding;
  ByteVector subtable;
};

// A cmap with the records in the given order; records with the same subtable bytes still get their own copy.
inline ByteVector cmapTable(const std::vector<EncodingRecord>& records) {
  Bytes b;
  b.u16(0).u16(static_cast<uint32_t>(records.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(records.size());
  for (const EncodingRecord& r : records) {
    b.u16(r.platform).u16(r.encoding).u32(offset);
    offset += static_cast<uint32_t>(r.subtable.size());
  }
  for (const EncodingRecord& r : records) b.bytes(r.subtable);
  return b.data;
}

// The cmap of most fixtures: (3,1) format 4 mapping 'A'..'Z' to glyphs 1..26.
inline ByteVector simpleCmap() {
  return cmapTable({{3, 1, cmapFormat4({{0x41, 0x5A, -0x40}, {0xFFFF, 0xFFFF, 1}})}});
}

struct NameEntry {
  uint32_t platform, encoding, language, nameId;
  ByteVector string;
};

inline ByteVector utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) b.u16(c);
  return b.data;
}

inline ByteVector nameTable(const std::vector<NameEntry>& entries) {
  Bytes b;
  uint32_t count = static_cast<uint32_t>(entries.size());
  b.u16(0).u16(count).u16(6 + 12 * count);
  uint32_t offset = 0;
  for (const NameEntry& e : entries) {
    b.u16(e.platform)
        .u16(e.encoding)
        .u16(e.language)
        .u16(e.nameId)
        .u16(static_cast<uint32_t>(e.string.size()));
    b.u16(offset);
    offset += static_cast<uint32_t>(e.string.size());
  }
  for (const NameEntry& e : entries) b.bytes(e.string);
  return b.data;
}

// Format 2: single bytes 0x20..0x7F map to glyphs 1..96 through subheader 0; 0x8140 and 0x8141 map to 105 and
// 106 through the subheader of lead byte 0x81.
inline ByteVector cmapFormat2() {
  // subHeaderKeys: 0 for every byte but 0x81, which uses subheader 1 (offset 8).
  Bytes b;
  b.u16(2).u16(0).u16(0);
  for (int i = 0; i < 256; ++i) b.u16(i == 0x81 ? 8 : 0);
  // Subheader 0: bytes 0x20..0x7F, glyph array at [0]; subheader 1: low bytes 0x40..0x41, array at [96].
  size_t headers = b.size();
  b.u16(0x20).u16(96).s16(0).u16(0);
  b.u16(0x40).u16(2).s16(100).u16(0);
  // idRangeOffset counts from its own position: to array[0] for subheader 0, to array[96] for subheader 1.
  size_t array = b.size();
  b.put16(headers + 6, static_cast<uint32_t>(array - (headers + 6)));
  b.put16(headers + 14, static_cast<uint32_t>(array + 2 * 96 - (headers + 14)));
  for (int i = 0; i < 96; ++i) b.u16(i + 1);
  b.u16(5).u16(6);
  b.put16(2, static_cast<uint32_t>(b.size()));
  return b.data;
}

// A format 14 subtable: selector FE00 has a default range holding U+0041 and a non-default mapping of U+0041
// to glyph 77.
inline ByteVector variationSubtable() {
  Bytes b;
  b.u16(14).u32(0).u32(1);
  b.u24(0xFE00).u32(21).u32(29);
  b.u32(1).u24(0x41).u8(2);    // default ranges at 21
  b.u32(1).u24(0x41).u16(77);  // non-default mappings at 29
  b.put32(2, static_cast<uint32_t>(b.size()));
  return b.data;
}

inline ByteVector kernFormat0(const std::vector<std::array<int32_t, 3>>& pairs) {
  Bytes b;
  b.u16(0).u16(1);  // the older header, one subtable
  uint32_t n = static_cast<uint32_t>(pairs.size());
  b.u16(0).u16(14 + 6 * n).u16(0x0001).u16(n).u16(0).u16(0).u16(0);
  for (auto [l, r, v] : pairs) b.u16(l).u16(r).s16(v);
  return b.data;
}

// Format 2: left classes for glyphs 10..11, right classes for glyphs 20..21, a 2 × 2 value array.
inline ByteVector kernFormat2() {
  Bytes b;
  b.u16(0).u16(1);
  size_t s = b.size();
  b.u16(0).u16(0).u16(0x0201);
  b.u16(4).u16(0).u16(0).u16(0);  // rowWidth, left, right, array
  size_t left = b.size() - s;
  b.u16(10).u16(2).u16(0).u16(4);  // row offsets from the array start
  size_t right = b.size() - s;
  b.u16(20).u16(2).u16(0).u16(2);
  size_t array = b.size() - s;
  b.s16(-10).s16(-20).s16(-30).s16(-40);
  b.put16(s + 8, static_cast<uint32_t>(left));
  b.put16(s + 10, static_cast<uint32_t>(right));
  b.put16(s + 12, static_cast<uint32_t>(array));
  // Class values are byte offsets from the subtable start: the array's offset goes into the left classes.
  b.put16(s + left + 4, static_cast<uint32_t>(array));
  b.put16(s + left + 6, static_cast<uint32_t>(array + 4));
  b.put16(s + 2, static_cast<uint32_t>(b.size() - s));
  return b.data;
}

// A BASE table with a horizontal axis: tags ideo, romn; one script record (`script`) with ideo −120, romn 0.
inline ByteVector baseTable(const char* script) {
  Bytes b;
  b.u16(1).u16(0).u16(8).u16(0);
  b.u16(4).u16(14);                  // tag list at +4, script list at +14
  b.u16(2).tag("ideo").tag("romn");  // axis + 4
  b.u16(1).tag(script).u16(8);       // axis + 14: script table at list + 8
  b.u16(6).u16(0).u16(0);            // script table: BaseValues at +6, no default min/max, no langsys
  b.u16(0).u16(2).u16(8).u16(12);    // BaseValues: coords at +8, +12
  b.u16(1).s16(-120).u16(1).s16(0);
  return b.data;
}

// --- OpenType layout tables (GSUB, GPOS, GDEF)

// A table whose 16- or 32-bit offsets point at child tables laid out after it; every offset counts from the
// start of the table that holds it, as the layout tables' offsets do.
struct OffsetTable {
  Bytes head;
  struct Link {
    size_t at;
    std::shared_ptr<OffsetTable> child;
    int width;
  };
  std::vector<Link> links;

  OffsetTable& u16(uint32_t v) {
    head.u16(v);
    return *this;
  }
  OffsetTable& s16(int32_t v) {
    head.s16(v);
    return *this;
  }
  OffsetTable& u32(uint32_t v) {
    head.u32(v);
    return *this;
  }
  OffsetTable& tag(const char* t) {
    head.tag(t);
    return *this;
  }
  OffsetTable& glyphs(const std::vector<uint32_t>& values) {
    for (uint32_t v : values) head.u16(v);
    return *this;
  }
  OffsetTable& offset(const OffsetTable& child) { return link(child, 2); }
  OffsetTable& offset32(const OffsetTable& child) { return link(child, 4); }
  OffsetTable& null() { return u16(0); }
  OffsetTable& link(const OffsetTable& child, int width) {
    links.push_back({head.size(), std::make_shared<OffsetTable>(child), width});
    width == 2 ? head.u16(0) : head.u32(0);
    return *this;
  }
  ByteVector build() const {
    Bytes out;
    out.bytes(head.data);
    for (const Link& l : links) {
      const uint32_t at = static_cast<uint32_t>(out.size());
      l.width == 2 ? out.put16(l.at, at) : out.put32(l.at, at);
      out.bytes(l.child->build());
    }
    return out.data;
  }
};

inline OffsetTable coverage1(const std::vector<uint32_t>& glyphs) {
  OffsetTable t;
  t.u16(1).u16(static_cast<uint32_t>(glyphs.size())).glyphs(glyphs);
  return t;
}

// Ranges (start, end, start coverage index).
inline OffsetTable coverage2(const std::vector<std::array<uint32_t, 3>>& ranges) {
  OffsetTable t;
  t.u16(2).u16(static_cast<uint32_t>(ranges.size()));
  for (const auto& r : ranges) t.u16(r[0]).u16(r[1]).u16(r[2]);
  return t;
}

inline OffsetTable classDef1(uint32_t start, const std::vector<uint32_t>& classes) {
  OffsetTable t;
  t.u16(1).u16(start).u16(static_cast<uint32_t>(classes.size())).glyphs(classes);
  return t;
}

// Ranges (start, end, class).
inline OffsetTable classDef2(const std::vector<std::array<uint32_t, 3>>& ranges) {
  OffsetTable t;
  t.u16(2).u16(static_cast<uint32_t>(ranges.size()));
  for (const auto& r : ranges) t.u16(r[0]).u16(r[1]).u16(r[2]);
  return t;
}

struct LayoutLanguage {
  const char* tag;
  std::vector<uint32_t> features;
  uint32_t required = 0xFFFF;
};

struct LayoutScript {
  const char* tag;
  std::vector<uint32_t> defaultFeatures;  // the DefaultLangSys
  std::vector<LayoutLanguage> languages = {};
  bool hasDefault = true;
};

struct LayoutFeature {
  const char* tag;
  std::vector<uint32_t> lookups;
};

struct LayoutLookup {
  uint32_t type;
  uint32_t flag;
  std::vector<OffsetTable> subtables;
  uint32_t markFilteringSet = 0;
};

inline OffsetTable langSys(const std::vector<uint32_t>& features, uint32_t required) {
  OffsetTable t;
  t.u16(0).u16(required).u16(static_cast<uint32_t>(features.size())).glyphs(features);
  return t;
}

// A GSUB or GPOS table (version 1.0).
inline ByteVector layoutTable(const std::vector<LayoutScript>& scripts,
                              const std::vector<LayoutFeature>& features,
                              const std::vector<LayoutLookup>& lookups) {
  OffsetTable scriptList;
  scriptList.u16(static_cast<uint32_t>(scripts.size()));
  for (const LayoutScript& s : scripts) {
    OffsetTable script;
    if (s.hasDefault)
      script.offset(langSys(s.defaultFeatures, 0xFFFF));
    else
      script.null();
    script.u16(static_cast<uint32_t>(s.languages.size()));
    for (const LayoutLanguage& l : s.languages) script.tag(l.tag).offset(langSys(l.features, l.required));
    scriptList.tag(s.tag).offset(script);
  }
  OffsetTable featureList;
  featureList.u16(static_cast<uint32_t>(features.size()));
  for (const LayoutFeature& f : features) {
    OffsetTable feature;
    feature.u16(0).u16(static_cast<uint32_t>(f.lookups.size())).glyphs(f.lookups);
    featureList.tag(f.tag).offset(feature);
  }
  OffsetTable lookupList;
  lookupList.u16(static_cast<uint32_t>(lookups.size()));
  for (const LayoutLookup& l : lookups) {
    OffsetTable lookup;
    lookup.u16(l.type).u16(l.flag).u16(static_cast<uint32_t>(l.subtables.size()));
    for (const OffsetTable& sub : l.subtables) lookup.offset(sub);
    if (l.flag & 0x10) lookup.u16(l.markFilteringSet);
    lookupList.offset(lookup);
  }
  OffsetTable table;
  table.u32(0x00010000).offset(scriptList).offset(featureList).offset(lookupList);
  return table.build();
}

// One script ('latn' unless named) whose default language system lists every feature in order.
inline ByteVector simpleLayout(const std::vector<LayoutFeature>& features,
                               const std::vector<LayoutLookup>& lookups, const char* script = "latn") {
  std::vector<uint32_t> all;
  for (uint32_t i = 0; i < features.size(); ++i) all.push_back(i);
  return layoutTable({{script, all}}, features, lookups);
}

// GDEF version 1.2: glyph classes, and optionally ligature carets, mark attachment classes and mark glyph
// sets.
struct GdefParts {
  std::optional<OffsetTable> glyphClasses;
  std::optional<OffsetTable> ligatureCarets;
  std::optional<OffsetTable> markAttachClasses;
  std::optional<OffsetTable> markGlyphSets;
};

inline ByteVector gdefTable(const GdefParts& p) {
  OffsetTable t;
  t.u32(0x00010002);
  for (const auto* part : {&p.glyphClasses, (const std::optional<OffsetTable>*)nullptr, &p.ligatureCarets,
                           &p.markAttachClasses, &p.markGlyphSets}) {
    if (part && *part)
      t.offset(**part);
    else
      t.null();
  }
  return t.build();
}

// A MarkGlyphSetsDef of coverage tables.
inline OffsetTable markGlyphSets(const std::vector<OffsetTable>& sets) {
  OffsetTable t;
  t.u16(1).u16(static_cast<uint32_t>(sets.size()));
  for (const OffsetTable& s : sets) t.offset32(s);
  return t;
}

inline OffsetTable anchor(int32_t x, int32_t y, uint32_t format = 1) {
  OffsetTable t;
  t.u16(format).s16(x).s16(y);
  return t;
}

// The smallest font a face opens: head and a cmap.
inline Tables minimalFont(uint32_t unitsPerEm = 1000) {
  return {{"head", headTable(unitsPerEm)}, {"cmap", simpleCmap()}};
}

// An allocator that counts live blocks and can be told to fail from the nth request on.
struct CountingAllocator {
  fontengine::EngineAllocator base{alloc, resize, release, query};
  int live = 0;
  int requests = 0;
  int failFrom = -1;     // every request from this one on is refused
  int failAt = -1;       // only this request is refused
  uint32_t answers = 0;  // bit n: the capability query answers 1 to option n

  static CountingAllocator* self(fontengine::EngineAllocator* a) {
    return reinterpret_cast<CountingAllocator*>(a);
  }
  static bool refuse(CountingAllocator* c) {
    const int n = c->requests++;
    return (c->failFrom >= 0 && n >= c->failFrom) || n == c->failAt;
  }
  static void* alloc(fontengine::EngineAllocator* a, size_t size) {
    CountingAllocator* c = self(a);
    if (refuse(c)) return nullptr;
    ++c->live;
    return std::malloc(size ? size : 1);
  }
  static void* resize(fontengine::EngineAllocator* a, void* block, size_t size) {
    CountingAllocator* c = self(a);
    if (refuse(c)) return nullptr;
    if (!block) ++c->live;
    return std::realloc(block, size ? size : 1);
  }
  static void release(fontengine::EngineAllocator* a, void* block) {
    if (block) --self(a)->live;
    std::free(block);
  }
  static int query(fontengine::EngineAllocator* a, int option) {
    return option >= 0 && option < 32 ? static_cast<int>(self(a)->answers >> option & 1) : 0;
  }
};

}  // namespace fonttest
