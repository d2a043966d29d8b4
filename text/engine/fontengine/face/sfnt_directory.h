// The sfnt container: the header of a single font or of one face of a TrueType collection, and the search of
// a face's table directory. The reads are the caller's, so each source checks its own bounds.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/font_source.h"

namespace fontengine {

constexpr uint32_t kCollectionTag = 0x74746366;  // 'ttcf'

using SfntRead = uint32_t (*)(EngineError* status, const FontSource* source, int64_t offset);

struct SfntHeader {
  uint32_t faceCount;
  uint32_t faceIndex;
  uint32_t versionTag;
  uint32_t directoryOffset;
  uint32_t tableCount;
  uint32_t isCollection;
};

struct SfntTableRecord {
  uint32_t offset;
  uint32_t tag;
  uint32_t length;
};

SfntHeader readSfntHeader(EngineError* status, const FontSource* source, SfntRead read16, SfntRead read32,
                          uint32_t faceIndex);
// The first record with the tag in the face's directory; (0, 0, 0) when there is none.
SfntTableRecord findTableRecord(EngineError* status, const FontSource* source, SfntRead read16,
                                SfntRead read32, uint32_t isCollection, uint32_t faceIndex, uint32_t tag);

}  // namespace fontengine
