// Device fonts as font faces: `DeviceFontSource`, a `FontSource` whose tables come from an installed font
// found by name (platform/host/gfx/cg_font.h), each table copied once and kept until the tables are flushed;
// `DeviceFontCache`, which maps a name and style to an opened `FontFace` and keeps it; and the table of
// PostScript names by family and style. Module 0x3C for the source, 0x1C for the cache.
#pragma once

#include <cstdint>
#include <memory>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/font_source.h"

namespace host::cg {
class Font;
}

namespace fontengine {

// A request: UTF-16 characters, their number and the style.
struct DeviceFontName {
  const uint16_t* characters;
  uint32_t length;
  uint32_t bold;
  uint32_t italic;
};

struct DeviceTableNode {
  uint32_t tag;
  uint8_t* bytes;  // the copied table, from the source's allocator
  int64_t length;
  DeviceTableNode* next;
};

struct DeviceFontSource {
  FontSource base;  // first: the source is handed out as its FontSource
  EngineAllocator* allocator;
  char* name;  // the font name in UTF-8, terminated
  DeviceTableNode* tables;
  uint32_t fetches;  // tables copied from the platform so far

  static DeviceFontSource* create(EngineAllocator* allocator, EngineError* status,
                                  const DeviceFontName* name);
  static void releaseTables(DeviceFontSource* source);
  static void destroy(DeviceFontSource* source);
  // The platform font of a face opened on a device source (1), or 0 when the face has none.
  static int cgFont(FontFace* face, std::shared_ptr<host::cg::Font>* outFont);
};

// The PostScript name of an ASCII family in the style, none when the table has no such cell.
const char* psNameForFamily(const char* family, uint32_t bold, uint32_t italic);
// The PostScript name, or the name itself.
const char* psNameOrSelf(const char* name, uint32_t bold, uint32_t italic);

struct DeviceFontEntry {
  uint16_t* characters;
  uint32_t length;
  uint32_t bold;
  uint32_t italic;
  DeviceFontSource* source;
  FontFace* face;
  DeviceFontEntry* next;
};

struct DeviceNameBuffer {
  EngineAllocator* allocator;
  uint16_t characters[64];
};

struct DeviceFontCache {
  EngineAllocator* allocator;
  DeviceNameBuffer* nameBuffer;
  void** plainTable;
  uint32_t plainCount;
  void* (*fivePointerTable)[5];
  uint32_t fivePointerCount;
  DeviceFontEntry* entries;
  DeviceFontEntry* otherEntries;

  static DeviceFontCache* create(EngineAllocator* allocator, EngineError* status);
  static FontFace* fontForName(EngineError* status, DeviceFontCache* cache, const DeviceFontName* name);
  static void flushFaces(DeviceFontCache* cache);
  static void destroy(DeviceFontCache* cache);
};

}  // namespace fontengine
