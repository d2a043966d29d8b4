// The engine-bitmap path of text-engine lines (mardle_renderer.h): glyph records whose images the font
// engine renders, kept in the image cache under the pen's quarter-pixel phase and the run's glyph matrix.
#include <algorithm>
#include <cmath>

#include "platform/host/globals/ct_globals.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/engine_font.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/glyph_fill.h"
#include "text/classic/advanced/glyph_cache.h"
#include "text/classic/advanced/glyph_raster.h"
#include "text/classic/advanced/mardle.h"
#include "text/classic/advanced/mardle_renderer.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace textclassic::advanced {

namespace {

constexpr int32_t kQuarter = 1 << 14;  // a quarter pixel in 16.16

// A 16.16 value rounded to quarter pixels: to nearest, halves up, or halves down.
int32_t quarterUp(double v) {
  return static_cast<int32_t>(std::floor(v / kQuarter + 0.5)) * kQuarter;
}
int32_t quarterDown(double v) {
  return static_cast<int32_t>(std::ceil(v / kQuarter - 0.5)) * kQuarter;
}
int32_t wholeUp(int32_t v) {
  return static_cast<int32_t>((int64_t{v} + 0x8000) & ~int64_t{0xFFFF});
}
int32_t wholeDown(int32_t v) {
  return static_cast<int32_t>((int64_t{v} + 0x7FFF) & ~int64_t{0xFFFF});
}

// 16.16 device pixels of a pen, kept within the range the records' boxes can hold.
double penFixed(double pixels) {
  return std::clamp(pixels, -16384.0, 16383.0) * 65536.0;
}

// The font engine's image as a format-0 glyph image: rows bottom first, each byte through the correction
// row when given; metrics 0 and 1 the image's left column and bottom row (y up) from the pen's pixel.
GlyphImage* imageOfBitmap(const coreplayer::EngineGlyphBitmap& b, const uint8_t* correction) {
  if (b.width <= 0 || b.height <= 0 || b.width > 0xFFFF || b.height > 0xFFFF || b.rowBytes < b.width)
    return nullptr;
  GlyphImage* image = allocateGlyphImage(0, uint16_t(b.width), uint16_t(b.height), 2);
  if (!image) return nullptr;
  for (int32_t row = 0; row < b.height; ++row) {
    const uint8_t* from = b.rows.data() + size_t(b.height - 1 - row) * size_t(b.rowBytes);
    uint8_t* to = image->pixels + size_t(row) * size_t(b.width);
    for (int32_t x = 0; x < b.width; ++x) to[x] = correction ? correction[from[x]] : from[x];
  }
  image->metrics[0] = b.left;
  image->metrics[1] = -(b.top + b.height);
  return image;
}

}  // namespace

GlyphRunNode* prepareBitmapRunNode(Mardle* mardle, coreplayer::SObject* node,
                                   const coreplayer::MATRIX& matrix, int32_t aaFactor, int32_t* counter) {
  if (!mardle || !node) return nullptr;
  auto* run = static_cast<GlyphRunNode*>(node->findRenderNode(GlyphRunNode::kKind));
  if (!run) {
    run = new GlyphRunNode(mardle);
    node->addRenderNode(run, counter);
  } else {
    run->beginDraw();
  }
  run->mardle = mardle;
  run->run().mardle = mardle;
  coreplayer::SRECT raster;
  node->getBounds(matrix, &raster);
  const int32_t f = std::max(aaFactor, 1);
  coreplayer::SRECT pixels;
  if (!raster.isEmpty()) {
    // Outward to multiples of 4 raster units, then to whole pixels.
    auto down = [](int32_t v, int32_t k) { return static_cast<int32_t>(std::floor(double(v) / k)); };
    auto up = [](int32_t v, int32_t k) { return static_cast<int32_t>(std::ceil(double(v) / k)); };
    raster = {down(raster.xmin, 4) * 4, up(raster.xmax, 4) * 4, down(raster.ymin, 4) * 4,
              up(raster.ymax, 4) * 4};
    pixels = {down(raster.xmin, f), up(raster.xmax, f), down(raster.ymin, f), up(raster.ymax, f)};
  }
  run->setupRenderNode(coreplayer::MATRIX::identity(), pixels, f);
  coreplayer::NodeWindow* window = node->getWindow();
  run->run().gpuRenderer = window && window->gpuContext();
  return run;
}

void drawBitmapGlyphRun(Mardle* mardle, coreplayer::CorePlayer* player, coreplayer::SObject* node,
                        coreplayer::EngineFont& font, uint32_t fontHash, const BitmapRunGlyph* glyphs,
                        size_t count, const BitmapRunMatrix& pen, const int32_t runState[4], uint32_t color,
                        uint32_t flags) {
  const coreplayer::CharacterDef* character = node ? node->character() : nullptr;
  coreplayer::ScriptPlayer* movie = character ? character->owner : nullptr;
  host::CTGlobals* globals = player && player->globals ? &player->globals->host() : nullptr;
  if (!movie || !mardle || !globals || !glyphs) return;
  const int32_t k = coreplayer::luminanceClass(color);
  auto* runNode = static_cast<GlyphRunNode*>(node->findRenderNode(GlyphRunNode::kKind));
  if (!runNode) return;
  GlyphRunRecords& run = runNode->run();
  run.character = character;
  run.player = player;
  run.globals = globals;
  host::SpinLockHolder hold(globals->spinLock());
  const bool gpu = run.gpuRenderer;
  const bool fitted = (flags & 0xFF) != 0;
  const bool cached = !(runState[0] != 0 && runState[1] != 0);
  const int32_t version = static_cast<int32_t>(movie->getSwfVersion());
  const uint32_t versions = uint32_t(player->contentVersion()) * 65536 + (uint32_t(version) & 0xFFFF);
  coreplayer::MATRIX glyphMatrix = coreplayer::MATRIX::scale(runState[0], runState[3]);
  glyphMatrix.b = runState[1];
  glyphMatrix.c = runState[2];
  // Grey images with the stems darkened, hinted along a fitted axis.
  const int32_t renderFlags = fontengine::kRenderStemDarkening | (fitted ? fontengine::kRenderHinting : 0);
  GlyphCache* images = cached ? mardle->imageCache() : nullptr;
  for (size_t i = 0; i < count; ++i) {
    const double x = glyphs[i].x / 2048.0, y = glyphs[i].y / 2048.0;
    int32_t px = quarterUp(penFixed(pen.a * x + pen.c * y + pen.tx));
    int32_t py = quarterDown(penFixed(pen.b * x + pen.d * y + pen.ty));
    if (runState[1] != 0) {
      if (runState[0] == 0 && fitted) px = wholeUp(px);
    } else if (fitted) {
      py = wholeDown(py);
    }
    const int32_t wholeX = px >> 16, wholeY = py >> 16;
    const uint32_t fractionX = uint32_t(px >> 14) & 3, fractionY = uint32_t(py >> 14) & 3;
    const uint32_t key[11] = {0x10000 + (flags & 0xFF),
                              fontHash,
                              glyphs[i].glyph,
                              fractionX << 30 | fractionY << 14,
                              uint32_t(runState[0]),
                              uint32_t(runState[1]),
                              uint32_t(runState[2]),
                              uint32_t(runState[3]),
                              gpu ? uint32_t(k) : 0u,
                              versions,
                              0};
    CacheLookup found;
    if (images) found = cacheLookup(images, key, true, mardle->stamp);
    GlyphImage* image = found.found ? static_cast<GlyphImage*>(found.value) : nullptr;
    if (!image) {
      // The image at the pen's phase: the pen's whole pixel is the image's origin.
      if (!font.fontGlyphBitmap(int32_t(glyphs[i].glyph), glyphMatrix, int32_t(fractionX) * kQuarter,
                                -int32_t(fractionY) * kQuarter, fontengine::kRenderGrey, renderFlags))
        continue;
      image = imageOfBitmap(font.glyphBitmap(), gpu ? coverageCorrectionRow(k) : nullptr);
      if (!image) continue;
      // Refused by the cache, the image is the record's alone.
      if (images) cacheInsert(images, found.insertionPoint, key, image, mardle->stamp);
    }
    GlyphRecord rec;
    rec.x0 = wholeX + image->metrics[0];
    rec.x1 = rec.x0 + image->width;
    rec.y0 = -(image->metrics[1] + wholeY + image->height);
    rec.y1 = -(image->metrics[1] + wholeY);
    rec.color = color;
    rec.image = image;
    image->refCount += 1;
    rec.charCode = static_cast<uint16_t>(glyphs[i].glyph);
    rec.fontHash = fontHash;
    rec.correct = !gpu;
    rec.correctionClass = static_cast<uint8_t>(k);
    run.addBitmapGlyphRecord(rec);
  }
}

}  // namespace textclassic::advanced
