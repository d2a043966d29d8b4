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

// A compressor writing to memory, set up with the library's defaults at a quality.
struct Encoder {
  Encoder(int w, int h, int components, J_COLOR_SPACE space, int quality) {
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
  }
  ~Encoder() { jpeg_destroy_compress(&c); }
  // Every row the same, then the stream ended.
  std::vector<uint8_t> writeRows(std::vector<JSAMPLE> row) {
    for (JDIMENSION y = 0; y < c.image_height; y++) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    return take();
  }
  std::vector<uint8_t> take() {
    std::vector<uint8_t> bytes = takeBuffer(buffer, size);
    buffer = nullptr;
    size = 0;
    return bytes;
  }

  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

}  // namespace jpeg_detail

inline std::vector<uint8_t> jpegTablesStream(int quality = 75) {
  jpeg_detail::Encoder e(8, 8, 3, JCS_RGB, quality);
  jpeg_write_tables(&e.c);
  return e.take();
}

// An 8 x 8 grey image: a stream with tables, frame and scan.
inline std::vector<uint8_t> jpegImageStream() {
  jpeg_detail::Encoder e(8, 8, 1, JCS_GRAYSCALE, 75);
  jpeg_start_compress(&e.c, TRUE);
  return e.writeRows(std::vector<JSAMPLE>(8, 128));
}

// A w x h image of one colour at quality 75: a whole stream, or with `abbreviated` the image alone, to be
// read with the tables of jpegTablesStream(75).
inline std::vector<uint8_t> jpegColourStream(int w, int h, uint8_t r, uint8_t g, uint8_t b,
                                             bool abbreviated = false) {
  jpeg_detail::Encoder e(w, h, 3, JCS_RGB, 75);
  if (abbreviated) jpeg_suppress_tables(&e.c, TRUE);
  jpeg_start_compress(&e.c, abbreviated ? FALSE : TRUE);
  std::vector<JSAMPLE> row;
  for (int x = 0; x < w; x++) row.insert(row.end(), {r, g, b});
  return e.writeRows(row);
}

}  // namespace tarro::testing
