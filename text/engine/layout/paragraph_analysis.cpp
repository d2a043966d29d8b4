// The passes read character slots (whose glyph word still holds the code point) through char_data's
// properties and write the source marks and slot fields; none allocates but the case transform, through the
// buffer's own slot splitting.
#include "text/engine/layout/paragraph_analysis.h"

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/bidi.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

enum GraphemeClass : int {
  kGraphemeOther = 0,
  kCr,
  kLf,
  kControl,
  kExtend,
  kHangulL,
  kHangulV,
  kHangulT,
  kHangulLv,
  kHangulLvt,
  kPrepend,
  kSpacingMark,
  kRegionalIndicator,
  kSpacingVirama,
  kVirama,
  kJoiningLetter,
};

bool isVirama(int c) {
  return c == kSpacingVirama || c == kVirama;
}

bool joinsCluster(int d, int f, int viramaScript, int32_t codePoint) {
  if (d == kHangulL && (f == kHangulL || f == kHangulV || f == kHangulLv || f == kHangulLvt)) return true;
  if ((d == kHangulV || d == kHangulLv) && (f == kHangulV || f == kHangulT)) return true;
  if ((d == kHangulLvt || d == kHangulT) && f == kHangulT) return true;
  if (f == kExtend || f == kSpacingMark || isVirama(f)) return true;
  if (d == kPrepend) return true;
  if (isVirama(d) && f == kJoiningLetter && scriptCode(codePoint) == viramaScript) return true;
  return d == kRegionalIndicator && f == kRegionalIndicator;
}

bool kernable(const GlyphBuffer* b, int32_t i) {
  if (!GlyphBuffer::isCharacter(b, i)) return false;
  const uint32_t s = GlyphBuffer::scriptIndex(b, i);
  return s != 24 && s != 27 && s != 28 && s != 30;
}

struct WordWalk {
  BreakClassSource base;
  GlyphBuffer* buffer;
};

int wordClassAt(BreakClassSource* self, uint32_t position) {
  GlyphBuffer* b = reinterpret_cast<WordWalk*>(self)->buffer;
  const auto i = static_cast<int32_t>(position);
  return GlyphBuffer::isCharacter(b, i) ? wordBreakClass(GlyphBuffer::glyph(b, i)) : 7;
}

void reportWordBoundary(BreakClassSource* self, uint32_t position, int mark) {
  GlyphBuffer* b = reinterpret_cast<WordWalk*>(self)->buffer;
  const auto i = static_cast<int32_t>(position);
  if (mark != 1 || i > GlyphBuffer::count(b)) return;
  const uint32_t word = GlyphBuffer::sourceMark(b, i);
  // A boundary inside a cluster is no boundary.
  if (SourceMark::isAtomStart(word)) GlyphBuffer::setSourceMark(b, i, SourceMark::withWordStart(word));
}

bool inRange(const GlyphBuffer* b, int32_t first, int32_t end) {
  return b && first >= 0 && first < end && end <= GlyphBuffer::count(b);
}

}  // namespace

int32_t markClusters(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!inRange(b, first, end)) return 1;
  int32_t clusters = 0;
  int d = kControl;
  int viramaScript = -1;
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i))
      markClusters(nested, 0, GlyphBuffer::count(nested));
    const bool character = GlyphBuffer::isCharacter(b, i);
    const int32_t c = character ? GlyphBuffer::glyph(b, i) : 0;
    const int f = character ? graphemeBreakClass(c) : kControl;
    bool start;
    if (i == first)
      start = true;
    else if (d == kCr && f == kLf)
      start = false;
    else if (f == kCr || f == kLf || f == kControl || d == kCr || d == kLf || d == kControl)
      start = true;
    else
      start = !joinsCluster(d, f, viramaScript, c);
    const uint32_t word = GlyphBuffer::sourceMark(b, i);
    if (start) {
      GlyphBuffer::setSourceMark(b, i, SourceMark::withAtomStart(word));
      ++clusters;
    } else {
      GlyphBuffer::setSourceMark(b, i, word & ~(SourceMark::kAtomStart | SourceMark::kCharStart));
    }
    if (isVirama(f)) viramaScript = scriptCode(c);
    // A mark after a virama leaves the virama as what the next slot follows.
    if (!((f == kExtend || f == kSpacingMark) && isVirama(d))) d = f;
  }
  GlyphBuffer::setSourceMark(b, end, SourceMark::withAtomStart(GlyphBuffer::sourceMark(b, end)));
  return clusters + 1;
}

void markWordBoundaries(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!inRange(b, first, end)) return;
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) {
      markWordBoundaries(nested, 0, GlyphBuffer::count(nested));
    }
  }
  WordWalk walk{{wordClassAt, reportWordBoundary}, b};
  runBreakStateMachine(static_cast<uint32_t>(first), static_cast<uint32_t>(end), &walk.base,
                       wordBreakStateTable(), wordBreakColumnClass);
}

void assignScripts(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!inRange(b, first, end)) return;
  auto ownScript = [](int s) { return s != kScriptInheritsA && s != kScriptInheritsB; };
  uint32_t current = kScriptLatin;
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer::isCharacter(b, i) && ownScript(scriptCode(GlyphBuffer::glyph(b, i)))) {
      current = static_cast<uint32_t>(scriptCode(GlyphBuffer::glyph(b, i)));
      break;
    }
  }
  for (int32_t i = first; i < end;) {
    const int32_t next = GlyphBuffer::nextClusterStart(b, i, end);
    for (int32_t k = i; k < next; ++k) {
      if (!GlyphBuffer::isCharacter(b, k)) continue;
      const int s = scriptCode(GlyphBuffer::glyph(b, k));
      if (ownScript(s)) {
        current = static_cast<uint32_t>(s);
        break;
      }
    }
    for (int32_t k = i; k < next; ++k) {
      if (GlyphBuffer::isCharacter(b, k))
        GlyphBuffer::setScriptIndex(b, k, current);
      else if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, k))
        assignScripts(nested, 0, GlyphBuffer::count(nested));
    }
    i = next;
  }
}

void resolveAutoKerning(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!inRange(b, first, end)) return;
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) {
      resolveAutoKerning(nested, 0, GlyphBuffer::count(nested));
      continue;
    }
    if (!GlyphBuffer::isCharacter(b, i) || GlyphBuffer::kerning(b, i) != 2) continue;
    GlyphBuffer::setKerning(b, i, i > first && kernable(b, i) && kernable(b, i - 1) ? 1 : 0);
  }
}

void resolveAutoRotation(GlyphBuffer* b, int32_t first, int32_t end, uint32_t upright, uint32_t other) {
  if (!inRange(b, first, end)) return;
  for (int32_t i = first; i < end;) {
    const int32_t next = GlyphBuffer::nextClusterStart(b, i, end);
    if (GlyphBuffer::textRotation(b, i) == 4) {
      const int width = GlyphBuffer::isCharacter(b, i) ? eastAsianWidth(GlyphBuffer::glyph(b, i)) : 4;
      const uint32_t rotation = width == 1 || width == 5 ? upright : other;
      for (int32_t k = i; k < next; ++k) GlyphBuffer::setTextRotation(b, k, rotation);
    }
    i = next;
  }
}

int32_t applyCaseTransform(GlyphBuffer* b, int32_t first, int32_t end, int kind) {
  if (kind < 1 || kind > 3 || !inRange(b, first, end)) return end;
  for (int32_t i = first; i < end;) {
    if (!GlyphBuffer::isCharacter(b, i)) {
      ++i;
      continue;
    }
    const int32_t c = GlyphBuffer::glyph(b, i);
    const uint32_t flags = LocaleRecord::usesTurkicCasing(GlyphBuffer::locale(b, i));
    int32_t mapped[3];
    int n = kind == 2 ? toLowerCase(c, flags, mapped) : toUpperCase(c, flags, mapped);
    if (n <= 0) {
      mapped[0] = c;
      n = 1;
    }
    uint32_t typographicCase = kind == 1 ? 2 : 0;
    if (kind == 3 && !(n == 1 && mapped[0] == c)) typographicCase = 3;
    const int32_t before = GlyphBuffer::count(b);
    GlyphBuffer::replaceWithGlyphs(b, i, mapped, n);
    const int32_t made = 1 + GlyphBuffer::count(b) - before;
    end += made - 1;
    for (int32_t k = i; k < i + made; ++k) GlyphBuffer::setTypographicCase(b, k, typographicCase);
    i += made;
  }
  return end;
}

void remapSymbolFontChars(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!inRange(b, first, end)) return;
  for (int32_t i = first; i < end; ++i) {
    if (!GlyphBuffer::isCharacter(b, i)) continue;
    FontFace* font = GlyphBuffer::font(b, i);
    const int32_t c = GlyphBuffer::glyph(b, i);
    if (!font || !FontFace::isSymbolCmap(font) || c < 0 || c > 0xFF) continue;
    EngineError status = 0;
    GlyphBuffer::setGlyph(
        b, i, static_cast<int32_t>(FontFace::symbolRemap(&status, font, static_cast<uint32_t>(c))));
  }
}

void analyseParagraphs(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!inRange(b, first, end)) return;
  resolveBidiLevels(b, first, end);
  markClusters(b, first, end);
  markWordBoundaries(b, first, end);
  assignScripts(b, first, end);
  resolveAutoKerning(b, first, end);
}

}  // namespace fontengine
