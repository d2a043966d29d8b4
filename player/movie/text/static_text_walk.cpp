// The glyph walk over a static text's records, the layout boxes of glyphs, the reverse code table of
// engine fonts for reading static text back as characters, and the per-glyph selection record of
// static-text nodes that text snapshots select through. The text data and the fonts are outside input:
// every field is read through the bounded bit parser and a record that runs past the data ends the walk.
#include "player/movie/text/static_text_walk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "player/movie/node/node_host.h"
#include "player/movie/node/render_edges.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/font_tags.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint16_t kDefineText2 = 33;
constexpr uint16_t kDefineFont3 = 75;
constexpr uint16_t kDefineFont4 = 91;
// How far a selected glyph's highlight reaches beyond its layout box, in font units.
constexpr int32_t kSelectionMargin = 32;

uint32_t u16At(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8;
}

// Adds without the undefined behaviour of a signed overflow: the pen of a corrupt text wraps.
int32_t wrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

bool fontInfoData(const CharacterDef* font, const uint8_t** data, int32_t* length) {
  const FontRecord* record = fontRecord(font);
  if (!record || !record->codeTable.present()) return false;
  const SwfDataRef* buffer =
      font->heldData ? font->heldData : (font->owner ? font->owner->buffer() : nullptr);
  const DataRange range = record->codeTable;
  if (!buffer || !buffer->data || range.position < 0 || range.position > buffer->length || range.length < 0)
    return false;
  *data = buffer->data + range.position;
  *length = std::min(range.length, buffer->length - range.position);
  return true;
}

bool walkGlyphs(SObject* node, const MATRIX* matrix, const GlyphVisitor& visit) {
  CharacterDef* text = node ? node->character() : nullptr;
  if (!text || node->kind() != kTextChar) return false;
  const uint8_t* data;
  int32_t length;
  if (!characterData(text, &data, &length)) return false;
  ScriptPlayer* movie = text->owner;
  const NodeHost* host = nodeHostOf(node);
  const bool floatForm = host && host->usesFloatMatrices();
  const bool rgba = text->tagCode == kDefineText2;

  SwfBitParser p;
  p.attach(data, 0, length);
  MATRIX textMatrix;
  p.readMatrix(&textMatrix);
  MATRIX given = matrix ? *matrix : node->matrix();
  MATRIX m;
  MATRIX::concat(textMatrix, given, &m);
  const int glyphBits = p.readByte();
  const int advanceBits = p.readByte();
  if (p.error || glyphBits > 32 || advanceBits > 32) return false;

  const TextSelection* selection = node->textSelection();
  const bool anySelected = selection && selection->glyphs && selection->anySelected();

  GlyphRecord glyph;
  glyph.node = node;
  int32_t emSquare = 1024;
  MATRIX record = MATRIX::identity(floatForm);
  for (;;) {
    // Records start on a byte boundary: the whole unread bytes of the glyph bits go back first.
    p.alignToByte();
    p.resetBits();
    if (p.position >= length) return true;
    const uint8_t flags = p.readByte();
    if (flags == 0) return true;
    if (flags & kTextHasFont) {
      CharacterDef* font = movie ? movie->findCharacter(p.readU16()) : nullptr;
      if (!font || font->kind != kFontChar || font->tagCode == kDefineFont4) return false;
      glyph.font = font;
      emSquare = font->tagCode == kDefineFont3 ? 20480 : 1024;
    }
    if (flags & kTextHasColor) glyph.color = p.readRGBA(rgba);
    if (flags & kTextHasXOffset) record.tx = p.readS16();
    if (flags & kTextHasYOffset) record.ty = p.readS16();
    if (flags & kTextHasFont) {
      glyph.height = p.readU16();
      const MATRIX scale = glyphScaleMatrix(glyph.height, emSquare, floatForm);
      record.a = scale.a;
      record.b = scale.b;
      record.c = scale.c;
      record.d = scale.d;
      record.form = scale.form;
    }
    const int32_t count = p.readByte();
    if (p.error) return false;
    p.resetBits();
    glyph.indexInRun = 0;
    for (int32_t i = 0; i < count; i++) {
      // The glyph's bits must all lie within the data, not in the padding the bit buffer reads past it.
      const int64_t bitsLeft = (int64_t{length} - p.position) * 8 + p.bitCount;
      // Glyphs of no bits cost only their record's header: a huge text could count past any index.
      if (p.error || bitsLeft < int64_t{glyphBits} + advanceBits || glyph.textIndex == INT32_MAX)
        return false;
      glyph.glyphIndex = static_cast<int32_t>(p.getBits(glyphBits));
      glyph.advance = p.getSBits(advanceBits);
      glyph.selected = anySelected && static_cast<uint32_t>(glyph.textIndex) < selection->count
                           ? selection->glyphs[glyph.textIndex]
                           : 0;
      MATRIX first = record;
      MATRIX then = m;
      MATRIX glyphMatrix;
      MATRIX::concat(first, then, &glyphMatrix);
      if (!visit(glyph, glyphMatrix)) return false;
      record.tx = wrappingAdd(record.tx, glyph.advance);
      glyph.textIndex++;
      glyph.indexInRun++;
    }
  }
}

bool glyphBounds(const SObject* node, const CharacterDef* font, int32_t glyph, SRECT* out) {
  if (!node || node->kind() != kTextChar || !font || font->tagCode == kDefineFont4) return false;
  FontGlyphTable t;
  if (!FontGlyphTable::read(font, &t) || t.length < 1 || !(t.data[0] & kFontHasLayout)) return false;
  if (t.codeTable < 0 || glyph < 0 || glyph >= t.glyphCount) return false;
  // After the code table: ascent, descent, leading, then one advance per glyph.
  const int64_t layout = t.codeTable + int64_t{t.glyphCount} * (t.wideCodes ? 2 : 1);
  const int64_t advanceAt = layout + 6 + int64_t{glyph} * 2;
  if (advanceAt + 2 > t.length) return false;
  const int32_t ascent = static_cast<int32_t>(u16At(t.data + layout));
  const int32_t descent = static_cast<int32_t>(u16At(t.data + layout + 2));
  *out = SRECT{0, static_cast<int32_t>(u16At(t.data + advanceAt)), -ascent, descent};
  return true;
}

void addSelectedGlyphBounds(SObject* node, const MATRIX& m, SRECT* out) {
  const TextSelection* selection = node ? node->textSelection() : nullptr;
  if (!selection || !selection->anySelected()) return;
  walkGlyphs(node, &m, [&](const GlyphRecord& g, const MATRIX& glyphMatrix) {
    SRECT box;
    if (g.selected && g.font && glyphBounds(node, g.font, g.glyphIndex, &box)) {
      box = SRECT::outset(box, kSelectionMargin);
      if (!box.isEmpty()) *out = SRECT::unionWith(*out, glyphMatrix.transformRect(box));
    }
    return true;
  });
}

void requestQuit(SObject* node) {
  if (NodeHost* host = node ? nodeHostOf(node) : nullptr) host->requestQuit();
}

int32_t staticTextGlyphCount(SObject* node) {
  int32_t count = 0;
  walkGlyphs(node, nullptr, [&](const GlyphRecord&, const MATRIX&) {
    count++;
    return true;
  });
  return count;
}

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
