// The display node of a text-engine line: its bounds are the line's ink bounds, and it draws the line's
// laid-out glyphs by walking them in visual order and batching glyphs of one key (face, size, colour,
// style, run and walk rotation). The node reads its line through `TextLineSource`, which the text
// engine's line object implements; the walk's callbacks are those of the engine line's walk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/sobject.h"

namespace fontengine {
struct FontFace;
}

namespace textclassic {

// A face of the engine line as the node needs it.
struct TextLineFace {
  fontengine::FontFace* face = nullptr;  // the engine's face (identity of the batch key)
  bool deviceFont = false;
  bool syntheticItalic = false;
};

// The callbacks of the engine line's walk (its six entries: glyph, graphic, embedded-run start and end, the
// flagged entry and cluster), called in visual order.
class TextLineWalker {
 public:
  virtual ~TextLineWalker() = default;
  // size in 1/2048 pixel units; x and y are offsets from the pen in the same units.
  virtual void glyph(const TextLineFace& face, uint32_t glyphId, int32_t size, uint32_t color,
                     const uint32_t style[2], int32_t x, int32_t y, int32_t rotation) = 0;
  virtual void graphic(const void* record, int32_t x, int32_t y, int32_t rotation) {}
  virtual void runStart(int32_t x, int32_t y, int32_t rotation, int32_t ascent, int32_t descent) = 0;
  virtual void runEnd() = 0;
  virtual void flagged(bool flag) {}
  virtual void cluster(int32_t left, int32_t centre, int32_t right, int32_t first, int32_t end,
                       uint32_t leftFlags, uint32_t rightFlags, int32_t level) {}
};

// What the node reads of its line.
class TextLineSource {
 public:
  virtual ~TextLineSource() = default;
  virtual coreplayer::SRECT inkBounds() const = 0;
  virtual coreplayer::SRECT logicalBounds() const = 0;
  // The glyphs of the direct path go through the advanced renderer.
  virtual bool renderingModeFlag() const = 0;
  // Device-font glyphs are drawn by the direct path too, not into the cached canvas.
  virtual bool unifiedGlyphDrawing() const = 0;
  virtual int32_t deviceGlyphCount() const = 0;
  virtual int32_t embeddedGlyphCount() const = 0;
  // The line's rotation code, 0-3 (quarter turns).
  virtual int32_t rotation() const = 0;
  virtual void walk(TextLineWalker& walker) = 0;
};

// One batch of the walk: glyphs of one key at pen positions (1/2048 pixel units).
struct TextLineBatch {
  static constexpr size_t kInlineGlyphs = 50;
  struct Entry {
    int32_t x, y;
    uint32_t glyphId;
  };
  TextLineFace face;
  int32_t size = 0;
  uint32_t color = 0;
  uint32_t style[2] = {};
  int32_t runRotation = 0;   // the glyph's own rotation code
  int32_t walkRotation = 0;  // the walk's rotation when the batch began
  const Entry* entries = nullptr;
  size_t count = 0;
  bool allocated = false;  // the entries lie in memory allocated for a walk of more than 50 glyphs
  // The rotation the batch is drawn with: (batch rotation + walk rotation) mod 4.
  int32_t drawnRotation() const { return (runRotation + walkRotation) & 3; }
};

// Walk modes: device-font glyphs (into the cached canvas), embedded-font glyphs, all glyphs.
enum TextLineWalkMode : int32_t { kWalkDeviceGlyphs = 0, kWalkEmbeddedGlyphs = 1, kWalkAllGlyphs = 2 };

// An offset (dx, dy) turned by a rotation code: 0 (dx, dy), 1 (-dy, dx), 2 (-dx, -dy), 3 (dy, -dx).
void rotateOffset(int32_t rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY);

// Walks the line's glyphs of `mode` from pen (x, y), handing every finished batch to `draw`.
template <typename Draw>
void walkLineGlyphs(TextLineSource& line, int32_t mode, int32_t x, int32_t y, Draw&& draw);

class TextLineNode final : public coreplayer::SObject {
 public:
  // A node showing `line` (not owned) in `gc`.
  static TextLineNode* create(QZgc::GC* gc, TextLineSource* line);

  void getCharacterBounds(bool withStrokes, coreplayer::SRECT* out) override;
  void getBounds(const coreplayer::MATRIX& m, coreplayer::SRECT* out) override;
  coreplayer::SRECT logicalBounds() const;

  // ---- drawing: device-font glyphs are set aside by the walk and drawn onto the canvas after the raster's
  // flush (unless the line draws every glyph by the direct path); the direct path's batches (embedded-font
  // glyphs, or all) are walked for drawing.
  bool drawsOwnContent() const override { return true; }
  bool drawOwnContent(coreplayer::RasterContext* raster, const coreplayer::RenderState& state,
                      coreplayer::ShapeColor* clip, void* target) override;
  const char* renderMetric() const override { return ".rend.update.object.text"; }
  bool drawDeferredDeviceText(coreplayer::Canvas* canvas, const coreplayer::SRECT& area,
                              const coreplayer::RenderState& state,
                              const coreplayer::MATRIX* walkMatrix) override;
  // The direct path's batches drawn by the last draw.
  size_t directBatches = 0;

  // Bytes held: the node, and width x height x 4 of the cached canvas with the sizes of the drawer, the
  // fill node and the edge store when present.
  size_t memoryUsed() const;

  TextLineSource* line() const { return line_; }
  void setLine(TextLineSource* line) { line_ = line; }

  // The cached canvas's size and the compositing extras, as the drawing sets them.
  int32_t canvasWidth = 0, canvasHeight = 0;
  size_t drawerBytes = 0, fillNodeBytes = 0, edgeStoreBytes = 0;

 private:
  explicit TextLineNode(TextLineSource* line);
  TextLineSource* line_;
};

// ---- the walk (templated over the batch drawing)

namespace detail {

// The walk state: the pending batch and its glyphs (inline up to 50, else an allocation of room for all).
template <typename Draw>
class GlyphWalk final : public TextLineWalker {
 public:
  GlyphWalk(int32_t mode, int32_t x, int32_t y, int32_t rotation, size_t glyphs, Draw& draw)
      : mode_(mode), penX_(x), penY_(y), rotation_(rotation & 3), draw_(draw) {
    if (glyphs > TextLineBatch::kInlineGlyphs) heap_.resize(glyphs);
  }
  void glyph(const TextLineFace& face, uint32_t glyphId, int32_t size, uint32_t color,
             const uint32_t style[2], int32_t x, int32_t y, int32_t rotation) override {
    const bool belongs = mode_ == kWalkAllGlyphs || (mode_ == kWalkEmbeddedGlyphs && !face.deviceFont) ||
                         (mode_ == kWalkDeviceGlyphs && face.deviceFont);
    if (!belongs) return;
    if (!pending_ || face.face != batch_.face.face || size != batch_.size || color != batch_.color ||
        style[0] != batch_.style[0] || style[1] != batch_.style[1] || rotation != batch_.runRotation ||
        rotation_ != batch_.walkRotation) {
      finish();
      batch_ = TextLineBatch{};
      batch_.face = face;
      batch_.size = size;
      batch_.color = color;
      batch_.style[0] = style[0];
      batch_.style[1] = style[1];
      batch_.runRotation = rotation;
      batch_.walkRotation = rotation_;
      pending_ = true;
    }
    int32_t dx, dy;
    rotateOffset(rotation_, x, y, &dx, &dy);
    TextLineBatch::Entry e{penX_ + dx, penY_ + dy, glyphId};
    if (heap_.empty()) {
      if (count_ < TextLineBatch::kInlineGlyphs) inline_[count_++] = e;
    } else if (count_ < heap_.size()) {
      heap_[count_++] = e;
    }
  }
  void runStart(int32_t x, int32_t y, int32_t rotation, int32_t, int32_t) override {
    finish();
    saved_.push_back({penX_, penY_, rotation_});
    int32_t dx, dy;
    rotateOffset(rotation_, x, y, &dx, &dy);
    penX_ += dx;
    penY_ += dy;
    rotation_ = (rotation_ + rotation) & 3;
  }
  void runEnd() override {
    finish();
    if (saved_.empty()) return;
    penX_ = saved_.back().x;
    penY_ = saved_.back().y;
    rotation_ = saved_.back().rotation;
    saved_.pop_back();
  }
  // The pending batch is drawn.
  void finish() {
    if (!pending_) return;
    pending_ = false;
    if (count_ == 0) return;
    batch_.entries = heap_.empty() ? inline_ : heap_.data();
    batch_.count = count_;
    batch_.allocated = !heap_.empty();
    draw_(batch_);
    count_ = 0;
  }

 private:
  struct Saved {
    int32_t x, y, rotation;
  };
  int32_t mode_;
  int32_t penX_, penY_;
  int32_t rotation_;
  Draw& draw_;
  TextLineBatch batch_;
  bool pending_ = false;
  size_t count_ = 0;
  TextLineBatch::Entry inline_[TextLineBatch::kInlineGlyphs];
  std::vector<TextLineBatch::Entry> heap_;
  std::vector<Saved> saved_;
};

}  // namespace detail

template <typename Draw>
void walkLineGlyphs(TextLineSource& line, int32_t mode, int32_t x, int32_t y, Draw&& draw) {
  const size_t glyphs =
      size_t(std::max(line.deviceGlyphCount(), 0)) + size_t(std::max(line.embeddedGlyphCount(), 0));
  detail::GlyphWalk<Draw> walk(mode, x, y, line.rotation(), glyphs, draw);
  line.walk(walk);
  walk.finish();
}

}  // namespace textclassic
