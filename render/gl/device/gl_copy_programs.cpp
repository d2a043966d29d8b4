// The copy programs' sources, their compile on first use and the quad draw with its uniform cache.
#include "render/gl/device/gl_copy_programs.h"

#include <cstring>
#include <string>

#include "platform/host/log.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

const char kVertex[] =
    "attribute highp vec2 pos;\n"
    "attribute highp vec2 tex0;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform highp vec4 proj;\n"
    "void main() {\n"
    "     gl_Position=vec4(pos.x*proj.x+proj.z,pos.y*proj.y+proj.w,0.0,1.0);\n"
    "     _TexCoord0=tex0;\n"
    "}\n";

const char kPlain[] =
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform sampler2D s0;\n"
    "lowp vec4 r0;\n"
    "void main(void) {\n"
    "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
    "}\n";

const char kSwap[] =
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform sampler2D s0;\n"
    "lowp vec4 r0;\n"
    "void main(void) {\n"
    "     r0 = texture2D(s0, _TexCoord0);\n"
    "     r0 = r0.bgra;\n"
    "     gl_FragColor = r0;\n"
    "}\n";

const char kRectangle[] =
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform sampler2DRect s0;\n"
    "void main() {\n"
    "  gl_FragColor = texture2DRect(s0, _TexCoord0).rgba;\n"
    "}\n";

const char kTwoPlane[] =
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform lowp mat4 mat;\n"
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "lowp vec4 r0;\n"
    "void main(void) {\n"
    "     r0    = texture2D(s1, _TexCoord0);\n"
    "\t  r0.gb = r0.ra;\n"
    "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
    "     r0   += mat[3];\n"
    "     r0    = (r0.rrrr*mat[0])+\n"
    "             (r0.bbbb*mat[1])+\n"
    "             (r0.gggg*mat[2]);\n"
    "     gl_FragColor = r0;\n"
    "}\n";

const char kThreePlane[] =
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform lowp mat4 mat;\n"
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "lowp vec4 r0;\n"
    "void main(void) {\n"
    "     r0.r  = texture2D(s0, _TexCoord0).r;\n"
    "     r0.g  = texture2D(s1, _TexCoord0).r;\n"
    "     r0.b  = texture2D(s2, _TexCoord0).r;\n"
    "     r0   += mat[3];\n"
    "     r0    = (r0.rrrr*mat[0])+\n"
    "             (r0.bbbb*mat[1])+\n"
    "             (r0.gggg*mat[2]);\n"
    "     gl_FragColor = r0;\n"
    "}\n";

const char kOnePlane[] =
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform lowp mat4 mat;\n"
    "uniform sampler2D s0;\n"
    "lowp vec4 r0;\n"
    "void main(void) {\n"
    "     r0  = texture2D(s0, _TexCoord0);\n"
    "     r0 += mat[3];\n"
    "     r0  = (r0.rrrr*mat[0])+\n"
    "           (r0.bbbb*mat[1])+\n"
    "           (r0.gggg*mat[2]);\n"
    "     gl_FragColor = r0;\n"
    "}\n";

const char kExternal[] =
    "#extension GL_OES_EGL_image_external : require\n"
    "#extension GL_OES_EGL_image_external : enable\n"
    "precision mediump float;\n"
    "varying highp vec2 _TexCoord0;\n"
    "uniform samplerExternalOES s0;\n"
    "lowp vec4 r0;\n"
    "void main(void) {\n"
    "     gl_FragColor = texture2D(s0, _TexCoord0);\n"
    "}\n";

// The fragment source and sampler count of a kind; null for a kind without a program.
const char* fragmentSource(int32_t kind, int32_t* samplers) {
  *samplers = 1;
  switch (kind) {
    case kCopyPlain:
    case kCopyPlainSecond:
    case kCopyPlainThird:
      return kPlain;
    case kCopySwapRedBlue:
      return kSwap;
    case kCopyRectangle:
      return kRectangle;
    case kCopyTwoPlaneYUV:
      *samplers = 2;
      return kTwoPlane;
    case kCopyThreePlaneYUV:
      *samplers = 3;
      return kThreePlane;
    case kCopyOnePlaneMatrix:
      return kOnePlane;
    case kCopyExternal:
      return kExternal;
    default:
      *samplers = 0;
      return nullptr;
  }
}

// The corner order's two triangles.
const GLushort kQuadIndices[6] = {0, 1, 3, 0, 3, 2};

}  // namespace

void GLCopyProgramSet::reset() {
  for (Kind& k : kinds_) {
    k.samplers = 0;
    k.pos = k.tex0 = k.proj = k.mat = -2;
    for (GLint& s : k.sampler) s = -2;
    std::memset(k.lastProjection, 0, sizeof k.lastProjection);
    k.lastMatrix = GLColourMatrix{};
    k.lastBlackLevel = 0;
    k.lastUnit = -1;
    k.failureLogged = false;
  }
}

void GLCopyProgramSet::release() {
  for (Kind& k : kinds_) k.program.reset();
  reset();
}

GLuint GLCopyProgramSet::program(int32_t kind) {
  if (!valid(kind)) return 0;
  Kind& k = kinds_[kind];
  if (k.program) return k.program->program();
  int32_t samplers = 0;
  const char* fragment = fragmentSource(kind, &samplers);
  if (!fragment) return 0;
  if (kind == kCopyPlain || kind == kCopyPlainSecond || kind == kCopyPlainThird) {
    for (int32_t plain : {kCopyPlain, kCopyPlainSecond, kCopyPlainThird}) kinds_[plain].samplers = 1;
  } else {
    k.samplers = samplers;
  }
  auto made = std::make_unique<GlShaderProgram>();
  made->setSources(kVertex, fragment);
  if (!made->compileAndLinkProgram({})) {
    // The program object goes with whatever of it was made; the next request tries again.
    if (!k.failureLogged) {
      k.failureLogged = true;
      host::logf(1, "GL: copy program %d does not build: %s", int(kind), made->log().c_str());
    }
    return 0;
  }
  k.program = std::move(made);
  return k.program->program();
}

void GLCopyProgramSet::uniformMatrix(const GLColourMatrix& record, int32_t blackLevel, float out[16]) {
  for (int32_t column = 0; column < 3; column++) {
    for (int32_t row = 0; row < 3; row++) out[column * 4 + row] = record.matrix[row * 3 + column];
    out[column * 4 + 3] = 0;
  }
  out[12] = -float(blackLevel) / 256.0f;
  out[13] = -0.5f;
  out[14] = -0.5f;
  out[15] = 0;
}

void GLCopyProgramSet::drawQuad(const float projection[4], const GLQuadVertex vertices[4],
                                const GLColourMatrix* matrix, uint32_t flags, int32_t kind,
                                int32_t blackLevel) {
  const GLuint prog = program(kind);
  if (!prog) return;
  const GLFunctions& g = gl();
  Kind& k = kinds_[kind];
  if (k.pos == -2) k.pos = g.glGetAttribLocation(prog, "pos");
  if (k.tex0 == -2) k.tex0 = g.glGetAttribLocation(prog, "tex0");
  if (k.proj == -2) k.proj = g.glGetUniformLocation(prog, "proj");
  if (k.mat == -2) k.mat = g.glGetUniformLocation(prog, "mat");
  g.glUseProgram(prog);
  // The vertices are client memory: no buffer may be bound for the pointers and the indices.
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (k.pos >= 0) {
    g.glVertexAttribPointer(GLuint(k.pos), 2, GL_FLOAT, GL_FALSE, sizeof(GLQuadVertex), &vertices[0].x);
    g.glEnableVertexAttribArray(GLuint(k.pos));
  }
  if (k.tex0 >= 0) {
    g.glVertexAttribPointer(GLuint(k.tex0), 2, GL_FLOAT, GL_FALSE, sizeof(GLQuadVertex), &vertices[0].u);
    g.glEnableVertexAttribArray(GLuint(k.tex0));
  }
  if (std::memcmp(projection, k.lastProjection, sizeof k.lastProjection) != 0) {
    std::memcpy(k.lastProjection, projection, sizeof k.lastProjection);
    if (k.proj >= 0) g.glUniform4f(k.proj, projection[0], projection[1], projection[2], projection[3]);
  }
  if (matrix && k.mat >= 0 &&
      (std::memcmp(matrix, &k.lastMatrix, sizeof k.lastMatrix) != 0 || blackLevel != k.lastBlackLevel)) {
    k.lastMatrix = *matrix;
    k.lastBlackLevel = blackLevel;
    float m[16];
    uniformMatrix(*matrix, blackLevel, m);
    g.glUniformMatrix4fv(k.mat, 1, GL_FALSE, m);
  }
  for (int32_t i = 0; i < k.samplers && i < 4; i++) {
    if (k.sampler[i] == -2) {
      const char name[3] = {'s', char('0' + i), 0};
      k.sampler[i] = g.glGetUniformLocation(prog, name);
    }
    if (i != k.lastUnit) {
      if (k.sampler[i] >= 0) g.glUniform1i(k.sampler[i], i);
      k.lastUnit = i;
    }
  }
  if (flags & kCopyBlend) {
    g.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    g.glEnable(GL_BLEND);
  } else {
    g.glDisable(GL_BLEND);
  }
  g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuadIndices);
}

}  // namespace coreplayer
