// The OpenType layout driver: picks the features a script and language system offer, turns the requested
// feature tags into lookups in lookup-list order, walks the run once per lookup, skips the glyphs the lookup
// flags and GDEF exclude, and hands each glyph to the lookup's subtables until one applies. The subtables are
// gsub.cpp and gpos.cpp; the face queries on the same tables (scripts, lookups present, ligature carets, the
// tool-built check) live here too. Every table is read through its reader on each access.
#include <algorithm>
#include <cstring>

#include "text/engine/fontengine/face/name_table.h"
#include "text/engine/fontengine/face/opentype_layout.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

constexpr uint32_t kTagDflt = fontTag('D', 'F', 'L', 'T');
constexpr uint32_t kTagDfltLanguage = fontTag('d', 'f', 'l', 't');
constexpr uint32_t kTagVert = fontTag('v', 'e', 'r', 't');
// A spent budget: the rest of the call's lookups are skipped.
constexpr EngineError kBudgetSpent = layoutFailure(0x850, kKindGlyphProgram);

struct FeatureRecord {
  uint32_t tag;
  uint32_t lookupCount;
  uint16_t* lookups;  // ascending
};

struct FeatureSelection {
  int64_t lookupList;
  uint32_t script;
  uint32_t language;
  uint32_t featureCount;
  FeatureRecord* features;
  EngineAllocator* allocator;
};

struct LookupSelection {
  uint32_t lookupCount;
  int64_t* offsets;
  uint32_t* requests;
  EngineAllocator* allocator;
};

// A cleared selection record with its allocator; none, with the site's code, for missing arguments or memory.
template <typename Selection>
Selection* newSelection(EngineAllocator* allocator, EngineError* status, bool argumentsPresent,
                        uint32_t argumentSite, uint32_t memorySite) {
  if (!allocator || !argumentsPresent) {
    setEngineError(status, layoutFailure(argumentSite, kKindArgument));
    return nullptr;
  }
  auto* s = allocRecord<Selection>(allocator);
  if (!s) {
    setEngineError(status, layoutFailure(memorySite, kKindOutOfMemory));
    return nullptr;
  }
  s->allocator = allocator;
  return s;
}

void releaseFeatureSelection(FeatureSelection* s) {
  if (!s) return;
  for (uint32_t i = 0; i < s->featureCount; ++i) releaseBlock(s->allocator, s->features[i].lookups);
  releaseBlock(s->allocator, s->features);
  releaseBlock(s->allocator, s);
}

void releaseLookupSelection(LookupSelection* s) {
  if (!s) return;
  releaseBlock(s->allocator, s->offsets);
  releaseBlock(s->allocator, s->requests);
  releaseBlock(s->allocator, s);
}

// Whether the record's lookups are wanted: its tag is requested and no earlier record had it (the lookup
// selection takes the first record of each tag; `taken` marks the requests already served). Only those are
// read, so a language system that lists large features many times costs no more than the requests.
bool lookupsWanted(uint32_t tag, const uint32_t* tags, uint32_t tagCount, uint8_t* taken) {
  bool wanted = false;
  for (uint32_t i = 0; i < tagCount; ++i) {
    if (tags[i] != tag || tag == 0) continue;
    wanted |= !taken[i];
    taken[i] = 1;
  }
  return wanted;
}

void readFeature(EngineAllocator* allocator, EngineError* status, ByteSource* table, int64_t featureList,
                 uint32_t index, FeatureSelection* s, const uint32_t* tags, uint32_t tagCount,
                 uint8_t* taken) {
  FeatureRecord* out = &s->features[s->featureCount];
  *out = {};
  if (index >= layout_read::u16(table, status, featureList)) return;
  const uint32_t tag = layout_read::u32(table, status, featureList + 2 + 6 * int64_t{index});
  const bool wanted = lookupsWanted(tag, tags, tagCount, taken);
  out->tag = tag;
  if (!wanted) return;
  const int64_t feature = featureList + layout_read::u16(table, status, featureList + 6 + 6 * int64_t{index});
  const uint32_t count = layout_read::u16(table, status, feature + 2);
  if (count == 0) return;
  auto* lookups = static_cast<uint16_t*>(allocator->alloc(allocator, sizeof(uint16_t) * count));
  if (!lookups) {
    setEngineError(status, layoutFailure(0x9A, kKindOutOfMemory));
    return;
  }
  for (uint32_t k = 0; k < count; ++k)
    lookups[k] = static_cast<uint16_t>(layout_read::u16(table, status, feature + 4 + 2 * k));
  // Fonts list them in order; a font that does not is sorted (a sort that stays fast on hostile counts).
  if (!std::is_sorted(lookups, lookups + count)) std::sort(lookups, lookups + count);
  out->lookups = lookups;
  out->lookupCount = count;
}

FeatureSelection* buildFeatureSelection(EngineAllocator* allocator, EngineError* status, ByteSource* table,
                                        uint32_t script, uint32_t language, int addVert, const uint32_t* tags,
                                        uint32_t tagCount) {
  auto* s = newSelection<FeatureSelection>(allocator, status, table != nullptr, 0x16D, 0x174);
  if (!s) return nullptr;
  s->script = script;
  s->language = language;
  const int64_t scriptList = layout_read::u16(table, status, 4);
  const int64_t featureList = layout_read::u16(table, status, 6);
  s->lookupList = layout_read::u16(table, status, 8);
  const int64_t found = scriptList ? findScriptTable(table, status, scriptList, script, 1) : 0;
  if (!found) return s;
  const int64_t scriptTable = scriptList + found;
  int64_t langSys = 0;
  if (language != kTagDfltLanguage) {
    const uint32_t count = layout_read::u16(table, status, scriptTable + 2);
    for (uint32_t i = 0; i < count; ++i) {
      if (layout_read::u32(table, status, scriptTable + 4 + 6 * int64_t{i}) == language) {
        langSys = layout_read::u16(table, status, scriptTable + 8 + 6 * int64_t{i});
        break;
      }
    }
  }
  if (!langSys) langSys = layout_read::u16(table, status, scriptTable);
  if (!langSys) return s;
  langSys += scriptTable;
  // The required feature index (at + 2) brings nothing: a feature runs only when it is asked for.
  const uint32_t count = layout_read::u16(table, status, langSys + 4);
  if (count == 0 && !addVert) return s;
  s->features = static_cast<FeatureRecord*>(allocator->alloc(allocator, sizeof(FeatureRecord) * (count + 1)));
  if (!s->features) {
    setEngineError(status, layoutFailure(0x121, kKindOutOfMemory));
    return s;
  }
  auto* taken = static_cast<uint8_t*>(allocator->alloc(allocator, tagCount ? tagCount : 1));
  if (!taken) {
    setEngineError(status, layoutFailure(0x121, kKindOutOfMemory));
    return s;
  }
  std::memset(taken, 0, tagCount);
  bool haveVert = false;
  for (uint32_t j = 0; j < count; ++j) {
    readFeature(allocator, status, table, featureList,
                layout_read::u16(table, status, langSys + 6 + 2 * int64_t{j}), s, tags, tagCount, taken);
    haveVert |= s->features[j].tag == kTagVert;
    s->featureCount = j + 1;
  }
  if (addVert && !haveVert) {
    const uint32_t total = layout_read::u16(table, status, featureList);
    for (uint32_t i = 0; i < total; ++i) {
      if (layout_read::u32(table, status, featureList + 2 + 6 * int64_t{i}) != kTagVert) continue;
      if (count == 0xFFFF) {
        setEngineError(status, layoutFailure(0x151, kKindMalformed));
        break;
      }
      readFeature(allocator, status, table, featureList, i, s, tags, tagCount, taken);
      s->featureCount = count + 1;
      break;
    }
  }
  releaseBlock(allocator, taken);
  return s;
}

LookupSelection* buildLookupSelection(EngineAllocator* allocator, EngineError* status, ByteSource* table,
                                      const FeatureSelection* selection, const uint32_t* tags,
                                      uint32_t tagCount) {
  auto* s = newSelection<LookupSelection>(allocator, status, selection != nullptr, 0x1B0, 0x1B7);
  if (!s) return nullptr;
  // Each pair is one 64-bit key: lookup index, then the order it was added in, so that sorting the keys sorts
  // by lookup index and keeps request order among equal indices; the request position rides in a second
  // array.
  uint64_t total = 0;
  for (uint32_t i = 0; i < tagCount; ++i) {
    if (!tags[i]) continue;
    for (uint32_t f = 0; f < selection->featureCount; ++f) {
      if (selection->features[f].tag == tags[i]) {
        total += selection->features[f].lookupCount;
        break;
      }
    }
  }
  if (total == 0) return s;
  auto* keys = static_cast<uint64_t*>(allocator->alloc(allocator, sizeof(uint64_t) * total));
  auto* from = static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * total));
  if (!keys || !from) {
    setEngineError(status, layoutFailure(0x1DD, kKindOutOfMemory));
    releaseBlock(allocator, keys);
    releaseBlock(allocator, from);
    return s;
  }
  uint32_t n = 0;
  uint32_t contributors = 0;
  for (uint32_t i = 0; i < tagCount; ++i) {
    if (!tags[i]) continue;
    for (uint32_t f = 0; f < selection->featureCount; ++f) {
      const FeatureRecord& r = selection->features[f];
      if (r.tag != tags[i]) continue;
      contributors += r.lookupCount ? 1 : 0;
      for (uint32_t k = 0; k < r.lookupCount; ++k) {
        keys[n] = uint64_t{r.lookups[k]} << 32 | n;
        from[n] = i;
        ++n;
      }
      break;
    }
  }
  if (contributors > 1) std::sort(keys, keys + n);
  s->offsets = static_cast<int64_t*>(allocator->alloc(allocator, sizeof(int64_t) * n));
  s->requests = static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * n));
  if (!s->offsets || !s->requests) {
    setEngineError(status, layoutFailure(0x1FD, kKindOutOfMemory));
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      // A lookup index beyond the LookupList names no lookup: it is left out rather than read from whatever
      // follows the list.
      const int64_t offset = lookupOffset(table, status, static_cast<uint32_t>(keys[k] >> 32));
      if (!offset) continue;
      s->offsets[s->lookupCount] = offset;
      s->requests[s->lookupCount] = from[static_cast<uint32_t>(keys[k])];
      ++s->lookupCount;
    }
  }
  releaseBlock(allocator, keys);
  releaseBlock(allocator, from);
  return s;
}

bool allClusterStarts(const LayoutContext* c) {
  for (int32_t i = c->rangeStart; i < c->rangeEnd; ++i) {
    if (!isClusterStart(c, i)) return false;
  }
  return true;
}

int32_t applyLayoutLookups(LayoutContext* c, const LookupSelection* selection) {
  int gposMarksChecked = 0;
  int gposMarksSkipped = 0;
  for (uint32_t g = 0; g < selection->lookupCount;) {
    // Equal consecutive offsets (one lookup brought by several features) run once with all their requests.
    uint32_t groupEnd = g + 1;
    while (groupEnd < selection->lookupCount && selection->offsets[groupEnd] == selection->offsets[g]) {
      ++groupEnd;
    }
    const int64_t lookup = selection->offsets[g];
    c->requests = selection->requests + g;
    c->requestCount = groupEnd - g;
    g = groupEnd;

    // A font may bring many lookups: each costs the budget once, besides its subtable tries.
    if (!spendBudget(c, 1)) return c->rangeEnd;
    const LookupHeader header = readLookupHeader(c->table, c->status, lookup);
    if (c->tableTag == kTagGpos && header.type >= 4 && header.type <= 6) {
      if (!gposMarksChecked) {
        gposMarksChecked = 1;
        gposMarksSkipped = allClusterStarts(c);
      }
      if (gposMarksSkipped) continue;
    }
    c->lookupFlag = header.flag;
    c->markFilteringSet = header.markFilteringSet;
    for (int32_t m = c->rangeStart; m < c->rangeEnd;) {
      if (c->budget->exhausted) return c->rangeEnd;
      if (header.subtableCount == 0 || shouldSkipGlyph(c, m)) {
        ++m;
        continue;
      }
      bool applied = false;
      for (uint32_t j = 0; j < header.subtableCount && !applied; ++j) {
        if (!spendBudget(c, 1)) return c->rangeEnd;
        c->position = m;
        c->coverage = kNotCovered;
        c->subtable = lookup + layout_read::u16(c->table, c->status, lookup + 6 + 2 * int64_t{j});
        const SubtableResult r = dispatchLookupSubtable(c, header.type);
        if (!r.applied) continue;
        applied = true;
        c->contextEnd += r.growth;
        c->rangeEnd += r.growth;
        if (r.growth > 0 && (failed(c->status) || GlyphBuffer::status(c->run) != 0)) return c->rangeEnd;
        // Every handler moves on; a nested shrink that would bring the walk back still moves one glyph.
        m = r.next > m ? r.next : m + 1;
      }
      if (!applied) ++m;
    }
  }
  return c->rangeEnd;
}

}  // namespace

// --- shared readers

namespace {

// The 6-byte range record (start, end, value) of a sorted array of `count` at `records` whose range holds the
// glyph, or −1.
int64_t findRangeRecord(ByteSource* table, EngineError* status, uint32_t glyph, int64_t records,
                        uint32_t count) {
  int64_t lo = 0, hi = int64_t{count} - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const int64_t record = records + 6 * mid;
    const uint32_t start = layout_read::u16(table, status, record),
                   end = layout_read::u16(table, status, record + 2);
    if (glyph < start)
      hi = mid - 1;
    else if (glyph > end)
      lo = mid + 1;
    else
      return record;
  }
  return -1;
}

}  // namespace

uint32_t coverageIndex(ByteSource* table, EngineError* status, uint32_t glyph, int64_t coverage) {
  const uint32_t format = layout_read::u16(table, status, coverage);
  const uint32_t count = layout_read::u16(table, status, coverage + 2);
  int64_t lo = 0, hi = int64_t{count} - 1;
  if (format == 1) {
    while (lo <= hi) {
      const int64_t mid = (lo + hi) / 2;
      const uint32_t g = layout_read::u16(table, status, coverage + 4 + 2 * mid);
      if (g == glyph) return static_cast<uint32_t>(mid);
      if (g < glyph)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return kNotCovered;
  }
  if (format == 2) {
    const int64_t record = findRangeRecord(table, status, glyph, coverage + 4, count);
    if (record < 0) return kNotCovered;
    return (layout_read::u16(table, status, record + 4) + glyph - layout_read::u16(table, status, record)) &
           0xFFFF;
  }
  setEngineError(status, layoutFailure(0x295, kKindUnsupported));
  return kNotCovered;
}

uint32_t classValue(ByteSource* table, EngineError* status, uint32_t glyph, int64_t classDef) {
  const uint32_t format = layout_read::u16(table, status, classDef);
  if (format == 1) {
    const uint32_t start = layout_read::u16(table, status, classDef + 2),
                   count = layout_read::u16(table, status, classDef + 4);
    if (glyph < start || glyph - start >= count) return 0;
    return layout_read::u16(table, status, classDef + 6 + 2 * int64_t{glyph - start});
  }
  if (format == 2) {
    const int64_t record =
        findRangeRecord(table, status, glyph, classDef + 4, layout_read::u16(table, status, classDef + 2));
    return record < 0 ? 0 : layout_read::u16(table, status, record + 4);
  }
  setEngineError(status, layoutFailure(0x2C8, kKindUnsupported));
  return 0;
}

int64_t findScriptTable(ByteSource* table, EngineError* status, int64_t scriptList, uint32_t script,
                        int defaultFallback) {
  const uint32_t count = layout_read::u16(table, status, scriptList);
  int64_t fallback = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t tag = layout_read::u32(table, status, scriptList + 2 + 6 * int64_t{i});
    const int64_t offset = layout_read::u16(table, status, scriptList + 6 + 6 * int64_t{i});
    if (tag == script) return offset;
    if (tag == kTagDflt) fallback = offset;
  }
  return defaultFallback ? fallback : 0;
}

bool readAnchor(ByteSource* table, EngineError* status, int64_t anchor, AnchorPoint* out) {
  const uint32_t format = layout_read::u16(table, status, anchor);
  if (format < 1 || format > 3) {
    setEngineError(status, layoutFailure(0x52C, kKindMalformed));
    return false;
  }
  out->x = layout_read::s16(table, status, anchor + 2);
  out->y = layout_read::s16(table, status, anchor + 4);
  return true;
}

LookupHeader readLookupHeader(ByteSource* table, EngineError* status, int64_t lookup) {
  LookupHeader h{};
  h.type = layout_read::u16(table, status, lookup);
  h.flag = layout_read::u16(table, status, lookup + 2);
  h.subtableCount = layout_read::u16(table, status, lookup + 4);
  h.markFilteringSet = (h.flag & 0x10)
                           ? layout_read::u16(table, status, lookup + 6 + 2 * int64_t{h.subtableCount})
                           : kNotCovered;
  return h;
}

int64_t lookupOffset(ByteSource* table, EngineError* status, uint32_t index) {
  const int64_t lookupList = layout_read::u16(table, status, 8);
  if (!lookupList || index >= layout_read::u16(table, status, lookupList)) return 0;
  return lookupList + layout_read::u16(table, status, lookupList + 2 + 2 * int64_t{index});
}

// --- the run

uint32_t runGlyph(const LayoutContext* c, int32_t i) {
  return static_cast<uint32_t>(GlyphBuffer::glyph(c->run, i)) & 0xFFFF;
}

bool isClusterStart(const LayoutContext* c, int32_t i) {
  return SourceMark::isAtomStart(GlyphBuffer::sourceMark(c->run, i));
}

uint32_t glyphClass(const LayoutContext* c, uint32_t glyph) {
  if (!c->gdef) return 0;
  const GlyphClassCache* cache = c->classCache;
  if (cache && glyph >= cache->start && glyph <= cache->end) return cache->glyphClass;
  const int64_t classDef = layout_read::u16(c->gdef, c->status, 4);
  return classDef ? classValue(c->gdef, c->status, glyph, classDef) : 0;
}

bool shouldSkipGlyph(const LayoutContext* c, int32_t position) {
  if (!c->gdef || (c->lookupFlag & 0xFF1E) == 0) return false;
  const uint32_t glyph = runGlyph(c, position);
  const uint32_t cls = glyphClass(c, glyph);
  if (cls == 1) return (c->lookupFlag & 0x2) != 0;
  if (cls == 2) return (c->lookupFlag & 0x4) != 0;
  if (cls != 3) return false;
  if (c->lookupFlag & 0x8) return true;
  if (c->lookupFlag & 0x10) {
    const int64_t sets = layout_read::u16(c->gdef, c->status, 12);
    if (!sets) return true;
    if (layout_read::u16(c->gdef, c->status, sets) != 1 ||
        c->markFilteringSet >= layout_read::u16(c->gdef, c->status, sets + 2)) {
      setEngineError(c->status, layoutFailure(0x31D, kKindMalformed));
      return true;
    }
    const int64_t coverage =
        sets + layout_read::u32(c->gdef, c->status, sets + 4 + 4 * int64_t{c->markFilteringSet});
    if (coverageIndex(c->gdef, c->status, glyph, coverage) == kNotCovered) return true;
  }
  const uint32_t attachType = c->lookupFlag >> 8;
  if (attachType == 0) return false;
  const int64_t attachClassDef = layout_read::u16(c->gdef, c->status, 10);
  const uint32_t attachClass = attachClassDef ? classValue(c->gdef, c->status, glyph, attachClassDef) : 0;
  return attachClass != attachType;
}

int32_t nextUnskipped(const LayoutContext* c, int32_t from, int32_t limit) {
  for (int32_t q = from + 1; q < limit; ++q) {
    if (!shouldSkipGlyph(c, q)) return q;
  }
  return -1;
}

int32_t previousUnskipped(const LayoutContext* c, int32_t from, int32_t limit) {
  for (int32_t q = from - 1; q >= limit && q >= 0; --q) {
    if (!shouldSkipGlyph(c, q)) return q;
  }
  return -1;
}

bool allowedByFilter(const LayoutContext* c, const int32_t* positions, uint32_t count) {
  if (!c->filter || !c->filter->decide) return true;
  return c->filter->decide(c->filter, c->run, positions, count, c->requests, c->requestCount) != 0;
}

bool spendBudget(const LayoutContext* c, int64_t units) {
  LayoutBudget* b = c->budget;
  if (b->exhausted) return false;
  b->remaining -= units;
  if (b->remaining < 0) {
    b->exhausted = 1;
    setEngineError(c->status, kBudgetSpent);
    return false;
  }
  return true;
}

bool PositionList::reserve(EngineAllocator* from, EngineError* status, uint32_t n) {
  if (n <= kFixedPositions) {
    items = fixed;
    return true;
  }
  allocator = from;
  items = static_cast<int32_t*>(from->alloc(from, sizeof(int32_t) * n));
  if (!items) setEngineError(status, layoutFailure(0x40A, kKindOutOfMemory));
  return items != nullptr;
}

PositionList::~PositionList() {
  if (allocator && items != fixed) releaseBlock(allocator, items);
}

// --- the GDEF class cache

GlyphClassCache* GlyphClassCache::build(EngineAllocator* allocator, EngineError* status, ByteSource* gdef) {
  if (!gdef) return nullptr;
  const int64_t classDef = layout_read::u16(gdef, status, 4);
  if (!classDef || layout_read::u16(gdef, status, classDef) != 2 ||
      layout_read::u16(gdef, status, classDef + 2) == 0)
    return nullptr;
  auto* cache = allocRecord<GlyphClassCache>(allocator);
  if (!cache) {
    setEngineError(status, layoutFailure(0x2E5, kKindOutOfMemory));
    return nullptr;
  }
  cache->allocator = allocator;
  cache->start = static_cast<uint16_t>(layout_read::u16(gdef, status, classDef + 4));
  cache->end = static_cast<uint16_t>(layout_read::u16(gdef, status, classDef + 6));
  cache->glyphClass = static_cast<uint16_t>(layout_read::u16(gdef, status, classDef + 8));
  return cache;
}

void GlyphClassCache::release(GlyphClassCache* cache) {
  if (cache) releaseBlock(cache->allocator, cache);
}

// --- dispatch

SubtableResult dispatchLookupSubtable(LayoutContext* c, uint32_t type) {
  const SubtableResult none{0, c->position + 1, 0};
  const bool gsub = c->tableTag == kTagGsub;
  uint32_t format = layout_read::u16(c->table, c->status, c->subtable);
  if ((gsub && type == 7) || (!gsub && type == 9)) {
    if (format != 1) {
      setEngineError(c->status, layoutFailure(0x81B, kKindUnsupported));
      return none;
    }
    type = layout_read::u16(c->table, c->status, c->subtable + 2);
    c->subtable += layout_read::u32(c->table, c->status, c->subtable + 4);
    format = layout_read::u16(c->table, c->status, c->subtable);
    // An extension must not lead to another extension.
    if ((gsub && type == 7) || (!gsub && type == 9)) type = 0;
  }
  enum Handler {
    kNone,
    kSingleSub,
    kMultiple,
    kAlternate,
    kLigature,
    kContext,
    kChaining,
    kSinglePos,
    kPair,
    kCursive,
    kMark
  };
  Handler h = kNone;
  if (gsub) {
    if (type == 1 && (format == 1 || format == 2))
      h = kSingleSub;
    else if (type == 2 && format == 1)
      h = kMultiple;
    else if (type == 3 && format == 1)
      h = kAlternate;
    else if (type == 4 && format == 1)
      h = kLigature;
    else if (type == 5 && format >= 1 && format <= 3)
      h = kContext;
    else if (type == 6 && format >= 1 && format <= 3)
      h = kChaining;
  } else {
    if (type == 1 && (format == 1 || format == 2))
      h = kSinglePos;
    else if (type == 2 && (format == 1 || format == 2))
      h = kPair;
    else if (type == 3 && format == 1)
      h = kCursive;
    else if (type >= 4 && type <= 6 && format == 1)
      h = kMark;
    else if (type == 7 && format >= 1 && format <= 3)
      h = kContext;
    else if (type == 8 && format >= 1 && format <= 3)
      h = kChaining;
  }
  if (h == kNone) {
    setEngineError(c->status, layoutFailure(0x81B, kKindUnsupported));
    return none;
  }
  if (h == kMark && isClusterStart(c, c->position)) return none;
  if (format != 3 || (h != kContext && h != kChaining)) {
    c->coverage = coverageIndex(c->table, c->status, runGlyph(c, c->position),
                                c->subtable + layout_read::u16(c->table, c->status, c->subtable + 2));
    if (c->coverage == kNotCovered) return none;
  }
  switch (h) {
    case kSingleSub:
      return applySingleSubstitution(c, format);
    case kMultiple:
      return applyMultipleSubstitution(c);
    case kAlternate:
      return applyAlternateSubstitution(c);
    case kLigature:
      return applyLigatureSubstitution(c);
    case kContext:
      return applyContext(c, format);
    case kChaining:
      return applyChainingContext(c, format);
    case kSinglePos:
      return applySingleAdjustment(c, format);
    case kPair:
      return applyPairAdjustment(c, format);
    case kCursive:
      return applyCursiveAttachment(c);
    case kMark:
      return applyMarkAttachment(c, type);
    case kNone:
      break;
  }
  return none;
}

// --- face queries

uint32_t FontFace::hasScript(EngineError* status, FontFace* face, int gsub, uint32_t script) {
  ByteSource* table = face ? (gsub ? face->tables.GSUB : face->tables.GPOS) : nullptr;
  if (!table) return 0;
  const int64_t scriptList = layout_read::u16(table, status, 4);
  if (!scriptList) return 0;
  return findScriptTable(table, status, scriptList, script, 0) != 0;
}

uint32_t FontFace::hasLayoutLookups(FontFace* face, EngineError* status, uint32_t tableTag, uint32_t script,
                                    uint32_t language, const uint32_t* features, uint32_t featureCount) {
  if ((tableTag != kTagGsub && tableTag != kTagGpos) || featureCount == 0 || !features || !face) {
    setEngineError(status, engineErrorCode(0x379, 0x06, kKindArgument));
    return 0;
  }
  ByteSource* table = tableTag == kTagGsub ? face->tables.GSUB : face->tables.GPOS;
  if (!table) return 0;
  const int addVert = tableTag == kTagGsub && !face->tables.CFF;
  FeatureSelection* selection = buildFeatureSelection(face->allocator, status, table, script, language,
                                                      addVert, features, featureCount);
  LookupSelection* lookups =
      selection ? buildLookupSelection(face->allocator, status, table, selection, features, featureCount)
                : nullptr;
  const uint32_t result = lookups && lookups->lookupCount > 0;
  releaseLookupSelection(lookups);
  releaseFeatureSelection(selection);
  return result;
}

int32_t FontFace::applyLayout(FontFace* face, uint32_t tableTag, uint32_t script, uint32_t language,
                              const uint32_t* features, uint32_t featureCount, GlyphBuffer* run,
                              int32_t contextStart, int32_t contextEnd, int32_t rangeStart, int32_t rangeEnd,
                              LayoutFilter* filter) {
  if (!run) return rangeEnd;
  EngineError status = 0;
  EngineAllocator* allocator = GlyphBuffer::allocator(run);
  const int32_t count = GlyphBuffer::count(run);
  ByteSource* table = !face                  ? nullptr
                      : tableTag == kTagGsub ? face->tables.GSUB
                      : tableTag == kTagGpos ? face->tables.GPOS
                                             : nullptr;
  const bool boundsOk = contextStart >= 0 && contextStart <= rangeStart && rangeStart <= rangeEnd &&
                        rangeEnd <= contextEnd && contextEnd <= count;
  if (!face || !allocator || (tableTag != kTagGsub && tableTag != kTagGpos) || !boundsOk) {
    GlyphBuffer::setStatus(run, layoutFailure(0x846, kKindArgument));
    return rangeEnd;
  }
  if (!table || !features || featureCount == 0 || rangeStart == rangeEnd) return rangeEnd;
  const int addVert = tableTag == kTagGsub && !face->tables.CFF;
  FeatureSelection* selection =
      buildFeatureSelection(allocator, &status, table, script, language, addVert, features, featureCount);
  LookupSelection* lookups =
      selection ? buildLookupSelection(allocator, &status, table, selection, features, featureCount)
                : nullptr;
  int32_t end = rangeEnd;
  if (lookups && lookups->lookupCount > 0) {
    GlyphClassCache* cache = GlyphClassCache::build(allocator, &status, face->tables.GDEF);
    // The budget bounds what a hostile font can make one line cost: nested lookups may call each other.
    LayoutBudget budget{256 * int64_t{rangeEnd - rangeStart} + 65536, 0};
    LayoutContext c{};
    c.run = run;
    c.filter = filter;
    c.tableTag = tableTag;
    c.table = table;
    c.status = &status;
    c.gdef = face->tables.GDEF;
    c.classCache = cache;
    c.face = tableTag == kTagGsub ? face : nullptr;
    c.coverage = kNotCovered;
    c.contextStart = contextStart;
    c.contextEnd = contextEnd;
    c.rangeStart = rangeStart;
    c.rangeEnd = rangeEnd;
    c.markFilteringSet = kNotCovered;
    c.allocator = allocator;
    c.budget = &budget;
    end = applyLayoutLookups(&c, lookups);
    GlyphClassCache::release(cache);
  }
  releaseLookupSelection(lookups);
  releaseFeatureSelection(selection);
  if (status) GlyphBuffer::setStatus(run, status);
  return end;
}

int32_t FontFace::ligatureCarets(EngineError* status, FontFace* face, uint32_t glyph, int32_t* positions,
                                 uint32_t capacity) {
  ByteSource* gdef = face ? face->tables.GDEF : nullptr;
  if (!gdef || failed(status)) return 0;
  const int64_t list = layout_read::u16(gdef, status, 8);
  if (!list || failed(status)) return 0;
  const uint32_t ligGlyphs = layout_read::u16(gdef, status, list + 2);
  if (ligGlyphs == 0) return 0;
  const uint32_t index = coverageIndex(gdef, status, glyph, list + layout_read::u16(gdef, status, list));
  if (index == kNotCovered || index >= ligGlyphs) return failed(status) ? -1 : 0;
  const int64_t ligGlyph = list + layout_read::u16(gdef, status, list + 4 + 2 * int64_t{index});
  const uint32_t n = layout_read::u16(gdef, status, ligGlyph);
  if (capacity < n || !positions) return failed(status) ? -1 : static_cast<int32_t>(n);
  for (uint32_t k = 0; k < n; ++k) {
    const int64_t caret = ligGlyph + layout_read::u16(gdef, status, ligGlyph + 2 + 2 * int64_t{k});
    const uint32_t format = layout_read::u16(gdef, status, caret);
    if (format == 1 || format == 3) {
      positions[k] = layout_read::s16(gdef, status, caret + 2);
    } else {
      // Format 2 is a contour point, which needs the hinted outline; other formats are unknown.
      setEngineError(status, layoutFailure(0x8C0, kKindUnsupported));
      positions[k] = 0;
    }
  }
  return failed(status) ? -1 : static_cast<int32_t>(n);
}

// --- the tool-built check

namespace {

// Whether `word` stands at s[at], wholly inside the string of `length` characters.
bool startsWith(const char* s, size_t length, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  return at <= length && n <= length - at && std::memcmp(s + at, word, n) == 0;
}

// The first ';' at or after `from`, or `length`.
size_t findSemicolon(const char* s, size_t length, size_t from) {
  for (size_t i = from; i < length; ++i) {
    if (s[i] == ';') return i;
  }
  return length;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isToolVersionString(const char* s, size_t length) {
  if (startsWith(s, length, 0, "OTF") && length > 3 && s[3] != ';') {
    const size_t first = findSemicolon(s, length, 4);
    if (first < length && startsWith(s, length, first + 1, "PS") && first + 3 < length &&
        s[first + 3] != ';') {
      const size_t second = findSemicolon(s, length, first + 4);
      const size_t core = second + 1;
      if (second < length && startsWith(s, length, core, "Core 1.0.")) {
        const size_t v = core + 9;
        if (v + 1 < length && (s[v] == '2' || s[v] == '3') && isDigit(s[v + 1])) return true;
      }
    }
  }
  const char* core = nullptr;
  for (size_t i = 0; i + 4 <= length; ++i) {
    if (std::memcmp(s + i, "Core", 4) == 0) {
      core = s + i;
      break;
    }
  }
  if (!core) return false;
  const size_t after = static_cast<size_t>(core - s) + 4;
  if (after >= length) return false;
  const size_t semicolon = findSemicolon(s, length, after);
  return semicolon < length && startsWith(s, length, semicolon + 1, "plovtex.lib");
}

}  // namespace

int detectToolBuiltFont(FontFace* face) {
  if (!face) return 0;
  if (face->toolBuilt != -1) return face->toolBuilt;
  int result = 0;
  ByteSource* name = face->tables.name;
  if (name) {
    EngineError status = 0;
    ByteSpan span{nullptr, -1, 0, nullptr};
    name->lockSpan(name, &status, &span);
    if (span.holder) {
      uint32_t length = 0;
      const uint8_t* version = findNameRecord(&span, &status, 1, 0, 0, 5, &length);
      if (version && length >= 16) {
        auto* text = static_cast<char*>(face->allocator->alloc(face->allocator, length + 1));
        if (text) {
          std::memcpy(text, version, length);
          text[length] = 0;
          // The string ends at its first zero byte, as a C string would.
          result = isToolVersionString(text, std::strlen(text));
          releaseBlock(face->allocator, text);
        }
      }
      name->unlockSpan(name, &span);
    }
  }
  face->toolBuilt = result;
  return result;
}

}  // namespace fontengine
