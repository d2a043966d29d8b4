// Bitmap contexts over cairo (the stand-in for the platform's bitmap graphics contexts): a context that draws
// into pixel memory the caller owns, made from width, height, bits per component, row bytes, a colour space
// and bitmap info, as the software canvas and later the text renderer use them. As on the platform, the
// context's user space has its origin at the bottom-left corner of the bitmap, y going up; the bitmap's first
// row in memory is its top row.
//
// Supported layouts: 8 bits per component, 32 bits per pixel, byte order 32 little with the alpha
// "none, skip first" (memory bytes B, G, R, x) or "premultiplied first" (B, G, R, A). Other layouts (the
// 16-bit 5-5-5 one among them) have no cairo form, and their creation answers none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/ui/geometry.h"

namespace host::cg {
class Font;
}

namespace host::gfx {

struct CGColorSpace;
struct CGContext;
using CGColorSpaceRef = CGColorSpace*;
using CGContextRef = CGContext*;
using CGFloat = double;
using CGBitmapInfo = uint32_t;

// Bitmap info: an alpha info in the low bits and a byte order above.
enum CGImageAlphaInfo : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;

// The view tree's rectangle, the one of the platform layer.
using ui::CGRect;

// Colour spaces are reference counted (create gives one reference).
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// None when `data` is null, the sizes are empty or above 32767, the row bytes are too small for the width, or
// the layout is not supported. The context keeps its own reference to the colour space.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context);  // the last release flushes the drawing into the memory

size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
void* CGBitmapContextGetData(CGContextRef context);

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextFillRect(CGContextRef context, CGRect rect);
// Makes the drawing so far visible in the memory.
void CGContextFlush(CGContextRef context);

// ---- state, clipping and transformation (user space; the saved state holds the colours, font and text
// position as well as cairo's)
void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
void CGContextClipToRect(CGContextRef context, CGRect rect);
void CGContextConcatCTM(CGContextRef context, CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                        CGFloat ty);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);

// ---- lines: one-unit-wide segments in the stroke colour
void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue,
                                CGFloat alpha);
void CGContextStrokeLineSegment(CGContextRef context, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2);

// ---- text: glyphs of a device font (its FreeType face through cairo), upright in the y-up user space, in
// the fill colour; fixed options (grey anti-aliasing, no hinting, no hint metrics) keep the pixels stable
void CGContextSetFont(CGContextRef context, std::shared_ptr<host::cg::Font> font);
void CGContextSetFontSize(CGContextRef context, CGFloat size);
void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y);
void CGContextShowGlyphsWithAdvances(CGContextRef context, const uint16_t* glyphs, const CGFloat* advances,
                                     size_t count);
// Positions (x, y pairs) in user space.
void CGContextShowGlyphsAtPositions(CGContextRef context, const uint16_t* glyphs, const CGFloat* positions,
                                    size_t count);

// Test hook: every operation above (and fill colour and rectangle) also appends one line to the log, with
// its arguments as given (null: stop recording).
void CGContextSetRecorder(CGContextRef context, std::vector<std::string>* log);

}  // namespace host::gfx
