// MorphShapeParser: the reader of a morph shape's data (DefineMorphShape and DefineMorphShape2 after their
// bounds) for the renderers. The data starts with the offset of the end shape's edges; the morph fill and
// line styles follow, each value read as a start and end pair and interpolated at the ratio, then the start
// shape's edges. The start and end edges are read in step, each pair becoming one device-space edge at the
// ratio. Colour records come out as the shape reader makes them (ShapeColor), so the build step and the
// renderers treat a morph like any shape.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/swf/shape_parser.h"

namespace coreplayer {

class MorphShapeParser {
 public:
  // `data` holds `length` bytes of the morph tag after its bounds (and flags); `ratio` runs from 0 (the
  // start shape) to 65535. `lineStyle2` for DefineMorphShape2. An end-edge offset outside the data is
  // corrupt movie data: the movie's player is asked to quit and every read fails.
  MorphShapeParser(ScriptPlayer* movie, NodeWindow* displayList, const uint8_t* data, int32_t length,
                   const MATRIX& matrix, int32_t ratio, bool lineStyle2);
  MorphShapeParser(const MorphShapeParser&) = delete;
  MorphShapeParser& operator=(const MorphShapeParser&) = delete;

  // The morph fill and line styles and the start shape's index widths; false on a failure (a style that
  // does not start before the end edges fails too).
  bool readStyles();
  // Maps both shapes' points (and line widths) through a scaling grid; set before readStyles.
  void setScale9(const Scale9Info* grid);
  // The next record of the start shape: an edge (0) paired with the end shape's next edge and interpolated
  // (with a grid, `mapped` gets the pair's mapped points interpolated), the end record (128, also when the
  // end shape has no edge left or new styles begin), else the style-change flags with the current styles in
  // `fill0`, `fill1` and `lineStyle`.
  int readShapeRecord(ShapeEdgeRecord* edge, ShapeEdgeRecord* mapped = nullptr);

  ShapeColor* fill(int index) const;
  const LineStyleEntry& line(int index) const;
  bool failed() const { return start.failed() || end.failed(); }

  // A value between its start and end form: start + ((ratio * (end - start) + 0x8000) >> 16).
  static int32_t interpolate(int32_t from, int32_t to, int32_t ratio);

  // The start shape's reader carries the settings (colour transform, render context, colour list, forced
  // smoothing) and reads the styles; the end shape's reader only walks its edges.
  ShapeParser start;
  ShapeParser end;
  int32_t ratio;
  bool lineStyle2;
  int32_t& fill0 = start.fill0;
  int32_t& fill1 = start.fill1;
  int32_t& lineStyle = start.lineStyle;

 private:
  bool readFillStyle(ShapeColor* c);
  void readColorPair(ShapeColor* c);
  // A start and an end matrix; interpolated when `useEnd`, else the start one.
  MATRIX readMatrixPair(bool useEnd);
  uint16_t deviceWidth(int32_t width, uint16_t flags) const;
  int32_t swfVersion() const;

  int32_t endEdges_;  // offset of the end shape's edges in the data, -1 when outside it
  std::vector<ShapeColor*> fills_{nullptr};
  std::vector<LineStyleEntry> lines_{LineStyleEntry{}};
};

}  // namespace coreplayer
