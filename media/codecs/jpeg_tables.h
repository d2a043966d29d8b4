// The JPEG tables a movie shares between its JPEG bitmaps: the quantisation and Huffman tables of a
// tables-only JPEG stream (the movie's JPEGTables tag), kept in a decompression object that the bitmaps'
// abbreviated streams are decoded with later.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <memory>

struct jpeg_decompress_struct;

namespace coreplayer {

class JpegTables {
 public:
  JpegTables();
  ~JpegTables();
  JpegTables(const JpegTables&) = delete;
  JpegTables& operator=(const JpegTables&) = delete;

  // The decompression object holding the tables; valid once `readJpegTables` succeeded.
  jpeg_decompress_struct* decoder();
  // Where the decoder's error handler jumps: a caller decoding an image with the tables sets it first.
  std::jmp_buf* errorExit();
  bool loaded() const { return loaded_; }
  int32_t quantTableCount() const;
  int32_t huffmanTableCount() const;

 private:
  friend int32_t readJpegTables(JpegTables* tables, const uint8_t* data, size_t length);
  struct State;
  std::unique_ptr<State> state_;
  bool loaded_ = false;
};

// Reads a tables-only JPEG stream (start of image, tables, end of image) into `tables`: 0 on success, 1
// when the data is not such a stream or is damaged (the tables are then unusable), 2 when the tables were
// read already.
int32_t readJpegTables(JpegTables* tables, const uint8_t* data, size_t length);

}  // namespace coreplayer
