// The glyph records of advanced anti-aliased text and their compositing into the software renderer's spans.
// A display node's glyph-run render node (kind 4) holds one record per drawn glyph with the working cutoff
// row it was prepared with; before the renderer fills the node each record gets its GlyphImage (through the
// image cache), then every span of a scanline adds the images that cross it, blended with their colour:
// plainly for distance-field glyphs, or with brightness-dependent coverage correction and, over opaque
// pixels, in linear light for font-engine bitmaps whose correction is not built into the image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_context.h"
#include "render/soft/glyph_fill.h"
#include "text/classic/advanced/csm_settings.h"
#include "text/classic/advanced/glyph_cache.h"
#include "text/classic/advanced/glyph_raster.h"

namespace coreplayer {
class CorePlayer;
class GpuCompositing;
struct CharacterDef;
}  // namespace coreplayer
namespace host {
class CTGlobals;
}

namespace textclassic::advanced {

class Mardle;

// One drawn glyph.
struct GlyphRecord {
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the image box in device pixels, y down
  uint32_t color = 0;                      // ARGB, premultiplied
  GlyphImage* image = nullptr;             // one reference held
  const coreplayer::CharacterDef* font = nullptr;
  float rotation = 0, scaleX = 1, scaleY = 1;
  uint8_t renderType = 0, gridFitType = 0;
  uint16_t charCode = 0;
  bool glyphId = false;  // charCode is a glyph of the font (text-engine lines)
  uint32_t fontHash = 0;
  float x = 0, y = 0;  // the quantised pen in device pixels, y up
  int16_t sizeQuarters = 0;
  int32_t rowIndex = -1;  // the working cutoff row in the node's rows
  bool correct = false;   // composited with the coverage correction of class correctionClass
  uint8_t correctionClass = 0;
};

// The records of the current scanline, left to right, ended by a null record; the cursor and the start of
// the previous span.
struct GlyphRowEntry {
  int16_t x1;
  const GlyphRecord* record;
};
class GlyphRunState : public coreplayer::GlyphCoverageCursor {
 public:
  std::vector<GlyphRowEntry> entries;
  int32_t y = INT32_MIN;  // the scanline the entries were prepared for
  size_t cursor = 0;
  bool hasCursor = false;
  int32_t lastX = 0;
};

// The glyph records of one draw of a display node, with the working cutoff rows they were prepared with:
// the painter of the glyph-coverage colour record the software renderer makes for that draw. Each record
// holds a reference to its image, released when the records go; a pass of the renderer keeps the records it
// was given until it has painted them, whatever the node draws next or whether the node is still there.
class GlyphRunRecords final : public coreplayer::GlyphCoverageRun {
 public:
  explicit GlyphRunRecords(Mardle* mardle) : mardle(mardle) {}
  ~GlyphRunRecords() override;
  GlyphRunRecords(const GlyphRunRecords&) = delete;
  GlyphRunRecords& operator=(const GlyphRunRecords&) = delete;

  // A record and its working row (copied), or a font-engine bitmap record (no row).
  void addGlyphRecord(const GlyphRecord& record, const CsmTableEntry& row);
  void addBitmapGlyphRecord(const GlyphRecord& record);
  // Every record goes, its image reference released (under the globals' critical section when known).
  void clearRecords();
  // Prepares `state` for scanline y: the records with an image that cross it, ordered by left edge.
  void prepareGlyphRow(GlyphRunState& state, int32_t y) const;

  // ---- the renderer's calls
  void prepareForPass() override;
  // The GPU path: every record with an image (rendered when it has none yet) as a coloured glyph bitmap
  // of `gpu` at its box, then the context's glyph flush.
  void drawWithGpu(coreplayer::GpuCompositing* gpu);
  std::unique_ptr<coreplayer::GlyphCoverageCursor> newCursor() const override;
  void paintCoverageSpan(coreplayer::GlyphCoverageCursor& cursor, int32_t row, int32_t x0, int32_t x1,
                         coreplayer::RPixel* pixels) override;

  Mardle* mardle;
  const coreplayer::CharacterDef* character = nullptr;  // the node's character
  coreplayer::CorePlayer* player = nullptr;
  host::CTGlobals* globals = nullptr;  // whose critical section guards the caches
  SystemArray<CsmTableEntry> rows;
  std::vector<GlyphRecord> records;
  bool gpuRenderer = false;  // the window composites with the GPU
};

// The display node's render node of kind 4: the records of its current draw and the rectangle of device
// space the renderer fills with them (a glyph-cache colour record whose painter is those records).
class GlyphRunNode final : public coreplayer::NodeRenderNode {
 public:
  static constexpr int32_t kKind = 4;

  explicit GlyphRunNode(Mardle* mardle);
  void release() override { delete this; }

  // The records of the current draw.
  GlyphRunRecords& run() const { return *run_; }
  // A new draw: empty records and, at the next setupRenderNode, render objects of their own. The last
  // draw's records stay with the passes they were added to (a node drawn into a cached surface and onto
  // the stage in one frame) until those have painted them.
  GlyphRunRecords& beginDraw();
  // The node's matrix, its bounds in device pixels and the window's anti-aliasing factor: the rectangle the
  // renderer fills, in raster units.
  void setupRenderNode(const coreplayer::MATRIX& matrix, const coreplayer::SRECT& bounds, int32_t aaFactor);
  // The rectangle's edges and colour record, for the raster (null before setupRenderNode).
  coreplayer::NodeRenderObjects* renderObjects() const { return objects_; }

  Mardle* mardle;
  coreplayer::MATRIX matrix;
  coreplayer::SRECT bounds;

 private:
  ~GlyphRunNode() override;
  std::shared_ptr<GlyphRunRecords> run_;
  coreplayer::NodeRenderObjects* objects_ = nullptr;
};

// Adds the glyphs of `run` crossing scanline y to pixels[0 .. x1 - x0) (four 16-bit channels,
// premultiplied): nothing from x0 = 32767 on.
void compositeGlyphSpan(const GlyphRunRecords& run, GlyphRunState& state, int32_t y, int32_t x0, int32_t x1,
                        coreplayer::RPixel* pixels);
// Premultiplied source over: p = color + ((256 - alpha) * p >> 8) per channel, color as ARGB.
void blendSolidSpan(uint32_t color, coreplayer::RPixel* pixels, int32_t count);

// Row k (1 dark text .. 7 white text) of the coverage correction: 256 bytes, 0 -> 0 and 255 -> 255, row 1
// lightening (124 -> 80), row 7 darkening (124 -> 160).
const uint8_t* coverageCorrectionRow(int32_t k);

}  // namespace textclassic::advanced
