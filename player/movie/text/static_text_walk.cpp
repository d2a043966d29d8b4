// The reverse code table of engine fonts for reading static text back as characters, and the per-glyph
// selection record of static-text nodes that text snapshots select through.
#include "player/movie/text/static_text_walk.h"

#include <cstring>

#include "player/movie/node/sobject.h"

namespace coreplayer {

uint16_t FontCodeTable::codeForGlyph(EngineGlyphLookup* font, int32_t glyph) {
  if (!font) return kNoCharacterCode;
  if (!built_) {
    built_ = true;
    const int32_t count = font->glyphCount();
    // A font reporting a negative or absurd count gets no table rather than an unbounded one: a font has
    // at most one glyph per 16-bit code.
    if (count <= 0 || count > 0x10000) return kNoCharacterCode;
    codes_.assign(static_cast<size_t>(count), kNoCharacterCode);
    for (int32_t code = 0xFFFF; code >= 0; code--) {
      int32_t g = 0;
      if (!font->glyphForCode(static_cast<uint32_t>(code), &g)) return kNoCharacterCode;
      if (g > 0 && g < count) codes_[static_cast<size_t>(g)] = static_cast<uint16_t>(code);
    }
  }
  if (glyph < 0 || static_cast<size_t>(glyph) >= codes_.size()) return kNoCharacterCode;
  return codes_[static_cast<size_t>(glyph)];
}

namespace {

// The node changed: it and its ancestors are marked and its window draws again.
void selectionChanged(SObject* node) {
  node->setDirty(SObject::kChanged);
  if (NodeWindow* window = node->getWindow()) window->setNeedsRender();
}

}  // namespace

bool ensureTextSelection(SObject* node, int32_t glyphCount) {
  if (!node || glyphCount < 0) return false;
  TextSelection* present = node->textSelection();
  if (present && present->count == static_cast<uint32_t>(glyphCount) && (present->glyphs || !glyphCount))
    return true;
  const uint32_t color = present ? present->value : kDefaultTextSelectColor;
  node->setTextSelection(color, static_cast<uint32_t>(glyphCount));
  TextSelection* made = node->textSelection();
  if (!made || (glyphCount && !made->glyphs)) {
    node->clearTextSelection();
    return false;
  }
  if (glyphCount) std::memset(made->glyphs, 0, static_cast<size_t>(glyphCount));
  return true;
}

void setTextSelectColor(SObject* node, int32_t glyphCount, uint32_t color) {
  if (!ensureTextSelection(node, glyphCount)) return;
  node->textSelection()->value = color;
  selectionChanged(node);
}

void setTextSelected(SObject* node, int32_t glyphCount, int32_t first, int32_t last, uint8_t value) {
  if (!ensureTextSelection(node, glyphCount)) return;
  TextSelection* s = node->textSelection();
  const auto length = static_cast<int64_t>(s->count);
  if (first < 0 || first > last || last >= length) return;
  bool changed = false;
  for (int32_t i = first; i <= last; i++) {
    changed |= s->glyphs[i] != value;
    s->glyphs[i] = value;
  }
  if (changed) selectionChanged(node);
}

bool isTextSelected(SObject* node, int32_t first, int32_t last) {
  const TextSelection* s = node ? node->textSelection() : nullptr;
  if (!s || !s->glyphs || first < 0 || first > last || last >= static_cast<int64_t>(s->count)) return false;
  for (int32_t i = first; i <= last; i++)
    if (s->glyphs[i]) return true;
  return false;
}

}  // namespace coreplayer
