#include "media/codecs/jpeg_tables.h"

#include "media/codecs/jpeg_errors.h"

namespace coreplayer {

using jpeg::ErrorManager;

struct JpegTables::State {
  jpeg_decompress_struct decoder{};
  ErrorManager errors{};
};

JpegTables::JpegTables() : state_(std::make_unique<State>()) {
  jpeg::useErrors(&state_->decoder, &state_->errors);
  if (setjmp(state_->errors.exit) == 0) {
    jpeg_create_decompress(&state_->decoder);
  } else {
    // Creation fails only for want of memory; the object stays unusable.
    state_.reset();
  }
}

JpegTables::~JpegTables() {
  if (state_) jpeg_destroy_decompress(&state_->decoder);
}

jpeg_decompress_struct* JpegTables::decoder() {
  return state_ ? &state_->decoder : nullptr;
}

std::jmp_buf* JpegTables::errorExit() {
  return state_ ? &state_->errors.exit : nullptr;
}

int32_t JpegTables::quantTableCount() const {
  int32_t n = 0;
  if (state_)
    for (JQUANT_TBL* t : state_->decoder.quant_tbl_ptrs) n += t != nullptr;
  return n;
}

int32_t JpegTables::huffmanTableCount() const {
  int32_t n = 0;
  if (state_) {
    for (JHUFF_TBL* t : state_->decoder.dc_huff_tbl_ptrs) n += t != nullptr;
    for (JHUFF_TBL* t : state_->decoder.ac_huff_tbl_ptrs) n += t != nullptr;
  }
  return n;
}

int32_t readJpegTables(JpegTables* tables, const uint8_t* data, size_t length) {
  if (!tables || !tables->state_) return 1;
  if (tables->loaded_) return 2;
  if (!data || length < 4 || length > 0xFFFFFFFFu) return 1;
  jpeg_decompress_struct* decoder = &tables->state_->decoder;
  if (setjmp(tables->state_->errors.exit) != 0) {
    jpeg_abort_decompress(decoder);
    return 1;
  }
  jpeg_mem_src(decoder, data, static_cast<unsigned long>(length));
  decoder->err->num_warnings = 0;
  const int result = jpeg_read_header(decoder, FALSE);
  // The source names the caller's bytes: forget it, the tables stay.
  decoder->src->next_input_byte = nullptr;
  decoder->src->bytes_in_buffer = 0;
  // A warning means damage the library patched over (data that ends early reads as a made-up end).
  if (result != JPEG_HEADER_TABLES_ONLY || decoder->err->num_warnings != 0) {
    jpeg_abort_decompress(decoder);
    return 1;
  }
  tables->loaded_ = true;
  return 0;
}

}  // namespace coreplayer
