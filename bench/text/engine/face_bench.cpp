// The font face against FreeType on the same DejaVu Sans bytes: glyph lookup of every BMP code point
// (FontFace::glyphIndex against FT_Get_Char_Index), and opening a face with its font-wide metrics
// (FontFace::open against FT_New_Memory_Face). The ratio is our time / the peer's time.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/compare.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace {

using namespace fontengine;

const std::vector<uint8_t>& dejaVuSans() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

struct Peer {
  FT_Library library = nullptr;
  Peer() { FT_Init_FreeType(&library); }
  ~Peer() { FT_Done_FreeType(library); }
};

void BM_GlyphIndexEveryBmpCodePoint(benchmark::State& state) {
  const std::vector<uint8_t>& font = dejaVuSans();
  if (font.empty()) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  EngineError status = 0;
  EngineAllocator* allocator = systemEngineAllocator();
  FontSource* source =
      createMemoryFontSource(allocator, &status, font.data(), static_cast<int64_t>(font.size()), 0, nullptr);
  FontFace* face = openFontFace(allocator, &status, source, 0);
  Peer peer;
  FT_Face peerFace = nullptr;
  FT_New_Memory_Face(peer.library, font.data(), static_cast<FT_Long>(font.size()), 0, &peerFace);
  uint64_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int round = 0; round < 100; ++round) {
          for (uint32_t c = 0; c <= 0xFFFF; ++c) sink += FontFace::glyphIndex(&status, face, c);
        }
      },
      [&] {
        for (int round = 0; round < 100; ++round) {
          for (uint32_t c = 0; c <= 0xFFFF; ++c) sink += FT_Get_Char_Index(peerFace, c);
        }
      });
  benchmark::DoNotOptimize(sink);
  FT_Done_Face(peerFace);
  FontFace::close(face);
  releaseFontSource(source);
}
BENCHMARK(BM_GlyphIndexEveryBmpCodePoint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenFaceWithMetrics(benchmark::State& state) {
  const std::vector<uint8_t>& font = dejaVuSans();
  if (font.empty()) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  EngineAllocator* allocator = systemEngineAllocator();
  Peer peer;
  int64_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        EngineError status = 0;
        FontSource* source = createMemoryFontSource(allocator, &status, font.data(),
                                                    static_cast<int64_t>(font.size()), 0, nullptr);
        FontFace* face = openFontFace(allocator, &status, source, 0);
        int32_t ascender = 0, descender = 0, gap = 0;
        FontFace::lineMetrics(&status, face, &ascender, &descender, &gap);
        sink += ascender + FontFace::unitsPerEm(&status, face);
        FontFace::close(face);
        releaseFontSource(source);
      },
      [&] {
        FT_Face face = nullptr;
        FT_New_Memory_Face(peer.library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
        sink += face->ascender + face->units_per_EM;
        FT_Done_Face(face);
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_OpenFaceWithMetrics)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
