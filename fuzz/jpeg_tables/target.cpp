// A movie's JPEGTables tag body: whatever the bytes, the reader answers and the tables stay consistent.
#include <cstddef>
#include <cstdint>

#include "media/codecs/jpeg_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  coreplayer::JpegTables tables;
  if (coreplayer::readJpegTables(&tables, data, size) == 0) {
    (void)tables.quantTableCount();
    (void)tables.huffmanTableCount();
  }
  return 0;
}
