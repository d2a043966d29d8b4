// A stand-in for the text engine's line in tests of text-line nodes: it walks the given glyphs of one face
// on one baseline, each advancing by its advance width, in one colour and style.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/classic/device/text_line_node.h"
#include "text/engine/fontengine/face/font_face.h"

namespace textengine::linetest {

// A line of one face's glyphs on one baseline, at `pixels` per em, each advancing by its advance width.
class GlyphLine final : public textclassic::TextLineSource {
 public:
  coreplayer::SRECT inkBounds() const override { return ink; }
  coreplayer::SRECT logicalBounds() const override { return ink; }
  bool renderingModeFlag() const override { return advanced; }
  bool unifiedGlyphDrawing() const override { return false; }
  int32_t deviceGlyphCount() const override { return 0; }
  int32_t embeddedGlyphCount() const override { return int32_t(glyphs.size()); }
  int32_t rotation() const override { return 0; }
  void walk(textclassic::TextLineWalker& w) override {
    const uint32_t style[2] = {(hinted ? 4u : 0u) | uint32_t(renderingMode) << 3, 0};
    int32_t x = 0;
    for (size_t i = 0; i < glyphs.size(); i++) {
      w.glyph(face, glyphs[i], pixels * 2048, color, style, x, 0, 0);
      x += advances[i];
    }
  }
  // Glyphs of `text` in the face with their advances (1/2048 pixels); the ink box from the em.
  void setText(const std::string& text) {
    fontengine::EngineError status = 0;
    const uint32_t em = fontengine::FontFace::unitsPerEm(&status, face.face);
    int32_t width = 0;
    for (char c : text) {
      glyphs.push_back(fontengine::FontFace::glyphIndex(&status, face.face, uint8_t(c)));
      const uint32_t advance = fontengine::FontFace::advanceWidth(&status, face.face, glyphs.back());
      advances.push_back(int32_t(int64_t(advance) * pixels * 2048 / em));
      width += advances.back();
    }
    ink = {0, width * 20 / 2048 + 20, -pixels * 20, pixels * 6};  // twips about the baseline
  }
  textclassic::TextLineFace face;
  int32_t pixels = 24;
  uint32_t color = 0xFF2040C0;
  bool hinted = true;
  bool advanced = false;      // the line's rendering-mode flag
  int32_t renderingMode = 0;  // the items' code: 0 "cff", 1 "normal"
  std::vector<uint32_t> glyphs;
  std::vector<int32_t> advances;
  coreplayer::SRECT ink;
};

}  // namespace textengine::linetest
