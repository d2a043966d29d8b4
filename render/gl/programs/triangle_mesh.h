// The GPU object of a drawTriangles request: the mesh as 20-byte vertices (x, y, u, v, t) with 16-bit
// indices (or, past 65534 vertices, the triangles expanded into a plain list), its own bitmap fill and
// culling, drawn through the fill set-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/vector/gpu_styles.h"

namespace coreplayer {

class GLRenderer;
struct DrawTransform;
struct Scale9Info;

// What the drawing API hands over; the mesh takes its data, and the pointers are cleared.
struct TriangleRequest {
  const float* vertices = nullptr;  // x, y pairs
  int32_t vertexCount = 0;
  const int32_t* indices = nullptr;
  int32_t indexCount = -1;
  const float* uvt = nullptr;
  int32_t uvtKind = 0;  // 3: u, v, t per vertex; 2: u, v; fewer: none
  int32_t culling = 0;  // negative culls front faces, positive back faces
  const GPUBitmapFill* fill = nullptr;
};

class GPUTriangleMesh {
 public:
  static constexpr int32_t kMaxIndexedVertices = 65535;

  // None without vertices or a fill.
  static std::unique_ptr<GPUTriangleMesh> create(TriangleRequest* request);
  // Under `scale9` the vertices are placed through the grid; their texture coordinates stay their own.
  bool draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9 = nullptr);

  bool isEmpty() const { return vertices_.empty(); }
  int64_t memorySize() const { return int64_t(vertices_.size()) * 4 + int64_t(indices_.size()) * 2; }
  int32_t vertexCount() const { return int32_t(vertices_.size() / 5); }
  const std::vector<uint16_t>& indices() const { return indices_; }
  const std::vector<float>& vertices() const { return vertices_; }
  const GPUBitmapFill& fill() const { return fill_; }

 private:
  GPUBitmapFill fill_;
  int32_t culling_ = 0;
  std::vector<float> vertices_;  // five floats a vertex
  std::vector<uint16_t> indices_;
};

}  // namespace coreplayer
