// GLBuffer: a vertex or index buffer object of a renderer. Its GL name comes from the renderer's pool of
// buffer names and goes back there on release (never `glDeleteBuffers`), so meshes that are rebuilt recycle
// names; the renderer deletes the pooled names when it releases its GL resources.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

class GLRenderer;

class GLBuffer {
 public:
  enum Kind : int32_t { kVertex = 0, kIndex = 1 };

  GLBuffer(GLRenderer* renderer, host::gfx::GLuint name) : renderer_(renderer), name_(name) {}
  // Releases.
  virtual ~GLBuffer();
  GLBuffer(const GLBuffer&) = delete;
  GLBuffer& operator=(const GLBuffer&) = delete;

  bool hasName() const { return name_ != 0; }
  // `GL_STATIC_DRAW` data; the caller drains the GL errors afterwards. Nothing without a name.
  void setVertexData(int32_t bytesPerComponent, int32_t componentsPerVertex, int32_t vertexCount,
                     const void* data);
  void setIndexData(int32_t indexCount, const uint16_t* data);
  void bindBuffer() const;
  void unbindBuffer() const;
  int32_t count() const { return count_; }
  int32_t components() const { return components_; }
  Kind kind() const { return kind_; }
  host::gfx::GLuint name() const { return name_; }
  // Leaves the renderer's buffer list; the name goes back to its pool; renderer and name are forgotten.
  void release();

 private:
  GLRenderer* renderer_;
  host::gfx::GLuint name_;
  int32_t count_ = 0;
  int32_t components_ = 0;
  int32_t bytesPerComponent_ = 0;
  Kind kind_ = kVertex;
};

}  // namespace coreplayer
