// The cmap directory, the character-to-glyph subtables and the variation sequences. Formats 4 and 12 keep two
// speed windows (the last segment starting in ASCII and in Latin-1) so that the common code points search
// only the few segments that can hold them.
#include "text/engine/fontengine/face/cmap.h"

namespace fontengine {

namespace {

constexpr uint32_t kCmapModule = 0x05;

// Binary search over sorted ranges [start(i), end(i)] within [lo, hi]; the index holding c, −1 when none.
template <typename Start, typename End>
int64_t searchRanges(EngineError* status, int64_t lo, int64_t hi, uint32_t c, Start start, End end) {
  while (lo <= hi && !failed(status)) {
    int64_t mid = lo + (hi - lo) / 2;
    if (c < start(mid)) {
      hi = mid - 1;
    } else if (c > end(mid)) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return -1;
}

// The window [lo, hi] of a format 4 or 12 subtable that can hold c.
void speedWindow(const CmapSubtable* t, uint32_t c, int64_t* lo, int64_t* hi) {
  int64_t last = int64_t{t->value1} - 1;
  if (c <= 127) {
    *lo = 0;
    *hi = t->value2;
  } else if (c <= 255) {
    *lo = t->value2;
    *hi = t->value3;
  } else {
    *lo = t->value3;
    *hi = last;
  }
  if (*hi > last) *hi = last;
}

uint32_t lookupFormat0(EngineError* status, CmapSubtable* t, uint32_t c) {
  if (c > 255) return 0;
  uint32_t glyph = memory_read::u8(t->bytes, status, 6 + c);
  return failed(status) ? 0 : glyph;
}

uint32_t lookupFormat2(EngineError* status, CmapSubtable* t, uint32_t c) {
  if (c > 0xFFFF) return 0;
  ByteSource* b = t->bytes;
  uint32_t k = memory_read::u16(b, status, 6 + 2 * (c & 0xFF));
  uint32_t keyByte = (k != 0 || c > 0xFF) ? c >> 8 : c;
  int64_t g = memory_read::u16(b, status, 6 + 2 * int64_t{keyByte});
  int64_t header = 518 + g;
  uint32_t firstCode = memory_read::u16(b, status, header);
  uint32_t entryCount = memory_read::u16(b, status, header + 2);
  int32_t idDelta = memory_read::s16(b, status, header + 4);
  uint32_t idRangeOffset = memory_read::u16(b, status, header + 6);
  uint32_t low = c & 0xFF;
  if (failed(status) || low < firstCode || low >= firstCode + entryCount) return 0;
  uint32_t glyph = memory_read::u16(b, status, 524 + g + idRangeOffset + 2 * int64_t{low - firstCode});
  if (failed(status)) return 0;
  return glyph ? (glyph + idDelta) & 0xFFFF : 0;
}

uint32_t lookupFormat4(EngineError* status, CmapSubtable* t, uint32_t c) {
  ByteSource* b = t->bytes;
  int64_t segX2 = memory_read::u16(b, status, 6);
  int64_t lo, hi;
  speedWindow(t, c, &lo, &hi);
  int64_t mid;
  if (16 + 4 * segX2 <= b->cachedLength && !failed(status)) {
    // The four segment arrays lie inside the subtable: the search reads them without a check per read, with
    // the same result the checked reads give.
    const uint8_t* ends = b->bytes + 14;
    const uint8_t* starts = b->bytes + 16 + segX2;
    mid = searchRanges(
        status, lo, hi, c, [&](int64_t i) { return loadBe16(starts + 2 * i); },
        [&](int64_t i) { return loadBe16(ends + 2 * i); });
  } else {
    mid = searchRanges(
        status, lo, hi, c, [&](int64_t i) { return memory_read::u16(b, status, 16 + segX2 + 2 * i); },
        [&](int64_t i) { return memory_read::u16(b, status, 14 + 2 * i); });
  }
  if (mid < 0 || failed(status)) return 0;
  uint32_t start = memory_read::u16(b, status, 16 + segX2 + 2 * mid);
  int32_t idDelta = memory_read::s16(b, status, 16 + 2 * segX2 + 2 * mid);
  int64_t rangeOffsetAt = 16 + 3 * segX2 + 2 * mid;
  uint32_t idRangeOffset = memory_read::u16(b, status, rangeOffsetAt);
  uint32_t glyph;
  if (idRangeOffset == 0) {
    glyph = (c + idDelta) & 0xFFFF;
  } else {
    glyph = memory_read::u16(b, status, rangeOffsetAt + idRangeOffset + 2 * int64_t{c - start});
    if (glyph) glyph = (glyph + idDelta) & 0xFFFF;
  }
  return failed(status) ? 0 : glyph;
}

uint32_t lookupFormat6(EngineError* status, CmapSubtable* t, uint32_t c) {
  if (c < t->value1 || c - t->value1 >= t->value2) return 0;
  uint32_t glyph = memory_read::u16(t->bytes, status, 10 + 2 * int64_t{c - t->value1});
  return failed(status) ? 0 : glyph;
}

// Formats 8 and 12 share their group layout: startCharCode, endCharCode, startGlyphID.
uint32_t lookupGroups(EngineError* status, CmapSubtable* t, uint32_t c, int64_t groups, int64_t count,
                      int64_t lo, int64_t hi) {
  ByteSource* b = t->bytes;
  int64_t i;
  if (groups + 12 * count <= b->cachedLength) {
    // Every group lies inside the subtable: the search reads them without a check per read.
    const uint8_t* g = b->bytes + groups;
    i = searchRanges(
        status, lo, hi, c, [&](int64_t k) { return loadBe32(g + 12 * k); },
        [&](int64_t k) { return loadBe32(g + 12 * k + 4); });
  } else {
    i = searchRanges(
        status, lo, hi, c, [&](int64_t k) { return memory_read::u32(b, status, groups + 12 * k); },
        [&](int64_t k) { return memory_read::u32(b, status, groups + 12 * k + 4); });
  }
  if (i < 0 || failed(status)) return 0;
  uint32_t start = memory_read::u32(b, status, groups + 12 * i);
  uint32_t startGlyph = memory_read::u32(b, status, groups + 12 * i + 8);
  return failed(status) ? 0 : (c + startGlyph - start) & 0xFFFF;
}

uint32_t lookupFormat8(EngineError* status, CmapSubtable* t, uint32_t c) {
  return lookupGroups(status, t, c, 8208, t->value2, 0, int64_t{t->value2} - 1);
}

uint32_t lookupFormat10(EngineError* status, CmapSubtable* t, uint32_t c) {
  if (c < t->value1 || c - t->value1 >= t->value2) return 0;
  uint32_t glyph = memory_read::u16(t->bytes, status, 20 + 2 * int64_t{c - t->value1});
  return failed(status) ? 0 : glyph;
}

uint32_t lookupFormat12(EngineError* status, CmapSubtable* t, uint32_t c) {
  int64_t lo, hi;
  speedWindow(t, c, &lo, &hi);
  return lookupGroups(status, t, c, 16, t->value1, lo, hi);
}

// lastAscii and lastLatin1 from the start codes, scanned in order up to the first one above 255.
template <typename Start>
void findSpeedWindows(EngineError* status, CmapSubtable* t, uint32_t count, Start start) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = start(i);
    if (failed(status) || code > 255) break;
    if (code <= 127) t->value2 = i;
    t->value3 = i;
  }
}

void unlockAndRelease(CmapTable* table, ByteSpan* span, ByteSource* bytes, void* block) {
  releaseByteSource(bytes);
  if (span->holder) table->reader->unlockSpan(table->reader, span);
  releaseBlock(table->allocator, block);
}

// Locks `length` bytes at `offset` of the cmap and wraps them in a memory reader; false with `shortCode` when
// the cmap cannot grant them all.
bool lockBytes(CmapTable* table, EngineError* status, int64_t offset, int64_t length, EngineError shortCode,
               ByteSpan* span, ByteSource** bytes) {
  span->offset = offset;
  span->length = length;
  table->reader->lockSpan(table->reader, status, span);
  if (span->length != length) {
    setEngineError(status, shortCode);
    return false;
  }
  *bytes = openMemoryByteSource(table->allocator, status, span->bytes, span->length);
  return *bytes != nullptr;
}

int visitForSelector(uint32_t selector, uint32_t glyph, int, void* userData) {
  auto* want = static_cast<uint32_t*>(userData);  // [selector, glyph out]
  if (selector != want[0]) return 1;
  want[1] = glyph;
  return 0;
}

}  // namespace

const CmapEncoding cmapPreferenceOrder[8] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};

CmapTable* CmapTable::open(EngineAllocator* allocator, EngineError* status, ByteSource* reader) {
  if (!allocator || !reader) {
    setEngineError(status, engineErrorCode(0x32, kCmapModule, kKindArgument));
    return nullptr;
  }
  CmapTable* table = allocRecord<CmapTable>(allocator);
  if (!table) {
    setEngineError(status, engineErrorCode(0x3A, kCmapModule, kKindOutOfMemory));
    return nullptr;
  }
  table->allocator = allocator;
  table->reader = reader;
  uint32_t version = reader->readU16(reader, status, 0);
  uint32_t count = reader->readU16(reader, status, 2);
  // The record count must fit the table before the record array is allocated.
  if (!failed(status) && (version != 0 || count == 0 || 4 + 8 * int64_t{count} > reader->length(reader))) {
    setEngineError(status, engineErrorCode(0x48, kCmapModule, kKindMalformed));
  }
  if (!failed(status)) {
    table->records =
        static_cast<CmapEncodingRecord*>(allocator->alloc(allocator, sizeof(CmapEncodingRecord) * count));
    if (!table->records) setEngineError(status, engineErrorCode(0x4E, kCmapModule, kKindOutOfMemory));
  }
  if (failed(status)) {
    release(table);
    return nullptr;
  }
  table->recordCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = reader->readU32(reader, status, 8 + 8 * int64_t{i});
    table->records[i] = {offset, reader->readU16(reader, status, offset)};
  }
  if (failed(status)) {
    release(table);
    return nullptr;
  }
  return table;
}

void CmapTable::release(CmapTable* table) {
  if (!table) return;
  releaseBlock(table->allocator, table->records);
  releaseBlock(table->allocator, table);
}

int32_t CmapTable::findEncoding(EngineError* status, uint32_t platform, uint32_t encoding) {
  int32_t found = -1;
  for (uint32_t i = 0; i < recordCount; ++i) {
    if (reader->readU16(reader, status, 4 + 8 * int64_t{i}) == platform &&
        reader->readU16(reader, status, 6 + 8 * int64_t{i}) == encoding) {
      found = static_cast<int32_t>(i);
    }
  }
  return failed(status) ? -1 : found;
}

CmapSubtable* CmapSubtable::open(CmapTable* table, EngineError* status, int32_t index) {
  if (failed(status) || !table || index < 0 || static_cast<uint32_t>(index) >= table->recordCount)
    return nullptr;
  const CmapEncodingRecord record = table->records[index];
  uint32_t format = record.format;
  CmapSubtable* t = allocRecord<CmapSubtable>(table->allocator);
  if (!t) {
    setEngineError(status, engineErrorCode(0x223, kCmapModule, kKindOutOfMemory));
    return nullptr;
  }
  t->table = table;
  t->format = format;
  if (format > 12 || (format & 1)) {
    setEngineError(status, engineErrorCode(0x23B, kCmapModule, kKindUnsupported));
    unlockAndRelease(table, &t->span, nullptr, t);
    return nullptr;
  }
  ByteSource* reader = table->reader;
  int64_t length = format <= 6 ? reader->readU16(reader, status, int64_t{record.offset} + 2)
                               : reader->readU32(reader, status, int64_t{record.offset} + 4);
  if (length == 0 || failed(status) ||
      !lockBytes(table, status, record.offset, length, engineErrorCode(0x245, kCmapModule, kKindReadPastEnd),
                 &t->span, &t->bytes)) {
    unlockAndRelease(table, &t->span, t->bytes, t);
    return nullptr;
  }
  ByteSource* b = t->bytes;
  switch (format) {
    case 0:
      t->lookup = lookupFormat0;
      break;
    case 2:
      t->lookup = lookupFormat2;
      break;
    case 4: {
      t->lookup = lookupFormat4;
      uint32_t segX2 = memory_read::u16(b, status, 6);
      t->value1 = segX2 / 2;
      if (segX2 > 1) {
        findSpeedWindows(status, t, t->value1,
                         [&](int64_t i) { return memory_read::u16(b, status, 16 + segX2 + 2 * i); });
      }
      break;
    }
    case 6:
      t->lookup = lookupFormat6;
      t->value1 = memory_read::u16(b, status, 6);
      t->value2 = memory_read::u16(b, status, 8);
      break;
    case 8:
      t->lookup = lookupFormat8;
      t->value2 = memory_read::u32(b, status, 8204);
      break;
    case 10:
      t->lookup = lookupFormat10;
      t->value1 = memory_read::u32(b, status, 12);
      t->value2 = memory_read::u32(b, status, 16);
      break;
    case 12:
      t->lookup = lookupFormat12;
      t->value1 = memory_read::u32(b, status, 12);
      findSpeedWindows(status, t, t->value1,
                       [&](int64_t i) { return memory_read::u32(b, status, 16 + 12 * i); });
      break;
  }
  if (failed(status)) {
    release(t);
    return nullptr;
  }
  return t;
}

void CmapSubtable::release(CmapSubtable* t) {
  if (t) unlockAndRelease(t->table, &t->span, t->bytes, t);
}

VariationSelectorTable* VariationSelectorTable::open(CmapTable* table, EngineError* status, int32_t index) {
  if (!table) {
    setEngineError(status, engineErrorCode(0x330, kCmapModule, kKindArgument));
    return nullptr;
  }
  if (failed(status) || index < 0 || static_cast<uint32_t>(index) >= table->recordCount) return nullptr;
  const CmapEncodingRecord record = table->records[index];
  if (record.format != 14) return nullptr;
  VariationSelectorTable* v = allocRecord<VariationSelectorTable>(table->allocator);
  if (!v) {
    setEngineError(status, engineErrorCode(0x338, kCmapModule, kKindOutOfMemory));
    return nullptr;
  }
  v->table = table;
  v->glyphForVariation = fontengine::glyphForVariation;
  v->enumerateVariations = fontengine::enumerateVariations;
  v->offset = record.offset;
  v->length = table->reader->readU32(table->reader, status, int64_t{record.offset} + 2);
  if (v->length == 0 || failed(status) ||
      !lockBytes(table, status, record.offset, v->length,
                 engineErrorCode(0x350, kCmapModule, kKindReadPastEnd), &v->span, &v->bytes)) {
    unlockAndRelease(table, &v->span, v->bytes, v);
    return nullptr;
  }
  return v;
}

void VariationSelectorTable::release(VariationSelectorTable* v) {
  if (v) unlockAndRelease(v->table, &v->span, v->bytes, v);
}

void enumerateVariations(VariationSelectorTable* v, EngineError* status, CmapSubtable* subtable, uint32_t c,
                         VariationVisitor visitor, void* userData) {
  if (!v) {
    setEngineError(status, engineErrorCode(0x2BA, kCmapModule, kKindArgument));
    return;
  }
  if (failed(status)) {
    setEngineError(status, engineErrorCode(0x30C, kCmapModule, kKindArgument));
    return;
  }
  ByteSource* b = v->bytes;
  uint32_t records = memory_read::u32(b, status, 6);
  for (uint32_t i = 0; i < records && !failed(status); ++i) {
    int64_t record = 10 + 11 * int64_t{i};
    uint32_t selector = memory_read::u24(b, status, record);
    int64_t defaultUvs = memory_read::u32(b, status, record + 3);
    int64_t nonDefaultUvs = memory_read::u32(b, status, record + 7);
    if (defaultUvs != 0) {
      int64_t count = memory_read::u32(b, status, defaultUvs);
      int64_t ranges = defaultUvs + 4;
      int64_t hit = searchRanges(
          status, 0, count - 1, c, [&](int64_t k) { return memory_read::u24(b, status, ranges + 4 * k); },
          [&](int64_t k) {
            return memory_read::u24(b, status, ranges + 4 * k) +
                   memory_read::u8(b, status, ranges + 4 * k + 3);
          });
      if (hit >= 0 && !failed(status)) {
        uint32_t glyph = subtable ? subtable->lookup(status, subtable, c) : 0;
        if (!visitor(selector, glyph, 1, userData)) return;
      }
    }
    if (nonDefaultUvs != 0) {
      int64_t count = memory_read::u32(b, status, nonDefaultUvs);
      int64_t mappings = nonDefaultUvs + 4;
      auto unicode = [&](int64_t k) { return memory_read::u24(b, status, mappings + 5 * k); };
      int64_t hit = searchRanges(status, 0, count - 1, c, unicode, unicode);
      if (hit >= 0 && !failed(status)) {
        if (!visitor(selector, memory_read::u16(b, status, mappings + 5 * hit + 3), 0, userData)) return;
      }
    }
  }
}

uint32_t glyphForVariation(VariationSelectorTable* v, EngineError* status, CmapSubtable* subtable, uint32_t c,
                           uint32_t selector) {
  uint32_t want[2] = {selector, 0};
  enumerateVariations(v, status, subtable, c, visitForSelector, want);
  return want[1];
}

}  // namespace fontengine
