// Character mapping through the cmap table: the encoding record directory, one character-to-glyph subtable
// (formats 0, 2, 4, 6, 8, 10, 12) and the format 14 variation sequences. A subtable locks its bytes in the
// cmap reader for its lifetime and reads them through a memory reader, so no lookup reads outside them.
// Module 0x05.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

struct CmapEncodingRecord {
  uint32_t offset;
  uint32_t format;
};

struct CmapTable {
  EngineAllocator* allocator;
  ByteSource* reader;
  uint32_t recordCount;
  CmapEncodingRecord* records;

  static CmapTable* open(EngineAllocator* allocator, EngineError* status, ByteSource* reader);
  static void release(CmapTable* table);
  // The index of the last record with the pair, −1 when none (or when the status holds an error).
  int32_t findEncoding(EngineError* status, uint32_t platform, uint32_t encoding);
};

struct CmapSubtable {
  uint32_t (*lookup)(EngineError* status, CmapSubtable* subtable, uint32_t codePoint);
  ByteSpan span;
  ByteSource* bytes;
  CmapTable* table;
  uint32_t format;
  uint32_t value1;
  uint32_t value2;
  uint32_t value3;

  static CmapSubtable* open(CmapTable* table, EngineError* status, int32_t recordIndex);
  static void release(CmapSubtable* subtable);
};

// Format 4: value1 segment count, value2 lastAsciiSegment, value3 lastLatin1Segment.
// Format 12: value1 nGroups, value2 lastAsciiGroup, value3 lastLatin1Group.
// Format 6: firstCode, entryCount. Format 8: nGroups in value2. Format 10: startCharCode, numChars.

struct VariationSelectorTable;
// (selector, glyph, isDefault, user data) → 0 to stop.
using VariationVisitor = int (*)(uint32_t selector, uint32_t glyph, int isDefault, void* userData);

struct VariationSelectorTable {
  uint32_t (*glyphForVariation)(VariationSelectorTable* table, EngineError* status, CmapSubtable* subtable,
                                uint32_t codePoint, uint32_t selector);
  void (*enumerateVariations)(VariationSelectorTable* table, EngineError* status, CmapSubtable* subtable,
                              uint32_t codePoint, VariationVisitor visitor, void* userData);
  ByteSpan span;
  uint32_t length;
  uint32_t offset;
  ByteSource* bytes;
  CmapTable* table;

  // None without error when the record is not format 14 or its length is 0.
  static VariationSelectorTable* open(CmapTable* table, EngineError* status, int32_t recordIndex);
  static void release(VariationSelectorTable* table);
};

void enumerateVariations(VariationSelectorTable* table, EngineError* status, CmapSubtable* subtable,
                         uint32_t codePoint, VariationVisitor visitor, void* userData);
uint32_t glyphForVariation(VariationSelectorTable* table, EngineError* status, CmapSubtable* subtable,
                           uint32_t codePoint, uint32_t selector);

// The encodings a face tries, in order: (3,10), (0,4), (3,1), (0,3), (0,2), (0,1), (0,0), (3,0).
struct CmapEncoding {
  uint32_t platform;
  uint32_t encoding;
};
extern const CmapEncoding cmapPreferenceOrder[8];

}  // namespace fontengine
