// The distance-field glyph rasteriser against the font library's signed-distance renderer on the same
// DejaVu Sans glyphs: cold renderings of 10,000 glyphs at 12 to 48 pixels (our outlines come from a
// DefineFont3 tag written from the same face), then warm lookups of 1,000 rendered glyphs in the image cache
// against the library rendering them again. The short check (TARRO_BENCH_SMOKE set) renders a twentieth of
// each: the library's renderer takes minutes over the whole.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "player/movie/swf/font_glyphs.h"
#include "tests/support/font_writer.h"
#include "text/classic/advanced/glyph_cache.h"
#include "text/classic/advanced/glyph_placement.h"
#include "text/classic/advanced/glyph_sources.h"

namespace {

using namespace textclassic::advanced;

const std::u16string kChars = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

struct Glyphs {
  std::vector<uint8_t> data;
  std::vector<NormalizedGlyph*> glyphs;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool ok = false;

  Glyphs() {
    tarro::testing::FontSpec spec = tarro::testing::dejavuFont(kChars, true);
    std::vector<uint8_t> body = tarro::testing::fontBody(1, spec);
    data.assign(body.begin() + 2, body.end());
    coreplayer::FontGlyphTable table;
    if (spec.glyphs.empty() ||
        !coreplayer::FontGlyphTable::parse(75, data.data(), static_cast<int32_t>(data.size()), &table))
      return;
    for (char16_t c : kChars) {
      EmOutline outline;
      bool corrupt = false;
      if (!outlineFromGlyphTable(table, 75, c, &outline, &corrupt)) return;
      glyphs.push_back(buildNormalizedGlyph(outline));
      freeEmOutlinePoints(outline);
    }
    ok = FT_Init_FreeType(&library) == 0 &&
         FT_New_Face(library, tarro::testing::dejavuPath().c_str(), 0, &face) == 0;
  }
};

Glyphs& glyphs() {
  static Glyphs g;
  return g;
}

int glyphCount(int full) {
  return std::getenv("TARRO_BENCH_SMOKE") ? full / 20 : full;
}

float sizeOf(int i) {
  return 12.0f + static_cast<float>(i % 37);
}

// One glyph of ours, placed and rendered as the renderer does.
GlyphImage* renderOurs(const NormalizedGlyph* g, float size) {
  GlyphRenderRequest r;
  r.size = size;
  r.gridFitType = kGridFitPixel;
  PlacedGlyph p = placeGlyph(g, r, true);
  GlyphImage* image = allocateGlyphImage(0, p.box.width, p.box.height, 12);
  renderGlyph(nullptr, g, p.params, image);
  return image;
}

uint64_t renderTheirs(FT_Face face, char16_t c, float size) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return 0;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) return 0;
  return face->glyph->bitmap.rows;
}

void BM_ColdGlyphs(benchmark::State& state) {
  Glyphs& g = glyphs();
  if (!g.ok) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  const int count = glyphCount(10000);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < count; ++i) {
          GlyphImage* image = renderOurs(g.glyphs[i % g.glyphs.size()], sizeOf(i));
          benchmark::DoNotOptimize(image->pixels[0]);
          freeGlyphImage(image);
        }
      },
      [&] {
        uint64_t rows = 0;
        for (int i = 0; i < count; ++i) rows += renderTheirs(g.face, kChars[i % kChars.size()], sizeOf(i));
        benchmark::DoNotOptimize(rows);
      });
}
BENCHMARK(BM_ColdGlyphs)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_WarmLookups(benchmark::State& state) {
  Glyphs& g = glyphs();
  if (!g.ok) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  const int count = glyphCount(1000);
  GlyphCache* cache = createGlyphCache({10480000, 13631488, 1, 13, 11});
  auto keyOf = [](int i, uint32_t* key) {
    for (int w = 0; w < 11; ++w) key[w] = 0;
    key[0] = 0x1D272C17;
    key[1] = static_cast<uint32_t>(i % 62);
    key[2] = static_cast<uint32_t>(sizeOf(i) * 4);
  };
  for (int i = 0; i < count; ++i) {
    uint32_t key[11];
    keyOf(i, key);
    CacheLookup miss = cacheLookup(cache, key, true, 0);
    if (miss.found) continue;
    GlyphImage* image = renderOurs(g.glyphs[i % g.glyphs.size()], sizeOf(i));
    if (cacheInsert(cache, miss.insertionPoint, key, image, 0) != 0) freeGlyphImage(image);
  }
  int32_t stamp = 1;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        uint32_t found = 0;
        for (int i = 0; i < count; ++i) {
          uint32_t key[11];
          keyOf(i, key);
          found += cacheLookup(cache, key, true, stamp).found;
        }
        benchmark::DoNotOptimize(found);
        stamp++;
      },
      [&] {
        uint64_t rows = 0;
        for (int i = 0; i < count; ++i) rows += renderTheirs(g.face, kChars[i % kChars.size()], sizeOf(i));
        benchmark::DoNotOptimize(rows);
      });
  destroyGlyphCache(cache);
}
BENCHMARK(BM_WarmLookups)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
