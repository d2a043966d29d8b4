// The embedded-font half of the text device: finding the font of a format in the movies (exports through
// import aliases, the movie's font by name and style, then the other movies' fonts), glyph indices by binary
// search in the code table, the layout metrics, and measuring and drawing runs from the advance table and
// the glyph shapes. Every read is bounded by the font character's data; what lies outside it is reported as
// corrupt movie data and ends the run.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "player/movie/node/gpu_compositing.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/render_edges.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"
#include "text/classic/advanced/glyph_sources.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/classic/device/edevice.h"

#include "text/classic/model/char_format.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace textclassic {

using coreplayer::CharacterDef;
using coreplayer::FontGlyphTable;
using coreplayer::MATRIX;
using coreplayer::ScriptPlayer;

namespace {

constexpr int kMaxAliasHops = 8;
constexpr uint8_t kHasLayout = 0x80;

int32_t u16At(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

const CharacterDef* followAlias(const CharacterDef* def, bool* dangling) {
  for (int hops = 0; def && def->kind == coreplayer::kImportAliasChar; hops++)
    def = hops < kMaxAliasHops ? def->importTarget() : nullptr;
  if (!def) *dangling = true;
  return def;
}

// The font character the name resolves to, or null.
const CharacterDef* findFont(ScriptPlayer* movie, const std::vector<ScriptPlayer*>& others, const char* name,
                             uint32_t style) {
  if (!movie || !name || !*name) return nullptr;
  bool dangling = false;
  if (const CharacterDef* exported = movie->findExport(name)) return followAlias(exported, &dangling);
  if (const CharacterDef* own = movie->findFontByName(name, style, false, false)) return own;
  for (ScriptPlayer* other : others) {
    if (other == movie) continue;
    if (const CharacterDef* def = other->findFontByName(name, style, false, false)) return def;
    if (const CharacterDef* def = other->findExport(name)) {
      def = followAlias(def, &dangling);
      if (def && def->kind == coreplayer::kFontChar) return def;
    }
  }
  // The platform's substitute-font hook answers none here.
  return nullptr;
}

}  // namespace

bool EDevice::embeddedFont(EmbeddedFont* out) {
  if (!owner || !format) return false;
  const std::string& name = version() < 6 ? format->font.legacyName : format->font.name;
  uint32_t style = format->flags & (ECharFormat::kBold | ECharFormat::kItalic);
  std::vector<ScriptPlayer*> others =
      owner->host ? owner->host->loadedMovies() : std::vector<ScriptPlayer*>{};
  const CharacterDef* def = findFont(owner->movie(), others, name.c_str(), style);
  if (!def || def->kind != coreplayer::kFontChar || def->tagCode == 91) return false;
  EmbeddedFont font;
  font.def = def;
  if (!FontGlyphTable::read(def, &font.glyphs) || font.glyphs.length < 1) return false;
  font.fontFlags = font.glyphs.data[0];
  if (!(font.fontFlags & kHasLayout)) return false;
  if (font.glyphs.codeTable < 0) {
    reportCorrupt();
    return false;
  }
  font.layoutOffset = font.glyphs.codeTable;
  *out = font;
  return true;
}

uint16_t EDevice::glyphIndex(const EmbeddedFont& font, uint16_t code) {
  const FontGlyphTable& t = font.glyphs;
  if (!font.def || font.def->tagCode == 91) return 0xFFFF;
  int32_t width = t.wideCodes ? 2 : 1;
  int64_t end = int64_t{t.codeTable} + int64_t{width} * t.glyphCount;
  if (t.codeTable < 0 || end > t.length) return 0xFFFF;
  int32_t lo = 0, hi = t.glyphCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const uint8_t* p = t.data + t.codeTable + mid * width;
    int32_t c = t.wideCodes ? u16At(p) : *p;
    if (c == code) return static_cast<uint16_t>(mid);
    if (c < code)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0xFFFF;
}

std::vector<uint16_t> EDevice::glyphIndices(const uint16_t* chars, int32_t count) {
  EmbeddedFont font;
  if (count <= 0 || !embeddedFont(&font)) return {};
  std::vector<uint16_t> out(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) out[i] = glyphIndex(font, chars[i]);
  return out;
}

const std::unordered_map<uint32_t, int16_t>* EDevice::kerningTable() {
  EmbeddedFont font;
  if (!embeddedFont(&font)) return nullptr;
  const coreplayer::FontRecord* record = coreplayer::fontRecord(font.def);
  return record && !record->kerning.empty() ? &record->kerning : nullptr;
}

int32_t EDevice::advanceTable(const EmbeddedFont& font) {
  const FontGlyphTable& t = font.glyphs;
  int64_t at = int64_t{font.layoutOffset} + int64_t{t.glyphCount} * (t.wideCodes ? 2 : 1) + 6;
  if (at > t.length) {
    reportCorrupt();
    return -1;
  }
  return static_cast<int32_t>(at);
}

void EDevice::fontMetrics(int32_t* ascent, int32_t* descent, int32_t* tabUnit) {
  *ascent = *descent = *tabUnit = 0;
  if (!(owner && owner->embedFonts())) {
    int32_t size = 0;
    deviceFontMetrics(ascent, descent, &size);
    *tabUnit = size;
    return;
  }
  EmbeddedFont font;
  if (!embeddedFont(&font)) return;
  int32_t advances = advanceTable(font);
  if (advances < 0) return;
  int64_t size = std::abs(int64_t{formatSize()});
  int32_t em = font.glyphs.emSquare;
  const uint8_t* layout = font.glyphs.data + advances - 6;
  *ascent = static_cast<int32_t>(size * u16At(layout) / em);
  *descent = static_cast<int32_t>(size * u16At(layout + 2) / em);
  *tabUnit = (*ascent + *descent) / 2;
}

namespace {

int32_t roundUp20(int32_t w) {
  int32_t r = w % 20;
  return r > 0 ? w + 20 - r : w - r;
}

}  // namespace

// Below version 8 no kerning and no letter spacing, and the small-text rounding only at version 7.
EDevice::RunRules EDevice::runRules(const EmbeddedFont& font) {
  RunRules rules;
  int32_t v = version();
  if (v < 8) {
    rules.roundSmall = v == 7 && font.smallText();
  } else {
    rules.kerning = kerningEnabled() ? kerningTable() : nullptr;
    rules.letterSpacing = owner->toLayoutUnits(formatLetterSpacing(), false);
    rules.roundSmall = font.smallText();
  }
  return rules;
}

int32_t EDevice::measureRun(const uint16_t* chars, uint16_t following, int32_t count, int32_t* lastKerning,
                            int32_t x) {
  if (lastKerning) *lastKerning = 0;
  if (count <= 0) return 0;
  if (!(owner && owner->embedFonts())) {
    int32_t height = 0;
    return measureDeviceText(chars, count, version(), &height);
  }
  EmbeddedFont font;
  if (!embeddedFont(&font)) return 0;
  int32_t advances = advanceTable(font);
  if (advances < 0) return 0;
  std::vector<uint16_t> glyphs = glyphIndices(chars, count);
  if (glyphs.empty()) return 0;
  RunRules rules = runRules(font);
  int64_t size = std::abs(int64_t{formatSize()});
  int32_t em = font.glyphs.emSquare;
  if (uint32_t hash = advancedFontHash(font)) {
    // As the advanced path draws the run: unrounded, fitted advances from the run's start.
    float width = walkAdvancedRun(font, advances, rules, hash, glyphs, chars, following, count, 0,
                                  static_cast<float>(x), 0, false);
    return static_cast<int32_t>(std::lround(width));
  }
  int32_t width = 0;
  for (int32_t i = 0; i < count; i++) {
    uint16_t g = glyphs[i];
    if (g == 0xFFFF) continue;
    int64_t at = int64_t{advances} + 2 * int64_t{g};
    if (at + 2 > font.glyphs.length) {
      reportCorrupt();
      break;
    }
    int32_t advance = static_cast<int16_t>(u16At(font.glyphs.data + at));
    if (rules.kerning) {
      uint32_t next = i + 1 < count ? chars[i + 1] : following;
      auto k = rules.kerning->find(uint32_t{chars[i]} << 16 | next);
      int32_t kern = k != rules.kerning->end() ? k->second : 0;
      advance += kern;
      if (lastKerning && i == count - 1) *lastKerning = static_cast<int32_t>(-kern * size / em);
    }
    int32_t w = static_cast<int32_t>(advance * size / em) + rules.letterSpacing;
    if (rules.roundSmall) w = roundUp20(w);
    width += w;
  }
  return width;
}

uint32_t EDevice::advancedFontHash(const EmbeddedFont& font) {
  if (!owner || !owner->useMardle || !owner->mardleRenderer || version() < 8) return 0;
  return advanced::fontIdentityHash(font.def, owner->host ? owner->host->corePlayer() : nullptr);
}

float EDevice::advancedAdvance(const EmbeddedFont& font, int32_t advances, const RunRules& rules, uint16_t g,
                               const uint16_t* chars, int32_t i, int32_t count, uint16_t following) {
  int64_t at = int64_t{advances} + 2 * int64_t{g};
  if (at + 2 > font.glyphs.length) {
    reportCorrupt();
    return std::numeric_limits<float>::quiet_NaN();
  }
  int32_t advance = static_cast<int16_t>(u16At(font.glyphs.data + at));
  if (rules.kerning) {
    uint32_t next = i + 1 < count ? chars[i + 1] : following;
    auto k = rules.kerning->find(uint32_t{chars[i]} << 16 | next);
    if (k != rules.kerning->end()) advance += k->second;
  }
  float size = static_cast<float>(std::abs(formatSize()));
  return static_cast<float>(advance) * size / static_cast<float>(font.glyphs.emSquare);
}

float EDevice::walkAdvancedRun(const EmbeddedFont& font, int32_t advances, const RunRules& rules,
                               uint32_t hash, const std::vector<uint16_t>& glyphs, const uint16_t* chars,
                               uint16_t following, int32_t count, uint32_t argb, float x, float y,
                               bool draw) {
  advanced::SMardleRenderer& r = draw ? *advancedRenderer : *owner->mardleRenderer;
  const bool pixelFit = advanced::gridFitForDrawing(r) == advanced::kGridFitPixel;
  advanced::GlyphDrawRequest request;
  request.font = font.def;
  request.fontHash = hash;
  request.color = argb;
  request.heightTwips = std::abs(formatSize());
  request.y = y;
  request.prepareOnly = !draw;
  float pen = x;
  for (int32_t i = 0; i < count; i++) {
    uint16_t g = glyphs.empty() ? 0xFFFF : glyphs[i];
    if (g == 0xFFFF) continue;
    float w = advancedAdvance(font, advances, rules, g, chars, i, count, following);
    if (std::isnan(w)) break;
    // With pixel fitting the advance follows the glyph's fitted scale and shift where it is placed.
    const bool fitted = pixelFit && g != 0 && !isJustifySpace(chars[i]);
    bool placed = false;
    if (draw || fitted) {
      r.lastPlacement = {};
      request.charCode = chars[i];
      request.x = pen;
      placed = advanced::drawGlyph(r, request);
    }
    const advanced::PlacementAdjust& a = r.lastPlacement;
    if (placed && fitted && a.emScales[0] != 0) w = w * (a.emScales[2] / a.emScales[0]) + 20 * a.shiftX;
    pen += w + static_cast<float>(rules.letterSpacing);
  }
  return pen - x;
}

void EDevice::drawAdvancedRun(const EmbeddedFont& font, int32_t advances, const RunRules& rules,
                              uint32_t hash, const std::vector<uint16_t>& glyphs, const uint16_t* chars,
                              uint16_t following, int32_t count, uint32_t colour, int32_t x, int32_t y) {
  uint32_t argb = coreplayer::ColorTransform::apply(owner->colorTransform, colour);
  uint32_t alpha = argb >> 24;
  if (alpha < 255) {
    uint32_t k = alpha + 1;
    argb = alpha << 24 | (((argb >> 16 & 0xFF) * k) >> 8) << 16 | (((argb >> 8 & 0xFF) * k) >> 8) << 8 |
           (((argb & 0xFF) * k) >> 8);
  }
  walkAdvancedRun(font, advances, rules, hash, glyphs, chars, following, count, argb, static_cast<float>(x),
                  static_cast<float>(y), true);
}

void EDevice::drawRun(const uint16_t* chars, uint16_t following, int32_t count, uint32_t colour, int32_t x,
                      int32_t y) {
  if (count <= 0) return;
  if (!(owner && owner->embedFonts())) {
    drawDeviceText(chars, count, colour, version(), x, y);
    return;
  }
  validateFormat(version());
  EmbeddedFont font;
  if (!embeddedFont(&font)) return;
  int32_t advances = advanceTable(font);
  if (advances < 0) return;
  std::vector<uint16_t> glyphs = glyphIndices(chars, count);
  RunRules rules = runRules(font);
  if (uint32_t hash = advancedRenderer ? advancedFontHash(font) : 0) {
    drawAdvancedRun(font, advances, rules, hash, glyphs, chars, following, count, colour, x, y);
    return;
  }
  if (rules.roundSmall) {
    auto snap = [](int32_t p) {
      int32_t r = ((p % 20) + 20) % 20;
      return r < 10 ? p - r : p + 20 - r;
    };
    x = snap(x);
    y = snap(y);
  }
  // On a GPU context the glyphs are the font's GPU shapes, drawn at once; else edges of the colour's fill.
  coreplayer::GpuCompositing* gpu = gpu_.context;
  coreplayer::NodeRenderObjects* edges = gpu ? nullptr : textEdges();
  coreplayer::ShapeColor* fill = gpu ? nullptr : fillStyleForColor(colour, edges);
  if (!gpu && !fill) return;
  int32_t size = std::abs(formatSize());
  int32_t em = font.glyphs.emSquare;
  bool floatForm = owner->host && owner->host->preciseTextScaling();
  MATRIX scale = coreplayer::glyphScaleMatrix(size, em, floatForm);
  for (int32_t i = 0; i < count; i++) {
    uint16_t g = glyphs.empty() ? 0xFFFF : glyphs[i];
    if (g == 0xFFFF) continue;
    int64_t at = int64_t{advances} + 2 * int64_t{g};
    if (at + 2 > font.glyphs.length) {
      reportCorrupt();
      return;
    }
    bool corrupt = false;
    int32_t start = font.glyphs.glyphShape(g, &corrupt);
    if (corrupt || start < 0) {
      reportCorrupt();
      return;
    }
    MATRIX glyph = scale;
    glyph.tx = x;
    glyph.ty = y;
    MATRIX toDevice = owner->textToDevice;
    MATRIX m;
    MATRIX::concat(glyph, toDevice, &m);
    if (gpu) {
      gpu->drawGlyph(font.def, g, font.glyphs.data, start, font.glyphs.length, m, colour, *gpu_.state);
    } else {
      coreplayer::ShapeParser p(nullptr, nullptr, font.glyphs.data, start, font.glyphs.length, m);
      p.beginGlyph(fill);
      coreplayer::collectGlyphEdges(p, edges);
      if (p.failed()) {
        reportCorrupt();
        return;
      }
    }
    int32_t advance = static_cast<int16_t>(u16At(font.glyphs.data + at));
    if (rules.kerning) {
      uint32_t next = i + 1 < count ? chars[i + 1] : following;
      auto k = rules.kerning->find(uint32_t{chars[i]} << 16 | next);
      if (k != rules.kerning->end()) advance += k->second;
    }
    int32_t w = static_cast<int32_t>(int64_t{advance} * size / em) + rules.letterSpacing;
    if (rules.roundSmall) w = roundUp20(w);
    x += w;
  }
}

}  // namespace textclassic
