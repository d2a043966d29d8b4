// Curve and matrix arithmetic shared by the drawing-list walkers: cubic flattening into quadratic pieces,
// cubic evaluation and halving, float rectangles, float matrix inversion, the device-to-gradient mapping of
// a gradient fill and the device width of a stroke.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"

namespace coreplayer {

struct FloatMatrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // x' = a x + c y + tx, y' = b x + d y + ty.
  void apply(float x, float y, float* outX, float* outY) const {
    *outX = a * x + c * y + tx;
    *outY = b * x + d * y + ty;
  }
  // first, then second.
  static FloatMatrix concat(const FloatMatrix& first, const FloatMatrix& second);
};

// Inverts m. With b and c both 0 only a and d are inverted; a singular general matrix gives the identity.
void invertFloatMatrix(const FloatMatrix& in, FloatMatrix* out);

// A float rectangle; a side at 2^27 marks it empty, and a point added to an empty one becomes it.
struct FloatRect {
  static constexpr float kEmpty = 134217728.0f;
  float xmin = kEmpty, ymin = kEmpty, xmax = kEmpty, ymax = kEmpty;

  bool isEmpty() const { return xmin == kEmpty || ymin == kEmpty || xmax == kEmpty || ymax == kEmpty; }
  void addPoint(float x, float y);
};

// Cubic control polygons are eight floats: x0, y0, x1, y1, x2, y2, x3, y3.
void evaluateCubic(const float cubic[8], float t, float* x, float* y);
void splitCubic(const float cubic[8], float left[8], float right[8]);

// The quadratic pieces of a flattened cubic: (control x, control y, end x, end y) per piece.
struct CubicFlattenBuffer {
  static constexpr int kMaxFloats = 131;
  float values[kMaxFloats] = {};
  int count = 0;
  int lastDepth = -1;   // the depth of the last accepted piece
  FloatMatrix measure;  // the error between a piece and its cubic is measured through this matrix
};

// Appends the pieces of the cubic. A piece is taken at the depth of the last accepted one, at depth 5, or
// when its error is below twice the tolerance; otherwise the cubic is halved.
void flattenCubic(const float cubic[8], int depth, float tolerance, CubicFlattenBuffer* buffer);

// The device-to-gradient mapping of a gradient fill: the gradient matrix (its translation scaled by 255 when
// fineTranslation, else 256), then the state matrix and the optional rectangle mapping (translations x 256),
// then the raster scale, inverted. A linear gradient (type 16) with d = 0 is inverted with d = 1, a radial
// one (type 18) without rotation with a zero a or d replaced by 0.000001. False when it stays singular.
bool gradientDeviceMapping(const FloatMatrix& gradient, bool fineTranslation, const FloatMatrix& state,
                           const FloatMatrix* rect, float rasterScale, int gradientType, FloatMatrix* out);

// The device width of a stroke of `width` twips with the given line flags (scale mode in bits 1-2) through
// the state matrix: vertical scaling takes the x, horizontal the y component of (width, width); none is width
// x rasterScale / 20; those three are at least 1. Normal scaling transforms the width as a length.
int32_t drawStrokeWidth(int32_t width, uint16_t lineFlags, const MATRIX& state, int32_t rasterScale);

}  // namespace coreplayer
