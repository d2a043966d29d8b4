// The GPU context as the display list's nodes use it (`SObject::gpuContext`): shapes and morphs of a
// character are tessellated once per context kind into a GPU object that the character keeps in its slot
// for that kind, and drawn from there with the walk's matrix, colour transform and scale-9 mapping. The GPU
// renderer implements it; the node code decides what is built and when.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/path_data_render.h"
#include "player/movie/node/text_run_source.h"

namespace textclassic::advanced {
struct GlyphImage;
}

namespace coreplayer {

class Canvas;
class DrawingList;
class NodeResource;
class ScriptPlayer;
struct CharacterDef;
struct PlacedBitmapInfo;
struct RenderState;
struct SRECT;
struct Scale9Info;

// A GPU object a character keeps (one slot per context kind, `CharacterDef::gpuObjects`). The context owns
// it: when the context lets it go (its cache evicted it, the context was lost or went) it clears the slot
// first; when the character goes first, it says so through `ownerGone`, after which the object no longer
// touches the slot.
class GpuCachedObject {
 public:
  virtual void ownerGone() = 0;

 protected:
  ~GpuCachedObject() = default;
};

// The records of a shape or morph character, from its style arrays (a morph: from its end-records offset).
struct GpuShapeRecords {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  uint16_t tagCode = 0;           // 2, 22, 32, 83 (DefineShape4); 46, 84 (DefineMorphShape2)
  ScriptPlayer* movie = nullptr;  // where bitmap fills find their characters
  int32_t contentVersion = 0;
  bool nonZeroWinding = false;
  bool forceSmoothing = false;
  // The character reaches beyond ±0x7fff twips.
  bool largeCoordinates = false;
};

// A fill style of a drawing list's paths, as its record names it (colours straight, before the state's
// colour transform; matrices in the list's twips).
struct GpuFillDescription {
  enum Kind : uint8_t { kSolid, kLinearGradient, kRadialGradient, kBitmap };
  Kind kind = kSolid;
  uint32_t argb = 0xFF000000;
  // Gradients: the stops, spread (0 pad, 1 repeat, 2 reflect), linear-RGB interpolation and focal ratio.
  int32_t stopCount = 0;
  const uint8_t* ratios = nullptr;
  const uint32_t* colors = nullptr;
  int32_t spread = 0;
  bool linearRgb = false;
  float focalRatio = 0;
  // Bitmaps: the fill's pixel source (the renderer's bitmap lookup takes it), clipped or repeated.
  const void* bitmap = nullptr;
  bool clipped = false;
  bool smooth = false;
  MATRIX matrix = MATRIX::identity();
};

// A stroke style: the width in twips (0 a hairline), the line flags of the record (caps, joins, scale
// mode), the 8.8 miter limit and the stroke's fill.
struct GpuStrokeDescription {
  int32_t width = 0;
  uint16_t flags = 0;
  uint16_t miterLimit = 0x300;
  GpuFillDescription fill;
};

// The GPU renderer's path builder a drawing list is exported through (`DrawingList::exportPaths`): paths
// of segments in the list's twips, each with the fill and stroke styles attached to it by index (from 1,
// per path); the segments drawn while a fill is selected fill it, those drawn while a stroke is selected
// stroke it. The sink's setFill and setLineStyle switch the selected fill and stroke off and on again.
class GpuPathBuilder : public GpuPathSink {
 public:
  virtual void beginPath() = 0;
  virtual int32_t addFill(const GpuFillDescription& fill) = 0;
  virtual int32_t addStroke(const GpuStrokeDescription& stroke) = 0;
  // Index 0 selects none.
  virtual void selectFill(int32_t index, bool evenOdd) = 0;
  virtual void selectStroke(int32_t index) = 0;
  // The path joins the result (an empty one is dropped).
  virtual void finishPath() = 0;
  // A textured drawTriangles range: its mesh joins the result after the paths before it, filled with
  // `bitmap` through the per-vertex texture coordinates (u and v fractions of the bitmap).
  virtual void addTriangles(const TriangleBatchData& batch, const GpuFillDescription& bitmap) = 0;
};

class GpuCompositing {
 public:
  static constexpr int kCacheKinds = 2;

  virtual ~GpuCompositing() = default;
  // The character slot this context's objects live in (below kCacheKinds).
  virtual int cacheKind() const = 0;
  // Tessellates the records into an object stored in `*slot` (which the object clears when it goes). False
  // for corrupt records.
  virtual bool tessellate(const GpuShapeRecords& records, bool morph, GpuCachedObject** slot) = 0;
  // Draws a shape object through the walk's state (a morph at `ratio`, 0 to 1), under `scale9` when given.
  virtual void drawShape(GpuCachedObject* shape, const RenderState& state, const Scale9Info* scale9) = 0;
  virtual void drawMorph(GpuCachedObject* morph, const RenderState& state, float ratio,
                         const Scale9Info* scale9) = 0;
  // Glyph `index` of an outline font, its shape records at `start` of the font's data, drawn through
  // `matrix` in `argb` (before the state's colour transform); the shape is made on first use and kept per
  // font and glyph in the font's slot (a glyph whose records fail is dropped).
  virtual void drawGlyph(const CharacterDef* font, int32_t index, const uint8_t* data, int32_t start,
                         int32_t length, const MATRIX& matrix, uint32_t argb, const RenderState& state) = 0;
  // Glyph `glyph` of an outline font of the font engine, whose GPU shapes the font keeps in `*slot` (its slot
  // for this context's kind), drawn through `matrix` in `argb` (before the state's colour transform).
  // `outline` gives the glyph's outline command words (EngineFont's, in the outline's twips) when the
  // shape is not made yet; none, or an outline that draws nothing, leaves the glyph undrawn.
  virtual void drawOutlineGlyph(GpuCachedObject** slot, int32_t glyph,
                                const std::function<const std::vector<int32_t>*()>& outline,
                                const MATRIX& matrix, uint32_t argb, const RenderState& state) = 0;
  // A placed bitmap (kind 12) over its character's bounds, its texture kept in `*slot` (made again when the
  // bitmap's pixels changed: another pixel record, or a dirty rectangle).
  virtual void drawBitmap(const CharacterDef* character, const PlacedBitmapInfo& info,
                          const RenderState& state, GpuCachedObject** slot) = 0;
  // A drawing list's export: the builder of a new result object, then the result as the resource the list
  // keeps in its cache slot for this kind (none when the context cannot take it). Releasing the resource lets
  // the result go; when the context lets it go first it tells the list (`DrawingList::cacheReleased`).
  virtual GpuPathBuilder* beginPaths() = 0;
  virtual NodeResource* endPaths(DrawingList* owner) = 0;
  // Draws an exported result through the walk's state, under `scale9` when given.
  virtual void drawPaths(NodeResource* paths, const RenderState& state, const Scale9Info* scale9) = 0;
  // A solid rectangle, `rect` through `matrix` into the walk's render units, in `argb` as it stands (the
  // caller applied its colour transform), under the state's blend levels: a text field's box, underlines
  // and selection, and the geometry of its clip masks.
  virtual void fillRect(const SRECT& rect, const MATRIX& matrix, uint32_t argb, const RenderState& state) = 0;
  // The premultiplied pixels of the 32-bit canvas `pixels` shown one to one over `area` (pixels of what the
  // pass draws into, `pixelScale` render units each) under the state's blend levels: a text field's cache
  // canvas. False when the renderer cannot take the pixels.
  virtual bool drawCanvas(Canvas* pixels, const SRECT& area, int32_t pixelScale,
                          const RenderState& state) = 0;
  // A coloured glyph bitmap of the text renderer (8-bit coverage, rows bottom first) over `box`, device
  // pixels of what the pass draws into (y down), in `argb` (premultiplied, the caller applied its colour
  // transform): queued until flushGlyphs, which draws every glyph queued since under the walk's clips at that
  // time. The renderer keeps the image (a reference of its own) for later draws.
  virtual void drawGlyphBitmap(textclassic::advanced::GlyphImage* image, const SRECT& box, uint32_t argb) = 0;
  virtual void flushGlyphs() = 0;
  // A run of device text kept as a texture of its coverage in the run textures of a text device, which it
  // keeps in `*slot` (made on its first run; a GpuCachedObject as a character's), in the pixels of `scratch`
  // (a 32-bit canvas the size of the area the owner draws, whose pixel (0, 0) lies at `origin`, pixels of
  // what the pass draws into): drawn with its pen at (x, y) in `argb` (straight), cut by `clip`; when no
  // texture holds it, `source` measures it and rasterises it into `scratch` (whose area also bounds what the
  // owner's runs keep). `version` is the content's. False when the context keeps no run textures (nothing is
  // drawn then).
  virtual bool drawTextRun(GpuCachedObject** slot, TextRunFontSource* source, Canvas* scratch, SPOINT origin,
                           int32_t x, int32_t y, const uint16_t* chars, int32_t count,
                           const TextRunFont& font, uint32_t argb, const SRECT& clip, int32_t version) = 0;
};

}  // namespace coreplayer
