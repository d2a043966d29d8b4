// Font characters whose glyphs come from the font engine: outline font data (tag 91) or a font object of
// the text engines. The face and the engine's instance at the player's size are made on first use; glyph
// outlines come from the engine as command words with 16.16 coordinates and are read back as edges in
// twips. Drawing a glyph adds those edges, filled with one colour, to a node's edges.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/swf/shape_parser.h"

namespace coreplayer {

class GpuCachedObject;
struct CharacterDef;
struct NodeEdge;

// A glyph image the engine rendered: 8-bit coverage rows (three bytes a pixel in LCD mode), the top row
// first; `left` and `top` are the device pixel column and row (y down) of the first byte.
struct EngineGlyphBitmap {
  int32_t width = 0, height = 0, rowBytes = 0;
  int32_t left = 0, top = 0;
  std::vector<uint8_t> rows;
};

// What the font characters need of the font engine. Handles are the engine's own, opaque here.
class FontEngine {
 public:
  // Outline commands.
  static constexpr int32_t kMove = 1;
  static constexpr int32_t kLine = 2;
  static constexpr int32_t kQuadratic = 3;

  virtual ~FontEngine() = default;
  virtual void* createFontData(const uint8_t* data, int32_t length) = 0;  // null on failure
  virtual void* createFace(void* fontData) = 0;                           // null on failure
  virtual void bindFace(void* face, const CharacterDef* character) {}
  // The instance at the player's size with the given options; null on an engine error.
  virtual void* createScaledFont(void* face, int options) = 0;
  virtual int32_t glyphCount(void* scaledFont) = 0;
  // The glyph of a character code: 0 when the font has none, negative on an engine error.
  virtual int32_t glyphIndex(void* scaledFont, uint32_t code) = 0;
  // The outline of a glyph under a 16.16 matrix (a, b, c, d) as commands with their 16.16 coordinates:
  // move (x, y), line (x, y), quadratic (control x, y, end x, y). False on failure.
  virtual bool loadOutline(void* scaledFont, int32_t glyph, const int32_t matrix[4], bool hinting,
                           std::vector<int32_t>* out) = 0;
  // The coverage image of a glyph under a 16.16 matrix (a, b, c, d: the outline's y-up units to pixels y
  // up, as for loadOutline) at the pen (tx, ty: 16.16 device pixels, y down), in render mode 0 mono (a bit
  // a pixel), 1 grey or 2 LCD with the engine's render flags for this request only. False when nothing
  // was rendered.
  virtual bool glyphBitmap(void* scaledFont, int32_t glyph, const int32_t matrix[6], int32_t renderMode,
                           int32_t renderFlags, EngineGlyphBitmap* out) {
    return false;
  }
  virtual void releaseScaledFont(void* scaledFont) {}
  virtual void releaseFace(void* face) {}
  virtual void releaseFontData(void* fontData) {}
};

// The 24-bit identifier of a font object, derived from its address.
uint32_t fontObjectHashId(uintptr_t address);

class EngineFont {
 public:
  static constexpr uint16_t kNoGlyph = 0xFFFF;
  static constexpr int kEdge = 0;
  static constexpr int kMoved = 1;
  static constexpr int kEnd = 128;

  // A font character over outline font data (tag 91), copied (a movie's buffer moves as it grows): the face
  // is made from the copy on first use.
  EngineFont(FontEngine* engine, const uint8_t* data, int32_t length);
  // A font character over an existing engine font object (not owned).
  EngineFont(FontEngine* engine, void* fontObject);
  ~EngineFont();
  EngineFont(const EngineFont&) = delete;
  EngineFont& operator=(const EngineFont&) = delete;

  void* getFace();
  void* getScaledFont();
  uint16_t glyphIndex(uint32_t code);
  // Loads a glyph's outline into the first buffer, under `m` with b and d negated (outlines are y-up),
  // hinted for the size `m` gives.
  bool loadGlyphOutline(int32_t glyph, const MATRIX& m);
  // Loads the glyph's outline as drawGlyph draws it, 1024 pixels to the em (in twips once read).
  bool loadEmOutline(int32_t glyph);
  // The command words the last loadGlyphOutline left (16.16 coordinates).
  const std::vector<int32_t>& outlineWords() const { return outline_; }
  bool loadGlyphForBitmap(int32_t glyph, const MATRIX& m, bool hinting);
  // The next outline element as an edge in twips, through `m` when given: 0 an edge, 1 a move, 128 the end.
  int nextGlyphEdge(const MATRIX* m, ShapeEdgeRecord* edge);
  // Renders a glyph into the font's bitmap (`glyphBitmap`) under `m` (y up, as FontEngine::glyphBitmap
  // takes it) at the pen (tx, ty), 16.16 device pixels y down; false when nothing was rendered.
  bool fontGlyphBitmap(int32_t glyph, const MATRIX& m, int32_t tx, int32_t ty, int32_t renderMode,
                       int32_t renderFlags);
  const EngineGlyphBitmap& glyphBitmap() const { return bitmap_; }
  // Appends the glyph's edges, filled with `color` (even-odd), to `edges`: the outline at 1024 pixels per
  // em in twips (20480 to the em), through `m`.
  void drawGlyph(std::vector<NodeEdge>* edges, ShapeColor* color, int32_t glyph, const MATRIX& m);
  // Appends the edges of outline command words (as loadGlyphOutline leaves them), filled with `color`
  // (even-odd), through `m`.
  static void appendOutlineEdges(const std::vector<int32_t>& words, std::vector<NodeEdge>* edges,
                                 ShapeColor* color, const MATRIX& m);
  // The element of outline command words at `*cursor` (the pen in `*current`), as nextGlyphEdge reads
  // the font's own: kEdge, kMoved or kEnd.
  static int readOutlineWords(const std::vector<int32_t>& words, size_t* cursor, SPOINT* current,
                              const MATRIX* m, ShapeEdgeRecord* edge);

  uint32_t hashId = 0;
  uint16_t glyphCount = 0;
  // The font character over the font's data, handed to the engine with the face (`bindFace`).
  const CharacterDef* character = nullptr;
  // The GPU contexts' shapes of the font's glyphs, one slot per context kind (gpu_compositing.h): the
  // renderer's cache, filled while the font is drawn, let go with the font.
  mutable GpuCachedObject* gpuObjects[2] = {};

 private:
  FontEngine* engine_;
  std::vector<uint8_t> data_;
  void* fontData_ = nullptr;
  void* face_ = nullptr;
  bool ownsFace_ = false;
  bool fromData_ = false;
  void* scaledFont_ = nullptr;
  // The font's data does not change: a face or instance the engine refused once is not asked for again.
  bool faceFailed_ = false;
  bool scaledFontFailed_ = false;
  std::vector<int32_t> outline_;
  std::vector<int32_t> bitmapOutline_;
  EngineGlyphBitmap bitmap_;
  size_t cursor_ = 0;
  SPOINT currentPoint_;
};

}  // namespace coreplayer
