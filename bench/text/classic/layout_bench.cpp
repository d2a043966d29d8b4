// Classic text layout against Pango: 1 MB of English text (the system's licence texts, repeated) wrapped and
// measured in a 400-pixel word-wrapped field in DejaVu Sans at 12 points (an embedded DefineFont3 on our
// side, the installed font through FreeType and fontconfig on Pango's), and character boundaries on the last
// line. The short check (TARRO_BENCH_SMOKE set) lays out 32 KB instead: Pango takes minutes over the whole
// megabyte.
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "bench/compare.h"
#include "tests/text/classic/text_world.h"

namespace {

using textclassic::RichEdit;

constexpr int kWidthPixels = 400;
constexpr int kPoints = 12;
constexpr int kBoundaryCalls = 10000;

size_t textBytes() {
  return std::getenv("TARRO_BENCH_SMOKE") ? size_t{32} << 10 : size_t{1} << 20;
}

// Printable ASCII and line feeds only, so both sides see the same characters.
std::string licenceText() {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (char& c : all)
    if (c != '\n' && (c < ' ' || c > '~')) c = ' ';
  std::string text;
  if (all.empty()) return text;
  const size_t bytes = textBytes();
  while (text.size() < bytes) text += all;
  text.resize(bytes);
  return text;
}

class OurField : public textclassic::testing::TextWorld {
 public:
  explicit OurField(const std::string& text) {
    std::set<char16_t> distinct(text.begin(), text.end());
    distinct.erase(u'\n');
    const std::u16string characters(distinct.begin(), distinct.end());
    defineFont(movie(), 1, tarro::testing::dejavuFont(characters));
    // The layout area is the bounds less 40 twips on every side.
    field_ = embeddedField(10, "DejaVu", kPoints * 20,
                           RichEdit::kWordWrap | RichEdit::kMultiline | RichEdit::kEmbedFonts,
                           {0, kWidthPixels * 20 + 80, 0, 2000});
  }
  RichEdit* field() { return field_; }

 private:
  RichEdit* field_;
};

class PangoField {
 public:
  PangoField() {
    fontMap_ = pango_ft2_font_map_new();
    // 72 dots an inch: a point is a pixel, as a 12-point field is 12 pixels high at 20 twips a pixel.
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(fontMap_), 72, 72);
    context_ = pango_font_map_create_context(fontMap_);
    layout_ = pango_layout_new(context_);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12");
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout_, kWidthPixels * PANGO_SCALE);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD);
  }
  ~PangoField() {
    g_object_unref(layout_);
    g_object_unref(context_);
    g_object_unref(fontMap_);
  }
  PangoLayout* layout() { return layout_; }

 private:
  PangoFontMap* fontMap_;
  PangoContext* context_;
  PangoLayout* layout_;
};

bool haveInputs(benchmark::State& state, const std::string& text) {
  if (text.empty()) {
    state.SkipWithError("no licence texts in /usr/share/common-licenses");
    return false;
  }
  if (tarro::testing::dejavuPath().empty()) {
    state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
    return false;
  }
  return true;
}

void BM_WrapAndMeasure(benchmark::State& state) {
  const std::string text = licenceText();
  if (!haveInputs(state, text)) return;
  OurField ours(text);
  PangoField pango;
  int32_t ourLines = 0;
  int pangoLines = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        ours.field()->setText("");
        ours.field()->setText(text.c_str());
        ourLines = ours.field()->lineCount();
        benchmark::DoNotOptimize(ourLines);
      },
      [&] {
        pango_layout_set_text(pango.layout(), "", 0);
        pango_layout_set_text(pango.layout(), text.data(), static_cast<int>(text.size()));
        pangoLines = pango_layout_get_line_count(pango.layout());
        benchmark::DoNotOptimize(pangoLines);
      });
  state.counters["lines"] = ourLines;
  state.counters["peer_lines"] = pangoLines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WrapAndMeasure)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CharBoundariesOnTheLastLine(benchmark::State& state) {
  const std::string text = licenceText();
  if (!haveInputs(state, text)) return;
  OurField ours(text);
  RichEdit* field = ours.field();
  field->setText(text.c_str());
  // Scrolled to the end, so the last lines are the ones shown (boundaries are answered for shown lines only).
  field->setScrollV(field->maxScrollV());
  // The last line that holds characters (a text ending in a line feed ends in an empty line).
  int32_t line = field->lineCount() - 1;
  while (line > 0 && field->lineLength(line) <= 1) line--;
  const int64_t ourStart = field->lineOffset(line);
  const int32_t ourLength = std::max(1, field->lineLength(line) - 1);
  if (!field->getCharBoundaries(ourStart, false)) {
    state.SkipWithError("no boundaries on the last line");
    return;
  }

  PangoField pango;
  pango_layout_set_text(pango.layout(), text.data(), static_cast<int>(text.size()));
  PangoLayoutLine* last = nullptr;
  for (int i = pango_layout_get_line_count(pango.layout()) - 1; i >= 0 && !last; i--) {
    PangoLayoutLine* l = pango_layout_get_line_readonly(pango.layout(), i);
    if (l->length > 0) last = l;
  }
  if (!last) {
    state.SkipWithError("Pango laid out no lines");
    return;
  }
  const int peerStart = last->start_index;
  const int peerLength = last->length;

  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < kBoundaryCalls; i++) {
          auto box = field->getCharBoundaries(ourStart + i % ourLength, false);
          benchmark::DoNotOptimize(box);
        }
      },
      [&] {
        PangoRectangle box;
        for (int i = 0; i < kBoundaryCalls; i++) {
          pango_layout_index_to_pos(pango.layout(), peerStart + i % peerLength, &box);
          benchmark::DoNotOptimize(box);
        }
      });
  state.SetItemsProcessed(state.iterations() * kBoundaryCalls);
}
BENCHMARK(BM_CharBoundariesOnTheLastLine)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
