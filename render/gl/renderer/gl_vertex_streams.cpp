// Vertex streams: the cache of vertex-attribute state, the draw calls the fill, stroke, bitmap, glyph and
// filter code issue once their program is set, and the buffer objects with the renderer's pool of names.
#include <algorithm>
#include <cstdint>

#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/renderer_arrays.h"

namespace coreplayer {

using namespace host::gfx;

namespace {
constexpr float kUnitQuad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
}  // namespace

void GLRenderer::resetGLState() {
  forgetAttributes();
  currentProgram_ = nullptr;
  destinationProgram_ = nullptr;
  const GLFunctions& g = gl();
  g.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  g.glDisable(GL_BLEND);
  blendEnabled_ = false;
  blendMode_ = -1;
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLRenderer::forgetAttributes() {
  for (AttributeRecord& a : attributes_) a = AttributeRecord{};
}

void GLRenderer::setAttribute(int32_t location, int32_t components, GLenum type, bool normalised,
                              int32_t stride, const void* pointer) {
  AttributeRecord& a = attributes_[location];
  if (a.enabled && a.pointer == pointer && a.components == components && a.stride == stride &&
      a.type == type && a.normalised == normalised)
    return;
  const GLFunctions& g = gl();
  g.glVertexAttribPointer(GLuint(location), components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                          pointer);
  if (!a.enabled) g.glEnableVertexAttribArray(GLuint(location));
  a = AttributeRecord{pointer, components, stride, type, normalised, true};
}

void GLRenderer::disableOptionalAttributes() {
  for (int32_t location : {1, 2, 3, 5}) {
    if (!attributes_[location].enabled) continue;
    gl().glDisableVertexAttribArray(GLuint(location));
    attributes_[location].enabled = false;
  }
}

void GLRenderer::drawUnitQuad() {
  if (emptyClip_) return;
  setAttribute(0, 2, GL_FLOAT, false, 0, kUnitQuad);
  applyPendingClears();
  gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  disableOptionalAttributes();
}

void GLRenderer::drawIndexedTriangles(const float* positions, const float* normals, const uint16_t* indices,
                                      int32_t indexCount) {
  if (emptyClip_) return;
  setAttribute(0, 2, GL_FLOAT, false, 0, positions);
  if (normals) setAttribute(1, 2, GL_FLOAT, false, 0, normals);
  applyPendingClears();
  gl().glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
  disableOptionalAttributes();
}

void GLRenderer::drawTexturedTriangles(const float* positions, const float* texCoords, const uint8_t* colours,
                                       const uint16_t* indices, int32_t indexCount) {
  if (emptyClip_) return;
  setAttribute(0, 2, GL_FLOAT, false, 0, positions);
  setAttribute(2, 2, GL_FLOAT, false, 0, texCoords);
  if (colours) setAttribute(3, 4, GL_UNSIGNED_BYTE, true, 0, colours);
  applyPendingClears();
  gl().glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
  disableOptionalAttributes();
}

void GLRenderer::drawUVTTriangles(const float* vertices, int32_t vertexCount, const uint16_t* indices,
                                  int32_t indexCount, int32_t culling) {
  if (emptyClip_) return;
  setAttribute(0, 2, GL_FLOAT, false, 20, vertices);
  setAttribute(2, 3, GL_FLOAT, false, 20, vertices + 2);
  applyPendingClears();
  const GLFunctions& g = gl();
  if (culling != 0) {
    g.glEnable(GL_CULL_FACE);
    g.glCullFace(culling > 0 ? GL_BACK : GL_FRONT);
  }
  if (indices)
    g.glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
  else
    g.glDrawArrays(GL_TRIANGLES, 0, vertexCount);
  if (culling != 0) g.glDisable(GL_CULL_FACE);
  disableOptionalAttributes();
}

void GLRenderer::drawOffsetQuads(const float* vertices, int32_t vertexCount) {
  if (emptyClip_) return;
  setAttribute(0, 4, GL_FLOAT, false, 0, vertices);
  applyPendingClears();
  gl().glDrawArrays(GL_TRIANGLES, 0, vertexCount);
  disableOptionalAttributes();
}

void GLRenderer::drawBufferTriangles(const GLBuffer* positions, const GLBuffer* normals,
                                     const GLBuffer* joinIds, const GLBuffer* indices) {
  if (emptyClip_ || !positions || !indices) return;
  const GLFunctions& g = gl();
  positions->bindBuffer();
  setAttribute(0, positions->components(), GL_FLOAT, false, 0, nullptr);
  if (normals) {
    normals->bindBuffer();
    setAttribute(1, normals->components(), GL_FLOAT, false, 0, nullptr);
  }
  if (joinIds) {
    joinIds->bindBuffer();
    setAttribute(5, joinIds->components(), GL_UNSIGNED_BYTE, false, 0, nullptr);
  }
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
  indices->bindBuffer();
  applyPendingClears();
  g.glDrawElements(GL_TRIANGLES, indices->count(), GL_UNSIGNED_SHORT, nullptr);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  for (int32_t location : {1, 5}) {
    if (!attributes_[location].enabled) continue;
    g.glDisableVertexAttribArray(GLuint(location));
  }
  // The offsets of this draw name buffers that are no longer bound.
  forgetAttributes();
}

// ---- buffers and the pool of names

GLuint GLRenderer::takeBufferName() {
  if (!bufferNames_.empty()) {
    const GLuint name = bufferNames_.back();
    bufferNames_.pop_back();
    return name;
  }
  GLuint name = 0;
  gl().glGenBuffers(1, &name);
  return name;
}

void GLRenderer::returnBufferName(GLuint name) {
  if (!name) return;
  reserveOneMore(bufferNames_);
  bufferNames_.push_back(name);
}

std::unique_ptr<GLBuffer> GLRenderer::createBuffer() {
  auto buffer = std::make_unique<GLBuffer>(this, takeBufferName());
  reserveOneMore(buffers_);
  buffers_.push_back(buffer.get());
  return buffer;
}

void GLRenderer::releaseBuffer(GLBuffer* buffer) {
  for (size_t i = buffers_.size(); i-- > 0;) {
    if (buffers_[i] != buffer) continue;
    buffers_.erase(buffers_.begin() + ptrdiff_t(i));
    return;
  }
}

GLBuffer::~GLBuffer() {
  release();
}

void GLBuffer::setVertexData(int32_t bytesPerComponent, int32_t componentsPerVertex, int32_t vertexCount,
                             const void* data) {
  if (!name_ || bytesPerComponent < 0 || componentsPerVertex < 0 || vertexCount < 0) return;
  const uint64_t bytes = uint64_t(bytesPerComponent) * uint64_t(componentsPerVertex) * uint64_t(vertexCount);
  if (bytes > uint64_t(INTPTR_MAX)) return;
  kind_ = kVertex;
  const GLFunctions& g = gl();
  g.glBindBuffer(GL_ARRAY_BUFFER, name_);
  g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
  count_ = vertexCount;
  components_ = componentsPerVertex;
  bytesPerComponent_ = bytesPerComponent;
}

void GLBuffer::setIndexData(int32_t indexCount, const uint16_t* data) {
  if (!name_ || indexCount < 0) return;
  kind_ = kIndex;
  const GLFunctions& g = gl();
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
  g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount) * 2, data, GL_STATIC_DRAW);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  count_ = indexCount;
  components_ = 1;
  bytesPerComponent_ = 2;
}

void GLBuffer::bindBuffer() const {
  if (name_) gl().glBindBuffer(kind_ == kVertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER, name_);
}

void GLBuffer::unbindBuffer() const {
  gl().glBindBuffer(kind_ == kVertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLBuffer::release() {
  // Leaving the list here, not only in the destructor: a buffer released and then destroyed must not stay
  // listed for the renderer's own release.
  if (renderer_) renderer_->releaseBuffer(this);
  if (name_ && renderer_) renderer_->returnBufferName(name_);
  renderer_ = nullptr;
  name_ = 0;
}

}  // namespace coreplayer
