// JPEG streams made with the system's JPEG library for tests: the tables-only stream of a movie's
// JPEGTables tag (the default quantisation and Huffman tables at a quality) and a whole small image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace tarro::testing {

namespace jpeg_detail {

inline std::vector<uint8_t> takeBuffer(unsigned char* buffer, unsigned long size) {
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

}  // namespace jpeg_detail

inline std::vector<uint8_t> jpegTablesStream(int quality = 75) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_write_tables(&c);
  jpeg_destroy_compress(&c);
  return jpeg_detail::takeBuffer(buffer, size);
}

// An 8 x 8 grey image: a stream with tables, frame and scan.
inline std::vector<uint8_t> jpegImageStream() {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(8, 128);
  for (int y = 0; y < 8; y++) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return jpeg_detail::takeBuffer(buffer, size);
}

}  // namespace tarro::testing
