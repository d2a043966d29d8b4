// The font writer of the text tests: tag bodies through `SwfWriter` and DejaVu outlines through FreeType.
#include "tests/support/font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <set>

#include "player/movie/stream/synth_movie.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

using coreplayer::SwfWriter;

namespace {

struct Outline {
  ShapeRecords records;
  double scale;
  int32_t px(const FT_Vector* v) const { return static_cast<int32_t>(std::lround(v->x * scale)); }
  int32_t py(const FT_Vector* v) const { return static_cast<int32_t>(std::lround(-v->y * scale)); }
};

int moveTo(const FT_Vector* to, void* user) {
  auto* o = static_cast<Outline*>(user);
  o->records.moveTo(o->px(to), o->py(to));
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  auto* o = static_cast<Outline*>(user);
  o->records.lineTo(o->px(to), o->py(to));
  return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* o = static_cast<Outline*>(user);
  o->records.curveTo(o->px(control), o->py(control), o->px(to), o->py(to));
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  FT_Vector mid{(c1->x + c2->x) / 2, (c1->y + c2->y) / 2};
  return conicTo(&mid, to, user);
}

}  // namespace

std::vector<uint8_t> squareGlyph(int32_t size) {
  ShapeRecords r;
  r.moveTo(0, -size);
  r.lineTo(size, -size);
  r.lineTo(size, 0);
  r.lineTo(0, 0);
  r.lineTo(0, -size);
  return r.finish();
}

std::vector<uint8_t> fontBody(uint16_t id, const FontSpec& spec) {
  bool wideCodes = spec.define3 || std::any_of(spec.glyphs.begin(), spec.glyphs.end(),
                                               [](const FontGlyph& g) { return g.code > 255; });
  size_t shapes = 0;
  for (const FontGlyph& g : spec.glyphs) shapes += g.shape.size();
  size_t n = spec.glyphs.size();
  bool wideOffsets = spec.wideOffsets || (n + 1) * 2 + shapes > 0xFFFF;
  SwfWriter w;
  w.writeU16(id);
  w.writeByte(static_cast<uint8_t>((spec.layout ? 0x80 : 0) | (spec.smallText ? 0x20 : 0) |
                                   (wideOffsets ? 0x08 : 0) | (wideCodes ? 0x04 : 0) |
                                   (spec.italic ? 0x02 : 0) | (spec.bold ? 0x01 : 0)));
  w.writeByte(spec.language);
  w.writeByte(static_cast<uint8_t>(spec.name.size()));
  w.writeBytes(reinterpret_cast<const uint8_t*>(spec.name.data()), static_cast<int64_t>(spec.name.size()));
  w.writeU16(static_cast<uint32_t>(n));
  uint32_t entry = wideOffsets ? 4 : 2;
  uint32_t offset = static_cast<uint32_t>((n + 1) * entry);
  auto put = [&](uint32_t v) { wideOffsets ? w.writeU32(v) : w.writeU16(v); };
  for (const FontGlyph& g : spec.glyphs) {
    put(offset);
    offset += static_cast<uint32_t>(g.shape.size());
  }
  put(offset);
  for (const FontGlyph& g : spec.glyphs) w.writeBytes(g.shape.data(), static_cast<int64_t>(g.shape.size()));
  for (const FontGlyph& g : spec.glyphs)
    wideCodes ? w.writeU16(g.code) : w.writeByte(static_cast<uint8_t>(g.code));
  if (spec.layout) {
    w.writeU16(static_cast<uint16_t>(spec.ascent));
    w.writeU16(static_cast<uint16_t>(spec.descent));
    w.writeU16(static_cast<uint16_t>(spec.leading));
    for (const FontGlyph& g : spec.glyphs) w.writeU16(static_cast<uint16_t>(g.advance));
    for (size_t i = 0; i < n; i++) w.writeRect(0, 0, 0, 0);
    w.writeU16(static_cast<uint32_t>(spec.kerning.size()));
    for (auto [first, second, adjust] : spec.kerning) {
      if (wideCodes) {
        w.writeU16(first);
        w.writeU16(second);
      } else {
        w.writeByte(static_cast<uint8_t>(first));
        w.writeByte(static_cast<uint8_t>(second));
      }
      w.writeU16(static_cast<uint16_t>(adjust));
    }
  }
  return w.take();
}

std::vector<uint8_t> fontTag(uint16_t id, const FontSpec& spec) {
  std::vector<uint8_t> body = fontBody(id, spec);
  SwfWriter w;
  w.beginTag(spec.define3 ? 75 : 48, true);
  w.writeBytes(body.data(), static_cast<int64_t>(body.size()));
  w.endTag();
  return w.take();
}

std::string dejavuPath() {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  return access(path, R_OK) == 0 ? path : "";
}

namespace {

// A font file opened through FreeType (no face when it cannot be), closed with its library.
struct FileFace {
  explicit FileFace(const std::string& path) {
    if (path.empty() || FT_Init_FreeType(&library)) return;
    if (FT_New_Face(library, path.c_str(), 0, &face)) face = nullptr;
  }
  ~FileFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FileFace(const FileFace&) = delete;
  FileFace& operator=(const FileFace&) = delete;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

}  // namespace

FontSpec dejavuFont(const std::u16string& characters, bool define3, const std::string& name) {
  FontSpec spec;
  spec.name = name;
  spec.define3 = define3;
  FileFace file(dejavuPath());
  FT_Face face = file.face;
  if (!face) return spec;
  const int em = define3 ? 20480 : 1024;
  const double scale = double(em) / face->units_per_EM;
  spec.ascent = static_cast<int16_t>(std::lround(face->ascender * scale));
  spec.descent = static_cast<int16_t>(std::lround(-face->descender * scale));
  std::set<char16_t> codes(characters.begin(), characters.end());
  FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
  for (char16_t code : codes) {
    if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) continue;
    Outline outline{ShapeRecords(), scale};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &outline);
    FontGlyph g;
    g.code = code;
    g.advance = static_cast<int16_t>(std::lround(face->glyph->advance.x * scale));
    g.shape = outline.records.finish();
    spec.glyphs.push_back(std::move(g));
  }
  return spec;
}

std::vector<TextGlyph> fontFileGlyphs(const std::string& path, const std::string& text, int32_t height) {
  std::vector<TextGlyph> glyphs;
  FileFace file(path);
  FT_Face face = file.face;
  if (!face) return glyphs;
  for (char c : text) {
    const FT_UInt g = FT_Get_Char_Index(face, static_cast<uint8_t>(c));
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &advance)) advance = 0;
    glyphs.push_back({g, int32_t((int64_t{advance} * height + face->units_per_EM / 2) / face->units_per_EM)});
  }
  return glyphs;
}

void infoFontTags(SwfWriter& w, uint16_t id, const std::string& name, uint8_t flags,
                  const std::string& codes) {
  const std::vector<uint8_t> square = squareGlyph(800);
  const auto n = static_cast<uint32_t>(codes.size());
  w.beginTag(10, true);
  w.writeU16(id);
  for (uint32_t i = 0; i < n; i++) w.writeU16(2 * n + i * static_cast<uint32_t>(square.size()));
  for (uint32_t i = 0; i < n; i++) w.writeBytes(square.data(), int64_t(square.size()));
  w.endTag();
  w.beginTag(13, true);
  w.writeU16(id);
  w.writeByte(static_cast<uint8_t>(name.size()));
  w.writeBytes(reinterpret_cast<const uint8_t*>(name.data()), int64_t(name.size()));
  w.writeByte(flags);
  w.writeBytes(reinterpret_cast<const uint8_t*>(codes.data()), int64_t(codes.size()));
  w.endTag();
}

void glyphTextTag(SwfWriter& w, uint16_t id, uint16_t font, const std::vector<TextGlyph>& glyphs,
                  uint32_t rgb, uint16_t height) {
  int glyphBits = 8, advanceBits = 12;
  int32_t width = 0;
  for (const TextGlyph& g : glyphs) {
    while (glyphBits < 32 && (g.index >> glyphBits) != 0) glyphBits++;
    advanceBits = std::max(advanceBits, signedBits(g.advance));
    width += g.advance;
  }
  w.beginTag(11, true);
  w.writeU16(id);
  w.writeRect(0, width, -height, height / 4);
  w.writeBits(0, 7);  // identity matrix
  w.flushBits();
  w.writeByte(uint8_t(glyphBits));
  w.writeByte(uint8_t(advanceBits));
  w.writeByte(0x80 | 0x08 | 0x04 | 0x02 | 0x01);  // font, colour, y and x
  w.writeU16(font);
  w.writeByte(rgb >> 16 & 0xFF);
  w.writeByte(rgb >> 8 & 0xFF);
  w.writeByte(rgb & 0xFF);
  w.writeU16(0);
  w.writeU16(0);
  w.writeU16(height);
  w.writeByte(uint8_t(glyphs.size()));
  for (const TextGlyph& g : glyphs) {
    w.writeBits(g.index, glyphBits);
    w.writeBits(uint32_t(g.advance), advanceBits);
  }
  w.flushBits();
  w.writeByte(0);
  w.endTag();
}

void staticTextTag(SwfWriter& w, uint16_t id, uint16_t font, const std::string& codes,
                   const std::string& text, uint32_t rgb, int32_t advance) {
  std::vector<TextGlyph> glyphs;
  for (char c : text) glyphs.push_back({uint32_t(codes.find(c)), advance});
  glyphTextTag(w, id, font, glyphs, rgb, 480);
}

void embeddedFontTextTags(SwfWriter& w, uint16_t fontId, const char* name, const std::string& path,
                          const std::vector<uint8_t>& bytes, uint16_t textId, const std::string& text,
                          uint32_t rgb, uint16_t height) {
  ::tarro::movie_tags::defineFont4(w, fontId, 0, name, bytes);
  glyphTextTag(w, textId, fontId, fontFileGlyphs(path, text, height), rgb, height);
}

}  // namespace tarro::testing
