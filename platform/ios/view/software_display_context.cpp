// The software display context: its surface (framebuffer, renderbuffer on the layer, the stage texture), the
// canvas it replaces on a resize, and the present of one frame.
#include "platform/ios/view/software_display_context.h"

#include <algorithm>

#include "diag/telemetry.h"
#include "natives/events/view/software_video_plane.h"
#include "natives/events/view/view.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/eagl_layer.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/ios/view/software_canvas.h"
#include "player/core/player/core_player.h"

namespace ios {

using namespace host::gfx;

namespace {
// The stage canvas: a software canvas (0x100) that uploads on flush (0x800), with the family's 0x4000.
constexpr int32_t kStageCanvasFlags = 0x4900;
}  // namespace

int32_t textureSizeFor(int32_t n) {
  int32_t size = 1;
  while (size < n && size < (1 << 30)) size <<= 1;
  return size;
}

SoftwareDisplayContext::SoftwareDisplayContext(coreplayer::View* view, int32_t width, int32_t height,
                                               uint32_t pixelFormat, std::shared_ptr<EAGLContext> context,
                                               std::shared_ptr<EAGLLayer> layer)
    : DisplayContext(view),
      view_(view),
      context_(std::move(context)),
      layer_(std::move(layer)),
      owner_(std::this_thread::get_id()) {
  canvas_ = std::make_unique<SoftwareCanvas>(view, width, height, pixelFormat, kStageCanvasFlags, this);
  setUpSurface(width, height);
}

SoftwareDisplayContext::~SoftwareDisplayContext() {
  canvas_.reset();
  releaseSurface();
  if (context_ && EAGLContext::currentContext() == context_) EAGLContext::setCurrentContext(nullptr);
  context_.reset();
}

bool SoftwareDisplayContext::targetFits(int32_t width, int32_t height) {
  return canvas_->width() == width && canvas_->height() == height;
}

int32_t SoftwareDisplayContext::targetWidth() const {
  return canvas_->width();
}

int32_t SoftwareDisplayContext::targetHeight() const {
  return canvas_->height();
}

coreplayer::Canvas* SoftwareDisplayContext::stageSurface() {
  return canvas_.get();
}

bool SoftwareDisplayContext::initialize() {
  return context_ && canvas_->initialize();
}

void SoftwareDisplayContext::release() {
  canvas_->releaseContext();
}

std::unique_ptr<coreplayer::Canvas> SoftwareDisplayContext::createCanvas(int32_t width, int32_t height,
                                                                         uint32_t format, int32_t flags) {
  if (!(flags & kCanvasSoftware)) return nullptr;
  auto made = std::make_unique<SoftwareCanvas>(view_, width, height, format, flags, nullptr);
  if (!made->initialize()) return nullptr;
  return made;
}

void SoftwareDisplayContext::setUpSurface(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  textureWidth_ = textureSizeFor(width);
  textureHeight_ = textureSizeFor(height);
  const float u = float(width) / float(textureWidth_);
  const float v = float(height) / float(textureHeight_);
  const float coordinates[8] = {0, 0, u, 0, 0, v, u, v};
  std::copy(coordinates, coordinates + 8, texCoords_);
  if (!context_ || !EAGLContext::setCurrentContext(context_)) return;

  const GLFunctions& g = gl();
  if (layer_) {
    layer_->setOpaque(true);
    layer_->setDrawableProperties(EAGLDrawableProperties{false, kEAGLColorFormatRGBA8});
  }
  g.glGenFramebuffersOES(1, &framebuffer_);
  g.glGenRenderbuffersOES(1, &renderbuffer_);
  g.glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  g.glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
  g.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 renderbuffer_);
  context_->renderbufferStorage(GL_RENDERBUFFER, layer_);
  GLint w = 0;
  GLint h = 0;
  g.glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
  g.glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
  renderbufferWidth_ = w;
  renderbufferHeight_ = h;
  g.glDisable(GL_BLEND);

  g.glGenTextures(1, &texture_);
  g.glBindTexture(GL_TEXTURE_2D, texture_);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 nullptr);
  g.glViewport(0, 0, renderbufferWidth_, renderbufferHeight_);
}

void SoftwareDisplayContext::releaseSurface() {
  if (!context_ || !EAGLContext::setCurrentContext(context_)) return;
  const GLFunctions& g = gl();
  if (underlayTexture_) {
    g.glDeleteTextures(1, &underlayTexture_);
    underlayTexture_ = 0;
    underlayTextureWidth_ = underlayTextureHeight_ = 0;
  }
  if (texture_) {
    g.glBindTexture(GL_TEXTURE_2D, 0);
    g.glDeleteTextures(1, &texture_);
    texture_ = 0;
  }
  if (framebuffer_) {
    g.glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    g.glDeleteFramebuffersOES(1, &framebuffer_);
    framebuffer_ = 0;
  }
  if (renderbuffer_) {
    g.glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    g.glDeleteRenderbuffersOES(1, &renderbuffer_);
    renderbuffer_ = 0;
  }
}

bool SoftwareDisplayContext::resize(int32_t width, int32_t height) {
  const uint32_t format = canvas_->format();
  canvas_.reset();
  canvas_ = std::make_unique<SoftwareCanvas>(view_, width, height, format, kStageCanvasFlags, this);
  {
    // Rows kept for the old canvas mean nothing for the new one.
    std::lock_guard<std::mutex> hold(keptLock_);
    keptTop_ = keptBottom_ = 0;
  }
  releaseSurface();
  setUpSurface(width, height);
  return canvas_->initialize();
}

void SoftwareDisplayContext::keepDirtyRows(int32_t top, int32_t bottom) {
  std::lock_guard<std::mutex> hold(keptLock_);
  if (keptBottom_ <= keptTop_) {
    keptTop_ = top;
    keptBottom_ = bottom;
  } else {
    keptTop_ = std::min(keptTop_, top);
    keptBottom_ = std::max(keptBottom_, bottom);
  }
}

void SoftwareDisplayContext::uploadKeptRows() {
  int32_t top;
  int32_t bottom;
  {
    std::lock_guard<std::mutex> hold(keptLock_);
    top = keptTop_;
    bottom = std::min(keptBottom_, canvas_->height());
    keptTop_ = keptBottom_ = 0;
  }
  if (bottom <= top || !canvas_->pixels()) return;
  gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, canvas_->width(), bottom - top, GL_BGRA, GL_UNSIGNED_BYTE,
                       canvas_->pixels() + int64_t{canvas_->getRowBytes()} * top);
}

void SoftwareDisplayContext::drawPicture(const uint8_t* bgra, int32_t width, int32_t height,
                                         int32_t bytesPerRow, const double* part, const double* pixels) {
  if (!bgra || width <= 0 || height <= 0 || bytesPerRow < width * 4) return;
  const GLFunctions& g = gl();
  const int32_t textureWidth = textureSizeFor(width), textureHeight = textureSizeFor(height);
  if (!underlayTexture_) {
    g.glGenTextures(1, &underlayTexture_);
    underlayTextureWidth_ = underlayTextureHeight_ = 0;
  }
  g.glBindTexture(GL_TEXTURE_2D, underlayTexture_);
  if (textureWidth != underlayTextureWidth_ || textureHeight != underlayTextureHeight_) {
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   nullptr);
    underlayTextureWidth_ = textureWidth;
    underlayTextureHeight_ = textureHeight;
  }
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (bytesPerRow == width * 4) {
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
  } else {
    for (int32_t row = 0; row < height; ++row)
      g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                        bgra + int64_t{bytesPerRow} * row);
  }
  // The picture's last column and row again just beyond it, so that filtering at its edges blends with
  // nothing outside it.
  if (width < textureWidth) {
    std::vector<uint8_t> column(size_t(height) * 4);
    for (int32_t row = 0; row < height; ++row)
      std::copy_n(bgra + int64_t{bytesPerRow} * row + int64_t{width - 1} * 4, 4,
                  column.data() + size_t(row) * 4);
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, width, 0, 1, height, GL_BGRA, GL_UNSIGNED_BYTE, column.data());
  }
  if (height < textureHeight)
    g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height, width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                      bgra + int64_t{bytesPerRow} * (height - 1));
  // The part's corners in the framebuffer (y up), in the strip's order: top left, top right, bottom left,
  // bottom right; the picture's first row at the top.
  const float x0 = float(part[0] * 2 - 1), x1 = float(part[2] * 2 - 1);
  const float y0 = float(1 - part[1] * 2), y1 = float(1 - part[3] * 2);
  const float vertices[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
  const float u0 = float(pixels[0] / textureWidth), u1 = float(pixels[2] / textureWidth);
  const float v0 = float(pixels[1] / textureHeight), v1 = float(pixels[3] / textureHeight);
  const float coordinates[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
  g.glVertexPointer(3, GL_FLOAT, 0, vertices);
  g.glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
  g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

int32_t SoftwareDisplayContext::stageVideoRects(coreplayer::SRECT* out, int32_t max) const {
  int32_t n = 0;
  for (const auto& record : view_->stageVideos())
    if (n < max && record->plane && !record->deviceViewport.isEmpty()) out[n++] = record->deviceViewport;
  return n;
}

bool SoftwareDisplayContext::drawUnderlays() {
  bool drawn = false;
  if (underlaySource_) {
    std::vector<StageUnderlay> pictures;
    underlaySource_(&pictures);
    for (const StageUnderlay& u : pictures) {
      const double part[4] = {u.x, u.y, u.x + u.width01, u.y + u.height01};
      const double pixels[4] = {0, 0, double(u.width), double(u.height)};
      drawPicture(u.bgra, u.width, u.height, u.bytesPerRow, part, pixels);
      drawn = true;
    }
  }
  // The View's software video plane: the shown part of its current frame over its destination.
  const auto* plane = dynamic_cast<const coreplayer::SoftwareVideoPlane*>(view_->softwareVideoPlane());
  const coreplayer::SoftwareVideoPlane::FrameSurface* frame =
      plane && plane->visible() && plane->placed() ? plane->slot(plane->currentSlot()) : nullptr;
  if (frame && frame->width > 0 && frame->height > 0 && width_ > 0 && height_ > 0 &&
      frame->pixels.size() >= size_t(frame->width) * size_t(frame->height)) {
    const coreplayer::SRECT& to = plane->destination();
    const coreplayer::SRECT& from = plane->source();
    const double part[4] = {double(to.xmin) / width_, double(to.ymin) / height_, double(to.xmax) / width_,
                            double(to.ymax) / height_};
    const double pixels[4] = {double(from.xmin), double(from.ymin), double(from.xmax), double(from.ymax)};
    drawPicture(reinterpret_cast<const uint8_t*>(frame->pixels.data()), frame->width, frame->height,
                frame->width * 4, part, pixels);
    drawn = true;
  }
  return drawn;
}

void SoftwareDisplayContext::present() {
  TelemetrySpanScope span(".rend.screen", view_->player()->telemetryObject(), true);
  if (!context_ || !EAGLContext::setCurrentContext(context_)) return;
  const GLFunctions& g = gl();
  uploadKeptRows();
  g.glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  g.glClearColor(0, 0, 0, 1);
  g.glClear(GL_COLOR_BUFFER_BIT);
  g.glEnableClientState(GL_VERTEX_ARRAY);
  g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  g.glMatrixMode(GL_MODELVIEW);
  g.glLoadIdentity();
  g.glEnable(GL_TEXTURE_2D);
  // What shows through the stage goes first; the stage's pixels are premultiplied.
  const bool below = drawUnderlays();
  g.glBindTexture(GL_TEXTURE_2D, texture_);
  if (below) {
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  g.glVertexPointer(3, GL_FLOAT, 0, vertices_);
  g.glTexCoordPointer(2, GL_FLOAT, 0, texCoords_);
  g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (below) g.glDisable(GL_BLEND);
  g.glDisableClientState(GL_VERTEX_ARRAY);
  g.glDisableClientState(GL_TEXTURE_COORD_ARRAY);

  g.glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  const GLenum discard[1] = {GL_DEPTH_ATTACHMENT};
  g.glDiscardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, discard);
  g.glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
  context_->presentRenderbuffer(GL_RENDERBUFFER);
  g.glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
  g.glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
}

}  // namespace ios
