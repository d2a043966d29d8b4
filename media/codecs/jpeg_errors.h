// The JPEG library's error handling as the codecs use it. The library reports a fatal error through
// error_exit and must not return to it; the documented way out is a jump back to the call that handed it
// the data, so only plain C state may lie between the two. Each `call*` below is such a frame: it sets the
// jump target, makes one library call and turns a jump into a negative status (the library's message
// code, negated). Nothing with a destructor lives in these frames. Warnings are not written anywhere.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace coreplayer::jpeg {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf exit;
};

inline void exitOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->exit, 1);
}

inline void ignoreMessage(j_common_ptr) {}
inline void ignoreReset(j_common_ptr) {}

// Points `decoder` at `errors`, set up as above.
inline void useErrors(jpeg_decompress_struct* decoder, ErrorManager* errors) {
  decoder->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = exitOnError;
  errors->base.output_message = ignoreMessage;
  errors->base.reset_error_mgr = ignoreReset;
}

// Points `encoder` at `errors`, set up as above.
inline void useErrors(jpeg_compress_struct* encoder, ErrorManager* errors) {
  encoder->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = exitOnError;
  errors->base.output_message = ignoreMessage;
  errors->base.reset_error_mgr = ignoreReset;
}

// The status of a corrupt header: the library's message for a bad Huffman table definition (its number
// differs between library versions, so it is named, not numbered).
constexpr int kCorruptHeaderStatus = -JERR_BAD_HUFF_TABLE;

// The status of a jump: never 0, so that every failure reads as one.
template <typename Info>
int failureStatus(Info* d) {
  const int code = d->err->msg_code;
  return code > 0 ? -code : -1;
}

template <typename Info>
ErrorManager* errorsOf(Info* d) {
  return reinterpret_cast<ErrorManager*>(d->err);
}

int callCreate(jpeg_decompress_struct* d);
int callReadHeader(jpeg_decompress_struct* d, boolean requireImage, int* result);
int callStart(jpeg_decompress_struct* d);
int callReadScanline(jpeg_decompress_struct* d, JSAMPROW row);
int callFinish(jpeg_decompress_struct* d);
int callSaveMarkers(jpeg_decompress_struct* d, int marker, unsigned int limit);
// The compressor is created; `callCompress` then compresses `height` rows of `c->image_width` pixels of
// four bytes (blue, green, red, ignored) from `top`, `rowBytes` apart, at `quality`, into the destination
// the compressor has.
int callCreate(jpeg_compress_struct* c);
int callCompress(jpeg_compress_struct* c, const unsigned char* top, long rowBytes, int quality);

}  // namespace coreplayer::jpeg
