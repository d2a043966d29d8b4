// The hit test and the run records of a static-text node, both visitors of the glyph walk. Glyphs without
// a font (before the first font record) or without a layout box are passed over.
#include "player/movie/text/static_text_read.h"

#include <cstdlib>

#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/text/static_text_walk.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// Beyond this distance on either axis a glyph centre is not a candidate (and its squared distance is never
// computed, so it cannot overflow).
constexpr int64_t kMaxCentreOffset = 32766;

// The name a font record carries: in the font info for DefineFont, in the font data (after the flags and
// language bytes) for DefineFont2/3. A font without font info has an empty name; false when the name runs
// past its data.
bool fontName(const CharacterDef* font, std::string* out) {
  const uint8_t* data;
  int32_t length;
  int32_t at;
  if (font->tagCode == 10) {
    if (!fontInfoData(font, &data, &length)) {
      out->clear();
      return true;
    }
    at = 0;
  } else {
    if (!characterData(font, &data, &length)) return false;
    at = 2;
  }
  if (at >= length || at + 1 + data[at] > length) return false;
  out->assign(reinterpret_cast<const char*>(data + at + 1), data[at]);
  return true;
}

}  // namespace

int32_t hitTestText(SObject* node, int32_t x, int32_t y, int32_t base, double* bestDistance,
                    int32_t* bestIndex) {
  int32_t hit = -1;
  walkGlyphs(node, nullptr, [&](const GlyphRecord& g, const MATRIX& glyphMatrix) {
    SRECT box;
    if (!g.font || !glyphBounds(node, g.font, g.glyphIndex, &box)) return true;
    if (bestDistance) {
      const SPOINT centre =
          glyphMatrix.transformPoint({static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
                                      static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)});
      const int64_t dx = int64_t{centre.x} - x, dy = int64_t{centre.y} - y;
      if (std::llabs(dx) <= kMaxCentreOffset && std::llabs(dy) <= kMaxCentreOffset) {
        const auto distance = static_cast<double>(dx * dx + dy * dy);
        if (distance < *bestDistance) {
          *bestDistance = distance;
          *bestIndex = base + g.textIndex;
        }
      }
    }
    MATRIX inverse;
    if (!glyphMatrix.invert(&inverse, glyphMatrix.isFloat())) return true;
    const SPOINT local = inverse.transformPoint({x, y});
    if (local.x >= box.xmin && local.x <= box.xmax && local.y >= box.ymin && local.y <= box.ymax) {
      hit = base + g.textIndex;
      return false;
    }
    return true;
  });
  return hit;
}

bool getTextRunInfo(SObject* node, int32_t first, int32_t last, GlyphRunSink& sink) {
  CharacterDef* text = node ? node->character() : nullptr;
  if (!text || node->kind() != kTextChar || !text->owner || !text->owner->player) return false;
  return walkGlyphs(node, nullptr, [&](const GlyphRecord& g, const MATRIX& m) {
    if (g.textIndex < first || g.textIndex > last || !g.font) return true;
    GlyphRunInfo run;
    if (!fontName(g.font, &run.font)) {
      requestQuit(node);
      return false;
    }
    run.color = g.color;
    run.indexInRun = g.indexInRun;
    run.height = g.height / 20.0;
    // A height of 0 gives infinite components, as the division says; no glyph of such a record is visible.
    const double perHeight = 1024.0 / g.height;
    run.a = m.getA() * perHeight;
    run.b = m.getB() * perHeight;
    run.c = m.getC() * perHeight;
    run.d = m.getD() * perHeight;
    run.tx = m.tx / 20.0;
    run.ty = m.ty / 20.0;
    run.selected = g.selected != 0;
    SRECT box;
    if (glyphBounds(node, g.font, g.glyphIndex, &box)) {
      run.hasCorners = true;
      const SPOINT corners[4] = {
          {box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax}};
      for (int i = 0; i < 4; i++) {
        const SPOINT p = m.transformPoint(corners[i]);
        run.corners[2 * i] = p.x / 20.0;
        run.corners[2 * i + 1] = p.y / 20.0;
      }
    }
    return sink.append(run);
  });
}

}  // namespace coreplayer
