// Drawing into a bitmap: a decoded bitmap or a display object with its subtree rendered into a canvas
// through the software rasteriser, or copied when the placement is a plain one-to-one copy. Drawing a
// display object first checks that the caller may read every node's content, and saves and restores the
// per-node render state around the off-screen pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class FillBitmap;
class RColor;
class RRaster;
class RasterPlayer;
class SBitmapCore;
class SharedBitmapImage;

// What a quality string selects: the anti-alias factor, area-averaged minification, linear-light
// averaging.
struct DrawQuality {
  int32_t factor = 0;
  bool best = false;
  bool linear = false;
};
// False for an unknown string (the script error 2004).
bool drawQualityFromString(std::string_view quality, DrawQuality* out);

// The placement of a draw: the matrix in twips, the colour transform and the blend mode (0 or 1 normal).
struct DrawPlacement {
  MATRIX matrix;
  ColorTransform colorTransform;
  uint8_t blendMode = 0;
  bool isNormalBlend() const { return blendMode <= 1; }
};

// The decoded bitmap a draw reads: its size, bitmap format (4 16-bit, 5 32-bit premultiplied), alpha and
// rows while acquired.
class DrawableBitmap {
 public:
  virtual ~DrawableBitmap() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual int32_t bitmapFormat() const = 0;
  virtual bool hasAlpha() const = 0;
  // Makes the decoded pixels available, decoding them first when prepare is set; false without pixels.
  virtual bool acquirePixels(bool prepare) = 0;
  virtual void releasePixels() = 0;
  // Row y (top first) of a 32-bit bitmap while acquired.
  virtual const uint32_t* row32(int32_t y) const = 0;
};

// A bitmap core's own canvas, or a shared library image, seen as a drawable bitmap.
class CanvasBitmap final : public DrawableBitmap {
 public:
  explicit CanvasBitmap(Canvas& c) : canvas_(c) {}
  int32_t width() const override { return canvas_.width(); }
  int32_t height() const override { return canvas_.height(); }
  int32_t bitmapFormat() const override { return canvas_.is32Bit() ? 5 : 4; }
  bool hasAlpha() const override { return canvas_.format() == kPixelArgb32; }
  bool acquirePixels(bool) override;
  void releasePixels() override;
  const uint32_t* row32(int32_t y) const override { return canvas_.pixel32(0, y); }

 private:
  Canvas& canvas_;
  bool locked_ = false;
};

class SharedImageBitmap final : public DrawableBitmap {
 public:
  explicit SharedImageBitmap(SharedBitmapImage& image) : image_(image) {}
  int32_t width() const override;
  int32_t height() const override;
  int32_t bitmapFormat() const override { return 5; }
  bool hasAlpha() const override;
  bool acquirePixels(bool prepare) override;
  void releasePixels() override {}
  const uint32_t* row32(int32_t y) const override;

 private:
  SharedBitmapImage& image_;
};

// A fill bitmap (a movie's decoded bitmap) seen as a drawable bitmap; only its 32-bit premultiplied form
// (format 5) gives rows.
class FillBitmapPixels final : public DrawableBitmap {
 public:
  explicit FillBitmapPixels(FillBitmap& b) : bitmap_(b) {}
  ~FillBitmapPixels() override { releasePixels(); }
  int32_t width() const override;
  int32_t height() const override;
  int32_t bitmapFormat() const override;
  bool hasAlpha() const override;
  bool acquirePixels(bool) override;
  void releasePixels() override;
  const uint32_t* row32(int32_t y) const override;

 private:
  FillBitmap& bitmap_;
  bool locked_ = false;
};

// The source of a blit: kind 0 for 16-bit, 1 for opaque 32-bit, 2 for 32-bit with alpha.
struct BlitSource {
  int32_t width = 0;
  int32_t height = 0;
  int32_t kind = 2;
  Canvas* canvas = nullptr;
  DrawableBitmap* record = nullptr;
  bool acquired = false;
};
BlitSource blitSourceFromCanvas(Canvas& canvas);
// Acquires the record's pixels for the blit (decoding them first when prepare is set).
BlitSource blitSourceFromRecord(DrawableBitmap& record, bool prepare);
void releaseBlitSource(BlitSource& source);
// Copies srcRect of a 32-bit source to (dstX, dstY) of a canvas, both clipped; an opaque 32-bit target
// keeps alpha 0xFF, a 16-bit one takes the colour packed to 5 bits a channel. False when nothing could be
// copied.
bool blitPixels(const BlitSource& source, SRECT srcRect, Canvas& dst, int32_t dstX, int32_t dstY);

// The bitmap fills' side of a rasterised bitmap draw: makes the colour record that paints bitmap through
// bitmapMatrix (bitmap pixels to sub-pixels). fillKind is 0x41 (clipped, smoothed) or 0x43 (clipped, not
// smoothed). The record lives until the maker is asked for the next one or destroyed.
class BitmapFillMaker {
 public:
  virtual ~BitmapFillMaker() = default;
  virtual RColor* makeBitmapFill(RRaster& raster, DrawableBitmap& bitmap, uint16_t fillKind,
                                 const ColorTransform& colorTransform, const MATRIX& bitmapMatrix,
                                 bool transparent) = 0;
  // The draw that asked for records has painted: what they hold of the bitmap may go.
  virtual void endDraw() {}
};

// The maker the renderer itself uses: a bitmap colour record over the drawable's pixels, mapped from
// target pixels back to bitmap pixels. The records and the pixels are held until the draw ends.
class RasterBitmapFills final : public BitmapFillMaker {
 public:
  explicit RasterBitmapFills(int32_t factor) : factor_(factor) {}
  ~RasterBitmapFills() override;
  RColor* makeBitmapFill(RRaster& raster, DrawableBitmap& bitmap, uint16_t fillKind,
                         const ColorTransform& colorTransform, const MATRIX& bitmapMatrix,
                         bool transparent) override;
  void endDraw() override;

 private:
  int32_t factor_;
  std::vector<std::unique_ptr<RColor>> fills_;
  std::vector<DrawableBitmap*> acquired_;
};

// The placement matrix in sub-pixel units of factor f: the linear part times f / 20, the translation
// times f / 20 with integer division.
MATRIX subPixelMatrix(const MATRIX& twips, int32_t factor);
// Sub-pixels of factor f to pixels: shifts for 2, 4, 8 and 16, others unchanged.
SRECT subPixelsToPixels(const SRECT& r, int32_t factor);

// Draws a decoded bitmap into a canvas: a plain copy for an identity placement over the whole bitmap,
// else the rasterised quad with a bitmap fill from fills (nothing without one).
void drawBitmapRecord(Canvas& canvas, DrawableBitmap& bitmap, const DrawPlacement& placement,
                      const SRECT& clip, uint8_t smoothing, int32_t factor, RasterPlayer* player,
                      BitmapFillMaker* fills);

// --- Display objects ---

// The security context of content, as the draw check sees it.
class SecurityContext;

// Where the subtree's security answers come from: the caller's access policy and the cross-context access
// result (1 allows; another non-zero value is the error code).
class DrawSecurity {
 public:
  virtual ~DrawSecurity() = default;
  // 1 allows, 0 defers, any other value denies with that code.
  virtual int32_t policyAnswer(const SecurityContext* caller, const class DrawNode& node) { return 0; }
  virtual int32_t accessResult(const SecurityContext* caller, const SecurityContext* content) = 0;
  // The URL of a context's content; empty when unknown.
  virtual std::string urlOf(const SecurityContext* context) = 0;
};

// The render state of a node that an off-screen draw changes and restores.
struct NodeDrawState {
  SRECT renderRect;
  uint32_t flags = 0;
  bool activeCache = false;
  SRECT deviceBounds, visibleBounds, layoutRect;
  MATRIX nodeMatrix;
  int32_t surfaceOriginX = 0;
};

// What the draw needs of a display-list node.
class DrawNode {
 public:
  virtual ~DrawNode() = default;
  virtual size_t childCount() const = 0;
  virtual DrawNode* child(size_t i) = 0;

  // The security context of the node's content for the draw check.
  struct Content {
    enum Kind { kUnchecked, kContext, kDenied } kind = kUnchecked;
    const SecurityContext* context = nullptr;
    int32_t code = 0;  // kDenied: the error code and url
    std::string url;
  };
  // Video nodes apply their stream rules here (a foreign stream without granted sample access is denied
  // with code 4 and its URL); other nodes give their script object's or movie's context.
  virtual Content drawContent(const SecurityContext* caller) = 0;

  virtual NodeDrawState saveDrawState() = 0;
  // Writes the render rectangle and flags back, re-parents the render root and, for an active cache,
  // restores its list values and marks it for a full redraw.
  virtual void restoreDrawState(const NodeDrawState& state) = 0;

  // The off-screen pass of the node as the root of the draw.
  virtual DrawPlacement placement() const = 0;
  virtual void setPlacementForDraw(const DrawPlacement& p) = 0;
  // The node's bounds in its own space (twips); empty when it shows nothing.
  virtual SRECT ownBounds() = 0;
  // Detached from its parent, with the window's stage matrix replaced by stage: render calculation and
  // drawing into raster, then the parent and the window are restored.
  virtual void renderOffscreen(RRaster& raster, const MATRIX& stage) = 0;
  // Grows the changed rectangle (pixels) by the node's active filters; false when a filter refuses.
  virtual bool growByFilters(SRECT* rect) { return true; }
};

struct DrawSecurityError {
  int32_t code = 0;
  const SecurityContext* caller = nullptr;
  std::string url;
};

// The number of nodes of the subtree, or -1 with error filled for the first node the caller may not read.
int64_t checkDrawAccess(const SecurityContext* caller, DrawNode& node, DrawSecurity& security,
                        DrawSecurityError* error);
void saveNodeStates(DrawNode& node, std::vector<NodeDrawState>& records);
void restoreNodeStates(DrawNode& node, const std::vector<NodeDrawState>& records);

// Results of drawDisplayObject.
inline constexpr int32_t kDrawDone = 0;
inline constexpr int32_t kDrawSecurityError = -5;
// The subtree has more nodes than the draw's state records can describe: the native raises a script
// error.
inline constexpr int32_t kDrawTooManyNodes = -6;
inline constexpr int64_t kMaxDrawNodes = 41297762;

// Renders node into the core's canvas. factor -1 uses pixelScale (the window's) and quality bits
// windowQuality; otherwise best and linear pick the bitmap quality and linear-light averaging. A subtree of
// more than maxNodes nodes is refused with kDrawTooManyNodes.
int32_t drawDisplayObject(SBitmapCore& core, const SecurityContext* caller, DrawNode& node,
                          const DrawPlacement& placement, const SRECT& clip, DrawSecurity& security,
                          DrawSecurityError* error, int32_t factor, bool best, bool linear,
                          int32_t pixelScale, int32_t windowQuality, RasterPlayer* player,
                          int64_t maxNodes = kMaxDrawNodes);

}  // namespace coreplayer
