// Shaping and placement of a paragraph's runs, and baseline alignment (see placement.h).
#include "text/engine/layout/placement.h"

#include <cstdint>

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {

namespace {

constexpr EngineError kPlacementOutOfMemory = engineErrorCode(0x32, kGlyphBufferModule, kKindOutOfMemory);

// The advance of a synthesized space at the point size; false when the character has none.
bool synthesizedSpaceAdvance(EngineError* status, FontFace* font, int32_t c, int32_t pointSize,
                             int32_t* advance) {
  auto em = [&](int64_t d) { return static_cast<int32_t>(roundedDivide(int64_t{pointSize} * 2048, d)); };
  auto like = [&](uint32_t other) {
    const uint32_t glyph = FontFace::glyphIndex(status, font, other);
    const int64_t unitsPerEm = FontFace::unitsPerEm(status, font);
    if (glyph == 0 || unitsPerEm == 0) return pointSize;
    return static_cast<int32_t>(
        roundedDivide(int64_t{FontFace::advanceWidth(status, font, glyph)} * pointSize, unitsPerEm));
  };
  switch (c) {
    case 0x00A0:
      *advance = like(0x20);
      return true;
    case 0x2007:
      *advance = like(0x30);
      return true;
    case 0x2008:
      *advance = like(0x2E);
      return true;
    case 0x2001:
    case 0x2003:
    case 0x3000:
      *advance = em(2048);
      return true;
    case 0x2000:
    case 0x2002:
      *advance = em(4096);
      return true;
    case 0x2004:
      *advance = em(6144);
      return true;
    case 0x2005:
      *advance = em(8192);
      return true;
    case 0x2006:
      *advance = em(12288);
      return true;
    case 0x2009:
    case 0x202F:
      *advance = em(16384);
      return true;
    case 0x200A:
      *advance = em(49152);
      return true;
    case 0x205F:
      *advance = em(10240);
      return true;
    case 0x200B:
      *advance = 0;
      return true;
    default:
      return false;
  }
}

int32_t scaledToSize(int32_t v, int32_t pointSize, int64_t unitsPerEm) {
  return v == 0 ? 0 : static_cast<int32_t>(roundedDivide(int64_t{v} * pointSize, unitsPerEm));
}

bool sameFormat(const GlyphBuffer* b, int32_t i, int32_t j) {
  return GlyphBuffer::pointSize(b, i) == GlyphBuffer::pointSize(b, j) &&
         GlyphBuffer::font(b, i) == GlyphBuffer::font(b, j) &&
         GlyphBuffer::locale(b, i) == GlyphBuffer::locale(b, j) &&
         GlyphBuffer::textRotation(b, i) == GlyphBuffer::textRotation(b, j) &&
         GlyphBuffer::baselineInfo(b, i) == GlyphBuffer::baselineInfo(b, j);
}

// The y offsets of each cursive chain become absolute y placements with zero y advances. A glyph is drawn at
// its y placement plus the y advances of the glyphs before it on the pen's way: in logical order at even
// levels, from the run's logical end at odd ones. Each glyph of the chain is placed where it was drawn,
// measured from where the chain's root was drawn, so the root sits on the baseline whichever end of the
// chain it is.
void resolveCursiveChains(GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t a = first; a < end; ++a) {
    if (!GlyphBuffer::cursiveRoot(b, a)) continue;
    int32_t chainFirst = a, chainEnd = a + 1;
    while (chainFirst > first && GlyphBuffer::cursiveLink(b, chainFirst)) --chainFirst;
    while (chainEnd < end && GlyphBuffer::cursiveLink(b, chainEnd)) ++chainEnd;
    const bool odd = GlyphBuffer::bidiLevel(b, a) & 1;
    // The pen walks the chain once to find where the root was drawn, then again placing every glyph.
    int64_t root = 0;
    for (int pass = 0; pass < 2; ++pass) {
      int64_t pen = 0;
      for (int32_t n = 0; n < chainEnd - chainFirst; ++n) {
        const int32_t j = odd ? chainEnd - 1 - n : chainFirst + n;
        const int64_t drawn = pen + GlyphBuffer::yPlacement(b, j);
        pen += GlyphBuffer::yAdvance(b, j);
        if (pass == 0) {
          if (j == a) root = drawn;
          continue;
        }
        const int64_t placement = drawn - root;  // clipped like pen positions
        GlyphBuffer::setPositioning(b, j, GlyphBuffer::xPlacement(b, j),
                                    placement > INT32_MAX   ? INT32_MAX
                                    : placement < INT32_MIN ? INT32_MIN
                                                            : static_cast<int32_t>(placement),
                                    GlyphBuffer::advance(b, j), 0);
      }
    }
    a = chainEnd - 1;  // a chain is placed once, whatever other roots it holds
  }
}

void convertToLayoutUnits(GlyphBuffer* b, int32_t first, int32_t end) {
  if (first >= end || !GlyphBuffer::font(b, first)) return;
  EngineError status = 0;
  const int64_t unitsPerEm = FontFace::unitsPerEm(&status, GlyphBuffer::font(b, first));
  if (status || unitsPerEm == 0) {
    GlyphBuffer::setStatus(b, status ? status : engineErrorCode(0x32, kGlyphBufferModule, kKindMalformed));
    return;
  }
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer::slotKind(b, i) == kSlotFixedSpace) continue;
    const int32_t size = GlyphBuffer::pointSize(b, i);
    int32_t before, after;
    GlyphBuffer::advanceExtents(b, i, &before, &after);
    GlyphBuffer::setPositioning(b, i, scaledToSize(GlyphBuffer::xPlacement(b, i), size, unitsPerEm),
                                scaledToSize(GlyphBuffer::yPlacement(b, i), size, unitsPerEm),
                                scaledToSize(GlyphBuffer::advance(b, i), size, unitsPerEm),
                                scaledToSize(GlyphBuffer::yAdvance(b, i), size, unitsPerEm));
    GlyphBuffer::setAdvanceExtents(b, i, scaledToSize(before, size, unitsPerEm),
                                   scaledToSize(after, size, unitsPerEm));
  }
}

// The run [first, end) of one script and level, analysed, mapped and shaped; its new end.
int32_t shapeRun(GlyphBuffer* b, int32_t first, int32_t end, FallbackFontTable* fallbackFonts,
                 int32_t deviceScale) {
  const ScriptShaper& shaper = scriptShapers[shaperKindOfScript(GlyphBuffer::scriptIndex(b, first))];
  end = shaper.analyse(b, first, end);

  for (int32_t k = first; k < end;) {
    if (!GlyphBuffer::isCharacter(b, k)) {
      ++k;
      continue;
    }
    int32_t clusterEnd = k + 1;
    const int32_t next = GlyphBuffer::nextClusterStart(b, k, end);
    while (clusterEnd < next && GlyphBuffer::isCharacter(b, clusterEnd)) ++clusterEnd;
    const int32_t before = GlyphBuffer::count(b);
    int32_t n = mapClusterToGlyphs(b, k, clusterEnd, GlyphBuffer::font(b, k));
    if (n == 0 && GlyphBuffer::fallbackTable(b, k)) {
      n = mapClusterWithFallback(b, k, clusterEnd, GlyphBuffer::fallbackTable(b, k));
    }
    if (n == 0 && fallbackFonts) n = mapClusterWithFallback(b, k, clusterEnd, fallbackFonts);
    if (n == 0) {
      EngineError status = 0;
      for (int32_t i = k; i < clusterEnd; ++i) {
        FontFace* font = GlyphBuffer::font(b, i);
        const uint32_t c = static_cast<uint32_t>(GlyphBuffer::glyph(b, i));
        GlyphBuffer::setGlyph(b, i, font ? static_cast<int32_t>(FontFace::glyphIndex(&status, font, c)) : 0);
        GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
      }
      if (status) GlyphBuffer::setStatus(b, status);
    }
    const int32_t change = GlyphBuffer::count(b) - before;
    end += change;
    k = clusterEnd + change;
  }

  for (int32_t s = first; s < end;) {
    int32_t e = s + 1;
    while (e < end && sameFormat(b, s, e)) ++e;
    const int32_t shapedEnd = shaper.shape(b, s, e, deviceScale);
    end += shapedEnd - e;
    resolveCursiveChains(b, s, shapedEnd);
    convertToLayoutUnits(b, s, shapedEnd);
    s = shapedEnd > s ? shapedEnd : s + 1;
  }
  return end;
}

}  // namespace

int32_t mapClusterToGlyphs(GlyphBuffer* b, int32_t first, int32_t end, FontFace* font) {
  if (!font || first >= end) return 0;
  EngineError status = 0;
  if (end - first == 1) {
    const int32_t c = GlyphBuffer::glyph(b, first);
    const uint32_t glyph = FontFace::glyphIndex(&status, font, static_cast<uint32_t>(c));
    if (glyph != 0) {
      GlyphBuffer::setGlyph(b, first, static_cast<int32_t>(glyph));
      GlyphBuffer::setSlotKind(b, first, kSlotGlyph);
      return 1;
    }
    int32_t advance = 0;
    const uint32_t space = FontFace::glyphIndex(&status, font, 0x20);
    if (space != 0 && synthesizedSpaceAdvance(&status, font, c, GlyphBuffer::pointSize(b, first), &advance)) {
      GlyphBuffer::setGlyph(b, first, static_cast<int32_t>(space));
      GlyphBuffer::setPositioning(b, first, 0, 0, advance, 0);
      GlyphBuffer::setAdvanceExtents(b, first, 0, advance);
      GlyphBuffer::setSlotKind(b, first, kSlotFixedSpace);
      return 1;
    }
    if (status) GlyphBuffer::setStatus(b, status);
    return 0;
  }

  const int32_t n = end - first;
  EngineAllocator* allocator = GlyphBuffer::allocator(b);
  int32_t* codes = static_cast<int32_t*>(allocator->alloc(allocator, sizeof(int32_t) * n));
  uint32_t* glyphs = static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * n));
  if (!codes || !glyphs) {
    releaseBlock(allocator, codes);
    releaseBlock(allocator, glyphs);
    GlyphBuffer::setStatus(b, kPlacementOutOfMemory);
    return 0;
  }
  bool missing = false;
  for (int32_t k = 0; k < n; ++k) codes[k] = GlyphBuffer::glyph(b, first + k);
  const bool selector = isVariationSelector(codes[1]);
  int32_t k = 0;
  if (selector) {
    glyphs[0] = FontFace::variationGlyph(&status, font, static_cast<uint32_t>(codes[0]),
                                         static_cast<uint32_t>(codes[1]));
    if (glyphs[0] == 0) glyphs[0] = FontFace::glyphIndex(&status, font, static_cast<uint32_t>(codes[0]));
    missing = glyphs[0] == 0;
    k = 2;
  }
  for (; k < n; ++k) {
    glyphs[k] = FontFace::glyphIndex(&status, font, static_cast<uint32_t>(codes[k]));
    missing = missing || glyphs[k] == 0;
  }
  int32_t result = 0;
  if (missing) {
    const int32_t composed = compose(codes, n);
    const uint32_t glyph =
        composed > 0 ? FontFace::glyphIndex(&status, font, static_cast<uint32_t>(composed)) : 0;
    if (glyph != 0) {
      GlyphBuffer::ligateRange(b, first, end, static_cast<int32_t>(glyph));
      GlyphBuffer::setSlotKind(b, first, kSlotGlyph);
      result = 1;
    }
  } else {
    int32_t slot = first;
    if (selector) {
      const int32_t before = GlyphBuffer::count(b);
      GlyphBuffer::ligateRange(b, first, first + 2, static_cast<int32_t>(glyphs[0]));
      GlyphBuffer::setSlotKind(b, first, kSlotGlyph);
      // A refused merge leaves the selector in place; it takes the base's glyph slot kind too.
      slot = GlyphBuffer::count(b) < before ? first + 1 : first + 2;
      if (slot == first + 2) GlyphBuffer::setSlotKind(b, first + 1, kSlotGlyph);
    }
    for (int32_t c = selector ? 2 : 0; c < n; ++c, ++slot) {
      GlyphBuffer::setGlyph(b, slot, static_cast<int32_t>(glyphs[c]));
      GlyphBuffer::setSlotKind(b, slot, kSlotGlyph);
    }
    result = slot - first;
  }
  releaseBlock(allocator, codes);
  releaseBlock(allocator, glyphs);
  if (status) GlyphBuffer::setStatus(b, status);
  return result;
}

int32_t mapClusterWithFallback(GlyphBuffer* b, int32_t first, int32_t end, FallbackFontTable* table) {
  if (!table || first >= end) return 0;
  EngineError status = 0;
  FallbackFontIterator* iterator = FallbackFontIterator::create(
      table, static_cast<int32_t>(GlyphBuffer::scriptIndex(b, first)), GlyphBuffer::glyph(b, first),
      GlyphBuffer::locale(b, first), GlyphBuffer::clientData(b, first), &status);
  if (!iterator) {
    if (status) GlyphBuffer::setStatus(b, status);
    return 0;
  }
  int32_t n = 0;
  while (n == 0 && FallbackFontIterator::hasMore(iterator)) {
    FontFace* font = static_cast<FontFace*>(FallbackFontIterator::next(iterator));
    if (!font) continue;
    n = mapClusterToGlyphs(b, first, end, font);
    for (int32_t i = first; i < first + n; ++i) {
      GlyphBuffer::setFont(b, i, font);
      GlyphBuffer::setFallbackFont(b, i, 1);
    }
  }
  FallbackFontIterator::destroy(iterator);
  return n;
}

int32_t groupAdvance(const GlyphBuffer* b, int32_t first, int32_t end) {
  int64_t sum = 0;
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer::compositionClass(b, i) == 2) continue;
    sum +=
        int64_t{GlyphBuffer::spaceBefore(b, i)} + GlyphBuffer::advance(b, i) + GlyphBuffer::spaceAfter(b, i);
  }
  return static_cast<int32_t>(sum);
}

int32_t shapeAndPlaceRuns(GlyphBuffer* b, int32_t first, int32_t end, FallbackFontTable* fallbackFonts,
                          int32_t deviceScale) {
  for (int32_t i = first; i < end && GlyphBuffer::status(b) == 0;) {
    const uint32_t kind = GlyphBuffer::slotKind(b, i);
    if (kind <= kSlotFixedSpace) {
      int32_t runEnd = i + 1;
      while (runEnd < end && GlyphBuffer::isGlyphSlot(b, runEnd) &&
             GlyphBuffer::scriptIndex(b, runEnd) == GlyphBuffer::scriptIndex(b, i) &&
             GlyphBuffer::bidiLevel(b, runEnd) == GlyphBuffer::bidiLevel(b, i)) {
        ++runEnd;
      }
      const int32_t shapedEnd = shapeRun(b, i, runEnd, fallbackFonts, deviceScale);
      end += shapedEnd - runEnd;
      i = shapedEnd > i ? shapedEnd : i + 1;
      continue;
    }
    const uint32_t rotation = GlyphBuffer::textRotation(b, i);
    if (kind == kSlotInlineGraphic) {
      int32_t box[4];
      GlyphBuffer::inlineBox(b, i, box);
      rotateBox(rotation, &box[0], &box[1], &box[2], &box[3]);
      GlyphBuffer::setPositioning(b, i, -box[0], 0, box[1] - box[0], 0);
      GlyphBuffer::setAdvanceExtents(b, i, -box[0], box[1]);
    } else if (kind == kSlotGroup) {
      GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i);
      if (nested) {
        const int32_t count =
            shapeAndPlaceRuns(nested, 0, GlyphBuffer::count(nested), fallbackFonts, deviceScale);
        if (GlyphBuffer::status(nested)) GlyphBuffer::setStatus(b, GlyphBuffer::status(nested));
        int32_t bounds[8] = {};
        GlyphBuffer::groupBounds(b, i, bounds);
        int32_t leading, trailing;
        if (rotation == 1 || rotation == 3) {
          leading = rotation == 1 ? bounds[6] : -bounds[7];
          trailing = rotation == 1 ? -bounds[7] : bounds[6];
        } else {
          const int32_t w = groupAdvance(nested, 0, count);
          leading = rotation == 2 ? w : 0;
          trailing = rotation == 2 ? 0 : w;
        }
        GlyphBuffer::setPositioning(b, i, leading, 0, leading + trailing, 0);
        GlyphBuffer::setAdvanceExtents(b, i, leading, trailing);
      }
    }
    ++i;
  }
  return end;
}

void fontBaselineTable(EngineError* status, FontFace* font, int32_t pointSize, uint32_t dominant,
                       int vertical, int32_t baselines[6]) {
  const int64_t unitsPerEm = FontFace::unitsPerEm(status, font);
  for (uint32_t k = 0; k < 6; ++k) {
    const int32_t value = FontFace::baseline(status, font, k, vertical);
    baselines[k] = unitsPerEm ? scaledToSize(value, pointSize, unitsPerEm) : 0;
  }
  const int32_t base = baselines[dominant < 6 ? dominant : 3];
  for (uint32_t k = 0; k < 6; ++k) baselines[k] -= base;
}

void alignBaselines(GlyphBuffer* b, int32_t first, int32_t end, const int32_t lineBaselines[6]) {
  EngineError status = 0;
  for (int32_t i = first; i < end; ++i) {
    const uint64_t info = GlyphBuffer::baselineInfo(b, i);
    const int32_t shift = static_cast<int32_t>(static_cast<uint32_t>(info));
    const uint32_t alignment = static_cast<uint32_t>(info >> 32) & 0xFF;
    const uint32_t dominant = static_cast<uint32_t>(info >> 40) & 0xFF;
    const int32_t line = lineBaselines[alignment < 6 ? alignment : 3];
    const uint32_t kind = GlyphBuffer::slotKind(b, i);
    const uint32_t rotation = GlyphBuffer::textRotation(b, i);
    if (kind >= kSlotGlyph && kind <= kSlotFixedSpace) {
      FontFace* font = GlyphBuffer::font(b, i);
      if (!font) continue;
      int32_t o = 0;
      const int32_t size = GlyphBuffer::pointSize(b, i);
      if (rotation == 1 || rotation == 3) {
        const int64_t unitsPerEm = FontFace::unitsPerEm(&status, font);
        const int32_t w =
            unitsPerEm ? scaledToSize(static_cast<int32_t>(FontFace::advanceWidth(
                                          &status, font, static_cast<uint32_t>(GlyphBuffer::glyph(b, i)))),
                                      size, unitsPerEm)
                       : 0;
        o = dominant == 0 ? -w : dominant == 1 ? -static_cast<int32_t>(roundedDivide(w, 2)) : 0;
      } else {
        const int64_t unitsPerEm = FontFace::unitsPerEm(&status, font);
        const int32_t value = FontFace::baseline(&status, font, dominant < 6 ? dominant : 3, 0);
        o = unitsPerEm ? -scaledToSize(value, size, unitsPerEm) : 0;
      }
      GlyphBuffer::setBaselineOffset(b, i, o + shift + line);
    } else if (kind == kSlotInlineGraphic) {
      int32_t box[4];
      GlyphBuffer::inlineBox(b, i, box);
      rotateBox(rotation, &box[0], &box[1], &box[2], &box[3]);
      const int32_t top = box[2], bottom = box[3];
      int32_t o = 0;
      if (dominant == 2 || dominant == 3 || dominant == 5) o = -bottom;
      if (dominant == 0 || dominant == 4) o = -top;
      if (dominant == 1) o = -static_cast<int32_t>(roundedDivide(int64_t{top} + bottom, 2));
      GlyphBuffer::setBaselineOffset(b, i, o + shift + line);
    } else if (kind == kSlotGroup) {
      GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i);
      if (!nested) continue;
      int32_t bounds[8] = {};
      GlyphBuffer::groupBounds(b, i, bounds);
      int32_t o;
      if (rotation == 1 || rotation == 3) {
        const int32_t w = groupAdvance(nested, 0, GlyphBuffer::count(nested));
        o = static_cast<int32_t>(roundedDivide(rotation == 1 ? -w : w, 2));
      } else {
        o = rotation == 2 ? bounds[1] : -bounds[1];
      }
      GlyphBuffer::setBaselineOffset(b, i, o + lineBaselines[1]);
      alignBaselines(nested, 0, GlyphBuffer::count(nested), bounds);
    }
  }
  if (status) GlyphBuffer::setStatus(b, status);
}

}  // namespace fontengine
