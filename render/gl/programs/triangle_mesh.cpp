// Building a triangle mesh from a request (indices checked against the vertex count, whole triangles only)
// and drawing it with its bitmap fill.
#include "render/gl/programs/triangle_mesh.h"

#include "render/gl/renderer/gl_renderer.h"

namespace coreplayer {

namespace {

void appendVertex(const TriangleRequest& r, int32_t i, std::vector<float>* out) {
  out->push_back(r.vertices[2 * i]);
  out->push_back(r.vertices[2 * i + 1]);
  if (r.uvt && r.uvtKind >= 3) {
    out->insert(out->end(), {r.uvt[3 * i], r.uvt[3 * i + 1], r.uvt[3 * i + 2]});
  } else if (r.uvt && r.uvtKind == 2) {
    out->insert(out->end(), {r.uvt[2 * i], r.uvt[2 * i + 1], 1.0f});
  } else {
    out->insert(out->end(), {0.0f, 0.0f, 1.0f});
  }
}

// The leading indices that are valid, rounded down to whole triangles.
int32_t validIndexCount(const TriangleRequest& r) {
  int32_t n = 0;
  while (n < r.indexCount && r.indices[n] >= 0 && r.indices[n] < r.vertexCount) n++;
  return n - n % 3;
}

}  // namespace

std::unique_ptr<GPUTriangleMesh> GPUTriangleMesh::create(TriangleRequest* r) {
  if (!r || !r->vertices || r->vertexCount <= 0 || !r->fill) return nullptr;
  auto mesh = std::make_unique<GPUTriangleMesh>();
  const bool hasIndices = r->indices && r->indexCount >= 0;
  if (r->vertexCount < kMaxIndexedVertices || !hasIndices || r->indexCount == 0) {
    if (hasIndices && r->vertexCount < kMaxIndexedVertices) {
      const int32_t n = validIndexCount(*r);
      mesh->indices_.reserve(size_t(n));
      for (int32_t i = 0; i < n; i++) mesh->indices_.push_back(uint16_t(r->indices[i]));
    }
    mesh->vertices_.reserve(size_t(r->vertexCount) * 5);
    for (int32_t i = 0; i < r->vertexCount; i++) appendVertex(*r, i, &mesh->vertices_);
  } else {
    // Too many vertices for 16-bit indices: one vertex per index, drawn as a plain list.
    const int32_t n = validIndexCount(*r);
    mesh->vertices_.reserve(size_t(n) * 5);
    for (int32_t i = 0; i < n; i++) appendVertex(*r, r->indices[i], &mesh->vertices_);
  }
  const GPUBitmapFill& f = *r->fill;
  mesh->fill_.source = f.source;
  mesh->fill_.repeat = f.repeat;
  mesh->fill_.smooth = f.smooth;
  mesh->fill_.hasTransparency = f.hasTransparency;
  if (r->uvt && r->uvtKind >= 2) {
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh->fill_.set4x4Matrix(kIdentity);
    mesh->fill_.perVertexUvt = true;
  } else if (f.projective) {
    mesh->fill_.set4x4Matrix(f.matrix4x4);
  } else {
    mesh->fill_.setFloatMatrix(f.matrix);
  }
  mesh->culling_ = r->culling;
  *r = TriangleRequest{};
  return mesh;
}

bool GPUTriangleMesh::draw(GLRenderer* renderer, const DrawTransform& t, const Scale9Info* scale9) {
  if (!renderer->setupFill(t, 0, &fill_, nullptr, 0, scale9)) return false;
  if (!renderer->emptyClip())
    renderer->drawUVTTriangles(vertices_.data(), vertexCount(), indices_.empty() ? nullptr : indices_.data(),
                               int32_t(indices_.size()), culling_);
  fill_.source->unbindSource(renderer, 0);
  return true;
}

}  // namespace coreplayer
