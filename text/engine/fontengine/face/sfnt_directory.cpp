#include "text/engine/fontengine/face/sfnt_directory.h"

namespace fontengine {

namespace {

bool hasTableDirectory(uint32_t versionTag) {
  return versionTag == 0x00010000 || versionTag == fontTag('O', 'T', 'T', 'O') ||
         versionTag == fontTag('t', 'r', 'u', 'e') || versionTag == fontTag('t', 'y', 'p', '1');
}

}  // namespace

SfntHeader readSfntHeader(EngineError* status, const FontSource* source, SfntRead read16, SfntRead read32,
                          uint32_t faceIndex) {
  SfntHeader header{};
  header.faceIndex = faceIndex;
  uint32_t tag = read32(status, source, 0);
  if (tag == kCollectionTag) {
    header.faceCount = read32(status, source, 8);
    header.directoryOffset =
        faceIndex < header.faceCount ? read32(status, source, 12 + 4 * int64_t{faceIndex}) : 0;
    header.versionTag = read32(status, source, header.directoryOffset);
    header.isCollection = 1;
  } else {
    header.faceCount = 1;
    header.versionTag = tag;
  }
  if (hasTableDirectory(header.versionTag))
    header.tableCount = read16(status, source, header.directoryOffset + 4);
  return header;
}

SfntTableRecord findTableRecord(EngineError* status, const FontSource* source, SfntRead read16,
                                SfntRead read32, uint32_t isCollection, uint32_t faceIndex, uint32_t tag) {
  if (failed(status)) return {};
  // A single font has its directory at 0; the header decides whether its version tag has a directory at all.
  SfntHeader header = readSfntHeader(status, source, read16, read32, isCollection ? faceIndex : 0);
  uint32_t directory = header.directoryOffset;
  uint32_t count = header.tableCount;
  for (uint32_t i = 0; i < count && !failed(status); ++i) {
    int64_t record = int64_t{directory} + 12 + 16 * int64_t{i};
    if (read32(status, source, record) == tag && !failed(status)) {
      return {read32(status, source, record + 8), tag, read32(status, source, record + 12)};
    }
  }
  return {};
}

}  // namespace fontengine
