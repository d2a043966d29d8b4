// Device fonts of classic text: the generic names, the name lists, the point size, the four-entry device-font
// cache, the preferred language of the fallback search, and `CGTextDevice`, the text device that measures
// (and hands out for drawing) text in the device's fonts. Fonts come from the platform stand-in
// (platform/host/gfx/cg_font.h); glyph indices and advances come from the text engine's faces of those fonts
// (the device font cache of the engine context), so widths are the engine's, not FreeType's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/classic/device/edevice.h"
#include "text/classic/model/char_format.h"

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

class CGTextDevice : public EDevice {
 public:
  explicit CGTextDevice(CTFontCache* cache = nullptr);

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
  void resolve(ECharFormat* format, int32_t version);

  CTFontCache* cache_;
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
