// Blend modes drawn from a copy of the destination. Fixed-function blending cannot express multiply over a
// translucent destination, screen, lighten, darken, difference, overlay or hardlight; without framebuffer
// fetch the pixels a draw can reach are copied into a texture of the renderer before each draw call, and the
// fragment program blends the source with them by the software renderer's arithmetic (integer levels, its
// divisions by 255 and their rounding), with GL blending off. A multisampled target cannot be copied from:
// its pixels are resolved into the texture by a framebuffer blit, and the program's colour goes to the
// samples the draw covers; where the GL has no blit, its draws keep the fixed-function approximation (the
// key's fixed-blend bit). The same target features give a multisampled target's draws the clip discard
// where the GL's scissor is not exact there.
#include <algorithm>
#include <cmath>
#include <string>

#include "render/gl/device/gl_display_context.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

constexpr int32_t kFragment = 1;
constexpr GLenum kSamples = 0x80A9;  // GL_SAMPLES

// The copy texture grows in steps, so that a run of slightly larger draws does not remake it each time.
constexpr int32_t kDestinationStep = 64;

int32_t roundUp(int32_t v, int32_t step) {
  return (v + step - 1) / step * step;
}

}  // namespace

bool GLRenderer::blendsThroughDestination(int32_t mode) const {
  if (framebufferFetch_) return false;
  return (mode >= 3 && mode <= 7) || mode == 13 || mode == 14;
}

int32_t GLRenderer::targetSamples() const {
  GLint samples = 0;
  gl().glGetIntegerv(kSamples, &samples);
  return samples > 1 ? samples : 0;
}

uint32_t GLRenderer::targetFeatures(int32_t mode) const {
  const IGPURenderInterface* ri = context_ ? context_->renderInterface() : nullptr;
  const bool destination = blendsThroughDestination(mode);
  const bool clip = ri && !ri->multisampleScissorExact && context_->scissorPixels();
  if ((!destination && !clip) || targetSamples() == 0) return 0;
  uint32_t features = clip ? kKeyClipDiscard : 0;
  if (destination && !glExtensionEntryPoints().blitFramebuffer) features |= kKeyFixedBlend;
  return features;
}

void GLRenderer::applyClipBox(uint32_t features) {
  if (!(features & kKeyClipDiscard)) return;
  const int32_t* s = context_->scissorPixels();
  const float box[4] = {float(s[0]), float(s[1]), float(s[0] + s[2]), float(s[1] + s[3])};
  currentProgram_->setUniform4fv("u_clipBox", box, 1);
}

void GLRenderer::applyDrawBlend(int32_t mode, uint32_t features) {
  applyClipBox(features);
  destinationProgram_ = nullptr;
  if (!blendsThroughDestination(mode) || (features & kKeyFixedBlend)) {
    applyBlendMode(mode);
    return;
  }
  if (blendEnabled_) {
    gl().glDisable(GL_BLEND);
    blendEnabled_ = false;
  }
  destinationProgram_ = currentProgram_;
  destinationHinted_ = false;
}

void GLRenderer::hintDestination(const GLRectF& r) {
  // Target units of the copy and set-up programs (rows down when flipped) to framebuffer pixels.
  const RenderTargetState* t = currentTarget();
  if (!destinationProgram_ || !t) return;
  const float tw = float(std::max(t->targetWidth(), 1)), th = float(std::max(t->targetHeight(), 1));
  const SRECT& vp = context_->viewport();
  const float sx = float(vp.xmax - vp.xmin) / tw, sy = float(vp.ymax - vp.ymin) / th;
  float y0 = r.ymin, y1 = r.ymax;
  if (flipY_) {
    y0 = th - r.ymax;
    y1 = th - r.ymin;
  }
  const float x0 = std::min(r.xmin, r.xmax), x1 = std::max(r.xmin, r.xmax);
  destinationHint_ = {int32_t(std::floor(float(vp.xmin) + x0 * sx)),
                      int32_t(std::ceil(float(vp.xmin) + x1 * sx)),
                      int32_t(std::floor(float(vp.ymin) + std::min(y0, y1) * sy)),
                      int32_t(std::ceil(float(vp.ymin) + std::max(y0, y1) * sy))};
  destinationHinted_ = true;
}

void GLRenderer::hintDestinationUnits(const SRECT& r) {
  const RenderTargetState* t = currentTarget();
  if (!t || r.isEmpty()) return;
  const float units = float(quality_) / float(std::max(t->supersample, 1));
  if (!(units > 0)) return;
  hintDestination({std::floor(float(r.xmin) / units) - 1, std::ceil(float(r.xmax) / units) + 1,
                   std::floor(float(r.ymin) / units) - 1, std::ceil(float(r.ymax) / units) + 1});
}

void GLRenderer::copyDestination() {
  const GLFunctions& g = gl();
  SRECT box = context_->viewport();
  if (const int32_t* s = context_->scissorPixels())
    box = SRECT::intersect(box, {s[0], s[0] + s[2], s[1], s[1] + s[3]});
  if (destinationHinted_) box = SRECT::intersect(box, destinationHint_);
  box = SRECT::intersect(box, {0, formats_.maxTextureSize > 0 ? formats_.maxTextureSize : box.xmax, 0,
                               formats_.maxTextureSize > 0 ? formats_.maxTextureSize : box.ymax});
  if (box.isEmpty()) return;
  // A multisampled target is resolved into the texture at the same place (a blit's rectangles are equal),
  // any other copied to its corner.
  const bool resolve = targetSamples() > 0;
  const int32_t w = resolve ? box.xmax : box.xmax - box.xmin, h = resolve ? box.ymax : box.ymax - box.ymin;
  g.glActiveTexture(GL_TEXTURE0 + GLenum(kDestinationUnit));
  if (!destinationTexture_ || w > destinationWidth_ || h > destinationHeight_) {
    if (destinationTexture_) g.glDeleteTextures(1, &destinationTexture_);
    destinationWidth_ = std::max(destinationWidth_, roundUp(w, kDestinationStep));
    destinationHeight_ = std::max(destinationHeight_, roundUp(h, kDestinationStep));
    if (formats_.maxTextureSize > 0) {
      destinationWidth_ = std::min(destinationWidth_, formats_.maxTextureSize);
      destinationHeight_ = std::min(destinationHeight_, formats_.maxTextureSize);
    }
    g.glGenTextures(1, &destinationTexture_);
    g.glBindTexture(GL_TEXTURE_2D, destinationTexture_);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, destinationWidth_, destinationHeight_, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    g.glBindTexture(GL_TEXTURE_2D, destinationTexture_);
  }
  if (resolve) {
    resolveDestination(box);
  } else {
    g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, box.xmin, box.ymin, w, h);
  }
  g.glActiveTexture(GL_TEXTURE0);
  const float sx = 1.0f / float(destinationWidth_), sy = 1.0f / float(destinationHeight_);
  const float map[4] = {sx, sy, resolve ? 0 : -float(box.xmin) * sx, resolve ? 0 : -float(box.ymin) * sy};
  destinationProgram_->setUniform4fv("u_destinationMap", map, 1);
  destinationCopies_++;
}

void GLRenderer::resolveDestination(const SRECT& box) {
  const GLFunctions& g = gl();
  GLint drawn = 0;
  g.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawn);
  if (!destinationFramebuffer_) g.glGenFramebuffers(1, &destinationFramebuffer_);
  g.glBindFramebuffer(GL_FRAMEBUFFER, destinationFramebuffer_);
  g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destinationTexture_, 0);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
  glExtensionEntryPoints().blitFramebuffer(box.xmin, box.ymin, box.xmax, box.ymax, box.xmin, box.ymin,
                                           box.xmax, box.ymax, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  g.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(drawn));
}

void GLRenderer::releaseDestinationTexture() {
  if (destinationFramebuffer_) gl().glDeleteFramebuffers(1, &destinationFramebuffer_);
  destinationFramebuffer_ = 0;
  if (destinationTexture_) gl().glDeleteTextures(1, &destinationTexture_);
  destinationTexture_ = 0;
  destinationWidth_ = destinationHeight_ = 0;
  destinationProgram_ = nullptr;
}

void GLRenderer::emitDestinationBlend(GlslShaderBuilder& b, uint32_t mode) const {
  b.appendDeclarations(
      kFragment,
      "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define BLEND_P highp\n#else\n#define BLEND_P mediump\n#endif\n"
      "uniform sampler2D u_destination;\nuniform BLEND_P vec4 u_destinationMap;\n"
      "BLEND_P vec3 d255(BLEND_P vec3 x) { return floor((x + floor(x / 256.0) + 1.0) / 256.0); }\n"
      "BLEND_P float d255(BLEND_P float x) { return floor((x + floor(x / 256.0) + 1.0) / 256.0); }\n");
  b.addSamplerBinding(kDestinationUnit, "u_destination", true);
  // Premultiplied levels 0 to 255 of the source and of the destination under the fragment.
  std::string body =
      "BLEND_P vec4 bs = floor(clamp(cur_color, 0.0, 1.0) * 255.0 + 0.5);\n"
      "BLEND_P vec4 bd = floor(texture2D(u_destination, gl_FragCoord.xy * u_destinationMap.xy + "
      "u_destinationMap.zw) * 255.0 + 0.5);\n"
      "BLEND_P vec3 S = bs.rgb;\nBLEND_P vec3 D = bd.rgb;\nBLEND_P float sa = bs.a;\nBLEND_P float da = "
      "bd.a;\n"
      "BLEND_P vec3 br;\n";
  switch (mode) {
    case 3:
      body += "br = d255((255.0 - sa) * D + (D - da + 255.0) * S);\n";
      break;
    case 4:
      body += "br = d255(S * 255.0 + D * (255.0 - S));\n";
      break;
    case 5:
    case 6:
      body += std::string("br = ") + (mode == 5 ? "max" : "min") +
              "(S + d255((255.0 - sa) * D), D + d255((255.0 - da) * S));\n";
      break;
    case 7:
      body += "br = d255((S + D) * 255.0 - 2.0 * min(S * da, D * sa));\n";
      break;
    default: {
      // Overlay chooses by the destination, hardlight by the source; the upper half rounds up.
      body +=
          "BLEND_P vec3 blo = d255((255.0 - sa) * D + (2.0 * D - da + 255.0) * S);\n"
          "BLEND_P vec3 bx = (sa - S) * da + D * (2.0 * S - sa);\n"
          "BLEND_P vec3 bhi = D + S - floor((bx + floor((bx + 255.0) / 256.0) + 256.0) / 256.0);\n";
      body += mode == 13 ? "br = mix(blo, bhi, vec3(greaterThan(D, vec3(floor(da / 2.0)))));\n"
                         : "br = mix(blo, bhi, vec3(greaterThan(S, vec3(floor(sa / 2.0)))));\n";
      break;
    }
  }
  body +=
      "BLEND_P float boa = da == 255.0 ? 255.0 : sa + d255(da * (255.0 - sa));\n"
      "cur_color = clamp(vec4(br, boa), 0.0, 255.0) / 255.0;\n";
  b.appendBody(kFragment, body.c_str());
}

}  // namespace coreplayer
