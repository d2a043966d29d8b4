// Bitmap contexts as cairo image surfaces over the caller's memory. cairo's RGB24 and ARGB32 are
// native-endian 32-bit words (0xAARRGGBB), which on this little-endian machine is the platform's "byte order
// 32 little" with alpha first. Every drawing operation marks the surface dirty first (the memory may have
// been written directly since) and flushes after, so the memory always holds the drawing.
#include "platform/host/gfx/bitmap_context.h"

#include <cairo.h>

#include <atomic>

namespace host::gfx {

struct CGColorSpace {
  std::atomic<int> references{1};
};

struct CGContext {
  std::atomic<int> references{1};
  cairo_surface_t* surface = nullptr;
  cairo_t* cairo = nullptr;
  CGColorSpaceRef space = nullptr;
  size_t width = 0;
  size_t height = 0;
  size_t bytesPerRow = 0;
  void* data = nullptr;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cairo's pixel words are taken as little-endian");

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  return new CGColorSpace;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  if (space) space->references.fetch_add(1);
  return space;
}

void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space && space->references.fetch_sub(1) == 1) delete space;
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
  constexpr size_t kMaxSide = 32767;  // cairo's limit for image surfaces
  if (!data || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (bitsPerComponent != 8 || (bitmapInfo & kCGBitmapByteOrderMask) != kCGBitmapByteOrder32Little)
    return nullptr;
  cairo_format_t format;
  switch (bitmapInfo & kCGBitmapAlphaInfoMask) {
    case kCGImageAlphaNoneSkipFirst:
      format = CAIRO_FORMAT_RGB24;
      break;
    case kCGImageAlphaPremultipliedFirst:
      format = CAIRO_FORMAT_ARGB32;
      break;
    default:
      return nullptr;
  }
  const int minimumStride = cairo_format_stride_for_width(format, static_cast<int>(width));
  if (minimumStride < 0 || bytesPerRow < static_cast<size_t>(minimumStride) || bytesPerRow % 4 != 0 ||
      bytesPerRow > static_cast<size_t>(INT32_MAX)) {
    return nullptr;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), format, static_cast<int>(width),
                                          static_cast<int>(height), static_cast<int>(bytesPerRow));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cairo = cairo_create(surface);
  if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // User space as the platform has it: origin at the bottom-left, y up.
  cairo_translate(cairo, 0, static_cast<double>(height));
  cairo_scale(cairo, 1, -1);
  auto* context = new CGContext;
  context->surface = surface;
  context->cairo = cairo;
  context->space = CGColorSpaceRetain(space);
  context->width = width;
  context->height = height;
  context->bytesPerRow = bytesPerRow;
  context->data = data;
  return context;
}

CGContextRef CGContextRetain(CGContextRef context) {
  if (context) context->references.fetch_add(1);
  return context;
}

void CGContextRelease(CGContextRef context) {
  if (!context || context->references.fetch_sub(1) != 1) return;
  cairo_surface_flush(context->surface);
  cairo_destroy(context->cairo);
  cairo_surface_destroy(context->surface);
  CGColorSpaceRelease(context->space);
  delete context;
}

size_t CGBitmapContextGetWidth(CGContextRef context) {
  return context ? context->width : 0;
}
size_t CGBitmapContextGetHeight(CGContextRef context) {
  return context ? context->height : 0;
}
size_t CGBitmapContextGetBytesPerRow(CGContextRef context) {
  return context ? context->bytesPerRow : 0;
}
void* CGBitmapContextGetData(CGContextRef context) {
  return context ? context->data : nullptr;
}

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  if (context) cairo_set_source_rgba(context->cairo, red, green, blue, alpha);
}

void CGContextFillRect(CGContextRef context, CGRect rect) {
  if (!context) return;
  cairo_surface_mark_dirty(context->surface);
  cairo_rectangle(context->cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_fill(context->cairo);
  cairo_surface_flush(context->surface);
}

void CGContextFlush(CGContextRef context) {
  if (context) cairo_surface_flush(context->surface);
}

}  // namespace host::gfx
