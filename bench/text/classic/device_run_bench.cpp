// 1 MB of English text measured by the text device over the engine's face of DejaVu Sans
// (`measureOrDrawDeviceRun`, in runs of one paragraph) against HarfBuzz shaping the same text with the same
// font file and summing its advances. Reports the ratio project / peer.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <memory>
#include <string>

#include "bench/compare.h"
#include "platform/host/gfx/cg_font.h"
#include "tests/support/movie_test_env.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace {

using namespace textclassic;

std::u16string englishText(size_t bytes) {
  const std::u16string sentence =
      u"The quick brown fox jumps over the lazy dog while the patient reader measures every line of text. ";
  std::u16string out;
  while (out.size() < bytes) out += sentence;
  out.resize(bytes);
  return out;
}

void BM_DeviceRunVersusHarfBuzz(benchmark::State& state) {
  auto font = host::cg::Font::withName("DejaVuSans");
  if (!font) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  tarro::testing::MovieTestEnv env;
  TextHost host;
  CTFontCache cache;
  RichEdit* field = RichEdit::create(env.gc(), &host, nullptr, 7, RichEdit::kMultiline,
                                     std::make_unique<CGTextDevice>(&cache));
  QZgc::GCRoot root(env.gc(), &field, sizeof field);
  field->charFormat.setSize(-280);
  field->charFormat.setFace("DejaVu Sans", "DejaVu Sans");
  field->updateTextMatrix(coreplayer::MATRIX::scale(3277, 3277));
  auto* device = static_cast<CGTextDevice*>(field->device.get());
  device->begin();
  device->selectFormat(&field->charFormat, 7);

  const std::u16string text = englishText(1 << 20);
  constexpr size_t kParagraph = 4096;

  hb_blob_t* blob = hb_blob_create_from_file(font->file().c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(font->faceIndex()));
  hb_font_t* hbFont = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  int64_t projectSum = 0;
  int64_t peerSum = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (size_t at = 0; at < text.size(); at += kParagraph) {
          const auto n = static_cast<int32_t>(std::min(kParagraph, text.size() - at));
          projectSum += device->measureOrDrawDeviceRun(reinterpret_cast<const uint16_t*>(text.data() + at), n,
                                                       7, nullptr);
        }
      },
      [&] {
        for (size_t at = 0; at < text.size(); at += kParagraph) {
          const auto n = static_cast<int>(std::min(kParagraph, text.size() - at));
          hb_buffer_clear_contents(buffer);
          hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data() + at), n, 0, n);
          hb_buffer_guess_segment_properties(buffer);
          hb_shape(hbFont, buffer, nullptr, 0);
          unsigned count = 0;
          const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
          for (unsigned i = 0; i < count; ++i) peerSum += positions[i].x_advance;
        }
      });
  benchmark::DoNotOptimize(projectSum);
  benchmark::DoNotOptimize(peerSum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
  hb_buffer_destroy(buffer);
  hb_font_destroy(hbFont);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  device->end();
}
BENCHMARK(BM_DeviceRunVersusHarfBuzz)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
