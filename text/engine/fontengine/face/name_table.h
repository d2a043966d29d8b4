// The name table (format 0 records): the family names a face delivers to the text engine, and the record
// lookups the layout half uses. The whole table is locked as one span for a call; strings are handed out as
// UTF-16 code units in host order, Macintosh strings converted from Mac OS Roman. Module 0x4D.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

constexpr uint32_t kNameCapacity = 512;

// (platformID, encodingID, languageID, nameID, string bytes, length in bytes, user data) → 0 to stop.
using NameRecordVisitor = int (*)(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t nameId,
                                  const uint8_t* string, uint32_t length, void* userData);

void readNameHeader(EngineError* status, const ByteSpan* span, uint32_t* outCount, uint32_t* outStringOffset,
                    const uint8_t** outFirstRecord);
// Visits every record with the nameID (0xFFFF: all) in stored order; 0 when the visitor stopped, else 1.
int forEachNameRecord(EngineError* status, const ByteSpan* span, uint32_t nameId, NameRecordVisitor visitor,
                      void* userData);
const uint8_t* findNameRecord(const ByteSpan* span, EngineError* status, uint32_t platform, uint32_t encoding,
                              uint32_t language, uint32_t nameId, uint32_t* outLength);
// The number of code units of the string; the buffer is written only when they fit the capacity.
uint32_t nameToUtf16(EngineError* status, const uint8_t* bytes, uint32_t length, int macRoman, uint16_t* out,
                     uint32_t capacity);

}  // namespace fontengine
