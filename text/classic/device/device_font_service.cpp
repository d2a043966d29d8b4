#include "text/classic/device/device_font_service.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/host/gfx/bitmap_context.h"
#include "platform/host/gfx/cg_font.h"
#include "player/core/util/code_page.h"
#include "text/classic/device/cg_text_device.h"
#include "vm/core/utf.h"
#include "vm/gc/fixed_malloc.h"

namespace textclassic {

namespace {

namespace cg = host::gfx;

constexpr int kShiftJisEncoding = 4;  // of textEncodingToUtf8
constexpr double kMaxGlyphPixels = 4096;

std::shared_ptr<host::cg::Font> platformFontNamed(const char* name) {
  if (!name || !*name) return nullptr;
  return host::cg::Font::withName(mapGenericFontName(name));
}

// The character a glyph's code stands for: one byte, or two for wide codes (low byte first, the high byte
// a Shift-JIS lead byte when it is not 0); 0 when it stands for none.
uint32_t codeCharacter(const uint8_t* code, int32_t width) {
  char bytes[3] = {};
  if (width == 2 && code[1]) {
    bytes[0] = static_cast<char>(code[1]);
    bytes[1] = static_cast<char>(code[0]);
  } else {
    bytes[0] = static_cast<char>(code[0]);
  }
  char* utf8 = coreplayer::textEncodingToUtf8(bytes, kShiftJisEncoding);
  if (!utf8) return 0;
  char16_t units[4] = {};
  const auto length = static_cast<int32_t>(std::strlen(utf8));
  const int32_t n = korvex::utf8ToUtf16(reinterpret_cast<const uint8_t*>(utf8), length, units, 4, false);
  QZgc::systemFree(utf8);
  if (n <= 0) return 0;
  if (n >= 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000)
    return 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00);
  return units[0];
}

// One run as the service sets it aside: device units of the walk, the glyphs of the font.
struct DeviceRun {
  std::shared_ptr<host::cg::Font> font;
  double size = 0;
  double stretch = 1;
  int32_t x = 0, y = 0;
  uint32_t argb = 0;
  std::vector<uint16_t> glyphs;
  std::vector<int64_t> offsets;  // each glyph's x from the run's origin
};

double colourChannel(uint32_t argb, int shift) {
  return ((argb >> shift) & 0xFF) / 255.0;
}

void drawRun(coreplayer::Canvas* canvas, const coreplayer::SRECT& area, int32_t units, const DeviceRun& run) {
  const double unit = units > 0 ? units : 1;
  // Glyphs are rasterised whole: a text scaled past any screen is not drawn rather than made that large.
  const double pixels = run.size / unit;
  if (pixels > kMaxGlyphPixels || pixels * run.stretch > kMaxGlyphPixels) return;
  drawOnCanvas(canvas, area, [&](DeviceTextCanvas& target, const coreplayer::SRECT& clip) {
    CanvasClipScope scope(target, &clip);
    const bool locked = target.surface && target.surface->lock(clip);
    cg::CGContextRef context = target.context;
    cg::CGContextSaveGState(context);
    // The baseline origin in the y-up space of the context, then the run's stretch across.
    cg::CGContextTranslateCTM(context, run.x / unit - target.originX,
                              target.height - (run.y / unit - target.originY));
    cg::CGContextConcatCTM(context, run.stretch, 0, 0, 1, 0, 0);
    cg::CGContextSetFont(context, run.font);
    cg::CGContextSetFontSize(context, run.size / unit);
    cg::CGContextSetRGBFillColor(context, colourChannel(run.argb, 16), colourChannel(run.argb, 8),
                                 colourChannel(run.argb, 0), colourChannel(run.argb, 24));
    std::vector<double> positions(2 * run.glyphs.size());
    for (size_t i = 0; i < run.glyphs.size(); i++)
      positions[2 * i] = static_cast<double>(run.offsets[i]) / unit / run.stretch;
    cg::CGContextShowGlyphsAtPositions(context, run.glyphs.data(), positions.data(), run.glyphs.size());
    cg::CGContextRestoreGState(context);
    if (locked) target.surface->unlock(false);
  });
}

class DevicePlatformFont final : public coreplayer::PlatformFont {
 public:
  // Bit 0 set (the text must not use the font) when the platform has no font by the name.
  uint32_t probe(const char* name, uint8_t, int32_t, coreplayer::DeviceTextTarget*, int, int32_t) override {
    return platformFontNamed(name) ? 0 : 1;
  }
  void select(const char* name, uint8_t, int32_t, coreplayer::DeviceTextTarget*, int, int32_t) override {
    font_ = platformFontNamed(name);
  }
  void draw(coreplayer::DeviceTextTarget* target, double size, int32_t xStretch, int32_t x, int32_t y,
            uint32_t color, const uint8_t* codes, int32_t codeBytes, const int32_t* advances,
            int32_t glyphCount, int32_t*) override {
    if (!target || !font_ || !codes || !advances || glyphCount <= 0 || codeBytes % glyphCount != 0) return;
    const int32_t width = codeBytes / glyphCount;
    if (width < 1 || width > 2 || !std::isfinite(size) || size <= 0 || xStretch <= 0) return;
    DeviceRun run;
    run.font = font_;
    run.size = size;
    run.stretch = xStretch / 65536.0;
    run.x = x;
    run.y = y;
    // Red, green, blue and alpha in memory order, through the text's colour transform.
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(&color);
    const uint32_t argb = static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
                          static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
    run.argb = coreplayer::ColorTransform::apply(target->colorTransform, argb);
    // A glyph's advance takes the pen to the next glyph.
    int64_t pen = 0;
    for (int32_t i = 0; i < glyphCount; i++) {
      const uint32_t character = codeCharacter(codes + static_cast<ptrdiff_t>(i) * width, width);
      if (character != 0) {
        run.glyphs.push_back(font_->glyphForCharacter(character));
        run.offsets.push_back(pen);
      }
      pen += advances[i];
    }
    if (run.glyphs.empty()) return;
    target->setAside([run = std::move(run)](coreplayer::Canvas* canvas, const coreplayer::SRECT& area,
                                            int32_t units) { drawRun(canvas, area, units, run); });
  }

 private:
  std::shared_ptr<host::cg::Font> font_;
};

class DeviceFontService final : public coreplayer::PlatformFontService {
 public:
  std::unique_ptr<coreplayer::PlatformFont> newFont() override {
    return std::make_unique<DevicePlatformFont>();
  }
};

}  // namespace

coreplayer::PlatformFontService& deviceFontService() {
  static DeviceFontService service;
  return service;
}

}  // namespace textclassic
