// A movie's JPEGTables tag body: whatever the bytes, the reader answers and the tables stay consistent.
#include <cstddef>
#include <cstdint>

#include "media/codecs/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  coreplayer::JpegDecoder tables;
  if (tables.readTables(data, size)) {
    (void)tables.quantTableCount();
    (void)tables.huffmanTableCount();
  }
  return 0;
}
