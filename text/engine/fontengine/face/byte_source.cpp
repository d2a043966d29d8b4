// The two readers. A table reader fetches its table from the source on first use and keeps the pointer until
// flushed; the bytes are never copied. A memory reader has its bytes from the start and no source.
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

namespace {

constexpr uint32_t kByteSourceModule = 0x02;

// The codes of one read width: bytes unavailable, read past the end.
struct ReadCodes {
  EngineError unavailable;
  EngineError pastEnd;
};
constexpr ReadCodes k8{0x720206, 0x780206};
constexpr ReadCodes k16{0x8E0206, 0x940206};
constexpr ReadCodes k24{0xCA0206, 0xD00206};
constexpr ReadCodes k32{0xE50206, 0xEB0206};

// Step 1 of every table read: the table's bytes, fetched once.
bool fetch(ByteSource* r, EngineError* status) {
  if (r->bytes) return true;
  if (!r->source) return false;
  int64_t length = 0;
  const uint8_t* bytes = r->source->getTableData(status, r->source, r->faceIndex, r->tag, &length);
  if (!bytes || failed(status)) return false;
  r->bytes = bytes;
  r->cachedLength = length;
  return true;
}

template <int Width>
uint32_t readBigEndian(ByteSource* r, EngineError* status, int64_t offset, ReadCodes codes) {
  if (!fetch(r, status)) {
    setEngineError(status, codes.unavailable);
    return 0;
  }
  if (offset < 0 || offset > r->cachedLength - Width) {
    setEngineError(status, codes.pastEnd);
    return 0;
  }
  const uint8_t* p = r->bytes + offset;
  uint32_t value = 0;
  for (int i = 0; i < Width; ++i) value = value << 8 | p[i];
  return value;
}

uint32_t readU8(ByteSource* r, EngineError* s, int64_t o) {
  return readBigEndian<1>(r, s, o, k8);
}
int32_t readS8(ByteSource* r, EngineError* s, int64_t o) {
  return static_cast<int8_t>(readBigEndian<1>(r, s, o, k8));
}
uint32_t readU16(ByteSource* r, EngineError* s, int64_t o) {
  return readBigEndian<2>(r, s, o, k16);
}
int32_t readS16(ByteSource* r, EngineError* s, int64_t o) {
  return static_cast<int16_t>(readBigEndian<2>(r, s, o, k16));
}
uint32_t readU24(ByteSource* r, EngineError* s, int64_t o) {
  return readBigEndian<3>(r, s, o, k24);
}
uint32_t readU32(ByteSource* r, EngineError* s, int64_t o) {
  return readBigEndian<4>(r, s, o, k32);
}
int32_t readS32(ByteSource* r, EngineError* s, int64_t o) {
  return static_cast<int32_t>(readBigEndian<4>(r, s, o, k32));
}

void lockSpan(ByteSource* r, EngineError* status, ByteSpan* span) {
  if (span->holder) {
    --r->locks;
    span->holder = nullptr;
  }
  span->bytes = nullptr;
  if (!fetch(r, status)) {
    setEngineError(status, engineErrorCode(0x139, kByteSourceModule, kKindReadPastEnd));
    span->length = 0;
    return;
  }
  if (span->length == -1) span->length = r->cachedLength;
  if (span->offset < 0 || r->cachedLength < span->offset) {
    setEngineError(status, engineErrorCode(0x145, kByteSourceModule, kKindReadPastEnd));
    span->length = 0;
    return;
  }
  int64_t available = r->cachedLength - span->offset;
  if (span->length < 0 || span->length > available) span->length = available;
  if (span->length == 0) return;
  span->bytes = r->bytes + span->offset;
  span->holder = r->bytes;
  ++r->locks;
}

void unlockSpan(ByteSource* r, ByteSpan* span) {
  --r->locks;
  span->holder = nullptr;
}

void flushTable(ByteSource* r) {
  r->bytes = nullptr;
}

int64_t tableLength(ByteSource* r) {
  if (r->cachedLength == -1 && r->source) {
    EngineError ignored = 0;  // a length query never fails its caller
    r->cachedLength = r->source->tableLength(&ignored, r->source, r->faceIndex, r->tag);
  }
  return r->cachedLength;
}

int32_t memoryS8(ByteSource* r, EngineError* s, int64_t o) {
  return static_cast<int8_t>(memory_read::u8(r, s, o));
}
int32_t memoryS32(ByteSource* r, EngineError* s, int64_t o) {
  return static_cast<int32_t>(memory_read::u32(r, s, o));
}

void releaseReader(ByteSource* r) {
  releaseBlock(r->allocator, r);
}

ByteSource* newReader(EngineAllocator* allocator) {
  ByteSource* r = allocRecord<ByteSource>(allocator);
  if (!r) return nullptr;
  r->release = releaseReader;
  r->readU8 = readU8;
  r->readS8 = readS8;
  r->readU16 = readU16;
  r->readS16 = readS16;
  r->readU24 = readU24;
  r->readU32 = readU32;
  r->readS32 = readS32;
  r->lockSpan = lockSpan;
  r->unlockSpan = unlockSpan;
  r->length = tableLength;
  r->allocator = allocator;
  r->cachedLength = -1;
  return r;
}

}  // namespace

ByteSource* openTableByteSource(EngineAllocator* allocator, EngineError* status, FontSource* source,
                                uint32_t faceIndex, uint32_t tag) {
  if (failed(status)) return nullptr;
  if (source->accessMode != 0) {
    setEngineError(status, engineErrorCode(0x187, kByteSourceModule, kKindArgument));
    return nullptr;
  }
  ByteSource* r = newReader(allocator);
  if (!r) {
    setEngineError(status, engineErrorCode(0x18D, kByteSourceModule, kKindOutOfMemory));
    return nullptr;
  }
  r->flush = flushTable;
  r->source = source;
  r->faceIndex = faceIndex;
  r->tag = tag;
  if (!source->hasTable(status, source, faceIndex, tag)) {
    r->release(r);
    return nullptr;
  }
  return r;
}

ByteSource* openMemoryByteSource(EngineAllocator* allocator, EngineError* status, const uint8_t* bytes,
                                 int64_t length) {
  if (length < 0) {
    setEngineError(status, engineErrorCode(0x1C7, kByteSourceModule, kKindArgument));
    return nullptr;
  }
  ByteSource* r = newReader(allocator);
  if (!r) {
    setEngineError(status, engineErrorCode(0x1CD, kByteSourceModule, kKindOutOfMemory));
    return nullptr;
  }
  r->readU8 = memory_read::u8;
  r->readS8 = memoryS8;
  r->readU16 = memory_read::u16;
  r->readS16 = memory_read::s16;
  r->readU24 = memory_read::u24;
  r->readU32 = memory_read::u32;
  r->readS32 = memoryS32;
  r->bytes = bytes;
  r->cachedLength = length;
  return r;
}

}  // namespace fontengine
