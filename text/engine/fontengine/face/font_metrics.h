// The per-glyph metric objects a face builds at open — horizontal and vertical metrics, glyph locations,
// kerning — and the lookups of hdmx, VORG and BASE. Every value is read from the table bytes on each call.
// Modules: 0x12 metrics table, 0x0F glyph locator, 0x13 kern, 0x1A VORG, 0x04 BASE.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

// hmtx or vmtx with its number of long metrics (from hhea or vhea).
struct MetricsTable {
  EngineAllocator* allocator;
  ByteSource* reader;
  uint16_t longMetrics;
  uint16_t lastAdvance;  // 0 when there are no long metrics

  static MetricsTable* create(EngineAllocator* allocator, EngineError* status, ByteSource* reader,
                              uint16_t longMetrics);
  static void release(MetricsTable* table);
  uint32_t advance(EngineError* status, uint32_t glyph);
  int32_t sideBearing(EngineError* status, uint32_t glyph);
};

struct GlyphLocator {
  EngineAllocator* allocator;
  ByteSource* glyf;
  ByteSource* loca;

  static GlyphLocator* create(EngineAllocator* allocator, EngineError* status, ByteSource* loca,
                              ByteSource* glyf);
  static void release(GlyphLocator* locator);
  void glyphRange(EngineError* status, uint32_t glyph, int longFormat, int64_t* offset, int64_t* length);
};

struct GlyphBox {
  int32_t xMin, yMin, xMax, yMax;
};

// Zeros for a glyph without outline data; 0x6A0F03 without a locator.
GlyphBox glyphBox(EngineError* status, GlyphLocator* locator, int longFormat, uint32_t glyph);

struct KernSubtable {
  uint32_t format;
  uint32_t start;
  uint32_t data;  // 0: the subtable is skipped
  int32_t lastPair;
};

struct KernTable {
  EngineAllocator* allocator;
  ByteSource* reader;
  uint32_t count;
  KernSubtable* subtables;

  // None without error when no subtable is usable.
  static KernTable* create(EngineAllocator* allocator, EngineError* status, ByteSource* reader);
  static void release(KernTable* table);
};

void kernValueOfPair(EngineError* status, KernTable* table, uint32_t left, uint32_t right, int32_t* outValue,
                     int32_t* outSecond);

// Whole-pixel advance from hdmx, −1 when hdmx has no record for the ppem.
int32_t hdmxAdvance(ByteSource* hdmx, EngineError* status, uint32_t glyph, uint32_t ppem);

int32_t vorgOriginY(ByteSource* vorg, EngineError* status, uint32_t glyph);

// 1 when the BASE table gives the baseline of the script on the axis; the value in *out.
int readBaseValue(EngineAllocator* allocator, EngineError* status, ByteSource* base, uint32_t script,
                  uint32_t baselineTag, int vertical, int32_t* out);

}  // namespace fontengine
