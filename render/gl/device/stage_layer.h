// StageLayer: a compositing layer drawn with the stage (video below the display list, Stage3D above it).
// It knows the view it belongs to, the rectangle of its content (0, width, 0, height) with a flag that tells
// that the content size changed since its owner last looked, and where it sits on the stage, in drawable
// pixels (x0, x1, y0, y1 with y growing downwards). The display context draws it through `frame`, or lets it
// draw itself.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"
#include "player/core/player/display_context.h"
#include "render/gl/device/gl_copy_programs.h"

namespace coreplayer {

class StageLayer {
 public:
  explicit StageLayer(DisplayView* view = nullptr) : view_(view) {}
  virtual ~StageLayer() = default;
  StageLayer(const StageLayer&) = delete;
  StageLayer& operator=(const StageLayer&) = delete;

  virtual bool isEmpty() const { return false; }
  // True when the layer draws itself (answers that it drew).
  virtual bool drawsItself() const { return false; }
  virtual bool hasNewContent() const { return false; }
  // The texture to draw, its stage rectangle and content rectangle, the texture-coordinate scale, its copy
  // kind and colour matrix; false when there is nothing to draw now.
  struct Frame {
    host::gfx::GLuint texture = 0;
    SRECT stage;
    SRECT content;
    float scaleU = 1, scaleV = 1;
    int32_t kind = kCopyPlain;
    const GLColourMatrix* matrix = nullptr;
    int32_t blackLevel = 0;
  };
  virtual bool frame(Frame* out) = 0;
  // The stage's update of its layers once a frame; true when the layer is ready.
  virtual bool update() { return true; }

  DisplayView* view() const { return view_; }
  const SRECT& contentRect() const { return content_; }
  bool contentChanged() const { return contentChanged_; }
  void clearContentChanged() { contentChanged_ = false; }
  const SRECT& stageRect() const { return stage_; }
  void setStageRect(const SRECT& r) { stage_ = r; }
  // A new content size: the content rectangle becomes (0, width, 0, height), marked changed, and the
  // layer's own rectangles follow (`rectanglesChanged`). An unchanged size changes nothing.
  void setContentSize(int32_t width, int32_t height) {
    if (content_ == SRECT{0, width, 0, height}) return;
    setContentRect(SRECT{0, width, 0, height});
    rectanglesChanged();
  }

 protected:
  void setContentRect(const SRECT& r) {
    content_ = r;
    contentChanged_ = true;
  }
  virtual void rectanglesChanged() {}

 private:
  DisplayView* view_;
  SRECT content_{0, 0, 0, 0};
  bool contentChanged_ = false;
  SRECT stage_{0, 0, 0, 0};
};

}  // namespace coreplayer
