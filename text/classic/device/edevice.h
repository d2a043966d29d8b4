// `EDevice`, the text device through which a `RichEdit` measures and draws: the nesting of passes, the
// current format, and the two modes. Vector mode (embedFonts) measures and draws the glyphs of a font
// embedded in the movie (DefineFont2/DefineFont3, found through the movie's exports and fonts); device mode
// asks the platform's operations, which on this platform answer zero widths and draw nothing until device
// fonts land. Every read of font data is bounded by the font character's data; malformed data reports the
// movie corrupt and stops the run with what was done.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/swf/font_glyphs.h"
#include "player/movie/swf/shape_parser.h"

namespace coreplayer {
class Canvas;
class GpuCachedObject;
class GpuCompositing;
class NodeGpuRenderer;
class NodeRenderObjects;
struct RenderState;
struct ShapeColor;
}  // namespace coreplayer

namespace coreplayer {
struct CharacterDef;
}

namespace textclassic {
namespace advanced {
class SMardleRenderer;
}

class ECharFormat;
class RichEdit;

// The embedded font a format resolves to, with its tables.
struct EmbeddedFont {
  const coreplayer::CharacterDef* def = nullptr;
  coreplayer::FontGlyphTable glyphs;
  int32_t layoutOffset = 0;  // the code table's start, from the offset table's entry after the last glyph
  uint8_t fontFlags = 0;
  bool smallText() const { return (fontFlags & 0x20) != 0; }
};

class EDevice {
 public:
  enum Mode : int32_t { kNoPass = 0, kDeviceMode = 1, kVectorMode = 2 };

  EDevice() = default;
  virtual ~EDevice();
  EDevice(const EDevice&) = delete;
  EDevice& operator=(const EDevice&) = delete;

  // ---- virtual interface
  virtual int32_t scaleDivide(int32_t value, int32_t divisor) const;
  virtual bool kerningEnabled() const { return formatKerning(); }
  // A line of one device pixel from (x1, y1) to (x2, y1) in text space (underlines), into the selection list
  // (`selection`) or the text list; device mode draws through the platform (nothing here).
  virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, bool selection);
  // A field's background (filled with `background`) and its one-pixel border (`border`), each only when
  // asked for, over `r` in text space (vector mode: into the selection list) or device space.
  virtual void drawBox(const coreplayer::SRECT& r, uint32_t border, uint32_t background, bool drawBorder,
                       bool drawBackground);
  // Device mode: the platform's text (none here: zero widths, nothing drawn).
  virtual int32_t measureDeviceText(const uint16_t* chars, int32_t count, int32_t version, int32_t* height) {
    if (height) *height = 0;
    return 0;
  }
  virtual void drawDeviceText(const uint16_t* chars, int32_t count, uint32_t colour, int32_t version,
                              int32_t x, int32_t y) {}
  virtual void fillDeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {}
  virtual void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) {
    *ascent = *descent = *size = 0;
  }
  // The current format's cached metrics become valid.
  virtual void validateFormat(int32_t version);
  // The embedded font of the current format; false when none serves.
  virtual bool embeddedFont(EmbeddedFont* out);
  // The glyph index of each character (0xFFFF when absent); empty without an embedded font or characters.
  virtual std::vector<uint16_t> glyphIndices(const uint16_t* chars, int32_t count);
  virtual const std::unordered_map<uint32_t, int16_t>* kerningTable();
  virtual bool formatKerning() const;
  virtual int32_t formatLetterSpacing() const;
  virtual int32_t formatSize() const;
  virtual void selectFormatDefault(ECharFormat* format, int32_t version) { selectFormat(format, version); }
  virtual void selectFormat(ECharFormat* format, int32_t version);
  // Records the rectangle (device mode: the platform clips to it). In vector mode the rectangle, through the
  // owner's textToDevice, becomes the clip shape of the text drawn after it (builtClipEdges).
  virtual void setClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual void beginDraw(void* context) {}
  virtual void endDraw() {}

  // ---- passes
  void begin(void* context = nullptr);
  bool end();
  // A measuring pass for the scope of a block (nested passes only count).
  class Pass {
   public:
    explicit Pass(EDevice* d) : d_(d) { d_->begin(); }
    ~Pass() { d_->end(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    EDevice* d_;
  };

  // ---- embedded-font operations
  static uint16_t glyphIndex(const EmbeddedFont& font, uint16_t code);
  // Ascent, descent and tab unit of the current format (layout units).
  void fontMetrics(int32_t* ascent, int32_t* descent, int32_t* tabUnit);
  // The width of `count` characters in the current format; `following` kerns across the run's end.
  int32_t measureRun(const uint16_t* chars, uint16_t following, int32_t count, int32_t* lastKerning,
                     int32_t x);
  // Draws the glyphs into the text edge list (vector mode) or through the platform (device mode).
  void drawRun(const uint16_t* chars, uint16_t following, int32_t count, uint32_t colour, int32_t x,
               int32_t y);

  // ---- edge lists: the text's glyphs, and the selection highlight and box lines (made on first use)
  coreplayer::NodeRenderObjects* textEdges();
  coreplayer::NodeRenderObjects* selectionEdges();
  // The lists as they are (null until made), and their release before a new draw.
  coreplayer::NodeRenderObjects* builtTextEdges() const { return textList_.objects; }
  coreplayer::NodeRenderObjects* builtSelectionEdges() const { return selectionList_.objects; }
  // The clip shape of the pass (null when none was set): one clip colour and its edges, which may be none
  // when the rectangle was empty.
  coreplayer::NodeRenderObjects* builtClipEdges() const { return clipList_.objects; }
  void clearEdges();
  // A rectangle of device space filled with `argb` in the list.
  void addDeviceRect(const coreplayer::SRECT& r, uint32_t argb, coreplayer::NodeRenderObjects* list);
  // The list's fill node of the colour after the owner's colour transform: the one of the same ARGB, or a
  // new solid one a depth above the deepest (premultiplied when transparent); null when none can be made.
  coreplayer::ShapeColor* fillStyleForColor(uint32_t argb, coreplayer::NodeRenderObjects* list);

  RichEdit* owner = nullptr;
  ECharFormat* format = nullptr;
  coreplayer::SRECT clip;
  int32_t mode = kNoPass;
  int32_t nesting = 0;
  int32_t rasterFactor = 1;  // raster units per device pixel of the draw
  // The advanced renderer the glyphs of the draw in progress go through (null: filled outlines).
  advanced::SMardleRenderer* advancedRenderer = nullptr;

  // A vector-mode draw on a GPU context: what would go into the edge lists goes to the context at once,
  // in the draw's order (the box and selection before the text, as the lists are added): rectangles as
  // solid fills, glyphs as the font's cached GPU shapes, and the clip rectangle as a clip mask that stays
  // open until endGpuDraw. Outside such a draw `context` is null.
  struct GpuDraw {
    coreplayer::GpuCompositing* context = nullptr;
    coreplayer::NodeGpuRenderer* clips = nullptr;
    const coreplayer::RenderState* state = nullptr;
    bool clipOpen = false;
  };
  // A device-mode draw on a GPU context comes in two: the field without its text into its canvas (which
  // the context shows), then the runs alone (`GpuRuns`), each through the context's run textures in the
  // canvas's pixels (the field's pixel `ownOrigin` is the canvas's (0, 0), which the pass shows at
  // `origin`), cut by the canvas and the clip rectangles set meanwhile (`clip`, the canvas's pixels), and
  // rasterised in `scratch`, the canvas, when no texture holds it. `inked` tells whether the first draw
  // drew anything.
  struct GpuRuns {
    coreplayer::GpuCompositing* context = nullptr;
    coreplayer::Canvas* scratch = nullptr;
    coreplayer::SPOINT ownOrigin;
    coreplayer::SPOINT origin;
    coreplayer::SRECT clip;
  };
  GpuRuns* gpuRuns = nullptr;
  // The device's run textures on a GPU context (its slot), and their release (the field's render cache goes).
  coreplayer::GpuCachedObject* gpuTextRuns = nullptr;
  void releaseGpuTextRuns();
  bool deviceTextLeftOut = false;
  bool inked = false;

  void beginGpuDraw(coreplayer::GpuCompositing* context, coreplayer::NodeGpuRenderer* clips,
                    const coreplayer::RenderState* state);
  // Closes the clip the draw opened and returns to the edge lists.
  void endGpuDraw();

 protected:
  // The rules of one run: kerning, letter spacing and the small-text rounding by content version.
  struct RunRules {
    const std::unordered_map<uint32_t, int16_t>* kerning = nullptr;
    int32_t letterSpacing = 0;
    bool roundSmall = false;
  };
  RunRules runRules(const EmbeddedFont& font);
  // The identity hash of the font when the owner's advanced renderer serves it (version 8 and later), else 0.
  uint32_t advancedFontHash(const EmbeddedFont& font);
  // The advance of glyph i of the run in layout units, scaled, with kerning, unrounded. NaN when the font
  // data runs out (reported corrupt).
  float advancedAdvance(const EmbeddedFont& font, int32_t advances, const RunRules& rules, uint16_t glyph,
                        const uint16_t* chars, int32_t i, int32_t count, uint16_t following);
  // The one walk of a run on the advanced path, for measuring (glyphs only placed, where pixel fitting
  // needs their fitted advances) and drawing (every glyph drawn at the pen): the run's width in layout
  // units. With pixel fitting a glyph's advance is scaled by its fitted over its design scale and moved by
  // 20 times the placement's x shift; letter spacing follows each glyph.
  float walkAdvancedRun(const EmbeddedFont& font, int32_t advances, const RunRules& rules, uint32_t hash,
                        const std::vector<uint16_t>& glyphs, const uint16_t* chars, uint16_t following,
                        int32_t count, uint32_t argb, float x, float y, bool draw);
  // Draws the run's glyphs through the advanced renderer at the unrounded pen, the colour through the
  // owner's colour transform and premultiplied.
  void drawAdvancedRun(const EmbeddedFont& font, int32_t advances, const RunRules& rules, uint32_t hash,
                       const std::vector<uint16_t>& glyphs, const uint16_t* chars, uint16_t following,
                       int32_t count, uint32_t colour, int32_t x, int32_t y);
  int32_t version() const;
  void reportCorrupt();
  // The advance table's start within the font's data, or -1 (reported corrupt) when it lies beyond it.
  int32_t advanceTable(const EmbeddedFont& font);

 private:
  struct EdgeList {
    coreplayer::NodeRenderObjects* objects = nullptr;
    std::vector<std::pair<uint32_t, coreplayer::ShapeColor*>> fills;  // ARGB -> its node
  };
  coreplayer::NodeRenderObjects* edgeList(EdgeList* list);
  EdgeList textList_;
  EdgeList selectionList_;
  EdgeList clipList_;
  GpuDraw gpu_;
};

// True for the spaces that justification widens.
bool isJustifySpace(uint16_t code);

}  // namespace textclassic
