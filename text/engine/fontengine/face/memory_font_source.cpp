// Table access over font bytes in memory: the directory is searched on every call (a face opens each table
// once), and a table is handed out in place only when it lies wholly inside the bytes.
#include "text/engine/fontengine/face/memory_font_source.h"

#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/face/sfnt_directory.h"

namespace fontengine {

namespace {

constexpr uint32_t kMemorySourceModule = 0x0A;

uint32_t headerRead16(EngineError* status, const FontSource* source, int64_t offset) {
  if (offset < 0 || offset + 2 > source->length) {
    setEngineError(status, engineErrorCode(0x31, kMemorySourceModule, kKindReadPastEnd));
    return 0;
  }
  return loadBe16(source->data + offset);
}

uint32_t headerRead32(EngineError* status, const FontSource* source, int64_t offset) {
  if (offset < 0 || offset + 4 > source->length) {
    setEngineError(status, engineErrorCode(0x46, kMemorySourceModule, kKindReadPastEnd));
    return 0;
  }
  return loadBe32(source->data + offset);
}

SfntTableRecord findRecord(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag) {
  return findTableRecord(status, source, headerRead16, headerRead32, source->isCollection, faceIndex, tag);
}

const uint8_t* getTableData(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag,
                            int64_t* outLength) {
  if (failed(status)) return nullptr;
  SfntTableRecord record = findRecord(status, source, faceIndex, tag);
  if (record.tag == 0 || failed(status)) return nullptr;
  if (int64_t{record.offset} >= source->length || int64_t{record.offset} + record.length > source->length) {
    setEngineError(status, engineErrorCode(0x83, kMemorySourceModule, kKindMalformed));
    return nullptr;
  }
  if (outLength) *outLength = record.length;
  return source->data + record.offset;
}

int hasTable(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag) {
  return findRecord(status, source, faceIndex, tag).tag != 0;
}

int64_t tableLength(EngineError* status, FontSource* source, uint32_t faceIndex, uint32_t tag) {
  return findRecord(status, source, faceIndex, tag).length;
}

void flush(FontSource*) {}

void release(FontSource* source) {
  releaseBlock(source->allocator, source);
}

}  // namespace

FontSource* createMemoryFontSource(EngineAllocator* allocator, EngineError* status, const uint8_t* bytes,
                                   int64_t length, uint32_t isDeviceFont, uint32_t* outFaceCount) {
  if (failed(status)) return nullptr;
  FontSource* source = allocRecord<FontSource>(allocator);
  if (!source) {
    setEngineError(status, engineErrorCode(0xAE, kMemorySourceModule, kKindOutOfMemory));
    return nullptr;
  }
  source->isDeviceFont = isDeviceFont;
  source->accessMode = 0;
  source->getTableData = getTableData;
  source->hasTable = hasTable;
  source->tableLength = tableLength;
  source->openTable = openTableByteSource;
  source->flush = flush;
  source->release = release;
  source->allocator = allocator;
  source->data = bytes;
  source->length = bytes ? length : 0;
  SfntHeader header = readSfntHeader(status, source, headerRead16, headerRead32, 0);
  source->isCollection = header.isCollection;
  if (outFaceCount) *outFaceCount = header.faceCount;
  if (header.faceCount == 0)
    setEngineError(status, engineErrorCode(0xC8, kMemorySourceModule, kKindMalformed));
  // Bytes too short for a header are as unusable as a collection without faces: no source is handed out
  // with a failed status.
  if (failed(status)) {
    release(source);
    return nullptr;
  }
  return source;
}

FontSource* openBuiltinFontSource(EngineAllocator* allocator, EngineError* status) {
  return createMemoryFontSource(allocator, status, builtinFallbackFont, builtinFallbackFontLength, 0,
                                nullptr);
}

}  // namespace fontengine
