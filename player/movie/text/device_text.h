// Static text (DefineText) in named device fonts drawn by the platform's text drawing instead of from glyph
// outlines: the availability test of a text and its fonts (remembered in the text character and in each
// font), and the drawing of the glyph codes in runs of at most 126 code bytes. When the path is not taken the
// caller draws the outlines. The fonts, the raster context and the platform font service are reached through
// DeviceTextHost.
//
// The player's default service (headlessFontService) accepts no font, so that a player without a text system
// draws device-font texts from their outlines and never silently skips them; the text system installs the
// service over the platform's device fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class SObject;
class Canvas;
struct CharacterDef;

// Where the render walk's device text goes: a font service's draw sets its run aside here, and the renderer
// draws what was set aside onto its canvas once the raster has painted the edges, so that they do not paint
// over the text. The walk's device units are `unitsPerPixel` canvas pixels' worth each.
class DeviceTextTarget {
 public:
  // Draws one run onto `canvas`, within `area` (pixels), a device unit being `unitsPerPixel` of the walk.
  using Drawing = std::function<void(Canvas* canvas, const SRECT& area, int32_t unitsPerPixel)>;
  explicit DeviceTextTarget(int32_t unitsPerPixel = 1)
      : unitsPerPixel_(unitsPerPixel > 0 ? unitsPerPixel : 1) {}
  void setUnitsPerPixel(int32_t units) { unitsPerPixel_ = units > 0 ? units : 1; }
  int32_t unitsPerPixel() const { return unitsPerPixel_; }
  void setAside(Drawing drawing) { drawings_.push_back(std::move(drawing)); }
  bool empty() const { return drawings_.empty(); }
  // The colour transform of the text being drawn, set by the walk before each text.
  ColorTransform colorTransform;
  // Each run in the order set aside; none is kept.
  void drawOnto(Canvas* canvas, const SRECT& area);
  void clear() { drawings_.clear(); }

 private:
  int32_t unitsPerPixel_;
  std::vector<Drawing> drawings_;
};

// Device-font state of a font (and, in CharacterDef::kindData.text.deviceTextState, of a text).
enum DeviceFontState : int32_t {
  kDeviceFontUntested = 0,
  kDeviceFontUsable = 1,
  kDeviceFontUnusable = 2,
};

// One platform font object, made anew for each font record and released before the next.
class PlatformFont {
 public:
  virtual ~PlatformFont() = default;
  // Bit 0 of the result set: the text must not use the font.
  virtual uint32_t probe(const char* name, uint8_t flags, int32_t size, DeviceTextTarget* target,
                         int probeFlag, int32_t contentVersion) = 0;
  virtual void select(const char* name, uint8_t flags, int32_t size, DeviceTextTarget* target, int probeFlag,
                      int32_t contentVersion) = 0;
  // size in device units, xStretch in 16.16, (x, y) the run's origin in device units, colour bytes red,
  // green, blue, alpha in memory order, then codeBytes code bytes and one x advance per glyph.
  virtual void draw(DeviceTextTarget* target, double size, int32_t xStretch, int32_t x, int32_t y,
                    uint32_t color, const uint8_t* codes, int32_t codeBytes, const int32_t* advances,
                    int32_t glyphCount, int32_t* fontState) = 0;
};

class PlatformFontService {
 public:
  virtual ~PlatformFontService() = default;
  virtual std::unique_ptr<PlatformFont> newFont() = 0;
};

// The player's default service: every probe answers "must not use", drawing draws nothing.
PlatformFontService& headlessFontService();

// A font character with its font info (DefineFontInfo, or DefineFontInfo2 with a language byte): name
// length, name, flags (bit 0 wide codes), [language], code table.
struct DeviceFont {
  int32_t* state = nullptr;  // the font's DeviceFontState
  const uint8_t* info = nullptr;
  int32_t infoLength = 0;
  bool info2 = false;
};

class DeviceTextHost {
 public:
  virtual ~DeviceTextHost() = default;
  // False when the id names no font character, or one without font info.
  virtual bool findFont(uint16_t id, DeviceFont* out) = 0;
  // The node's raster context: the matrix adjusted to it, and its flush before drawing.
  virtual void adjustToRaster(MATRIX* m) = 0;
  virtual void flushRaster() = 0;
  virtual bool usesFloatMatrices() const = 0;
  virtual int32_t contentVersion() const = 0;
  // Corrupt text data ends the movie.
  virtual void requestQuit() = 0;
  virtual PlatformFontService& fonts() = 0;
};

// True when the text (tag 11, data after its bounds) was drawn through the platform.
bool drawDeviceText(DeviceTextHost& host, CharacterDef* text, const uint8_t* data, int32_t length,
                    const MATRIX& matrix, DeviceTextTarget* target);
// The same for a static-text node's own character (its data in its movie's buffer).
bool drawDeviceText(DeviceTextHost& host, SObject* node, const MATRIX& matrix, DeviceTextTarget* target);

}  // namespace coreplayer
