// A reader over one charstring or subroutine: it locks the program's bytes through the font's `ByteSource`
// for the length of a run and hands them out one at a time. Reading past the end yields 0 and sets 0x783207;
// a source that grants fewer bytes than the program claims is refused with 0x583207.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {

struct CharstringReader {
  ByteSource* source;
  EngineError* status;
  ByteSpan span;  // the lock handle and the granted length
  uint64_t offset;
  const uint8_t* start;
  const uint8_t* end;
  const uint8_t* cursor;

  // False with the status set when the bytes cannot be locked whole; the reader is then closed.
  bool open(ByteSource* bytes, EngineError* word, CffRange range);
  // Gives the lock back; a second close does nothing.
  void close();

  bool exhausted() const { return cursor >= end; }
  uint64_t remaining() const { return static_cast<uint64_t>(end - cursor); }
  uint32_t readU8() {
    if (cursor < end) return *cursor++;
    readPastEnd();
    return 0;
  }

 private:
  void readPastEnd();
};

}  // namespace fontengine
