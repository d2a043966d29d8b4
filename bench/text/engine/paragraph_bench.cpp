// A paragraph through the engine's whole road on DejaVu Sans at 12 px against hb_shape of the same paragraph
// with the same font and features: English licence text and an Arabic paragraph. "Shape" times appendText,
// paragraph analysis, break analysis and `shapeAndPlaceRuns`; "Layout" adds `composeLine` at 400 px and
// `buildDrawList` for every line. The peer only shapes (it has no line layout). The ratio is our time / the
// peer's time. The CFF half renders every glyph of the English paragraph in FreeSans at 16 px, grey, hinted
// and unhinted, through `FontInstance::renderGlyph`, against FreeType's FT_Load_Glyph + FT_Render_Glyph on
// the same bytes; the TrueType half the same glyphs in DejaVu Sans at 12 and 16 px, grey unhinted, grey
// hinted (mode 7) and mono hinted (plain), against FreeType unhinted in grey and with its classic
// interpreter in mono. Each reports the slowest glyph of one pass.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "tests/text/engine/shaping_roads.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "text/engine/fontengine/instance/font_instance.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/break_analysis.h"
#include "text/engine/layout/draw_list.h"
#include "text/engine/layout/line_composer.h"

namespace {

using namespace fontengine;

constexpr int32_t kPixel = 2048;

std::u16string englishParagraph() {
  std::ifstream in("/usr/share/common-licenses/Apache-2.0");
  std::string line, all;
  for (int n = 0; std::getline(in, line) && n < 40; ++n) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) all += line.substr(start) + " ";
  }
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
  std::vector<uint8_t> font = fonttest::readFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  FontSource* source = nullptr;
  FontFace* face = nullptr;
  SpaceJustifierRules* rules = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;

  Road() {
    if (font.empty()) return;
    source = createMemoryFontSource(allocator, &status, font.data(), static_cast<int64_t>(font.size()), 0,
                                    nullptr);
    face = openFontFace(allocator, &status, source, 0);
    rules = SpaceJustifierRules::create(allocator, &status, localeForTag("en", 2));
    blob = hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hbFace = hb_face_create(blob, 0);
    hbFont = hb_font_create(hbFace);
    hb_font_set_scale(hbFont, 12 * 64, 12 * 64);
  }
  ~Road() {
    hb_font_destroy(hbFont);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    SpaceJustifierRules::destroy(rules);
    FontFace::close(face);
    releaseFontSource(source);
  }

  // The shaped paragraph (destroyed by the caller) and its end.
  GlyphBuffer* shape(const std::u16string& text, int32_t level, int32_t* end) {
    GlyphBuffer* b = fonttest::analysedParagraph(allocator, text, level, &status);
    *end = GlyphBuffer::count(b);
    for (int32_t i = 0; i < *end; ++i) {
      GlyphBuffer::setFont(b, i, face);
      GlyphBuffer::setPointSize(b, i, 12 * kPixel);
      GlyphBuffer::setLocale(b, i, localeForTag("", 0));
    }
    analyseBreaks(b, 0, *end, &rules->base);
    *end = shapeAndPlaceRuns(b, 0, *end, nullptr, 0);
    return b;
  }
  // Lines of 400 px, each recorded as a draw list; the number of lines.
  int64_t layOut(GlyphBuffer* b, int32_t end) {
    int64_t lines = 0;
    for (int32_t start = 0; start < end && GlyphBuffer::status(b) == 0;) {
      LineResult result{};
      end = composeLine(b, start, end, 400 * kPixel, true, true, &rules->base, nullptr, nullptr, nullptr,
                        &result);
      if (result.lineEnd <= start) break;
      DrawList* list = buildDrawList(b, start, result.measuredEnd, result.lineEnd, 0);
      freeDrawList(allocator, list);
      start = result.lineEnd;
      ++lines;
    }
    return lines;
  }
};

std::vector<hb_feature_t> engineFeatures() {
  std::vector<hb_feature_t> features;
  for (const char* off : {"abvm", "blwm", "dist", "rclt", "rvrn", "frac", "numr", "dnom", "ltra", "ltrm",
                          "rtla", "rtlm", "fin2", "fin3", "med2", "stch"}) {
    features.push_back({hb_tag_from_string(off, 4), 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  return features;
}

void paragraphAgainstPeer(benchmark::State& state, const std::u16string& text, int32_t level,
                          hb_script_t script, bool layout) {
  Road road;
  if (!road.face) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  const std::vector<hb_feature_t> features = engineFeatures();
  const hb_direction_t direction = level ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  int64_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        int32_t end = 0;
        GlyphBuffer* b = road.shape(text, level, &end);
        sink += end;
        if (layout) sink += road.layOut(b, end);
        GlyphBuffer::destroy(b);
      },
      [&] { sink += fonttest::shapeWithHarfBuzz(road.hbFont, text, script, direction, features).size(); });
  benchmark::DoNotOptimize(sink);
  if (road.status) state.SkipWithError("the engine reported a failure");
  state.counters["characters"] = static_cast<double>(text.size());
}

void BM_ShapeEnglishParagraph(benchmark::State& state) {
  paragraphAgainstPeer(state, englishParagraph(), 0, HB_SCRIPT_LATIN, false);
}
BENCHMARK(BM_ShapeEnglishParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LayOutEnglishParagraph(benchmark::State& state) {
  paragraphAgainstPeer(state, englishParagraph(), 0, HB_SCRIPT_LATIN, true);
}
BENCHMARK(BM_LayOutEnglishParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ShapeArabicParagraph(benchmark::State& state) {
  paragraphAgainstPeer(state, arabicParagraph(), 1, HB_SCRIPT_ARABIC, false);
}
BENCHMARK(BM_ShapeArabicParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LayOutArabicParagraph(benchmark::State& state) {
  paragraphAgainstPeer(state, arabicParagraph(), 1, HB_SCRIPT_ARABIC, true);
}
BENCHMARK(BM_LayOutArabicParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The paragraph's glyphs in one font (by the cmap alone: the rasteriser is timed, not the shaper), through
// the instance in one render mode and flags at one size, and through FreeType on the same bytes.
struct GlyphRoad {
  EngineError status = 0;
  EngineAllocator* allocator = systemEngineAllocator();
  std::vector<uint8_t> font;
  FontSource* source = nullptr;
  FontFace* face = nullptr;
  FontInstance* instance = nullptr;
  FT_Library library = nullptr;
  FT_Face peer = nullptr;
  std::vector<uint32_t> glyphs;
  GlyphBitmap bitmap{};
  int32_t size;

  GlyphRoad(const char* path, int32_t pixels, int32_t mode, int32_t flags)
      : font(fonttest::readFontFile(path)), size(pixels) {
    if (font.empty()) return;
    source = createMemoryFontSource(allocator, &status, font.data(), static_cast<int64_t>(font.size()), 0,
                                    nullptr);
    face = openFontFace(allocator, &status, source, 0);
    instance = FontInstance::create(allocator, &status, face, allocator, mode, flags);
    FT_Init_FreeType(&library);
    FT_UInt classic = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(library, "truetype", "interpreter-version", &classic);
    FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &peer);
    FT_Set_Pixel_Sizes(peer, 0, static_cast<FT_UInt>(pixels));
    for (char16_t c : englishParagraph()) glyphs.push_back(FontFace::glyphIndex(&status, face, c));
  }
  ~GlyphRoad() {
    releaseBlock(allocator, bitmap.buffer);
    FontInstance::destroy(instance);
    FontFace::close(face);
    releaseFontSource(source);
    FT_Done_Face(peer);
    FT_Done_FreeType(library);
  }
  int64_t render(uint32_t glyph) {
    EngineError caller = 0;
    instance->renderGlyph(&caller, glyph, {size << 16, 0, 0, size << 16, 0, 0}, &bitmap);
    status |= caller;
    return bitmap.width + bitmap.height;
  }
};

// Every glyph of the paragraph through both, the ratio of the two, and the slowest glyph of ours.
void glyphsAgainstPeer(benchmark::State& state, GlyphRoad& road, FT_Int32 load, FT_Render_Mode peerMode) {
  int64_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (uint32_t g : road.glyphs) sink += road.render(g);
      },
      [&] {
        for (uint32_t g : road.glyphs) {
          FT_Load_Glyph(road.peer, g, load);
          FT_Render_Glyph(road.peer->glyph, peerMode);
          sink += road.peer->glyph->bitmap.width;
        }
      });
  // The slowest glyph: each distinct glyph's best of five runs, so one cold miss does not decide it.
  double slowest = 0;
  uint32_t slowestGlyph = 0;
  std::vector<uint32_t> distinct = road.glyphs;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (uint32_t g : distinct) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      sink += road.render(g);
      best = std::min(
          best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    if (best > slowest) slowest = best, slowestGlyph = g;
  }
  benchmark::DoNotOptimize(sink);
  if (road.status) state.SkipWithError("the engine reported a failure");
  state.counters["glyphs"] = static_cast<double>(road.glyphs.size());
  state.counters["slowest_glyph_ns"] = slowest;
  state.counters["slowest_glyph"] = slowestGlyph;
}

void cffAgainstPeer(benchmark::State& state, bool hinted) {
  GlyphRoad road("/usr/share/fonts/opentype/freefont/FreeSans.otf", 16, kRenderGrey,
                 hinted ? kRenderHinting : 0);
  if (!road.instance || !road.peer) {
    state.SkipWithError("fonts-freefont-otf is not installed");
    return;
  }
  glyphsAgainstPeer(state, road, hinted ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING, FT_RENDER_MODE_NORMAL);
}

void BM_RenderParagraphCffHinted(benchmark::State& state) {
  cffAgainstPeer(state, true);
}
BENCHMARK(BM_RenderParagraphCffHinted)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RenderParagraphCffUnhinted(benchmark::State& state) {
  cffAgainstPeer(state, false);
}
BENCHMARK(BM_RenderParagraphCffUnhinted)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The TrueType half: DejaVu Sans at 12 and 16 pixels, grey unhinted (case 0) and grey hinted in mode 7
// (case 1) against FreeType's unhinted grey, and mono hinted in plain mode (case 2) against FreeType's
// classic interpreter in mono.
enum TrueTypeCase { kGreyUnhinted, kGreyHinted, kMonoHinted };

void BM_RenderParagraphTrueType(benchmark::State& state) {
  const auto which = static_cast<TrueTypeCase>(state.range(0));
  const int32_t pixels = static_cast<int32_t>(state.range(1));
  const bool mono = which == kMonoHinted;
  GlyphRoad road("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pixels, mono ? kRenderMono : kRenderGrey,
                 which == kGreyUnhinted ? 0 : kRenderHinting);
  if (!road.instance || !road.peer) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  glyphsAgainstPeer(state, road, mono ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT : FT_LOAD_NO_HINTING,
                    mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
}
BENCHMARK(BM_RenderParagraphTrueType)
    ->ArgsProduct({{kGreyUnhinted, kGreyHinted, kMonoHinted}, {12, 16}})
    ->ArgNames({"case", "px"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
