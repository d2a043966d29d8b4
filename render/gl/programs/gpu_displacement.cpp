// The displacement map filter's pass: set-up (program id, margins of the colour mode, the map's texture
// matrix), program text and uniforms; and the map bitmap's texture.
#include "render/gl/programs/gpu_displacement.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/gl/renderer/texture_formats.h"
#include "render/soft/colour_math.h"
#include "render/stage3d/gl_shader_program.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

namespace {

constexpr int32_t kMapVertex = 0;
constexpr int32_t kMapFragment = 1;
constexpr int32_t kMapUnit = 2;

// The key code of a channel letter (0 none, then r, g, b, a).
uint32_t letterCode(char c) {
  return c == 'r' ? 1 : c == 'g' ? 2 : c == 'b' ? 3 : c == 'a' ? 4 : 0;
}

}  // namespace

// ---- the filter

char GPUDisplacementFilter::channelLetter(int32_t component, bool swapRedBlue) {
  switch (component) {
    case 1:
      return swapRedBlue ? 'b' : 'r';
    case 2:
      return 'g';
    case 4:
      return swapRedBlue ? 'r' : 'b';
    case 8:
      return 'a';
    default:
      return 0;
  }
}

int32_t GPUDisplacementFilter::passCount() {
  const uint32_t a = filter_.color >> 24;
  colorPremultiplied_ = a << 24 | (multiplyArgbByAlpha(filter_.color, a) & 0xFFFFFF);
  if (!filter_.scanned) filter_.scanMap();
  return 1;
}

void GPUDisplacementFilter::setupPass(int32_t, const float c[4], FilterPass* p) {
  const float w = c[2] - c[0], h = c[3] - c[1];
  margins_[0] = margins_[1] = 0;
  SBitmapCore* map = filter_.map();
  if (map && !map_) map_ = std::make_unique<GLBitmapTexture>(renderer_);
  const bool uploaded = map && map_->upload(*map);
  swap_ = uploaded && (map_->sourceKind() & kSourceSwapsRedBlue) != 0;
  const char lx = channelLetter(filter_.componentX, swap_), ly = channelLetter(filter_.componentY, swap_);
  nothing_ = !uploaded || (!lx && !ly);
  if (nothing_) {
    copyPass(c, 0x110, p);
    return;
  }
  // The program is keyed by the letters it reads (the components' own bits would overlap: component x 8
  // and component y 1 set the same bit) and by the mode, any mode above 3 as one.
  const uint32_t mode = filter_.mode >= 0 && filter_.mode <= 3 ? uint32_t(filter_.mode) : 4;
  p->programId = letterCode(lx) << 19 | letterCode(ly) << 22 | mode << 25 | 0x110 | (swap_ ? 0x40000000 : 0);
  float s[4] = {c[0], c[1], c[2], c[3]};
  float d[4] = {0, 0, w, h};
  if (filter_.mode == kDisplaceColor) {
    margins_[0] = std::fabs(std::trunc(filter_.scaleX * scaleX_ * float(filter_.maxX) / 256));
    margins_[1] = std::fabs(std::trunc(filter_.scaleY * scaleY_ * float(filter_.maxY) / 256));
    s[0] -= margins_[0];
    s[1] -= margins_[1];
    s[2] += margins_[0];
    s[3] += margins_[1];
    d[2] += 2 * margins_[0];
    d[3] += 2 * margins_[1];
    p->offset[0] = -margins_[0];
    p->offset[1] = -margins_[1];
  }
  std::copy(s, s + 4, p->source);
  std::copy(d, d + 4, p->destination);
  p->output = {0, int32_t(std::rint(d[2])), 0, int32_t(std::rint(d[3]))};
  p->filtering = 1;
  // The map's pixels over the destination: its top-left corner lies at the map point of the input (scaled
  // as the draw is). The map texture holds its top row first; under flip-y the destination's rows run
  // upwards.
  const float mw = float(map_->sourceWidth()) * scaleX_, mh = float(map_->sourceHeight()) * scaleY_;
  const float mx = margins_[0], my = margins_[1];
  mapMatrix_[0] = d[2] / mw;
  mapMatrix_[1] = d[3] / mh;
  mapMatrix_[2] = -(mx + scaleX_ * float(filter_.mapPointX)) / mw;
  mapMatrix_[3] = -(my + scaleY_ * float(filter_.mapPointY)) / mh;
  if (renderer_->flipY()) {
    mapMatrix_[1] = -mapMatrix_[1];
    mapMatrix_[3] = (d[3] - my - scaleY_ * float(filter_.mapPointY)) / mh;
  }
}

void GPUDisplacementFilter::writePassFragment(int32_t, GlslShaderBuilder& b) {
  if (nothing_) return;
  const char lx = channelLetter(filter_.componentX, swap_), ly = channelLetter(filter_.componentY, swap_);
  b.appendDeclarations(kMapVertex, "varying vec2 v_texCoord2;\nuniform mat4 u_textureMatrix2;\n");
  b.appendBody(kMapVertex, "v_texCoord2 = (u_textureMatrix2 * vec4(a_position,0.0,1.0) ).xy;\n");
  b.appendDeclarations(kMapFragment,
                       "varying vec2 v_texCoord2;\nuniform sampler2D u_displacement;\nuniform vec4 "
                       "u_imageBounds;\nuniform vec4 u_boundsScale;\nuniform vec2 u_scale;\n");
  b.addSamplerBinding(kMapUnit, "u_displacement", true);
  b.appendBody(
      kMapFragment,
      "vec4 rawdisp = texture2D(u_displacement,v_texCoord2);\nvec2 disp;\nvec2 scale = u_scale;\n"
      "if( v_texCoord2.x>=1.0 ||  v_texCoord2.x<=0.0 || v_texCoord2.y>=1.0 ||  v_texCoord2.y<=0.0) \n"
      "  scale=vec2(0.0,0.0);\n");
  char line[96];
  if (lx) {
    std::snprintf(line, sizeof line, "disp.x = v_texCoord.x + ((rawdisp.%c-0.5) * scale.x);\n", lx);
    b.appendBody(kMapFragment, line);
  } else {
    b.appendBody(kMapFragment, "disp.x = v_texCoord.x;\n");
  }
  if (ly) {
    std::snprintf(line, sizeof line, "disp.y = v_texCoord.y + ((rawdisp.%c-0.5) * scale.y);\n", ly);
    b.appendBody(kMapFragment, line);
  } else {
    b.appendBody(kMapFragment, "disp.y = v_texCoord.y;\n");
  }
  static constexpr const char* kOutside =
      "if( disp.x>=u_imageBounds.z ||  disp.x<u_imageBounds.x ||    disp.y>=u_imageBounds.w ||  "
      "disp.y<u_imageBounds.y) \n";
  // Samples stay half a texel inside the image: a linear sample on its edge would blend in the texel beyond
  // it, which belongs to whatever else the texture holds.
  b.appendDeclarations(kMapFragment, "uniform vec4 u_sampleBounds;\n");
  const char* sample =
      "cur_color = texture2D(u_texture,clamp(disp.xy,u_sampleBounds.xy,u_sampleBounds.zw));\n";
  switch (filter_.mode) {
    case kDisplaceWrap:
      // Wrapped into the image's rectangle, which need not start at the texture's corner.
      b.appendBody(kMapFragment,
                   "disp.xy = disp.xy-u_imageBounds.xy;\ndisp.xy *= u_boundsScale.xy;\n"
                   "disp.xy = disp.xy-floor(disp.xy);\ndisp.xy = disp.xy*u_boundsScale.zw ;\n"
                   "disp.xy = disp.xy+u_imageBounds.xy;\n");
      b.appendBody(kMapFragment, sample);
      break;
    case kDisplaceClamp:
      b.appendBody(kMapFragment, "disp.xy = clamp(disp.xy,u_imageBounds.xy,u_imageBounds.zw);\n");
      b.appendBody(kMapFragment, sample);
      break;
    case kDisplaceIgnore:
      b.appendBody(kMapFragment, kOutside);
      b.appendBody(kMapFragment, "  disp.xy=v_texCoord.xy;\n");
      b.appendBody(kMapFragment, sample);
      break;
    case kDisplaceColor:
      b.appendDeclarations(kMapFragment, "uniform vec4 u_constColor;\n");
      b.appendBody(kMapFragment, sample);
      b.appendBody(kMapFragment, kOutside);
      b.appendBody(kMapFragment, "  cur_color=u_constColor;\n");
      break;
    default:
      break;
  }
}

void GPUDisplacementFilter::setPassUniforms(int32_t, const FilterPass& p, GlShaderProgram& program, float,
                                            float, float du, float dv) {
  if (nothing_) return;
  map_->bindSource(renderer_, kMapUnit, 0, 0);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  m[0] = mapMatrix_[0];
  m[5] = mapMatrix_[1];
  m[12] = mapMatrix_[2];
  m[13] = mapMatrix_[3];
  program.setUniformMatrix4("u_textureMatrix2", m, 1);
  const float scale[2] = {filter_.scaleX * scaleX_ * du,
                          (renderer_->flipY() ? -1 : 1) * filter_.scaleY * scaleY_ * dv};
  program.setUniform2fv("u_scale", scale, 1);
  if (filter_.mode == kDisplaceColor) {
    const uint32_t c = colorPremultiplied_;
    const float cc[4] = {float(c >> 16 & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c & 0xFF) / 255,
                         float(c >> 24) / 255};
    program.setUniform4fv("u_constColor", cc, 1);
  }
  const float mx = margins_[0], my = margins_[1];
  const float* s = p.source;
  const float bounds[4] = {(s[0] + mx) * du, (s[1] + my) * dv, (s[2] - mx) * du, (s[3] - my) * dv};
  program.setUniform4fv("u_imageBounds", bounds, 1);
  const float inside[4] = {bounds[0] + du / 2, bounds[1] + dv / 2, bounds[2] - du / 2, bounds[3] - dv / 2};
  program.setUniform4fv("u_sampleBounds", inside, 1);
  if (filter_.mode == kDisplaceWrap) {
    const float su = bounds[2] - bounds[0], sv = bounds[3] - bounds[1];
    const float boundsScale[4] = {su != 0 ? 1 / su : 0, sv != 0 ? 1 / sv : 0, su, sv};
    program.setUniform4fv("u_boundsScale", boundsScale, 1);
  }
}

void GPUDisplacementFilter::afterPass(int32_t) {
  if (!nothing_) map_->unbindSource(renderer_, kMapUnit);
}

}  // namespace coreplayer
