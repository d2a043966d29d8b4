// The record through which a face reaches its tables. Providers (font bytes in memory, device fonts) fill the
// operation slots; the face and its table readers only call them.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {

struct ByteSource;

constexpr uint32_t fontTag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

struct FontSource {
  uint32_t isDeviceFont;
  // 0: tables may be fetched at any time; 1: the source is entered (through the getTableData slot) before and
  // left after opening a face.
  uint32_t accessMode;
  const uint8_t* (*getTableData)(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag,
                                 int64_t* outLength);
  void (*leave)(EngineError* status, FontSource* source);
  int (*hasTable)(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag);
  int64_t (*tableLength)(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag);
  ByteSource* (*openTable)(EngineAllocator* allocator, EngineError* status, FontSource* source,
                           uint32_t faceIndex, uint32_t tag);
  void (*flush)(FontSource* source);
  void (*release)(FontSource* source);
  EngineAllocator* allocator;
  const uint8_t* data;
  int64_t length;
  uint32_t isCollection;
};

inline void releaseFontSource(FontSource* source) {
  if (source) source->release(source);
}

}  // namespace fontengine
