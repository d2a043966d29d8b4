// Per-glyph metrics, glyph locations, kerning and the hdmx, VORG and BASE lookups. Counts read from the font
// bound every walk and are checked against their table before anything is allocated for them.
#include "text/engine/fontengine/face/font_metrics.h"

#include "text/engine/fontengine/face/font_source.h"

namespace fontengine {

namespace {

using table_read::s16;
using table_read::u16;
using table_read::u32;
using table_read::u8;

// Binary search for key among count sorted entries; keyAt(i) reads entry i. The index found, −1 when none.
template <typename KeyAt>
int64_t binarySearch(EngineError* status, int64_t count, uint32_t key, KeyAt keyAt) {
  int64_t lo = 0, hi = count - 1;
  while (lo <= hi && !failed(status)) {
    int64_t mid = lo + (hi - lo) / 2;
    uint32_t k = keyAt(mid);
    if (k == key) return mid;
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

}  // namespace

MetricsTable* MetricsTable::create(EngineAllocator* allocator, EngineError* status, ByteSource* reader,
                                   uint16_t longMetrics) {
  MetricsTable* table = allocRecord<MetricsTable>(allocator);
  if (!table) {
    setEngineError(status, engineErrorCode(0x2C, 0x12, kKindOutOfMemory));
    return nullptr;
  }
  table->allocator = allocator;
  table->reader = reader;
  table->longMetrics = longMetrics;
  if (longMetrics > 0) table->lastAdvance = static_cast<uint16_t>(u16(reader, status, 4 * (longMetrics - 1)));
  return table;
}

void MetricsTable::release(MetricsTable* table) {
  if (table) releaseBlock(table->allocator, table);
}

uint32_t MetricsTable::advance(EngineError* status, uint32_t glyph) {
  return glyph >= longMetrics ? lastAdvance : u16(reader, status, 4 * int64_t{glyph});
}

int32_t MetricsTable::sideBearing(EngineError* status, uint32_t glyph) {
  return glyph < longMetrics ? s16(reader, status, 4 * int64_t{glyph} + 2)
                             : s16(reader, status, 2 * int64_t{glyph} + 2 * int64_t{longMetrics});
}

GlyphLocator* GlyphLocator::create(EngineAllocator* allocator, EngineError* status, ByteSource* loca,
                                   ByteSource* glyf) {
  if (!allocator || !loca || !glyf) {
    setEngineError(status, engineErrorCode(0x26, 0x0F, kKindArgument));
    return nullptr;
  }
  GlyphLocator* locator = allocRecord<GlyphLocator>(allocator);
  if (!locator) {
    setEngineError(status, engineErrorCode(0x2D, 0x0F, kKindOutOfMemory));
    return nullptr;
  }
  *locator = {allocator, glyf, loca};
  return locator;
}

void GlyphLocator::release(GlyphLocator* locator) {
  if (locator) releaseBlock(locator->allocator, locator);
}

void GlyphLocator::glyphRange(EngineError* status, uint32_t glyph, int longFormat, int64_t* offset,
                              int64_t* length) {
  int64_t first, next;
  if (longFormat) {
    first = u32(loca, status, 4 * int64_t{glyph});
    next = u32(loca, status, 4 * int64_t{glyph} + 4);
  } else {
    first = 2 * int64_t{u16(loca, status, 2 * int64_t{glyph})};
    next = 2 * int64_t{u16(loca, status, 2 * int64_t{glyph} + 2)};
  }
  *offset = first;
  *length = next - first;
}

GlyphBox glyphBox(EngineError* status, GlyphLocator* locator, int longFormat, uint32_t glyph) {
  GlyphBox box{};
  if (!locator) {
    setEngineError(status, engineErrorCode(0x6A, 0x0F, kKindArgument));
    return box;
  }
  int64_t offset, length;
  locator->glyphRange(status, glyph, longFormat, &offset, &length);
  if (length == 0 || failed(status)) return box;
  ByteSource* glyf = locator->glyf;
  box = {s16(glyf, status, offset + 2), s16(glyf, status, offset + 4), s16(glyf, status, offset + 6),
         s16(glyf, status, offset + 8)};
  return failed(status) ? GlyphBox{} : box;
}

KernTable* KernTable::create(EngineAllocator* allocator, EngineError* status, ByteSource* reader) {
  constexpr uint32_t kModule = 0x13;
  uint32_t version = u32(reader, status, 0);
  bool newer = version == 0x00010000;
  uint32_t count;
  int64_t s;
  if (newer) {
    count = u32(reader, status, 4);
    s = 8;
  } else if (version > 0xFFFF) {
    setEngineError(status, engineErrorCode(0x4B, kModule, kKindMalformed));
    return nullptr;
  } else {
    count = version;
    s = 4;
  }
  if (count == 0 || failed(status)) return nullptr;
  // Each subtable needs at least its header: a count the table cannot hold is malformed, not an allocation.
  int64_t header = newer ? 8 : 6;
  if (int64_t{count} * header > reader->length(reader) - s) {
    setEngineError(status, engineErrorCode(0x4B, kModule, kKindMalformed));
    return nullptr;
  }
  KernTable* table = allocRecord<KernTable>(allocator);
  if (!table) {
    setEngineError(status, engineErrorCode(0x5B, kModule, kKindOutOfMemory));
    return nullptr;
  }
  table->allocator = allocator;
  table->reader = reader;
  table->subtables = static_cast<KernSubtable*>(allocator->alloc(allocator, sizeof(KernSubtable) * count));
  if (!table->subtables) {
    setEngineError(status, engineErrorCode(0x63, kModule, kKindOutOfMemory));
    release(table);
    return nullptr;
  }
  table->count = count;
  bool anyUsable = false;
  for (uint32_t i = 0; i < count; ++i) {
    KernSubtable& sub = table->subtables[i];
    uint32_t coverage = u16(reader, status, s + 4);
    int64_t length;
    int64_t data;
    if (newer) {
      length = u32(reader, status, s);
      sub.format = coverage & 0xFF;
      data = (coverage & 0xC000) || u16(reader, status, s + 6) != 0 ? 0 : s + 8;
    } else {
      length = u16(reader, status, s + 2);
      sub.format = coverage >> 8;
      data = (coverage & 7) == 1 ? s + 6 : 0;
    }
    sub.start = static_cast<uint32_t>(s);
    sub.lastPair = -1;
    sub.data = 0;
    if (sub.format == 2) {
      sub.data = static_cast<uint32_t>(data);
    } else if (sub.format == 0 && data != 0) {
      sub.lastPair = static_cast<int32_t>(u16(reader, status, data)) - 1;
      sub.data = static_cast<uint32_t>(data + 8);
    }
    anyUsable |= sub.data != 0;
    s += length;
    if (s > 0xFFFFFFFF) s = 0xFFFFFFFF;  // later headers then read past the end
  }
  if (!anyUsable) {
    release(table);
    return nullptr;
  }
  return table;
}

void KernTable::release(KernTable* table) {
  if (!table) return;
  releaseBlock(table->allocator, table->subtables);
  releaseBlock(table->allocator, table);
}

void kernValueOfPair(EngineError* status, KernTable* table, uint32_t left, uint32_t right, int32_t* outValue,
                     int32_t* outSecond) {
  int32_t value = 0;
  if (outSecond) *outSecond = 0;
  if (table) {
    ByteSource* r = table->reader;
    for (uint32_t i = 0; i < table->count; ++i) {
      const KernSubtable& sub = table->subtables[i];
      if (sub.data == 0) continue;
      if (sub.format == 0) {
        int64_t pairs = sub.data;
        int64_t hit = binarySearch(status, int64_t{sub.lastPair} + 1, (left << 16) | (right & 0xFFFF),
                                   [&](int64_t k) { return u32(r, status, pairs + 6 * k); });
        if (hit >= 0) value += s16(r, status, pairs + 6 * hit + 4);
      } else if (sub.format == 2) {
        int64_t start = sub.start;
        int64_t leftTable = start + u16(r, status, int64_t{sub.data} + 2);
        int64_t rightTable = start + u16(r, status, int64_t{sub.data} + 4);
        uint32_t leftFirst = u16(r, status, leftTable), leftCount = u16(r, status, leftTable + 2);
        uint32_t rightFirst = u16(r, status, rightTable), rightCount = u16(r, status, rightTable + 2);
        if (left >= leftFirst && left < leftFirst + leftCount && right >= rightFirst &&
            right < rightFirst + rightCount) {
          int64_t leftClass = u16(r, status, leftTable + 4 + 2 * int64_t{left - leftFirst});
          int64_t rightClass = u16(r, status, rightTable + 4 + 2 * int64_t{right - rightFirst});
          value += s16(r, status, start + leftClass + rightClass);
        }
      }
    }
  }
  if (outValue) *outValue = failed(status) ? 0 : value;
}

int32_t hdmxAdvance(ByteSource* hdmx, EngineError* status, uint32_t glyph, uint32_t ppem) {
  if (u16(hdmx, status, 0) != 0) return -1;
  int64_t count = s16(hdmx, status, 2);
  int64_t size = hdmx->readS32(hdmx, status, 4);
  if (int64_t{glyph} >= size - 2 || count <= 0 || failed(status)) return -1;
  int64_t hit = binarySearch(status, count, ppem, [&](int64_t i) { return u8(hdmx, status, 8 + size * i); });
  if (hit < 0) return -1;
  uint32_t width = u8(hdmx, status, 10 + size * hit + glyph);
  return failed(status) ? -1 : static_cast<int32_t>(width);
}

int32_t vorgOriginY(ByteSource* vorg, EngineError* status, uint32_t glyph) {
  if (!vorg) {
    setEngineError(status, engineErrorCode(0x25, 0x1A, kKindArgument));
    return 0;
  }
  if (u16(vorg, status, 0) != 1) setEngineError(status, engineErrorCode(0x2E, 0x1A, kKindMalformed));
  int32_t origin = s16(vorg, status, 4);
  int64_t count = u16(vorg, status, 6);
  int64_t hit = binarySearch(status, count, glyph, [&](int64_t i) { return u16(vorg, status, 8 + 4 * i); });
  if (hit >= 0) origin = s16(vorg, status, 8 + 4 * hit + 2);
  return origin;
}

int readBaseValue(EngineAllocator*, EngineError* status, ByteSource* base, uint32_t script,
                  uint32_t baselineTag, int vertical, int32_t* out) {
  constexpr uint32_t kModule = 0x04;
  *out = 0;
  if (!base) {
    setEngineError(status, engineErrorCode(0x1A, kModule, kKindArgument));
    return 0;
  }
  if (u16(base, status, 0) != 1) {
    setEngineError(status, engineErrorCode(0x21, kModule, kKindMalformed));
    return 0;
  }
  int64_t axisOffset = u16(base, status, vertical ? 6 : 4);
  if (axisOffset == 0 || failed(status)) return 0;
  int64_t axis = axisOffset;
  int64_t tagListOffset = u16(base, status, axis);
  int64_t scriptListOffset = u16(base, status, axis + 2);
  if (tagListOffset == 0 || scriptListOffset == 0 || failed(status)) return 0;
  int64_t tagList = axis + tagListOffset;
  uint32_t tagCount = u16(base, status, tagList);
  int64_t index = -1;
  for (uint32_t i = 0; i < tagCount && !failed(status); ++i) {
    if (u32(base, status, tagList + 2 + 4 * int64_t{i}) == baselineTag) {
      index = i;
      break;
    }
  }
  if (index < 0 || failed(status)) return 0;
  constexpr uint32_t kDefaultScript = fontTag('D', 'F', 'L', 'T');
  int64_t scriptList = axis + scriptListOffset;
  uint32_t scriptCount = u16(base, status, scriptList);
  int64_t scriptOffset = 0;
  for (uint32_t i = 0; i < scriptCount && !failed(status); ++i) {
    int64_t record = scriptList + 2 + 6 * int64_t{i};
    uint32_t tag = u32(base, status, record);
    uint32_t offset = u16(base, status, record + 4);
    if (script == kDefaultScript || tag == script) {
      scriptOffset = offset;
      break;
    }
    if (tag == kDefaultScript) scriptOffset = offset;
  }
  if (scriptOffset == 0 || failed(status)) return 0;
  int64_t scriptTable = scriptList + scriptOffset;
  int64_t valuesOffset = u16(base, status, scriptTable);
  if (valuesOffset == 0 || failed(status)) return 0;
  int64_t values = scriptTable + valuesOffset;
  int64_t coordOffset = u16(base, status, values + 4 + 2 * index);
  if (failed(status)) return 0;
  if (coordOffset == 0) {
    setEngineError(status, engineErrorCode(0x81, kModule, kKindMalformed));
    return 0;
  }
  int64_t coord = values + coordOffset;
  uint32_t format = u16(base, status, coord);
  if (format < 1 || format > 3) {
    setEngineError(status, engineErrorCode(0x4F, kModule, kKindMalformed));
    return 1;
  }
  *out = s16(base, status, coord + 2);
  return 1;
}

}  // namespace fontengine
