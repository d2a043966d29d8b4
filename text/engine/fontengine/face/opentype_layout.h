// The inside of OpenType layout (GSUB and GPOS): the walk context one `FontFace::applyLayout` call fills, the
// shared table readers (coverage, class definitions, scripts), glyph skipping by lookup flags and GDEF, and
// the subtable handlers the dispatcher chooses. Every handler reads its table through the context's reader,
// asks the caller's filter before it changes the run, and answers (applied, next position, growth). Module
// 0x14.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/font_face.h"

namespace fontengine {

struct GlyphBuffer;

// Reads of the layout tables, which a line reads many times over: straight from the reader's bytes once it
// holds them (the checks and codes of its slots), through its slots before.
namespace layout_read {

inline uint32_t u16(ByteSource* r, EngineError* s, int64_t o) {
  return r->bytes ? memory_read::u16(r, s, o) : r->readU16(r, s, o);
}
inline int32_t s16(ByteSource* r, EngineError* s, int64_t o) {
  return static_cast<int16_t>(u16(r, s, o));
}
inline uint32_t u32(ByteSource* r, EngineError* s, int64_t o) {
  return r->bytes ? memory_read::u32(r, s, o) : r->readU32(r, s, o);
}

}  // namespace layout_read

constexpr uint32_t kLayoutModule = 0x14;
constexpr uint32_t kNotCovered = 0xFFFF;
// Nested lookups deeper than this count as not applied.
constexpr uint32_t kMaxLookupNesting = 64;
// Position lists up to this length live in the caller's buffer.
constexpr uint32_t kFixedPositions = 64;

constexpr uint32_t kTagGsub = fontTag('G', 'S', 'U', 'B');
constexpr uint32_t kTagGpos = fontTag('G', 'P', 'O', 'S');

// The first range record of a format 2 GDEF GlyphClassDef, the only GDEF data kept between reads.
struct GlyphClassCache {
  EngineAllocator* allocator;
  uint16_t start;
  uint16_t end;
  uint16_t glyphClass;

  // None when the GlyphClassDef is absent, not format 2 or empty (and when the allocator fails: 0x2E51401).
  static GlyphClassCache* build(EngineAllocator* allocator, EngineError* status, ByteSource* gdef);
  static void release(GlyphClassCache* cache);
};

// The work one `FontFace::applyLayout` call may do: subtable tries, rules and glyphs produced. Shared by the
// nested contexts of the call; once spent, the rest of the call does nothing.
struct LayoutBudget {
  int64_t remaining;
  int exhausted;
};

struct LayoutContext {
  GlyphBuffer* run;
  LayoutFilter* filter;
  uint32_t tableTag;
  ByteSource* table;
  EngineError* status;
  ByteSource* gdef;
  const GlyphClassCache* classCache;
  FontFace* face;  // GSUB only: the tool-built check
  int32_t position;
  uint32_t coverage;
  int32_t contextStart;
  int32_t contextEnd;
  int32_t rangeStart;
  int32_t rangeEnd;
  int64_t subtable;
  uint32_t lookupFlag;
  uint32_t markFilteringSet;
  const uint32_t* requests;
  uint32_t requestCount;
  EngineAllocator* allocator;
  uint32_t depth;
  LayoutBudget* budget;
};

struct SubtableResult {
  int applied;
  int32_t next;
  int32_t growth;
};

constexpr EngineError layoutFailure(uint32_t site, uint32_t kind) {
  return engineErrorCode(site, kLayoutModule, kind);
}

inline SubtableResult notApplied(const LayoutContext* c) {
  return {0, c->position + 1, 0};
}

// A list of run positions: up to kFixedPositions in place, more in a block of the context's allocator.
struct PositionList {
  int32_t fixed[kFixedPositions];
  int32_t* items;
  EngineAllocator* allocator;

  // False with 0x40A1401 when the block is refused.
  bool reserve(EngineAllocator* from, EngineError* status, uint32_t n);
  ~PositionList();
};

// Table readers.
uint32_t coverageIndex(ByteSource* table, EngineError* status, uint32_t glyph, int64_t coverage);
uint32_t classValue(ByteSource* table, EngineError* status, uint32_t glyph, int64_t classDef);
int64_t findScriptTable(ByteSource* table, EngineError* status, int64_t scriptList, uint32_t script,
                        int defaultFallback);
struct AnchorPoint {
  int32_t x, y;
};
// Formats 1 to 3; another format gives 0x52C1407 and false.
bool readAnchor(ByteSource* table, EngineError* status, int64_t anchor, AnchorPoint* out);

// Glyphs of the run.
uint32_t runGlyph(const LayoutContext* c, int32_t i);
bool isClusterStart(const LayoutContext* c, int32_t i);
uint32_t glyphClass(const LayoutContext* c, uint32_t glyph);
bool shouldSkipGlyph(const LayoutContext* c, int32_t position);
// The next glyph after `from` that is not skipped, below `limit`; −1 when none.
int32_t nextUnskipped(const LayoutContext* c, int32_t from, int32_t limit);
// The previous glyph before `from` that is not skipped, not below `limit`; −1 when none.
int32_t previousUnskipped(const LayoutContext* c, int32_t from, int32_t limit);
bool allowedByFilter(const LayoutContext* c, const int32_t* positions, uint32_t count);
// Takes `units` from the call's budget; false once it is spent.
bool spendBudget(const LayoutContext* c, int64_t units);

// A lookup's header read from its table.
struct LookupHeader {
  uint32_t type;
  uint32_t flag;
  uint32_t subtableCount;
  uint32_t markFilteringSet;
};
LookupHeader readLookupHeader(ByteSource* table, EngineError* status, int64_t lookup);
// The lookup of the LookupList with the index; 0 when the index is beyond the list.
int64_t lookupOffset(ByteSource* table, EngineError* status, uint32_t index);

// Tries one subtable (context.subtable) at context.position.
SubtableResult dispatchLookupSubtable(LayoutContext* c, uint32_t type);

// Subtable handlers (the context's coverage index is set for those the dispatcher checked).
SubtableResult applySingleSubstitution(LayoutContext* c, uint32_t format);
SubtableResult applyMultipleSubstitution(LayoutContext* c);
SubtableResult applyAlternateSubstitution(LayoutContext* c);
SubtableResult applyLigatureSubstitution(LayoutContext* c);
SubtableResult applyContext(LayoutContext* c, uint32_t format);
SubtableResult applyChainingContext(LayoutContext* c, uint32_t format);
SubtableResult applySingleAdjustment(LayoutContext* c, uint32_t format);
SubtableResult applyPairAdjustment(LayoutContext* c, uint32_t format);
SubtableResult applyCursiveAttachment(LayoutContext* c);
SubtableResult applyMarkAttachment(LayoutContext* c, uint32_t type);

}  // namespace fontengine
