// The numbers that the script drawing API hands a display object's graphics as whole paths and triangle
// meshes: one growing array of path commands (which also holds triangle indices), one of x/y coordinates and
// one of texture coordinates, their memory reported to the collector of the object's page. Each drawing call
// appends and records the index ranges it used (GraphicsPathRange, GraphicsTriangleRange); the bounds of a
// range are computed here, its conversion to renderer input in path_data_render.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/movie/geom/srect.h"

namespace QZgc {
class GC;
}

namespace coreplayer {

enum PathCommand : int32_t {
  kPathNoOp = 0,
  kPathMoveTo = 1,
  kPathLineTo = 2,
  kPathCurveTo = 3,
  kPathWideMoveTo = 4,
  kPathWideLineTo = 5,
  kPathCubicCurveTo = 6,
};

// Cubic curves draw from this content version on; below it the command consumes nothing.
constexpr int kCubicPathVersion = 13;

// Index ranges (ends exclusive) of one drawPath call.
struct GraphicsPathRange {
  uint32_t firstCommand = 0, endCommand = 0;
  uint32_t firstData = 0, endData = 0;
  int32_t winding = 0;        // handed to the fill sinks as their fill rule
  bool continuation = false;  // directly follows a drawPath entry with the same winding rule
};

// Index ranges of one drawTriangles call; the vertex indices live in the commands array.
struct GraphicsTriangleRange {
  uint32_t firstData = 0, endData = 0;
  uint32_t firstIndex = 0, endIndex = 0;
  uint32_t firstUvt = 0, endUvt = 0;
  int32_t culling = 0;  // 0 none, else the sign of the screen-space winding to reject
};

// A growable array of four-byte elements whose capacity is reported to a collector as memory held outside
// it. Growth asks for a quarter more than the request; a request past 0x3fffffff elements ends the process.
template <typename T>
class AccountedArray {
 public:
  static_assert(sizeof(T) == 4);
  static constexpr uint64_t kMaxElements = 0x3fffffff;

  AccountedArray() = default;
  AccountedArray(const AccountedArray&) = delete;
  AccountedArray& operator=(const AccountedArray&) = delete;
  ~AccountedArray() { release(); }

  void bind(QZgc::GC* gc) { gc_ = gc; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  void clear() { count_ = 0; }
  // Makes room for `request` elements in all.
  void grow(uint64_t request);
  // Room for n more; first and end get the old and new counts; returns the first new element.
  T* append(uint32_t n, uint32_t* first, uint32_t* end);
  void copyFrom(const AccountedArray& other);
  // Frees the memory and withdraws it from the collector's accounting.
  void release();

 private:
  T* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  QZgc::GC* gc_ = nullptr;
};

class GraphicsPathData {
 public:
  static constexpr uint32_t kInitialRequest = 128;

  // Empty arrays, each grown for 128 elements, accounted to gc (may be null: nothing is reported).
  explicit GraphicsPathData(QZgc::GC* gc);
  // A copy of all three arrays, accounted to gc (the graphics copy operation).
  static std::unique_ptr<GraphicsPathData> copy(const GraphicsPathData& source, QZgc::GC* gc);

  void clear();
  // Releases the memory (the destructor does the same).
  void destroy();

  int32_t* appendCommands(uint32_t n, uint32_t* first, uint32_t* end) {
    return commands.append(n, first, end);
  }
  float* appendData(uint32_t n, uint32_t* first, uint32_t* end) { return data.append(n, first, end); }
  float* appendUvt(uint32_t n, uint32_t* first, uint32_t* end) { return uvt.append(n, first, end); }

  // Fill and stroke bounds of a drawPath range (twips). pen is the pen position before the range; on return
  // it holds the rounded last point of the walk. Lines and curves grow the stroke bounds by the stroke half
  // width of lineWidth (twips) and miter (8.8 fixed).
  void pathBounds(const GraphicsPathRange& range, int swfVersion, int32_t lineWidth, int32_t miter,
                  SRECT* fillBounds, SRECT* strokeBounds, SPOINT* pen) const;
  // Bounds of every vertex of a drawTriangles range; the stroke bounds grow by the half width.
  void vertexBounds(const GraphicsTriangleRange& range, int32_t lineWidth, int32_t miter, SRECT* fillBounds,
                    SRECT* strokeBounds) const;

  AccountedArray<int32_t> commands;
  AccountedArray<float> data;
  AccountedArray<float> uvt;
};

// The number of coordinate pairs a command consumes (0 for NO_OP and for cubic curves below the version
// that draws them), or -1 for a command that ends the walk.
int pathCommandPairs(int32_t command, int swfVersion);

// The stroke half width: (lineWidth + 1) / 2, or lineWidth * (miter + 256) / 512 when a miter makes it wider.
int32_t strokeHalfWidth(int32_t lineWidth, int32_t miter);

// The exact bounds of the quadratic curve a1 -> control -> a2 (integer coordinates): the anchors' range
// widened by the extremum inside the segment, located with the rounded 16.16 quotient.
SRECT quadraticCurveBounds(SPOINT a1, SPOINT control, SPOINT a2);

// The exact bounds of the cubic curve through four float points (x, y pairs): xmin, xmax, ymin, ymax.
void cubicBounds(const float cubic[8], float out[4]);

// An empty rectangle becomes the point; otherwise the point is taken in (edges inclusive).
void addPointToRect(SRECT* r, SPOINT p);

}  // namespace coreplayer
