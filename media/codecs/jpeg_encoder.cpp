// The JPEG encoder: the destination that hands the library's output to the canvas's output in pieces of
// 4096 bytes, and the checks around one compression (jpeg_calls.cpp makes the library calls).
#include "media/codecs/jpeg_encoder.h"

#include <memory>

#include "media/codecs/jpeg_errors.h"

namespace coreplayer {
namespace {

constexpr size_t kJpegPieceBytes = 4096;

// The library's destination: full pieces are written as they fill, the rest when the library finishes. A
// failed write is remembered and the library goes on into the same buffer; the encode then fails.
struct JpegDestination {
  jpeg_destination_mgr base;
  PngOutput* output;
  bool failed;
  JOCTET buffer[kJpegPieceBytes];
};

JpegDestination* jpegDestinationOf(j_compress_ptr c) {
  return reinterpret_cast<JpegDestination*>(c->dest);
}

void startPieces(j_compress_ptr c) {
  JpegDestination* d = jpegDestinationOf(c);
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = kJpegPieceBytes;
}

boolean writeFullPiece(j_compress_ptr c) {
  JpegDestination* d = jpegDestinationOf(c);
  if (!d->output->write(d->buffer, kJpegPieceBytes)) d->failed = true;
  startPieces(c);
  return TRUE;
}

void writeLastPiece(j_compress_ptr c) {
  JpegDestination* d = jpegDestinationOf(c);
  const size_t used = kJpegPieceBytes - d->base.free_in_buffer;
  if (used > 0 && !d->output->write(d->buffer, used)) d->failed = true;
}

}  // namespace

int64_t JpegEncoder::encode(PngCanvas& canvas, const PngRect& rect, PngOutput& output, int quality) {
  if (quality < 0 || quality > kMaxQuality) return 0;
  if (canvas.width() > kMaxSide || canvas.height() > kMaxSide) return 0;
  if (!rect.within(canvas.width(), canvas.height())) return 0;
  const PngCanvasPixels pixels(canvas, rect);
  if (!pixels.top || !output.begin(canvas)) return 0;

  jpeg::ErrorManager errors{};
  jpeg_compress_struct compressor{};
  jpeg::useErrors(&compressor, &errors);
  if (jpeg::callCreate(&compressor) != 0) return 0;
  struct Destroy {
    jpeg_compress_struct* c;
    ~Destroy() { jpeg_destroy_compress(c); }
  } destroy{&compressor};
  auto destination = std::make_unique<JpegDestination>();
  destination->base.init_destination = startPieces;
  destination->base.empty_output_buffer = writeFullPiece;
  destination->base.term_destination = writeLastPiece;
  destination->output = &output;
  destination->failed = false;
  compressor.dest = &destination->base;
  compressor.image_width = static_cast<JDIMENSION>(rect.xmax - rect.xmin);
  compressor.image_height = static_cast<JDIMENSION>(rect.ymax - rect.ymin);
  if (jpeg::callCompress(&compressor, pixels.top, pixels.rowBytes, quality) != 0 || destination->failed)
    return 0;
  return output.finish();
}

}  // namespace coreplayer
