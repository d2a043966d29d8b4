// The reader the CFF parser works through: a `ByteSource` over the font's CFF data, the owner's status word
// and a position in bytes from the start of the data. The source checks every read and reports into the
// status word; a failed read yields 0.
#pragma once
#include <cstdint>

#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

struct FontStream {
  ByteSource* source;
  EngineError* status;
  uint64_t position;

  void init(ByteSource* bytes, EngineError* word) {
    source = bytes;
    status = word;
    position = 0;
  }
  void seek(uint64_t to) { position = to; }
  void skip(uint64_t n) { position += n; }
  uint64_t tell() const { return position; }
  uint32_t readU8();
  uint32_t readU16();
  uint32_t readU32();
  // An n-byte big-endian unsigned number (n = 0 gives 0, n up to 4).
  uint32_t readNumber(uint32_t n);
};

}  // namespace fontengine
