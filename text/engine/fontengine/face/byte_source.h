// Big-endian readers over one byte range: a table of a `FontSource` fetched on first use (`TableByteSource`),
// or bytes already in memory (`MemoryByteSource`). Every read is checked against the range; a read that
// cannot be served returns 0 and reports to the caller's status word (module 0x02), so a truncated table
// never crashes.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/font_source.h"

namespace fontengine {

// The big-endian loads under every checked read; the caller has checked the range.
inline uint32_t loadBe16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 8 | p[1];
}
inline uint32_t loadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A locked piece of a reader's bytes. The caller puts the wanted length (−1: to the end) and the offset in,
// and gets the pointer and the granted length back.
struct ByteSpan {
  const uint8_t* bytes;
  int64_t length;
  int64_t offset;
  const uint8_t* holder;  // the locked base, none when the span holds no lock
};

struct ByteSource {
  void (*release)(ByteSource* reader);
  uint32_t (*readU8)(ByteSource* reader, EngineError* status, int64_t offset);
  int32_t (*readS8)(ByteSource* reader, EngineError* status, int64_t offset);
  uint32_t (*readU16)(ByteSource* reader, EngineError* status, int64_t offset);
  int32_t (*readS16)(ByteSource* reader, EngineError* status, int64_t offset);
  uint32_t (*readU24)(ByteSource* reader, EngineError* status, int64_t offset);
  uint32_t (*readU32)(ByteSource* reader, EngineError* status, int64_t offset);
  int32_t (*readS32)(ByteSource* reader, EngineError* status, int64_t offset);
  void (*lockSpan)(ByteSource* reader, EngineError* status, ByteSpan* span);
  void (*unlockSpan)(ByteSource* reader, ByteSpan* span);
  void (*flush)(ByteSource* reader);  // none for memory readers
  int64_t (*length)(ByteSource* reader);

  FontSource* source;  // none for memory readers
  uint32_t faceIndex;
  uint32_t tag;
  EngineAllocator* allocator;
  const uint8_t* bytes;  // cached table bytes, none until fetched
  int64_t cachedLength;  // −1 while unknown
  int32_t locks;
};

// A reader over one table of the source's face; none when the face has no such table (not an error).
ByteSource* openTableByteSource(EngineAllocator* allocator, EngineError* status, FontSource* source,
                                uint32_t faceIndex, uint32_t tag);
// A reader over bytes in memory (not copied).
ByteSource* openMemoryByteSource(EngineAllocator* allocator, EngineError* status, const uint8_t* bytes,
                                 int64_t length);

inline void releaseByteSource(ByteSource* reader) {
  if (reader) reader->release(reader);
}

// Reads through a reader's slots, for code that reads many values of one table.
namespace table_read {

inline uint32_t u8(ByteSource* r, EngineError* s, int64_t o) {
  return r->readU8(r, s, o);
}
inline uint32_t u16(ByteSource* r, EngineError* s, int64_t o) {
  return r->readU16(r, s, o);
}
inline int32_t s16(ByteSource* r, EngineError* s, int64_t o) {
  return r->readS16(r, s, o);
}
inline uint32_t u32(ByteSource* r, EngineError* s, int64_t o) {
  return r->readU32(r, s, o);
}

}  // namespace table_read

// Reads of a memory reader, with the same codes as its slots. Subtables that know their reader is a memory
// reader call these directly.
namespace memory_read {

inline bool inRange(ByteSource* r, EngineError* status, int64_t offset, int64_t width, EngineError code) {
  if (offset < 0 || offset > r->cachedLength - width) {
    setEngineError(status, code);
    return false;
  }
  return true;
}

inline uint32_t u8(ByteSource* r, EngineError* status, int64_t offset) {
  return inRange(r, status, offset, 1, 0x780206) ? r->bytes[offset] : 0;
}
inline uint32_t u16(ByteSource* r, EngineError* status, int64_t offset) {
  return inRange(r, status, offset, 2, 0x940206) ? loadBe16(r->bytes + offset) : 0;
}
inline int32_t s16(ByteSource* r, EngineError* status, int64_t offset) {
  return static_cast<int16_t>(u16(r, status, offset));
}
inline uint32_t u24(ByteSource* r, EngineError* status, int64_t offset) {
  if (!inRange(r, status, offset, 3, 0xD00206)) return 0;
  const uint8_t* p = r->bytes + offset;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
inline uint32_t u32(ByteSource* r, EngineError* status, int64_t offset) {
  return inRange(r, status, offset, 4, 0xEB0206) ? loadBe32(r->bytes + offset) : 0;
}

}  // namespace memory_read

}  // namespace fontengine
