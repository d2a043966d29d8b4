// The element-level operations of the TrueType glyph walk: a `GlyphElement` per nesting level of a composite
// glyph with its own zone carved out of the glyph zone, the eight phantom points after a glyph's n outline
// points (indices n .. n + 7: horizontal origin and advance, vertical origin and advance, then four reference
// positions), the hinted advances, a component's placement and the merging of its contours into the parent.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/truetype/tt_glyph_data.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine {

constexpr uint16_t kGlyphElementInUse = 0x4447;
constexpr int kPhantomPoints = 8;

struct GlyphElement {
  uint16_t inUse = kGlyphElementInUse;
  int32_t state = 3;
  uint32_t glyph = 0;
  int16_t xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x8000, yMax = -0x8000;
  int16_t advanceWidth = 0, advanceHeight = 0, leftSideBearing = 0, topSideBearing = 0;
  uint32_t depth = 0;
  int32_t placement = 2;  // 1: by an offset; otherwise by matching points
  int16_t arguments[2] = {0, 0};
  bool roundOffset = false, scaledOffset = false, useMyMetrics = false;
  int32_t transform[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};  // a b u / c d v / tx ty w
  bool receivedMetrics = false;
  int32_t receivedPoints[4] = {0, 0, 0, 0};  // origin x, y, advance x, y
  uint16_t dropoutMode = 0xFFFF;
  uint16_t instructionLength = 0;
  const uint8_t* instructions = nullptr;
  TtZone zone;
  int32_t accumulated[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
  bool elementFlag = true;  // the outline is scaled with the size's records
  GlyphElement* parent = nullptr;
  GlyphElement* firstChild = nullptr;
  GlyphElement* next = nullptr;  // the next sibling; the last child's leads back to the parent
  TtGlyphBytes data;
};

// A new element of the stack for the glyph at `depth`, over the given zone (left with 0 contours).
void initElement(GlyphElement& element, const TtZone& zone, uint32_t glyph, uint32_t depth);
// The unscaled phantom points of a glyph of n outline points.
void setPhantomPoints(TtZone& zone, uint32_t n, int32_t xMin, int32_t yMax, int32_t lsb, int32_t tsb,
                      int32_t aw, int32_t ah);
// Shifts the original x of the outline so that the horizontal origin lies on the pixel grid, the other
// phantom points with it.
void roundOrigin(TtZone& zone, uint32_t n);
// Rounds only the origin, moving the advance point by the same amount.
void roundOriginOnly(TtZone& zone, uint32_t n);
// The hinted horizontal and vertical advances in the current phantom points.
void hintedAdvances(TtZone& zone, uint32_t n, const TtGlobalState& global, uint32_t unitsPerEm,
                    const TtHintOptions& options);
// Adds (dx, dy) to the current coordinates of the n outline points (not the phantom points).
void shiftPoints(TtZone& zone, uint32_t n, int32_t dx, int32_t dy);
// A component's offset (FUnits) in F26Dot6.
void componentOffset(const TtGlobalState& global, int32_t dx, int32_t dy, bool round, bool elementFlag,
                     bool scaledOffset, const int32_t transform[9], int32_t& x, int32_t& y);
// The parent's current point minus the component's; a point beyond its zone's capacity counts as point 0.
void matchingOffset(const TtZone& parent, uint32_t parentPoint, const TtZone& component,
                    uint32_t componentPoint, int32_t& x, int32_t& y);
// The component's zone overlaying the parent's phantom points; `parentPoints` is the parent's outline count.
void subZone(const TtZone& parent, uint32_t parentPoints, TtZone& component);
// Merges the component's contours into the parent's: 0, 0x1401 or 0x1403.
uint32_t appendContours(const TtZone& component, TtZone& parent, const TtFontLimits& limits);
// The copies between current and original coordinates of the n outline points and the phantom points.
void copyCurrentToOriginal(TtZone& zone, uint32_t n);
void copyOriginalToCurrent(TtZone& zone, uint32_t n);
// A child with use-my-metrics passes its current origin and advance points to its parent; the parent's
// phantom points take them over.
void setUseMyMetrics(GlyphElement& parent, const TtZone& child, uint32_t childPoints);
void getUseMyMetrics(const GlyphElement& parent, TtZone& zone, uint32_t n);
// Contour 0 of the zone runs over all its points; clearing zeroes every coordinate, flag and contour array.
void initZone(TtZone& zone, uint16_t pointCount, int16_t contourCount);
void clearZone(TtZone& zone, uint16_t pointCount, int16_t contourCount);
void clearTouch(TtZone& zone, uint32_t n);
// The current horizontal and vertical advance vectors (F26Dot6).
void advanceVectors(const TtZone& zone, uint32_t n, int32_t horizontal[2], int32_t vertical[2]);
// The outline points of a zone: one past its last contour's end.
uint32_t outlinePoints(const TtZone& zone);
// Places a finished component into its parent: its own transform, late scaling, the offset, the metrics it
// passes up, the dropout mode and, with `forceMerge` or a composite component, its contours.
uint32_t finishElement(TtGlobalState& global, GlyphElement& element, const TtFontLimits& limits,
                       uint32_t unitsPerEm, bool forceMerge);
// Moves all points so that the horizontal origin lands on the target (16.16); the exactness flags keep an
// axis' translation unrounded.
void translateOutline(TtZone& zone, uint32_t n, int32_t targetX, int32_t targetY, bool exactA, bool exactB,
                      bool plainHinting, bool hinting);
// Whether the glyph program's SCANCTRL value turns dropout control on at this size.
bool dropoutEnabled(uint16_t scanControl, uint32_t ppem, uint32_t sizeFlags);

}  // namespace fontengine
