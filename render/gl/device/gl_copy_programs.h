// GLCopyProgramSet: the display context's fixed GLSL programs, each drawing one textured quad from a texture
// to the current framebuffer: a plain copy, a red-blue swap, and the YUV-to-RGB conversions through a
// colour matrix (two planes, three planes, one plane). Programs are compiled on first use; locations are
// looked up once per kind, and the projection, matrix and sampler uniforms are sent only when they changed
// for that kind's program. The set is released with every context loss and compiles again afterwards.
#pragma once

#include <cstdint>

#include <memory>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/gl_resource.h"
#include "render/stage3d/gl_shader_program.h"

namespace coreplayer {

// Program kinds (16 slots; the ones not named here have no program and draw nothing).
enum GLCopyKind : int32_t {
  kCopyPlain = 0,
  kCopySwapRedBlue = 1,
  kCopyRectangle = 2,
  kCopyPlainSecond = 3,
  kCopyPlainThird = 4,
  kCopyTwoPlaneYUV = 9,
  kCopyThreePlaneYUV = 12,
  kCopyOnePlaneMatrix = 13,
  kCopyExternal = 14,
};
inline constexpr int32_t kCopyKindCount = 16;

// The colour-matrix record video surfaces hand in (64 bytes; all of it takes part in the comparison).
struct GLColourMatrix {
  float matrix[9] = {};  // 3 x 3, by rows
  uint8_t flags[4] = {};
  int32_t blackLevel = 0;  // in 8-bit steps: 16 for video-range luma, 0 for full range
  uint8_t rest[20] = {};
};
static_assert(sizeof(GLColourMatrix) == 64);

// One quad corner: position in pixels (y downwards through the projection) and texture coordinate. Corners
// go top-left, top-right, bottom-left, bottom-right.
struct GLQuadVertex {
  float x, y, u, v;
};

// Draw flag: premultiplied blending.
inline constexpr uint32_t kCopyBlend = 1;

class GLCopyProgramSet {
 public:
  GLCopyProgramSet() { reset(); }
  // The kind's program, compiled and linked on first use; 0 for a kind without one or when the compile or
  // link failed (the next request tries again; the failure is logged once per kind).
  host::gfx::GLuint program(int32_t kind);
  // One quad of the texture(s) bound to units 0 to samplers - 1; nothing without a program.
  void drawQuad(const float projection[4], const GLQuadVertex vertices[4], const GLColourMatrix* matrix,
                uint32_t flags, int32_t kind, int32_t blackLevel);
  // Deletes every program and forgets locations and cached uniforms (the current context must be the one
  // they were made in).
  void release();
  // Forgets locations and cached uniforms (the programs are made again on first use).
  void reset();

  int32_t samplerCount(int32_t kind) const { return valid(kind) ? kinds_[kind].samplers : 0; }
  // The 4 x 4 matrix drawQuad sends for a record (column-major, as glUniformMatrix4fv takes it).
  static void uniformMatrix(const GLColourMatrix& record, int32_t blackLevel, float out[16]);

 private:
  static bool valid(int32_t kind) { return kind >= 0 && kind < kCopyKindCount; }
  struct Kind {
    std::unique_ptr<GlShaderProgram> program;
    int32_t samplers;
    host::gfx::GLint pos, tex0, proj, mat;
    host::gfx::GLint sampler[4];
    float lastProjection[4];
    GLColourMatrix lastMatrix;
    int32_t lastBlackLevel;
    int32_t lastUnit;
    bool failureLogged;
  };
  Kind kinds_[kCopyKindCount];
};

// The set as a resource of its display context's list: release deletes the programs, restore forgets the
// rest (they compile again on first use).
class GLCopyProgramHolder final : public GLResource {
 public:
  explicit GLCopyProgramHolder(GLResourceList* list) : GLResource(list) {}
  void release() override { set.release(); }
  bool restore() override {
    set.reset();
    return true;
  }
  GLCopyProgramSet set;
};

}  // namespace coreplayer
