// Bitmap contexts as cairo image surfaces over the caller's memory. cairo's RGB24 and ARGB32 are
// native-endian 32-bit words (0xAARRGGBB), which on this little-endian machine is the platform's "byte order
// 32 little" with alpha first. Every drawing operation marks the surface dirty first (the memory may have
// been written directly since) and flushes after, so the memory always holds the drawing.
#include "platform/host/gfx/bitmap_context.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/host/gfx/cg_font.h"

namespace host::gfx {

struct CGColorSpace {
  std::atomic<int> references{1};
};

// What the platform keeps in the graphics state besides cairo's own.
struct CGState {
  double fill[4] = {0, 0, 0, 1};
  double stroke[4] = {0, 0, 0, 1};
  std::shared_ptr<host::cg::Font> font;
  double fontSize = 12;
  double textX = 0, textY = 0;
};

struct CGContext {
  std::atomic<int> references{1};
  CGState state;
  std::vector<CGState> saved;
  std::vector<std::string>* recorder = nullptr;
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

namespace {

void record(CGContextRef context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void record(CGContextRef context, const char* format, ...) {
  if (!context->recorder) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  context->recorder->push_back(line);
}

void useFill(CGContextRef context) {
  const double* c = context->state.fill;
  cairo_set_source_rgba(context->cairo, c[0], c[1], c[2], c[3]);
}

// Stores a colour of the state, recorded under its name ("fill" or "stroke").
void setColour(CGContextRef context, const char* name, double* slot, CGFloat red, CGFloat green, CGFloat blue,
               CGFloat alpha) {
  record(context, "%s colour %.3f %.3f %.3f %.3f", name, red, green, blue, alpha);
  slot[0] = red;
  slot[1] = green;
  slot[2] = blue;
  slot[3] = alpha;
}

}  // namespace

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  if (context) setColour(context, "fill", context->state.fill, red, green, blue, alpha);
}

void CGContextFillRect(CGContextRef context, CGRect rect) {
  if (!context) return;
  record(context, "fill rect %g %g %g %g", rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  useFill(context);
  cairo_surface_mark_dirty(context->surface);
  cairo_rectangle(context->cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_fill(context->cairo);
  cairo_surface_flush(context->surface);
}

void CGContextFlush(CGContextRef context) {
  if (context) cairo_surface_flush(context->surface);
}

void CGContextSaveGState(CGContextRef context) {
  if (!context) return;
  record(context, "save");
  cairo_save(context->cairo);
  context->saved.push_back(context->state);
}

void CGContextRestoreGState(CGContextRef context) {
  if (!context || context->saved.empty()) return;
  record(context, "restore");
  cairo_restore(context->cairo);
  context->state = context->saved.back();
  context->saved.pop_back();
}

void CGContextClipToRect(CGContextRef context, CGRect rect) {
  if (!context) return;
  record(context, "clip %g %g %g %g", rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_rectangle(context->cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(context->cairo);
}

void CGContextConcatCTM(CGContextRef context, CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                        CGFloat ty) {
  if (!context) return;
  record(context, "concat %g %g %g %g %g %g", a, b, c, d, tx, ty);
  cairo_matrix_t m;
  cairo_matrix_init(&m, a, b, c, d, tx, ty);
  cairo_transform(context->cairo, &m);
}

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty) {
  if (!context) return;
  record(context, "translate %g %g", tx, ty);
  cairo_translate(context->cairo, tx, ty);
}

void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue,
                                CGFloat alpha) {
  if (context) setColour(context, "stroke", context->state.stroke, red, green, blue, alpha);
}

void CGContextStrokeLineSegment(CGContextRef context, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2) {
  if (!context) return;
  record(context, "line %g %g %g %g", x1, y1, x2, y2);
  const double* c = context->state.stroke;
  cairo_set_source_rgba(context->cairo, c[0], c[1], c[2], c[3]);
  cairo_surface_mark_dirty(context->surface);
  cairo_set_line_width(context->cairo, 1);
  cairo_set_line_cap(context->cairo, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(context->cairo, x1, y1);
  cairo_line_to(context->cairo, x2, y2);
  cairo_stroke(context->cairo);
  cairo_surface_flush(context->surface);
}

void CGContextSetFont(CGContextRef context, std::shared_ptr<host::cg::Font> font) {
  if (!context) return;
  record(context, "font %s", font ? font->postScriptName().c_str() : "(none)");
  context->state.font = std::move(font);
}

void CGContextSetFontSize(CGContextRef context, CGFloat size) {
  if (!context) return;
  record(context, "font size %g", size);
  context->state.fontSize = size;
}

void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y) {
  if (!context) return;
  record(context, "text position %g %g", x, y);
  context->state.textX = x;
  context->state.textY = y;
}

namespace {

// Shows glyphs at user-space positions in the state's font, size and fill colour.
void showGlyphs(CGContextRef context, const uint16_t* glyphs, const double* xs, const double* ys,
                size_t count) {
  const CGState& state = context->state;
  if (!state.font || count == 0) return;
  std::lock_guard<std::mutex> hold(host::cg::Font::faceLock());
  auto face = static_cast<FT_Face>(state.font->freetypeFace());
  if (!face) return;
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_save(context->cairo);
  cairo_set_font_face(context->cairo, fontFace);
  // Glyphs upright in the y-up user space.
  cairo_matrix_t size;
  cairo_matrix_init(&size, state.fontSize, 0, 0, -state.fontSize, 0, 0);
  cairo_set_font_matrix(context->cairo, &size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(context->cairo, options);
  useFill(context);
  std::vector<cairo_glyph_t> placed(count);
  for (size_t i = 0; i < count; ++i) placed[i] = {glyphs[i], xs[i], ys[i]};
  cairo_surface_mark_dirty(context->surface);
  cairo_show_glyphs(context->cairo, placed.data(), static_cast<int>(count));
  cairo_surface_flush(context->surface);
  cairo_restore(context->cairo);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(fontFace);
}

}  // namespace

void CGContextShowGlyphsWithAdvances(CGContextRef context, const uint16_t* glyphs, const CGFloat* advances,
                                     size_t count) {
  if (!context) return;
  std::vector<double> xs(count), ys(count, context->state.textY);
  double x = context->state.textX;
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    xs[i] = x;
    x += advances[i];
    if (context->recorder) text += " " + std::to_string(glyphs[i]) + "@" + std::to_string(xs[i]).substr(0, 6);
  }
  record(context, "glyphs%s", text.c_str());
  showGlyphs(context, glyphs, xs.data(), ys.data(), count);
  context->state.textX = x;
}

void CGContextShowGlyphsAtPositions(CGContextRef context, const uint16_t* glyphs, const CGFloat* positions,
                                    size_t count) {
  if (!context) return;
  std::vector<double> xs(count), ys(count);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    xs[i] = positions[2 * i];
    ys[i] = positions[2 * i + 1];
    if (context->recorder) {
      char one[64];
      std::snprintf(one, sizeof one, " %u@%g,%g", glyphs[i], xs[i], ys[i]);
      text += one;
    }
  }
  record(context, "glyphs at%s", text.c_str());
  showGlyphs(context, glyphs, xs.data(), ys.data(), count);
}

void CGContextSetRecorder(CGContextRef context, std::vector<std::string>* log) {
  if (context) context->recorder = log;
}

}  // namespace host::gfx
