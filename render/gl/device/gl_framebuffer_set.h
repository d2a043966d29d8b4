// GLFramebufferSet: everything GL needs to draw into one surface and bring the result to its final place:
// up to three framebuffers, the colour, depth, stencil and coverage renderbuffers, up to three colour
// textures, and the resolve steps (blit, multisample resolve, copy to texture, draw with the blit program).
// It is rebuilt on the first bind after its configuration changed. Owners: the screen of a GL display
// context, render textures (from the display context's pool) and the renderer's targets.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/gl_resource.h"
#include "player/movie/geom/srect.h"
#include "render/stage3d/gl_shader_program.h"

namespace coreplayer {

class GLDisplayContext;
class IGPURenderInterface;

class GLFramebufferSet final : public GLResource {
 public:
  enum StepKind : int32_t {
    kStepBlit = 0,
    kStepMultisampleResolve = 1,
    kStepCopyToTexture = 2,
    kStepBlitProgram = 3
  };
  struct Step {
    int32_t kind, read, draw, texture;
  };
  // Renderbuffer slots.
  enum Slot : int32_t {
    kColour = 0,
    kFinal = 1,
    kDepth = 2,
    kStencil = 3,
    kDepthStencil = 4,
    kCoverage = 5,
    kColour2 = 6
  };

  explicit GLFramebufferSet(GLDisplayContext* owner);
  ~GLFramebufferSet() override;

  void release() override;
  bool restore() override { return true; }

  // ---- configuration (each marks the set for rebuild when something changed)
  void configureAsScreen(int32_t width, int32_t height);
  void configureOwnColour(int32_t width, int32_t height);
  void configureOwnerTexture(host::gfx::GLuint texture, int32_t width, int32_t height, bool colourIsTexture);
  void setLevel(int32_t level);
  // A sample count of the probe's modes in place of the level's (0: the level's), for a smoothing layer or
  // a layer over a multisampled target, where the level tables keep off-screen targets single-sampled.
  void setSamples(int32_t samples);
  void setSingleSample(bool on);
  void setDepthAndStencil(bool on);
  void markForRebuild() { rebuild_ = true; }

  // ---- use
  bool bind(const SRECT* viewport, bool setViewport);
  void detach();
  bool attachFinalRenderbuffer(host::gfx::GLuint renderbuffer, bool force);
  bool bindTexture(int32_t unit, int32_t smoothing);
  bool resolve(const SRECT* region);
  bool rebuild();

  // ---- as built
  bool needsRebuild() const { return rebuild_; }
  int32_t framebufferCount() const { return framebuffers_; }
  int32_t textureCount() const { return textures_; }
  int32_t stepCount() const { return steps_; }
  const Step& step(int32_t i) const { return stepList_[i]; }
  int32_t drawnWidth() const { return drawnWidth_; }
  int32_t drawnHeight() const { return drawnHeight_; }
  int32_t renderWidth() const { return renderWidth_; }
  int32_t renderHeight() const { return renderHeight_; }
  int32_t appliedLevel() const { return appliedLevel_; }
  bool appliedSingleSample() const { return appliedSingleSample_; }
  bool isScreenTarget() const { return screen_; }
  host::gfx::GLuint framebuffer(int32_t i) const { return fb_[i]; }
  host::gfx::GLuint blitProgram() const { return blitProgram_ ? blitProgram_->program() : 0; }
  // The blit program, compiled on first use (0 when it does not build).
  host::gfx::GLuint ensureBlitProgram();

 private:
  bool allocateRenderbuffer(int32_t slot, host::gfx::GLenum const* formats, int32_t formatCount,
                            int32_t width, int32_t height, int32_t samples, int32_t coverage, bool exact);
  bool allocateTexture(int32_t index, int32_t width, int32_t height, bool exact);
  bool ownerNeedsColour2() const;
  void drawBlitProgram(const SRECT& area, int32_t textureWidth, int32_t textureHeight);

  GLDisplayContext* owner_;
  IGPURenderInterface* ri_;
  bool rebuild_ = true;
  bool screen_ = false;
  bool colourIsTexture_[2] = {false, false};
  host::gfx::GLuint ownerTexture_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t drawnWidth_ = 0, drawnHeight_ = 0;
  int32_t renderWidth_ = 0, renderHeight_ = 0;
  int32_t level_ = 0, appliedLevel_ = 0;
  int32_t samples_ = 0;
  bool singleSample_ = false, appliedSingleSample_ = false;
  bool depthStencil_ = false, appliedDepthStencil_ = false;
  int32_t framebuffers_ = 0;
  int32_t textures_ = 0;
  int32_t fbTexture_[3] = {-1, -1, -1};
  bool fbColourRenderbuffer_[3] = {false, false, false};
  host::gfx::GLuint fb_[3] = {0, 0, 0};
  host::gfx::GLuint tex_[3] = {0, 0, 0};
  int32_t texWidth_[3] = {0, 0, 0}, texHeight_[3] = {0, 0, 0};
  host::gfx::GLuint rb_[7] = {};
  int32_t rbWidth_[7] = {}, rbHeight_[7] = {}, rbSamples_[7] = {}, rbCoverage_[7] = {};
  int32_t steps_ = 0;
  Step stepList_[4] = {};
  std::unique_ptr<GlShaderProgram> blitProgram_;
  host::gfx::GLint posAttr_ = -1, texAttr_ = -1, img_ = -1;
  bool attaching_ = false;
  bool screenAttached_ = false;
  host::gfx::GLenum lastFilter_ = 0;
};

}  // namespace coreplayer
