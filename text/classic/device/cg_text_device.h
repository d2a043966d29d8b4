// Device fonts of classic text: the generic names, the name lists, the point size, the four-entry device-font
// cache, the preferred language of the fallback search, and `CGTextDevice`, the text device that measures
// (and hands out for drawing) text in the device's fonts. Fonts come from the platform stand-in
// (platform/host/gfx/cg_font.h); glyph indices and advances come from the text engine's faces of those fonts
// (the device font cache of the engine context), so widths are the engine's, not FreeType's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/gfx/bitmap_context.h"
#include "player/movie/geom/color.h"
#include "player/movie/node/text_run_source.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/char_format.h"

namespace coreplayer {
class Canvas;
}
namespace host::cg {
class Font;
}
namespace fontengine {
struct FontFace;
}
namespace textengine {
class TextEngineContext;
}

namespace textclassic {

// A whole name list mapped: "_sans" (ASCII case ignored) → "Helvetica", and the other generic names; any
// other list is returned unchanged.
std::string mapGenericFontName(const std::string& name);
// The text engine's form: "_sans" → "Arial", else as mapGenericFontName.
std::string mapGenericFontNameForEngine(const std::string& name);
// Bold 2, italic 1, both 3.
int32_t fontStyleCode(uint32_t formatFlags);

// The first preferred language of the platform ("zh-Hans" → "zh-CN", "zh-Hant" → "zh-TW"), computed once per
// process; `preferredLanguageOf` is the rule over a given language.
const std::string& preferredLanguage();
std::string preferredLanguageOf(const std::string& first);

// The format's point size in device pixels.
double efontPointSize(const ECharFormat& format, const RichEdit& field);

// A font for the family's PostScript name in the style, else the name itself, else the system font; none
// when the name is not valid UTF-8.
std::shared_ptr<host::cg::Font> makeDeviceFont(const std::string& name, int32_t style, double pointSize);

// The player's four most recently used device fonts.
struct CTFontCacheItem {
  std::string name;
  int32_t style = 0;
  double pointSize = 0;
  std::shared_ptr<host::cg::Font> font;
  fontengine::FontFace* engineFont = nullptr;
  uint64_t engineSerial = 0;  // the engine context the face belongs to
};

class CTFontCache {
 public:
  static constexpr size_t kCapacity = 4;
  // Names compare without regard to case; a hit moves to the front.
  std::shared_ptr<host::cg::Font> find(const std::string& name, int32_t style, double pointSize);
  // At the front; the last entry goes when the cache is full.
  void insert(const std::string& name, int32_t style, double pointSize, std::shared_ptr<host::cg::Font> font);
  // The engine font of an entry found by (font identity, style, size) from the engine context with that
  // serial; setting stores it there.
  fontengine::FontFace* engineFont(const host::cg::Font* font, int32_t style, double pointSize,
                                   uint64_t serial);
  void setEngineFont(const host::cg::Font* font, int32_t style, double pointSize, uint64_t serial,
                     fontengine::FontFace* face);
  std::vector<CTFontCacheItem> items();
  // The process's cache (the player's caches are one per process on this platform).
  static CTFontCache& shared();

 private:
  std::mutex lock_;
  std::vector<CTFontCacheItem> items_;  // most recent first
};

// `findDeviceFont`: the cache, then makeDeviceFont (inserted into the cache).
std::shared_ptr<host::cg::Font> findDeviceFont(CTFontCache& cache, const std::string& name, int32_t style,
                                               double pointSize);
// `EFont::deviceFont`: the format's resolved font (resolved again when the format's flags changed).
std::shared_ptr<host::cg::Font> resolveDeviceFont(ECharFormat& format, const RichEdit& field, int32_t version,
                                                  CTFontCache& cache);

// Where a device run's glyphs go: one call per run of one face, at the run's start (truncated), with the
// glyphs and their advances in device pixels.
class DeviceGlyphSink {
 public:
  virtual ~DeviceGlyphSink() = default;
  virtual void showGlyphs(fontengine::FontFace* face, double pointSize, int32_t x,
                          const std::vector<uint16_t>& glyphs, const std::vector<double>& advances) = 0;
};

// A canvas the device draws on: its bitmap context (platform conventions: origin at the bottom-left), the
// origin of a sub-area canvas (flag 0x40) within its surface, and the drawing height H (the sub-area's
// bottom − top, else the canvas height). A point (x, y) of the drawing maps to (x − ox, H − (y − oy)).
struct DeviceTextCanvas {
  host::gfx::CGContextRef context = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  bool gpuRenderMode = false;  // the application descriptor's render mode is "gpu"
  // The canvas whose pixels the context draws into (null: none that locks); glyph runs lock it.
  coreplayer::Canvas* surface = nullptr;
};

// Device text drawn straight onto a 32-bit or 16-bit (555) top-down canvas in memory (the walk's device-text
// pass after the raster's flush): `draw` gets a bitmap context over the canvas's pixels (over a 32-bit copy
// of the area for a 16-bit canvas) and `area` cut to the canvas; false (nothing drawn) when the canvas cannot
// be drawn so or the area misses it.
bool drawOnCanvas(coreplayer::Canvas* canvas, const coreplayer::SRECT& area,
                  const std::function<void(DeviceTextCanvas& target, const coreplayer::SRECT& clip)>& draw);

// Saves the context's state and clips it to the rectangle (the whole canvas without one); restores it at the
// end of the scope.
class CanvasClipScope {
 public:
  CanvasClipScope(DeviceTextCanvas& canvas, const coreplayer::SRECT* rect);
  ~CanvasClipScope();
  CanvasClipScope(const CanvasClipScope&) = delete;
  CanvasClipScope& operator=(const CanvasClipScope&) = delete;

 private:
  DeviceTextCanvas& canvas_;
};

// A positioned glyph run of the text engine: its face, size (1/2048 points), colour and rotation, placed by
// the node's matrix (a, b, c, d from twips; tx, ty in device pixels at the render scale), under the node's
// colour transform.
struct GlyphPlacement {
  double a = 1, b = 0, c = 0, d = 1;
  double tx = 0, ty = 0;
  double renderScale = 1;
  coreplayer::ColorTransform colorTransform;
};
struct EngineGlyphRun {
  fontengine::FontFace* face = nullptr;
  int32_t size = 0;
  uint32_t colour = 0xFF000000;
  int32_t rotation = 0;
};

class CGTextDevice : public EDevice, public coreplayer::TextRunFontSource {
 public:
  explicit CGTextDevice(CTFontCache* cache = nullptr);

  // Drawing: the target of a draw is a DeviceTextCanvas.
  void beginDraw(void* target) override;
  void endDraw() override;
  void drawDeviceText(const uint16_t* chars, int32_t count, uint32_t colour, int32_t version, int32_t x,
                      int32_t y) override;
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool selection) override;
  void fillDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) override;
  void setClip(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  // `count` glyphs at positions (x, y pairs, 1/2048 units, upwards positive) of a line turned by
  // `lineRotation` quarter turns. A canvas area that is not empty locks the canvas's surface for the draw.
  static void drawGlyphRun(DeviceTextCanvas& canvas, const coreplayer::SRECT& area,
                           const GlyphPlacement& placement, const EngineGlyphRun& run, int32_t lineRotation,
                           int32_t count, const uint16_t* glyphs, const int32_t* positions);

  // The GPU's run textures measure and rasterise runs in the format selected now (white, no transform).
  void fontMetrics(const coreplayer::TextRunFont& font, int32_t* first, int32_t* second) override;
  void measureRun(const coreplayer::TextRunFont& font, const uint16_t* chars, int32_t count, int32_t* advance,
                  int32_t* ascent, int32_t* descent) override;
  void renderRun(const coreplayer::TextRunFont& font, const uint16_t* chars, int32_t count,
                 coreplayer::Canvas* canvas, int32_t x, int32_t y) override;

  void selectFormat(ECharFormat* format, int32_t version) override;
  int32_t measureDeviceText(const uint16_t* chars, int32_t count, int32_t version, int32_t* height) override;
  void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) override;

  // The width of the run (truncated); with a sink, each face's glyphs are handed to it as they end.
  int32_t measureOrDrawDeviceRun(const uint16_t* chars, int32_t count, int32_t version,
                                 DeviceGlyphSink* sink);

  const std::shared_ptr<host::cg::Font>& deviceFont() const { return deviceFont_; }
  fontengine::FontFace* engineFont() const { return engineFont_; }
  double pointSize() const { return pointSize_; }

 private:
  textengine::TextEngineContext* engine();
  // The run in `colour` (as it stands) with its pen at (x, y) of the drawing, onto `target`.
  void paintRun(DeviceTextCanvas& target, const uint16_t* chars, int32_t count, uint32_t colour,
                int32_t version, int32_t x, int32_t y);
  // The run through the GPU's run textures (GpuRuns).
  void drawRunOnGpu(const uint16_t* chars, int32_t count, uint32_t colour, int32_t version, int32_t x,
                    int32_t y);
  int32_t runVersion_ = 0;
  void resolve(ECharFormat* format, int32_t version);

  CTFontCache* cache_;
  DeviceTextCanvas* canvas_ = nullptr;
  ECharFormat current_;
  bool formatSet_ = false;
  std::shared_ptr<host::cg::Font> deviceFont_;
  fontengine::FontFace* engineFont_ = nullptr;
  double pointSize_ = 0;
};

// The device of fields that are not given one.
std::unique_ptr<EDevice> createTextDevice();

// The device's font families (those not beginning with "."), each cut to 256 bytes.
std::vector<std::string> enumerateDeviceFontFamilies();

}  // namespace textclassic
