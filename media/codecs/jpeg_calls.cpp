// The C-only frames of the JPEG library calls (jpeg_errors.h): each sets the error exit's jump target and
// makes one call. Keep every local here plain data: the library's jump skips destructors.
#include "media/codecs/jpeg_errors.h"

namespace coreplayer::jpeg {

int callCreate(jpeg_decompress_struct* d) {
  if (setjmp(errorsOf(d)->exit) != 0) return failureStatus(d);
  jpeg_create_decompress(d);
  return 0;
}

int callReadHeader(jpeg_decompress_struct* d, boolean requireImage, int* result) {
  if (setjmp(errorsOf(d)->exit) != 0) return failureStatus(d);
  *result = jpeg_read_header(d, requireImage);
  return 0;
}

int callStart(jpeg_decompress_struct* d) {
  if (setjmp(errorsOf(d)->exit) != 0) return failureStatus(d);
  jpeg_start_decompress(d);
  return 0;
}

int callReadScanline(jpeg_decompress_struct* d, JSAMPROW row) {
  if (setjmp(errorsOf(d)->exit) != 0) return failureStatus(d);
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(d, rows, 1) == 1 ? 0 : -1;
}

int callFinish(jpeg_decompress_struct* d) {
  if (setjmp(errorsOf(d)->exit) != 0) return failureStatus(d);
  jpeg_finish_decompress(d);
  return 0;
}

int callSaveMarkers(jpeg_decompress_struct* d, int marker, unsigned int limit) {
  if (setjmp(errorsOf(d)->exit) != 0) return failureStatus(d);
  jpeg_save_markers(d, marker, limit);
  return 0;
}

int callCreate(jpeg_compress_struct* c) {
  if (setjmp(errorsOf(c)->exit) != 0) return failureStatus(c);
  jpeg_create_compress(c);
  return 0;
}

int callCompress(jpeg_compress_struct* c, const unsigned char* top, long rowBytes, int quality) {
  if (setjmp(errorsOf(c)->exit) != 0) return failureStatus(c);
  c->input_components = 4;
  c->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, FALSE);
  jpeg_start_compress(c, TRUE);
  for (JDIMENSION y = 0; y < c->image_height; ++y) {
    // The library reads the row and does not write it.
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(top + static_cast<long>(y) * rowBytes)};
    if (jpeg_write_scanlines(c, rows, 1) != 1) return -1;
  }
  jpeg_finish_compress(c);
  return 0;
}

}  // namespace coreplayer::jpeg
