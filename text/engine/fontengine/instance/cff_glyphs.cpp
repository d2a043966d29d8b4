// The CFF side of the font instance: opening the font's CFF data, preparing each glyph request (the
// transform with the FontMatrix, stem widths, emboldening and darkening, blue zones) and running the glyph's
// charstring into the outline sink or the scan converter.
#include <cstring>

#include "text/engine/fontengine/cff/charstring_interpreter.h"
#include "text/engine/fontengine/cff/charstring_reader.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace fontengine {

namespace {

constexpr uint32_t kCffGlyphModule = 0x2E;
constexpr EngineError kOutlineCharstring = engineErrorCode(0x149, kCffGlyphModule, kKindMalformed);
constexpr EngineError kBitmapCharstring = engineErrorCode(0x1BC, kCffGlyphModule, kKindMalformed);
constexpr EngineError kBitmapGrowFailed = engineErrorCode(0x20F, kCffGlyphModule, kKindOutputBuffer);

constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kOneHundredth = 654;  // 0.01

int32_t wholeFixed(int32_t v) {
  return static_cast<int32_t>(int64_t{v} << 16);
}

// Opens the glyph's charstring with its own word, so the request reports its own code for a glyph that cannot
// be read.
bool openGlyphProgram(FontInstance* in, uint32_t glyph, CharstringReader* reader, EngineError code) {
  const CffRange range = in->cff.font->charstring(glyph);
  if (failed(&in->status)) return false;
  EngineError opening = 0;
  if (!reader->open(in->cff.stream.source, &opening, range)) {
    setEngineError(&in->status, code);
    return false;
  }
  reader->status = &in->status;
  return true;
}

// The glyph's advance: the interpreter's width w through the combined horizontal scale and the first column
// of the rotation.
void advanceOf(FontInstance* in, int32_t width, int32_t* x, int32_t* y) {
  const int32_t scaled = scaleByFine(width, in->cff.context.sx);
  *x = fixMul(in->r00, scaled);
  *y = fixMul(in->r10, scaled);
}

// Runs the glyph program into `output`; when emboldening came out inward (the contours run clockwise) the
// glyph is run once more with mirrored offsets, after `restart` discarded the first result.
template <typename Restart>
int32_t runGlyphProgram(FontInstance* in, CharstringReader* reader, PathConsumer* output, PathBounds* area,
                        CffPoint origin, Restart restart) {
  CffBlock& c = in->cff;
  c.context.reversed = false;
  int32_t width = 0;
  const CharstringReader start = *reader;
  restart();
  CharstringInterpreter::run(&c.context, reader, output, area, origin, &width);
  if (c.darkening && !failed(&in->status) && area->area < 0) {
    c.context.reversed = true;
    *reader = start;
    restart();
    CharstringInterpreter::run(&c.context, reader, output, area, origin, &width);
  }
  return width;
}

}  // namespace

void FontInstance::openCff() {
  cff.table = FontFace::cffTable(face);
  cff.stream.init(cff.table, &status);
  cff.font = CffFont::open(allocator, &status, &cff.stream);
}

void FontInstance::closeCff() {
  if (cff.font) cff.font->close();
  cff.font = nullptr;
}

uint32_t FontInstance::cffGlyphCount() {
  return cff.font ? cff.font->glyphCount() : 0;
}

void cffStemDarkening(int32_t scale, int32_t size, int32_t stem, int32_t* out, int32_t bold, bool darkening) {
  *out = 0;
  if (scale <= kOneHundredth || (bold == 0 && !darkening)) return;
  int32_t amount = 0;
  if (darkening) {
    const int32_t f = fixMul(saturatingAdd(stem, bold), scale);
    const int32_t w = fixMul(f, size);
    int32_t d = 0;
    if (w <= wholeFixed(500)) {
      d = fixDiv(wholeFixed(400), size);
    } else if (w <= wholeFixed(1000)) {
      d = saturatingAdd(fixDiv(wholeFixed(525), size), -fixMul(0x4000, f));
    } else if (w <= 0x682FFFF) {
      d = fixDiv(wholeFixed(275), size);
    } else if (w <= 0x91CFFFF) {
      d = saturatingAdd(fixDiv(wholeFixed(963), size), -fixMul(27066, f));
    }
    amount = fixDiv(d, saturatingAdd(scale, scale));
  }
  *out = saturatingAdd(amount, bold / 2);
}

int32_t FontInstance::prepareCffGlyph(uint32_t glyph, const FontTransform& t, int32_t horizontalFactor) {
  CffBlock& c = cff;
  CffFont* font = c.font;
  bool changed = !c.prepared;
  if (font->cidKeyed && font->selectFontDict(glyph)) changed = true;
  if (changed || t.a != transform.a || t.b != transform.b || t.c != transform.c || t.d != transform.d ||
      std::memcmp(c.fontMatrix, font->fontMatrix, sizeof(c.fontMatrix)) != 0 || horizontalFactor != factor) {
    transform = {t.a, t.b, t.c, t.d, 0, 0};
    factor = horizontalFactor;
    std::memcpy(c.fontMatrix, font->fontMatrix, sizeof(c.fontMatrix));
    decomposeTransform();
    const FixedMatrix m{c.fontMatrix[0], c.fontMatrix[1], c.fontMatrix[2],
                        c.fontMatrix[3], c.fontMatrix[4], c.fontMatrix[5]};
    c.combined = concatFontMatrix(m, FixedMatrix{sx, 0, k, sy, 0, 0});
    changed = true;
  }
  const bool stemDarkening = (renderFlags & kRenderStemDarkening) != 0;
  if (stemDarkening != c.stemDarkening) changed = true;
  c.stemDarkening = stemDarkening;
  c.hinting = (renderFlags & kRenderHinting) != 0;
  const int32_t s = fracMul(c.fontMatrix[0], wholeFixed(1000));
  const int32_t tScale = fracMul(c.fontMatrix[3], wholeFixed(1000));
  if (changed) {
    const int32_t p = verticalSize > wholeFixed(4) ? verticalSize : wholeFixed(4);
    c.horizontalStem = font->stdVW >= 0 ? font->stdVW : fixDiv(wholeFixed(75), s);
    c.verticalStem =
        font->narrowHorizontalStems() ? fixDiv(wholeFixed(75), tScale) : fixDiv(wholeFixed(110), tScale);
    int32_t boldX = syntheticBoldX;
    if (boldX <= 0) {
      cffStemDarkening(s, p, c.horizontalStem, &c.boldX, 0, stemDarkening);
    } else {
      // At least a pixel of synthetic bold, in font units.
      const uint32_t upem = FontFace::unitsPerEm(&status, face);
      const int32_t onePixel = fixDiv(wholeFixed(static_cast<int32_t>(upem ? upem : 1000)), p);
      if (boldX < onePixel) boldX = onePixel;
      c.boldX = s <= kOneHundredth ? 0 : boldX / 2;
    }
    cffStemDarkening(tScale, p, c.verticalStem, &c.boldY, syntheticBoldY, stemDarkening);
    c.darkening = c.boldX != 0 || c.boldY != 0;
    c.context.reversed = false;
    c.prepared = true;
    buildBlueZones(&c.zones, this);
  }
  CffGlyphContext& g = c.context;
  g.font = font;
  g.allocator = allocator;
  g.status = &status;
  g.hinting = c.hinting;
  // The combined scales again, with 32 fraction bits: 2.30 times 16.16 has 46.
  const int32_t* m = c.fontMatrix;
  g.sx = (int64_t{m[0]} * sx + int64_t{m[1]} * k) >> 14;
  g.k = (int64_t{m[2]} * sx + int64_t{m[3]} * k) >> 14;
  g.verticalScale = (int64_t{m[3]} * sy) >> 14;
  g.r00 = r00, g.r01 = r01, g.r10 = r10, g.r11 = r11;
  g.darkening = c.darkening;
  g.boldX = c.boldX;
  g.boldY = c.boldY;
  g.blueZones = c.hinting ? &c.zones : nullptr;
  // The monochrome threshold follows the stems' pixel widths, so thin stems keep their pixels.
  const int32_t h = fixMul(saturatingAdd(c.horizontalStem, c.boldX), fracMul(c.fontMatrix[0], verticalSize));
  const int32_t v = fixMul(saturatingAdd(c.verticalStem, c.boldY), fracMul(c.fontMatrix[3], verticalSize));
  const int32_t r = fixMul(wholeFixed(255), h / 2 < v ? h / 2 : v);
  const int32_t threshold = static_cast<int32_t>((int64_t{r} + 0x8000) >> 16);
  c.monoThreshold = threshold > 128 ? 128 : threshold;
  return threshold;
}

EngineError FontInstance::cffGlyphOutline(uint32_t glyph, const FontTransform& t, GlyphOutline* outline) {
  status = 0;
  if (glyph >= cffGlyphCount()) glyph = 0;
  CharstringReader reader{};
  if (!openGlyphProgram(this, glyph, &reader, kOutlineCharstring)) return status;
  prepareCffGlyph(glyph, t, 1);
  const int32_t format = curveFormat == kCurveNative ? kCurveCubic : curveFormat;
  const int32_t width = runGlyphProgram(this, &reader, sink.consumer(), &sink.bounds, {t.tx, t.ty},
                                        [&] { sink.begin(outline, format); });
  sink.finish(outline);
  int32_t ax, ay;
  advanceOf(this, width, &ax, &ay);
  outline->advanceX = saturatingAdd(t.tx, ax);
  outline->advanceY = saturatingAdd(t.ty, ay);
  reader.close();
  return status;
}

EngineError FontInstance::renderCffGlyph(uint32_t glyph, const FontTransform& t, GlyphBitmap* bitmap) {
  status = 0;
  if (glyph >= cffGlyphCount()) glyph = 0;
  CharstringReader reader{};
  if (!openGlyphProgram(this, glyph, &reader, kBitmapCharstring)) return status;
  // Only the fractions of the origin take part in rendering; the whole pixels move the finished image.
  const int32_t fx = t.tx & 0xFFFF, fy = t.ty & 0xFFFF;
  const int32_t horizontalFactor = renderMode == kRenderLcd ? 3 : 1;
  prepareCffGlyph(glyph, t, horizontalFactor);
  const int32_t width = runGlyphProgram(this, &reader, scanner.consumer(), &scanner.bounds,
                                        {fx * horizontalFactor, fy}, [&] { scanner.reset(); });
  reader.close();
  scanner.finish();
  int32_t ax, ay;
  advanceOf(this, width, &ax, &ay);
  return finishGlyphBitmap(t, ax, ay, cff.monoThreshold, kBitmapGrowFailed, bitmap);
}

}  // namespace fontengine
