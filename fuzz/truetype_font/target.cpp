// Draws the glyphs of arbitrary sfnt bytes through the TrueType side of the font instance: glyf, loca, maxp,
// hmtx, cvt, fpgm and prep all come from the input, whose last eight bytes (when it has them) choose the
// size, a shear or a quarter turn, the render flags and the curve format. The first and the last glyphs and
// the glyph past the last go through `glyphOutline` and `renderGlyph` in all three render modes, hinted and
// not. The scaler's plan bounds its memory and the interpreter's budgets its time; every block must be back
// with the allocator at the end.
//
// Seeds in corpus/ are those of fuzz_truetype_glyph_data (fuzz/truetype_glyph_data/write_seeds.py): DejaVu
// Sans and Droid Sans Fallback cut down to their first glyphs with their programs, and the composite fonts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/copied_face.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace {

using namespace fontengine;

constexpr uint32_t kGlyphsDrawn = 4;  // the first and the last glyphs, each this many
constexpr size_t kControlBytes = 8;

void drawGlyph(FontInstance* instance, uint32_t glyph, const FontTransform& t, int32_t flags, int32_t format,
               GlyphOutline* outline, GlyphBitmap* bitmap) {
  for (int32_t mode = 0; mode < 3; ++mode) {
    EngineError ignored = 0;
    instance->setRenderMode(&ignored, mode);
    instance->setRenderFlags(&ignored, mode == 1 ? flags ^ kRenderHinting : flags);
    instance->setCurveFormat(&ignored, format);
    EngineError caller = 0;
    instance->glyphOutline(&caller, glyph, t, outline);
    caller = 0;
    instance->renderGlyph(&caller, glyph, t, bitmap);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t control[kControlBytes] = {12, 0, 0, kRenderHinting, 1, 0, 0, 0};
  if (size >= kControlBytes) std::memcpy(control, data + size - kControlBytes, kControlBytes);
  fuzzsupport::CopiedFace input(data, size);
  EngineAllocator* a = input.a;
  EngineError status = 0;
  FontFace* face = input.face;
  FontInstance* instance = face && !FontFace::hasCff(face)
                               ? FontInstance::create(a, &status, face, a, kRenderGrey, control[3] & 15)
                               : nullptr;
  if (instance) {
    // 1 to 96 pixels, with a shear or a quarter turn, and a fractional origin.
    const int32_t pixels = (1 + control[0] % 96) << 16;
    const int32_t shear = static_cast<int8_t>(control[1]) << 10;
    FontTransform t{pixels, 0, shear, pixels, control[5] << 8, control[6] << 8};
    if (control[2] & 1) t = {0, pixels, -pixels, 0, t.tx, t.ty};
    if (control[2] & 2) t.a = t.a / 2 + 1;
    const int32_t flags = control[3] & 15;
    const int32_t format = control[4] & 3;
    GlyphOutline outline{};
    GlyphBitmap bitmap{};
    const uint32_t n = instance->glyphCount();
    const uint32_t first = std::min(n, kGlyphsDrawn);
    for (uint32_t g = 0; g < first; ++g) drawGlyph(instance, g, t, flags, format, &outline, &bitmap);
    for (uint32_t g = std::max(first, n - std::min(n, kGlyphsDrawn)); g <= n; ++g)
      drawGlyph(instance, g, t, flags, format, &outline, &bitmap);
    releaseBlock(a, outline.buffer);
    releaseBlock(a, bitmap.buffer);
    FontInstance::destroy(instance);
  }
  input.close();
  if (input.allocator.live != 0) std::abort();
  return 0;
}
