// Shaping against HarfBuzz on the same DejaVu Sans bytes: a paragraph of Latin licence text through paragraph
// analysis, glyph mapping and the generic shaper (GSUB ligatures, GPOS kerning and marks), and an Arabic
// paragraph through the joining shaper, against hb_shape with the same features. The ratio is our time / the
// peer's time.
#include <cstdint>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "tests/text/engine/shaping_roads.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace {

using namespace fontengine;

const std::vector<uint8_t>& dejaVuSans() {
  static const std::vector<uint8_t> bytes =
      fonttest::readFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return bytes;
}

std::u16string latinParagraph() {
  std::ifstream in("/usr/share/common-licenses/Apache-2.0");
  std::string line, all;
  for (int n = 0; std::getline(in, line) && n < 40; ++n) all += line + " ";
  return std::u16string(all.begin(), all.end());  // the licence is ASCII
}

std::u16string arabicParagraph() {
  std::u16string s;
  for (int i = 0; i < 40; ++i)
    s += u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062D\u0645\u0646 ";
  return s;
}

struct Road {
  EngineError status = 0;
  EngineAllocator* allocator = systemEngineAllocator();
  FontSource* source = nullptr;
  FontFace* face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;

  explicit Road(const std::vector<uint8_t>& font) {
    source = createMemoryFontSource(allocator, &status, font.data(), static_cast<int64_t>(font.size()), 0,
                                    nullptr);
    face = openFontFace(allocator, &status, source, 0);
    blob = hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hbFace = hb_face_create(blob, 0);
    hbFont = hb_font_create(hbFace);
  }
  ~Road() {
    hb_font_destroy(hbFont);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    FontFace::close(face);
    releaseFontSource(source);
  }
};

void shapeAgainstPeer(benchmark::State& state, const std::u16string& text, int32_t level, hb_script_t script,
                      bool rtl) {
  const std::vector<uint8_t>& font = dejaVuSans();
  if (font.empty()) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  Road road(font);
  int64_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        sink += fonttest::shapeWithEngine(road.allocator, road.face, text, level, 0, &road.status).size();
      },
      [&] {
        sink +=
            fonttest::shapeWithHarfBuzz(road.hbFont, text, script, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR)
                .size();
      });
  benchmark::DoNotOptimize(sink);
  state.counters["characters"] = static_cast<double>(text.size());
}

void BM_ShapeLatinParagraph(benchmark::State& state) {
  shapeAgainstPeer(state, latinParagraph(), 0, HB_SCRIPT_LATIN, false);
}
BENCHMARK(BM_ShapeLatinParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ShapeArabicParagraph(benchmark::State& state) {
  shapeAgainstPeer(state, arabicParagraph(), 1, HB_SCRIPT_ARABIC, true);
}
BENCHMARK(BM_ShapeArabicParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
