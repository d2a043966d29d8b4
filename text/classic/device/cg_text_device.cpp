#include "text/classic/device/cg_text_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/gfx/cg_font.h"
#include "platform/host/settings/languages.h"
#include "player/movie/canvas/canvas.h"
#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/sobject.h"
#include "render/soft/canvas_pixels.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/platform/device_fonts.h"
#include "text/engine/fontengine/platform/fallback_fonts.h"
#include "text/engine/natives/engine_context.h"
#include "vm/core/utf.h"

namespace textengine {
class TextEngineContext;
}

namespace textclassic {

using fontengine::EngineError;
using fontengine::FontFace;

textengine::TextEngineContext* TextHost::textEngine() {
  return textengine::standaloneEngineContext();
}

namespace {

constexpr size_t kNameLimit = 127;
constexpr size_t kPieceLimit = 255;

bool equalsIgnoringAsciiCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool validUtf8(const std::string& s) {
  return korvex::utf8ToUtf16(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()),
                             nullptr, 0, true) >= 0;
}

std::u16string utf16Of(const std::string& s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  const int32_t units = korvex::utf8ToUtf16(bytes, length, nullptr, 0, false);
  std::u16string out(units > 0 ? static_cast<size_t>(units) : 0, u'\0');
  if (units > 0) korvex::utf8ToUtf16(bytes, length, out.data(), units, false);
  return out;
}

bool isDeviceSpace(uint16_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

const char kSjisGothic[] = "\x5F\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kSjisMonospace[] = "\x5F\x93\x99\x95\x9D";
const char kSjisMincho[] = "\x5F\x96\xBE\x92\xA9";

}  // namespace

std::string mapGenericFontName(const std::string& name) {
  if (equalsIgnoringAsciiCase(name, "_sans")) return "Helvetica";
  if (equalsIgnoringAsciiCase(name, "_serif")) return "Times New Roman";
  if (equalsIgnoringAsciiCase(name, "_typewriter")) return "Courier New";
  if (name == kSjisGothic || name == kSjisMonospace) return "Hiragino Kaku Gothic ProN";
  if (name == kSjisMincho) return "Heiti J";
  if (name == "_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF" || name == "_\xE7\xAD\x89\xE5\xB9\x85") {
    return "Hiragino Kaku Gothic ProN";
  }
  if (name == "\xE6\x98\x8E\xE6\x9C\x9D") return "Heiti J";
  return name;
}

std::string mapGenericFontNameForEngine(const std::string& name) {
  if (equalsIgnoringAsciiCase(name, "_sans")) return "Arial";
  return mapGenericFontName(name);
}

int32_t fontStyleCode(uint32_t flags) {
  return ((flags & ECharFormat::kBold) ? 2 : 0) + ((flags & ECharFormat::kItalic) ? 1 : 0);
}

std::string preferredLanguageOf(const std::string& first) {
  if (equalsIgnoringAsciiCase(first, "zh-Hans")) return "zh-CN";
  if (equalsIgnoringAsciiCase(first, "zh-Hant")) return "zh-TW";
  return first;
}

const std::string& preferredLanguage() {
  static const std::string language = [] {
    std::string first;
    if (auto languages = host::appleLanguages()) {
      if (const auto* list = languages->asArray(); list && !list->empty()) {
        if (const std::string* text = list->front().asString()) first = *text;
      }
    }
    return preferredLanguageOf(first);
  }();
  return language;
}

double efontPointSize(const ECharFormat& format, const RichEdit& field) {
  // Sizes are negative twips; the text matrix takes twips to device pixels.
  const int32_t s = format.size;
  double b = s < 0 ? -static_cast<double>(s) : static_cast<double>(static_cast<uint32_t>(s) / 10);
  const int32_t version = field.host ? field.host->contentVersion() : field.getSwfVersion();
  // From version 13 an embedded font's size is taken per raster unit of where the node is drawn.
  if (field.embedFonts() && version >= 13 && field.node) b /= std::max(field.node->rasterFactor(), 1);
  const coreplayer::MATRIX& m = field.textToDevice;
  double result;
  if (version >= 8 && field.host && field.host->preciseTextScaling()) {
    const double scale = m.isFloat() ? std::hypot(m.fc(), m.fd()) : std::hypot(m.c, m.d) / 65536.0;
    result = std::nearbyint(scale * b);
  } else {
    const int64_t scale = m.isFloat() ? static_cast<int64_t>(std::hypot(m.fc(), m.fd()) * 65536.0)
                                      : static_cast<int64_t>(std::hypot(m.c, m.d));
    result = static_cast<double>((scale * static_cast<int16_t>(static_cast<int32_t>(b))) / 65536);
  }
  if (result == 0 && version > 7) result = 1;
  return result;
}

std::shared_ptr<host::cg::Font> makeDeviceFont(const std::string& name, int32_t style, double) {
  const std::string ps = fontengine::psNameOrSelf(name.c_str(), (style & 2) != 0, (style & 1) != 0);
  if (!validUtf8(ps)) return nullptr;
  if (auto font = host::cg::Font::withName(ps)) return font;
  return host::cg::Font::systemFont();
}

// --- The cache ---------------------------------------------------------------------------------------------

std::shared_ptr<host::cg::Font> CTFontCache::find(const std::string& name, int32_t style, double pointSize) {
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = 0; i < items_.size(); ++i) {
    const CTFontCacheItem& item = items_[i];
    if (item.style == style && item.pointSize == pointSize &&
        equalsIgnoringAsciiCase(item.name, name.c_str())) {
      std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(i),
                  items_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return items_.front().font;
    }
  }
  return nullptr;
}

void CTFontCache::insert(const std::string& name, int32_t style, double pointSize,
                         std::shared_ptr<host::cg::Font> font) {
  std::lock_guard<std::mutex> hold(lock_);
  if (items_.size() >= kCapacity) items_.pop_back();
  CTFontCacheItem item;
  item.name = name;
  item.style = style;
  item.pointSize = pointSize;
  item.font = std::move(font);
  items_.insert(items_.begin(), std::move(item));
}

FontFace* CTFontCache::engineFont(const host::cg::Font* font, int32_t style, double pointSize,
                                  uint64_t serial) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const CTFontCacheItem& item : items_) {
    if (item.font.get() == font && item.style == style && item.pointSize == pointSize) {
      return item.engineSerial == serial ? item.engineFont : nullptr;
    }
  }
  return nullptr;
}

void CTFontCache::setEngineFont(const host::cg::Font* font, int32_t style, double pointSize, uint64_t serial,
                                FontFace* face) {
  std::lock_guard<std::mutex> hold(lock_);
  for (CTFontCacheItem& item : items_) {
    if (item.font.get() == font && item.style == style && item.pointSize == pointSize) {
      item.engineFont = face;
      item.engineSerial = serial;
      return;
    }
  }
}

std::vector<CTFontCacheItem> CTFontCache::items() {
  std::lock_guard<std::mutex> hold(lock_);
  return items_;
}

CTFontCache& CTFontCache::shared() {
  static CTFontCache* cache = new CTFontCache();  // lives for the process
  return *cache;
}

std::shared_ptr<host::cg::Font> findDeviceFont(CTFontCache& cache, const std::string& name, int32_t style,
                                               double pointSize) {
  if (auto font = cache.find(name, style, pointSize)) return font;
  auto font = makeDeviceFont(name, style, pointSize);
  if (font) cache.insert(name, style, pointSize, font);
  return font;
}

std::shared_ptr<host::cg::Font> resolveDeviceFont(ECharFormat& format, const RichEdit& field, int32_t version,
                                                  CTFontCache& cache) {
  EFont& efont = format.font;
  if (efont.resolved && efont.device && efont.deviceStyle == format.flags) return efont.device;
  const double size = efontPointSize(format, field);
  const int32_t style = fontStyleCode(format.flags);
  std::string list = version < 6 ? efont.legacyName : efont.name;
  if (list.size() > kNameLimit) list.resize(kNameLimit);
  list = mapGenericFontName(list);

  std::shared_ptr<host::cg::Font> font;
  std::string lastPiece;
  size_t start = 0;
  while (!font && start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string piece = list.substr(start, comma - start);
    if (piece.size() > kPieceLimit) piece.resize(kPieceLimit);
    if (!piece.empty()) {
      lastPiece = piece;
      font = findDeviceFont(cache, piece, style, size);
    }
    start = comma + 1;
  }
  if (!font) {
    std::string fallback = "Times New Roman";
    if (version < 6) {
      if (format.flags & ECharFormat::kDoubleByte) fallback = "Hiragino Kaku Gothic ProN";
    } else {
      switch (field.fontLanguageCode()) {
        case 2: {
          const bool mincho = lastPiece.find("Mincho") != std::string::npos ||
                              lastPiece.find("\x96\xBE\x92\xA9") != std::string::npos;
          // The Shift-JIS names are not valid UTF-8 and are refused; the search ends at the gothic face.
          font = findDeviceFont(
              cache,
              mincho ? "\x83\x71\x83\x89\x83\x4D\x83\x6D\x96\xBE\x92\xA9\x20\x50\x72\x6F\x20\x57\x33"
                     : "\x4F\x73\x61\x6B\x61\x81\x7C\x93\x99\x95\x9D",
              style, size);
          fallback = "Hiragino Kaku Gothic ProN";
          break;
        }
        case 3:
          fallback = "AppleGothic";
          break;
        case 4:
          fallback = "Heiti SC";
          break;
        case 5:
          fallback = "Heiti TC";
          break;
        default:
          break;
      }
    }
    if (!font) font = findDeviceFont(cache, fallback, style, size);
  }
  efont.device = font;
  efont.deviceStyle = format.flags;
  efont.resolved = true;
  return font;
}

// --- The device --------------------------------------------------------------------------------------------

CGTextDevice::CGTextDevice(CTFontCache* cache) : cache_(cache ? cache : &CTFontCache::shared()) {}

textengine::TextEngineContext* CGTextDevice::engine() {
  return owner && owner->host ? owner->host->textEngine() : textengine::standaloneEngineContext();
}

void CGTextDevice::selectFormat(ECharFormat* f, int32_t version) {
  // The point size follows the field's matrix, so an equal format is resolved again when it changed.
  if (f && owner && !(formatSet_ && f->equals(current_) && efontPointSize(*f, *owner) == pointSize_)) {
    resolve(f, version);
  }
  EDevice::selectFormat(f, version);
}

void CGTextDevice::resolve(ECharFormat* f, int32_t version) {
  pointSize_ = efontPointSize(*f, *owner);
  if (mode == kVectorMode) return;  // the device font is resolved in device mode only
  formatSet_ = true;
  current_ = *f;
  deviceFont_ = resolveDeviceFont(*f, *owner, version, *cache_);
  engineFont_ = nullptr;
  if (!deviceFont_) return;
  const int32_t style = fontStyleCode(f->flags);
  textengine::TextEngineContext* context = engine();
  if (!context) return;
  engineFont_ = cache_->engineFont(deviceFont_.get(), style, pointSize_, context->serial());
  if (engineFont_) return;
  textengine::TextEngineGateScope gate(*textengine::gateOf(context));
  const uint32_t bold = (f->flags & ECharFormat::kBold) ? 1 : 0;
  const uint32_t italic = (f->flags & ECharFormat::kItalic) ? 1 : 0;
  for (const std::u16string& family : {utf16Of(deviceFont_->familyName()), std::u16string(u"Helvetica")}) {
    EngineError status = 0;
    const fontengine::DeviceFontName request{reinterpret_cast<const uint16_t*>(family.data()),
                                             static_cast<uint32_t>(family.size()), bold, italic};
    engineFont_ = context->deviceFontLookup(&status, context->deviceFonts, &request);
    if (engineFont_) break;
  }
  cache_->setEngineFont(deviceFont_.get(), style, pointSize_, context->serial(), engineFont_);
}

void CGTextDevice::deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) {
  if (!deviceFont_) return;
  const host::cg::FontMetrics m = deviceFont_->metricsAt(pointSize_);
  *ascent = static_cast<int32_t>(m.ascender);
  *descent = static_cast<int32_t>(std::fabs(m.descender));
  *size = static_cast<int32_t>(m.pointSize);
}

int32_t CGTextDevice::measureDeviceText(const uint16_t* chars, int32_t count, int32_t version,
                                        int32_t* height) {
  if (!deviceFont_) {
    if (height) *height = 0;
    return 0;
  }
  const host::cg::FontMetrics m = deviceFont_->metricsAt(pointSize_);
  if (height) *height = static_cast<int32_t>(m.ascender + std::fabs(m.descender));
  return measureOrDrawDeviceRun(chars, count, version, nullptr);
}

int32_t CGTextDevice::measureOrDrawDeviceRun(const uint16_t* chars, int32_t count, int32_t version,
                                             DeviceGlyphSink* sink) {
  FontFace* base = engineFont_;
  if (!base || !chars || count <= 0) return 0;  // no engine face: nothing measured, nothing drawn
  textengine::TextEngineContext* context = engine();
  textengine::TextEngineGateScope gate(*textengine::gateOf(context));
  EngineError status = 0;

  FontFace* runFont = nullptr;
  double scale = 0;
  double spacing = 0;
  const auto setFont = [&](FontFace* face) {
    runFont = face;
    const uint32_t units = FontFace::unitsPerEm(&status, face);
    scale = units ? pointSize_ / units : 0;
    spacing = 0;
    if (version >= 8 && owner && scale > 0) {
      spacing = owner->toLayoutUnits(formatLetterSpacing(), true) / scale;
    }
  };

  const std::string& language = preferredLanguage();
  const fontengine::LocaleRecord* locale = fontengine::localeForTag(language.c_str(), language.size());
  double runStart = 0;
  double w = 0;
  std::vector<uint16_t> glyphs;
  std::vector<double> advances;
  const auto flush = [&] {
    if (sink && !glyphs.empty())
      sink->showGlyphs(runFont, pointSize_, static_cast<int32_t>(runStart), glyphs, advances);
    glyphs.clear();
    advances.clear();
  };

  uint32_t index = 0;
  const auto end = static_cast<uint32_t>(count);
  while (index < end) {
    int32_t c = fontengine::nextCodePoint(chars, &index, end);
    if (c < 0) c = 0xFFFD;
    FontFace* face = base;
    uint32_t glyph = FontFace::glyphIndex(&status, base, static_cast<uint32_t>(c));
    if (glyph == 0 && context && context->fallbackFonts) {
      EngineError searchStatus = 0;
      fontengine::FallbackFontIterator* it = fontengine::FallbackFontIterator::create(
          context->fallbackFonts, fontengine::scriptCode(c), c, locale, nullptr, &searchStatus);
      while (fontengine::FallbackFontIterator::hasMore(it) && searchStatus == 0) {
        auto* candidate = static_cast<FontFace*>(fontengine::FallbackFontIterator::next(it));
        if (!candidate) continue;
        EngineError candidateStatus = 0;
        const uint32_t g = FontFace::glyphIndex(&candidateStatus, candidate, static_cast<uint32_t>(c));
        if (g != 0 && candidateStatus == 0) {
          face = candidate;
          glyph = g;
          break;
        }
      }
      fontengine::FallbackFontIterator::destroy(it);
    }
    if (face != runFont) {
      if (runFont) {
        flush();
        runStart += w;
        w = 0;
      }
      setFont(face);
    }
    double a = scale * (spacing + FontFace::advanceWidth(&status, face, glyph));
    if (c <= 0xFFFF && isDeviceSpace(static_cast<uint16_t>(c))) {
      const double r = std::round(a);
      a = std::ceil(w + r) - w;
    }
    glyphs.push_back(static_cast<uint16_t>(glyph));
    advances.push_back(a);
    w += a;
  }
  flush();
  return static_cast<int32_t>(runStart + w);
}

// --- Drawing
// -------------------------------------------------------------------------------------------------

namespace {

namespace cg = host::gfx;

double channel(uint32_t argb, int shift) {
  return ((argb >> shift) & 0xFF) / 255.0;
}

// Draws each face's glyphs as one run from the pen at (run start, 0).
class ContextGlyphSink : public DeviceGlyphSink {
 public:
  explicit ContextGlyphSink(cg::CGContextRef context) : context_(context) {}
  void showGlyphs(FontFace* face, double pointSize, int32_t x, const std::vector<uint16_t>& glyphs,
                  const std::vector<double>& advances) override {
    std::shared_ptr<host::cg::Font> font;
    if (!fontengine::DeviceFontSource::cgFont(face, &font)) return;
    cg::CGContextSetFont(context_, std::move(font));
    cg::CGContextSetFontSize(context_, pointSize);
    cg::CGContextSetTextPosition(context_, x, 0);
    cg::CGContextShowGlyphsWithAdvances(context_, glyphs.data(), advances.data(), glyphs.size());
  }

 private:
  cg::CGContextRef context_;
};

cg::CGRect mappedRect(const DeviceTextCanvas& canvas, int32_t left, int32_t top, int32_t right,
                      int32_t bottom) {
  const int32_t x = left - canvas.originX;
  const int32_t y = canvas.height - (bottom - canvas.originY);
  return {{static_cast<double>(x), static_cast<double>(y)},
          {static_cast<double>(right - left), static_cast<double>(bottom - top)}};
}

}  // namespace

CanvasClipScope::CanvasClipScope(DeviceTextCanvas& canvas, const coreplayer::SRECT* rect) : canvas_(canvas) {
  if (!canvas_.context) return;
  coreplayer::SRECT r = rect ? *rect
                             : coreplayer::SRECT{std::min(0, canvas.width), std::max(0, canvas.width),
                                                 std::min(0, canvas.height), std::max(0, canvas.height)};
  cg::CGContextSaveGState(canvas_.context);
  cg::CGContextClipToRect(canvas_.context, mappedRect(canvas_, r.xmin, r.ymin, r.xmax, r.ymax));
}

CanvasClipScope::~CanvasClipScope() {
  if (canvas_.context) cg::CGContextRestoreGState(canvas_.context);
}

void CGTextDevice::beginDraw(void* target) {
  if (mode != kDeviceMode || !target) return;
  canvas_ = static_cast<DeviceTextCanvas*>(target);
  if (canvas_->context) cg::CGContextSaveGState(canvas_->context);
}

void CGTextDevice::endDraw() {
  if (canvas_ && canvas_->context) {
    cg::CGContextFlush(canvas_->context);
    cg::CGContextRestoreGState(canvas_->context);
  }
  canvas_ = nullptr;
}

void CGTextDevice::drawDeviceText(const uint16_t* chars, int32_t count, uint32_t colour, int32_t version,
                                  int32_t x, int32_t y) {
  if (gpuRuns) {
    drawRunOnGpu(chars, count, colour, version, x, y);
    return;
  }
  if (deviceTextLeftOut || !canvas_ || !canvas_->context) return;
  if (!canvas_->gpuRenderMode && owner)
    colour = coreplayer::ColorTransform::apply(owner->colorTransform, colour);
  paintRun(*canvas_, chars, count, colour, version, x, y);
}

void CGTextDevice::paintRun(DeviceTextCanvas& target, const uint16_t* chars, int32_t count, uint32_t colour,
                            int32_t version, int32_t x, int32_t y) {
  cg::CGContextRef context = target.context;
  if (!context) return;
  cg::CGContextSaveGState(context);
  cg::CGContextTranslateCTM(context, x - target.originX, target.height - (y - target.originY));
  cg::CGContextSetRGBFillColor(context, channel(colour, 16), channel(colour, 8), channel(colour, 0),
                               channel(colour, 24));
  ContextGlyphSink sink(context);
  measureOrDrawDeviceRun(chars, count, version, &sink);
  cg::CGContextRestoreGState(context);
}

void CGTextDevice::drawRunOnGpu(const uint16_t* chars, int32_t count, uint32_t colour, int32_t version,
                                int32_t x, int32_t y) {
  if (!deviceFont_ || count <= 0) return;
  if (owner) colour = coreplayer::ColorTransform::apply(owner->colorTransform, colour);
  coreplayer::TextRunFont font;
  font.name8 = deviceFont_->postScriptName();
  font.name16.assign(font.name8.begin(), font.name8.end());
  font.style = uint8_t(fontStyleCode(current_.flags));
  font.height = static_cast<int32_t>(std::lround(std::clamp(pointSize_, 0.0, 1e6) * 20));
  runVersion_ = version;
  const int64_t px = int64_t{x} - gpuRuns->ownOrigin.x, py = int64_t{y} - gpuRuns->ownOrigin.y;
  if (px < INT32_MIN / 2 || px > INT32_MAX / 2 || py < INT32_MIN / 2 || py > INT32_MAX / 2) return;
  gpuRuns->context->drawTextRun(&gpuTextRuns, this, gpuRuns->scratch, gpuRuns->origin, int32_t(px),
                                int32_t(py), chars, count, font, colour, gpuRuns->clip, version);
}

void CGTextDevice::fontMetrics(const coreplayer::TextRunFont&, int32_t* first, int32_t* second) {
  int32_t size = 0;
  *first = *second = 0;
  deviceFontMetrics(first, second, &size);
}

void CGTextDevice::measureRun(const coreplayer::TextRunFont&, const uint16_t* chars, int32_t count,
                              int32_t* advance, int32_t* ascent, int32_t* descent) {
  int32_t height = 0, size = 0;
  *advance = measureDeviceText(chars, count, runVersion_, &height);
  *ascent = *descent = 0;
  deviceFontMetrics(ascent, descent, &size);
}

void CGTextDevice::renderRun(const coreplayer::TextRunFont&, const uint16_t* chars, int32_t count,
                             coreplayer::Canvas* canvas, int32_t x, int32_t y) {
  if (!canvas) return;
  drawOnCanvas(canvas, {0, canvas->width(), 0, canvas->height()},
               [&](DeviceTextCanvas& target, const coreplayer::SRECT&) {
                 paintRun(target, chars, count, 0xFFFFFFFF, runVersion_, x, y);
               });
}

void CGTextDevice::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool selection) {
  if (mode != kDeviceMode) {
    EDevice::drawLine(x1, y1, x2, y2, colour, selection);
    return;
  }
  if (gpuRuns) return;
  inked = true;
  if (!canvas_ || !canvas_->context) return;
  if (owner) colour = coreplayer::ColorTransform::apply(owner->colorTransform, colour);
  cg::CGContextRef context = canvas_->context;
  cg::CGContextSetRGBStrokeColor(context, channel(colour, 16), channel(colour, 8), channel(colour, 0),
                                 channel(colour, 24));
  const double h = canvas_->height;
  cg::CGContextStrokeLineSegment(context, x1 + 0.5 - canvas_->originX, h - (y1 - canvas_->originY) - 0.5,
                                 x2 + 0.5 - canvas_->originX, h - (y2 - canvas_->originY) - 0.5);
}

void CGTextDevice::fillDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  if (gpuRuns) return;
  inked = true;
  if (!canvas_ || !canvas_->context) return;
  cg::CGContextSetRGBFillColor(canvas_->context, channel(colour, 16), channel(colour, 8), channel(colour, 0),
                               1);
  cg::CGContextFillRect(canvas_->context, mappedRect(*canvas_, left, top, right, bottom));
}

void CGTextDevice::setClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  EDevice::setClip(left, top, right, bottom);
  if (gpuRuns && mode == kDeviceMode) {
    const auto at = [](int64_t v, int32_t d) {
      return int32_t(std::clamp<int64_t>(v + d, -(1 << 30), 1 << 30));
    };
    const int32_t ox = -gpuRuns->ownOrigin.x, oy = -gpuRuns->ownOrigin.y;
    gpuRuns->clip = coreplayer::SRECT::intersect(gpuRuns->clip,
                                                 {at(left, ox), at(right, ox), at(top, oy), at(bottom, oy)});
    if (left >= right || top >= bottom) gpuRuns->clip = coreplayer::SRECT::empty();
    return;
  }
  if (mode == kDeviceMode && canvas_ && canvas_->context) {
    cg::CGContextClipToRect(canvas_->context, mappedRect(*canvas_, left, top, right, bottom));
  }
}

void CGTextDevice::drawGlyphRun(DeviceTextCanvas& canvas, const coreplayer::SRECT& area,
                                const GlyphPlacement& p, const EngineGlyphRun& run, int32_t lineRotation,
                                int32_t count, const uint16_t* glyphs, const int32_t* positions) {
  if (!canvas.context || count <= 0 || !glyphs || !positions) return;
  // The pixels stay where the context writes them while the run is drawn (nested locks only count).
  const bool locked = canvas.surface && !area.isEmpty() && canvas.surface->lock(area);
  cg::CGContextRef context = canvas.context;
  const double r = p.renderScale > 0 ? p.renderScale : 1;
  const double s = 20 / r;
  cg::CGContextSaveGState(context);
  cg::CGContextConcatCTM(context, p.a * s, -p.b * s, -p.c * s, p.d * s, p.tx / r - canvas.originX,
                         canvas.height - (p.ty / r - canvas.originY));
  std::shared_ptr<host::cg::Font> font;
  if (fontengine::DeviceFontSource::cgFont(run.face, &font)) {
    cg::CGContextSetFont(context, std::move(font));
    cg::CGContextSetFontSize(context, run.size / 2048.0);
    const uint32_t colour = coreplayer::ColorTransform::apply(p.colorTransform, run.colour);
    cg::CGContextSetRGBFillColor(context, channel(colour, 16), channel(colour, 8), channel(colour, 0),
                                 channel(colour, 24));
    const int32_t rotation = (lineRotation + run.rotation) & 3;
    static const double kTurns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    if (rotation != 0) {
      const double* t = kTurns[rotation];
      cg::CGContextConcatCTM(context, t[0], t[1], t[2], t[3], 0, 0);
    }
    std::vector<double> placed(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const double x = positions[2 * i], y = positions[2 * i + 1];
      const double turned[4][2] = {{x, y}, {y, -x}, {-x, -y}, {-y, x}};
      placed[2 * i] = turned[rotation][0] / 2048;
      placed[2 * i + 1] = turned[rotation][1] / 2048;
    }
    cg::CGContextShowGlyphsAtPositions(context, glyphs, placed.data(), static_cast<size_t>(count));
  }
  cg::CGContextRestoreGState(context);
  if (locked) canvas.surface->unlock(false);
}

namespace {

// A 16-bit canvas is drawn through an opaque 32-bit copy of the area, a sub-area of the canvas at the area's
// origin; only the pixels the drawing changed go back, so the rest keep their exact 16-bit values.
bool drawOn555Canvas(
    coreplayer::Canvas* canvas, const coreplayer::SRECT& clip,
    const std::function<void(DeviceTextCanvas& target, const coreplayer::SRECT& clip)>& draw) {
  const int32_t w = clip.xmax - clip.xmin, h = clip.ymax - clip.ymin;
  std::vector<uint32_t> copy(static_cast<size_t>(w) * static_cast<size_t>(h));
  auto sourceRow = [&](int32_t y) {
    return reinterpret_cast<uint16_t*>(canvas->row(clip.ymin + y)) + clip.xmin;
  };
  for (int32_t y = 0; y < h; y++)
    coreplayer::rowExpand555(
        {copy.data() + static_cast<size_t>(y) * w, sourceRow(y), w, clip.ymin + y, clip.xmin});
  const std::vector<uint32_t> before = copy;
  cg::CGColorSpaceRef space = cg::CGColorSpaceCreateDeviceRGB();
  cg::CGContextRef context = cg::CGBitmapContextCreate(
      copy.data(), static_cast<size_t>(w), static_cast<size_t>(h), 8, static_cast<size_t>(w) * 4, space,
      cg::kCGImageAlphaNoneSkipFirst | cg::kCGBitmapByteOrder32Little);
  cg::CGColorSpaceRelease(space);
  if (!context) return false;
  DeviceTextCanvas target{context, w, h, clip.xmin, clip.ymin};
  target.surface = canvas;
  draw(target, clip);
  cg::CGContextRelease(context);
  for (int32_t y = 0; y < h; y++) {
    uint16_t* row = sourceRow(y);
    for (int32_t x = 0; x < w; x++) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (copy[i] != before[i])
        coreplayer::rowDitherTo555({row + x, &copy[i], 1, clip.ymin + y, clip.xmin + x});
    }
  }
  return true;
}

}  // namespace

bool drawOnCanvas(coreplayer::Canvas* canvas, const coreplayer::SRECT& area,
                  const std::function<void(DeviceTextCanvas& target, const coreplayer::SRECT& clip)>& draw) {
  if (!canvas || canvas->isBottomUp() || !canvas->pixels()) return false;
  const bool rgb555 = canvas->format() == coreplayer::kPixelRgb555;
  if (!canvas->is32Bit() && !rgb555) return false;
  const coreplayer::SRECT clip =
      coreplayer::SRECT::intersect(area, {0, canvas->width(), 0, canvas->height()});
  if (clip.isEmpty() || clip.xmax <= clip.xmin || clip.ymax <= clip.ymin) return false;
  if (rgb555) return drawOn555Canvas(canvas, clip, draw);
  const cg::CGBitmapInfo info =
      (canvas->format() == coreplayer::kPixelArgb32 ? cg::kCGImageAlphaPremultipliedFirst
                                                    : cg::kCGImageAlphaNoneSkipFirst) |
      cg::kCGBitmapByteOrder32Little;
  cg::CGColorSpaceRef space = cg::CGColorSpaceCreateDeviceRGB();
  cg::CGContextRef context = cg::CGBitmapContextCreate(
      canvas->row(0), static_cast<size_t>(canvas->width()), static_cast<size_t>(canvas->height()), 8,
      static_cast<size_t>(canvas->getRowBytes()), space, info);
  cg::CGColorSpaceRelease(space);
  if (!context) return false;
  DeviceTextCanvas target{context, canvas->width(), canvas->height()};
  target.surface = canvas;
  draw(target, clip);
  cg::CGContextRelease(context);  // the last release writes the drawing into the canvas
  return true;
}

std::unique_ptr<EDevice> createTextDevice() {
  return std::make_unique<CGTextDevice>();
}

std::vector<std::string> enumerateDeviceFontFamilies() {
  std::vector<std::string> out;
  for (std::string family : host::cg::familyNames()) {
    if (family.empty() || family[0] == '.') continue;
    if (family.size() > 256) family.resize(256);
    out.push_back(std::move(family));
  }
  return out;
}

}  // namespace textclassic
