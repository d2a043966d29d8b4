// Advanced anti-aliased text on the display list. Drawing a field (or a text-engine line) prepares each
// glyph: its cutoffs are chosen, its outline is made available in the outline cache, its pen is quantised
// and a glyph record goes to the display node's glyph-run render node. When the software renderer fills
// that node, each record becomes a GlyphImage through the image cache. `SMardleRenderer` holds the field's
// device geometry for the preparation; the node-level rules (the node's render settings, whether it draws
// with the advanced renderer and with which grid fitting) are here too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "text/classic/advanced/csm_settings.h"
#include "text/classic/advanced/glyph_placement.h"
#include "text/classic/advanced/glyph_run.h"

namespace coreplayer {
class CorePlayer;
class SObject;
class EngineFont;
class ScriptPlayer;
struct CharacterDef;
}  // namespace coreplayer

namespace textclassic::advanced {

class Mardle;

class SMardleRenderer {
 public:
  // `textBounds` is the field's layout bounds in twips (null for a text-engine line, whose node's own
  // bounds serve); `aaFactor` the raster units per device pixel of the drawing.
  SMardleRenderer(Mardle* mardle, coreplayer::CorePlayer* player, coreplayer::SObject* displayNode,
                  const coreplayer::SRECT* textBounds, const coreplayer::MATRIX& textMatrix,
                  const coreplayer::MATRIX& boundsMatrix, int32_t aaFactor);
  virtual ~SMardleRenderer() = default;
  void reset(Mardle* mardle, coreplayer::CorePlayer* player, coreplayer::SObject* displayNode,
             const coreplayer::SRECT* textBounds, const coreplayer::MATRIX& textMatrix,
             const coreplayer::MATRIX& boundsMatrix, int32_t aaFactor);

  coreplayer::SObject* displayNode = nullptr;
  bool hasRichEdit = false;
  coreplayer::SRECT textBounds;
  coreplayer::MATRIX textMatrix;
  coreplayer::MATRIX boundsMatrix;
  Mardle* mardle = nullptr;
  coreplayer::CorePlayer* player = nullptr;
  coreplayer::SRECT deviceBounds;
  int32_t renderType = 0;
  int32_t aaFactor = 1;
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // the text matrix in device pixels
  float scaleX = 1, scaleY = 1;                      // device pixels per layout pixel
  float rotation = 0;                                // radians
  PlacementAdjust lastPlacement;
};

// The text's bounds in device pixels: the field's layout bounds (else the node's bounds) enlarged by 60
// twips on every side through the matching matrix; empty with neither.
coreplayer::SRECT computeBounds(const SMardleRenderer& renderer);

// Refreshes the node's settings and the renderer's type; with boundsOnly only the bounds are recomputed and
// null comes back. With findExisting the node's glyph-run node, when it has one, is returned as it is;
// otherwise a new one is put on the node (numbered from `counter`) and set up over the bounds.
GlyphRunNode* prepareRenderNode(SMardleRenderer& renderer, bool boundsOnly, bool keepType, int32_t* counter,
                                bool findExisting);

// A code with this bit names the font's glyph itself rather than a character (the shaped glyphs of
// text-engine lines); it keys the outline and image caches apart from the font's character codes.
constexpr int32_t kGlyphIdCode = 0x10000;

struct GlyphDrawRequest {
  const coreplayer::CharacterDef* font = nullptr;
  uint32_t fontHash = 0;
  uint16_t charCode = 0;
  bool glyphId = false;  // charCode is a glyph of the font (DefineFont4 fonts only)
  uint32_t color = 0;    // ARGB, premultiplied
  int32_t heightTwips = 0;
  float x = 0, y = 0;  // the pen in layout units
  bool prepareOnly = false;
};
// Prepares one glyph and, unless prepareOnly, hands its record to the node's glyph-run node. False when the
// glyph was dropped (no movie, no table, an unreadable font name, no outline).
bool drawGlyph(SMardleRenderer& renderer, const GlyphDrawRequest& request);

// The render phase of one record: its image from the image cache, or rendered (and cached) on a miss.
void renderGlyphRecord(GlyphRunRecords& run, GlyphRecord& record);

// ---- engine bitmaps: the normal-rendering path of text-engine lines

// A glyph of a bitmap run: the pen in 1/2048 layout pixels (y up) and the glyph id.
struct BitmapRunGlyph {
  int32_t x, y;
  uint32_t glyph;
};
// The pen's map from layout pixels to device pixels, both y up: (a·x + c·y + tx, b·x + d·y + ty).
struct BitmapRunMatrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// The node's glyph-run render node for engine bitmaps, made when it has none, with a new draw begun: set up
// over the node's bounds under `matrix` (its local twips to raster units) widened outward to multiples of 4
// raster units, in device pixels of `aaFactor` raster units. Null without a node or a Mardle.
GlyphRunNode* prepareBitmapRunNode(Mardle* mardle, coreplayer::SObject* node,
                                   const coreplayer::MATRIX& matrix, int32_t aaFactor, int32_t* counter);
// Adds a record per glyph of `font` to the node's glyph-run node (nothing without one): each pen through
// `pen` to quarter device pixels (whole pixels along a fitted axis: `flags`' low byte), the image from the
// image cache or rendered by the font engine (`EngineFont::fontGlyphBitmap`, grey, hinted when fitted) under
// the run state's glyph matrix (a, b, c, d, 16.16: the glyph's y-up units to device pixels y up). `color`
// is premultiplied ARGB.
void drawBitmapGlyphRun(Mardle* mardle, coreplayer::CorePlayer* player, coreplayer::SObject* node,
                        coreplayer::EngineFont& font, uint32_t fontHash, const BitmapRunGlyph* glyphs,
                        size_t count, const BitmapRunMatrix& pen, const int32_t runState[4], uint32_t color,
                        uint32_t flags);

// ---- node-level rules

// The node's settings, made from its character's stored text-settings record on first use and read again
// when the node shows another character.
TextFieldRenderSettings nodeRenderSettings(coreplayer::SObject* node);
void storeNodeRenderSettings(coreplayer::SObject* node, const TextFieldRenderSettings& settings);
// Whether the node's text draws with advanced anti-aliasing (`movie` gives the override and the version).
bool usesAdvancedRenderer(coreplayer::SObject* node, coreplayer::ScriptPlayer* movie);
// The renderer's grid fitting (the node's, pixel fitting when unset).
int32_t gridFitForDrawing(const SMardleRenderer& renderer);
void setGridFitType(SMardleRenderer& renderer, int32_t value);

// The glyph record's pen rules of drawing: the quantised device pen of a layout pen.
struct QuantisedPen {
  float x = 0, y = 0;  // device pixels, y down
};
QuantisedPen quantisePen(const SMardleRenderer& renderer, float x, float y, int32_t gridFit, bool engineFont);

}  // namespace textclassic::advanced
