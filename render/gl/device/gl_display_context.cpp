// The GL display context: construction and teardown, pixel formats and anti-aliasing, the drawable and the
// screen's framebuffer set, context loss, the frame's GL state cache, clearing, the state reset, the
// present and the compositing layers; then the direct and GPU kinds.
#include "render/gl/device/gl_display_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "diag/telemetry.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/player/core_player.h"
#include "render/gl/device/gl_canvas_texture.h"
#include "render/gl/device/gl_framebuffer_set.h"
#include "render/gl/device/gl_support.h"
#include "render/gl/display/gpu_display_renderer.h"
#include "render/gl/renderer/gl_renderer.h"
#include "render/gl/renderer/render_target.h"
#include "render/gl/video/gl_planar_texture.h"
#include "render/gl/video/gl_video_plane.h"

namespace coreplayer {

using namespace host::gfx;

// ---- pure rules

std::vector<StageDraw> stageDraws(const std::vector<SRECT>& dirty, const SRECT& source,
                                  const SRECT& destination, bool drawableKeepsEarlierFrame) {
  const bool whole = !(source == destination) || dirty.empty() || !drawableKeepsEarlierFrame;
  if (!dirty.empty()) {
    bool touches = false;
    for (const SRECT& r : dirty) touches |= !SRECT::intersect(r, source).isEmpty();
    const bool singleEmpty = dirty.size() == 1 && dirty[0].isEmpty();
    // Nothing changed on the stage: a drawable that keeps its pixels shows the last frame as it is.
    if ((!touches || singleEmpty) && drawableKeepsEarlierFrame) return {};
  }
  if (whole) return {StageDraw{source, destination}};
  std::vector<StageDraw> draws;
  for (const SRECT& r : dirty) {
    const SRECT clipped = SRECT::intersect(r, source);
    if (clipped.isEmpty() || clipped.width() <= 0 || clipped.height() <= 0) continue;
    draws.push_back(StageDraw{clipped, clipped});
  }
  return draws;
}

void scissorBox(const SRECT& r, int32_t drawableWidth, int32_t drawableHeight, int32_t designWidth,
                int32_t designHeight, bool scaleToDesign, float scale, int32_t out[4]) {
  double xmin = r.xmin, xmax = r.xmax, ymin = r.ymin, ymax = r.ymax;
  if (scaleToDesign && designWidth > 0 && designHeight > 0) {
    const double sx = double(drawableWidth) / designWidth, sy = double(drawableHeight) / designHeight;
    xmin = std::round(xmin * sx);
    xmax = std::round(xmax * sx);
    ymin = std::round(ymin * sy);
    ymax = std::round(ymax * sy);
  }
  out[0] = int32_t(scale * xmin);
  out[1] = int32_t(scale * ymin);
  out[2] = int32_t(scale * (xmax - xmin));
  out[3] = int32_t(scale * (ymax - ymin));
}

int32_t antiAliasLevelFor(int32_t value, int32_t levels) {
  const int32_t level = value < 2 ? 0 : value == 2 ? 1 : 2;
  return std::min(level, std::max(levels, 0));
}

namespace {

struct FormatFit {
  int32_t colourShort, colourSurplus, alphaShort, alphaSurplus, stencilShort, stencilSurplus, depthShort,
      depthSurplus;
};

FormatFit fitOf(const GLPixelFormat& f, const DisplayConfiguration& c, int32_t depth, int32_t stencil) {
  auto shortOf = [](int32_t want, int32_t have) { return std::max(want - have, 0); };
  auto surplusOf = [](int32_t want, int32_t have) { return std::max(have - want, 0); };
  return FormatFit{
      shortOf(c.redBits, f.red) + shortOf(c.greenBits, f.green) + shortOf(c.blueBits, f.blue),
      surplusOf(c.redBits, f.red) + surplusOf(c.greenBits, f.green) + surplusOf(c.blueBits, f.blue),
      shortOf(c.alphaBits, f.alpha),
      surplusOf(c.alphaBits, f.alpha),
      shortOf(stencil, f.stencil),
      surplusOf(stencil, f.stencil),
      shortOf(depth, f.depth),
      surplusOf(depth, f.depth)};
}

// The full order: true when `a` fits strictly better than `b`.
bool fitsBetter(const FormatFit& a, const FormatFit& b) {
  const int32_t av[8] = {a.colourShort,  a.colourSurplus,  a.alphaShort, a.alphaSurplus,
                         a.stencilShort, a.stencilSurplus, a.depthShort, a.depthSurplus};
  const int32_t bv[8] = {b.colourShort,  b.colourSurplus,  b.alphaShort, b.alphaSurplus,
                         b.stencilShort, b.stencilSurplus, b.depthShort, b.depthSurplus};
  for (int32_t i = 0; i < 8; i++) {
    if (av[i] != bv[i]) return av[i] < bv[i];
  }
  return false;
}

}  // namespace

int32_t scorePixelFormat(const GLPixelFormat* table, int32_t count, int32_t kind, bool depthAndStencil,
                         bool gpuOnScreen, const IGPURenderInterface& ri,
                         const DisplayConfiguration& config) {
  const int32_t depth = depthAndStencil ? 24 : gpuOnScreen ? 8 : 0;
  const int32_t stencil = depthAndStencil ? 8 : gpuOnScreen ? 8 : 0;
  int32_t best = -1;
  for (int32_t i = 0; i < count; i++) {
    const GLPixelFormat& f = table[i];
    if (ri.exactColour &&
        (f.red != config.redBits || f.green != config.greenBits || f.blue != config.blueBits))
      continue;
    if (ri.exactAlpha && f.alpha != config.alphaBits) continue;
    if (stencil > 0 ? (f.stencil == 0 || f.depth == 0) : (f.depth != 0 || f.stencil != 0)) continue;
    if (f.coverageSamples && !ri.coverageAllowed) continue;
    const int32_t s = f.samples, c = f.coverageSamples;
    if (kind == 0 && (s || c)) continue;
    if (kind == 1 && !((s >= 2 && s <= 4 && c <= 5) || (s <= 1 && c >= 2 && c <= 5))) continue;
    if (kind == 2 && !((s >= 4 && s <= 16 && c <= 16) || (s <= 3 && c >= 6 && c <= 16))) continue;
    if (f.retainedBacking && !ri.retainedBackingAllowed) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const GLPixelFormat& b = table[best];
    if (f.retainedBacking && !b.retainedBacking) {
      best = i;
      continue;
    }
    if (b.retainedBacking && !f.retainedBacking) continue;
    if (kind != 0 && (s != b.samples || c != b.coverageSamples)) {
      if (s != b.samples) {
        if (b.samples <= 3 && b.samples < s) {
          best = i;
          continue;
        }
        if (s <= 3 && s < b.samples) continue;
        if (c == b.coverageSamples) {
          const bool fewerWins = kind == 1 || b.coverageSamples >= s;
          if (fewerWins ? s < b.samples : s > b.samples) best = i;
          continue;
        }
      }
      if (c > b.coverageSamples) best = i;
      continue;
    }
    if (fitsBetter(fitOf(f, config, depth, stencil), fitOf(b, config, depth, stencil))) best = i;
  }
  return best;
}

// ---- construction and teardown

GLDisplayContext::GLDisplayContext(DisplayView* view, std::unique_ptr<IGPURenderInterface> ri, int32_t width,
                                   int32_t height, bool wantsDepthAndStencil)
    : DisplayContext(view),
      ri_(std::move(ri)),
      depthAndStencil_(wantsDepthAndStencil),
      width_(width),
      height_(height) {
  if (ri_ && !ri_->initialize(&configuration_)) {
    interfaceFailedStep_ = ri_->failedStep();
    ri_.reset();
  }
  if (ri_) multisampleCapable_ = ri_->multisampleCapable();
  programs_ = std::make_unique<GLCopyProgramHolder>(this);
  if (width > 0 && height > 0) {
    projection_[0] = 2.0f / float(width);
    projection_[1] = -2.0f / float(height);
  }
  designWidth_ = width;
  designHeight_ = height;
}

GLDisplayContext::~GLDisplayContext() {
  GLDisplayContext::releaseResources();
  pool_.clear();
  ownedSets_.clear();
  screenSet_.reset();
  programs_.reset();
  if (ri_) ri_->shutdownHook();
  ri_.reset();
}

CorePlayer* GLDisplayContext::corePlayer() const {
  return ri_ && ri_->platformPlayer() ? ri_->platformPlayer()->gpuCorePlayer() : nullptr;
}

::Telemetry* GLDisplayContext::telemetry() const {
  return ri_ && ri_->platformPlayer() ? ri_->platformPlayer()->gpuTelemetry() : nullptr;
}

bool GLDisplayContext::targetFits(int32_t width, int32_t height) {
  Canvas* c = stageSurface();
  return c && c->width() == width && c->height() == height;
}

int32_t GLDisplayContext::targetWidth() const {
  Canvas* c = const_cast<GLDisplayContext*>(this)->stageSurface();
  return c ? c->width() : 0;
}

int32_t GLDisplayContext::targetHeight() const {
  Canvas* c = const_cast<GLDisplayContext*>(this)->stageSurface();
  return c ? c->height() : 0;
}

// ---- configuration

bool GLDisplayContext::setAntiAliasLevel(int32_t value, bool reconfigure) {
  const int32_t level = ri_ ? antiAliasLevelFor(value, ri_->antiAliasLevels) : 0;
  if (level == requestedLevel_) return true;
  requestedLevel_ = level;
  return !reconfigure || configure(false, false);
}

bool GLDisplayContext::configure(bool chooseFormats, bool recreate) {
  if (recreate) releaseResources();
  DisplayGPULock::Scope hold(lock(), kLockSetUp, this);
  if (!ri_) return false;
  if (chooseFormats && !choosePixelFormats()) return false;
  if (!createSurfaces()) return false;
  if (ri_->createDrawable()) return makeCurrent();
  if (ri_->takeSurfaceLost()) {
    if (CorePlayer* p = corePlayer()) p->notifyGPUOutOfMemory();
  }
  return false;
}

bool GLDisplayContext::choosePixelFormats() {
  drawableKind_ = configuration_.viewClient ? 1 : !configuration_.visible ? 2 : 0;
  int32_t count = 0;
  const GLPixelFormat* table = ri_->pixelFormats(drawableKind_, &count);
  if (!table || count <= 0) {
    if (ri_->takeSurfaceLost()) {
      if (CorePlayer* p = corePlayer()) p->notifyGPUOutOfMemory();
    }
    return false;
  }
  const bool gpu = kind() == 2;
  for (int32_t level = 0; level <= std::min(ri_->antiAliasLevels, 2); level++) {
    formats_[level] = scorePixelFormat(table, count, level, depthAndStencil_, gpu, *ri_, configuration_);
    if (formats_[level] >= 0) formatEntries_[level] = table[formats_[level]];
  }
  formats_[3] = scorePixelFormat(table, count, 2, depthAndStencil_, false, *ri_, configuration_);
  if (formats_[3] >= 0) {
    formatEntries_[3] = table[formats_[3]];
  } else if (multisampleCapable_) {
    return false;
  }
  return true;
}

bool GLDisplayContext::createSurfaces() {
  if (drawableKind_ < 0) return true;
  int32_t level = requestedLevel_;
  bool useSet = false;
  for (; level >= 0; level--) {
    if (!multisampleCapable_ && formats_[std::min(level, 2)] >= 0) break;
    if (level > 0) {
      const GLSampleMode& entry = ri_->levelEntry(level, 1);
      if (entry.level == level && (entry.samples > 1 || entry.coverageSamples > 1)) {
        useSet = true;
        break;
      }
    } else {
      useSet = multisampleCapable_;
      break;
    }
  }
  level = std::max(level, 0);
  levelInUse_ = level;
  int32_t format;
  if (useSet) {
    if (!screenSet_) screenSet_ = std::make_unique<GLFramebufferSet>(this);
    usesScreenSet_ = true;
    format = formats_[3];
    screenSet_->setSingleSample(kind() == 1);
    screenSet_->setLevel(level);
    screenSet_->setDepthAndStencil(depthAndStencil_);
    retainedBacking_ = format >= 0 && formatEntries_[3].retainedBacking != 0;
    multisampled_ = ri_->levelEntry(level, 1).coverage;
  } else {
    if (screenSet_) screenSet_->release();
    usesScreenSet_ = false;
    format = formats_[std::min(level, 2)];
    const GLPixelFormat& entry = formatEntries_[std::min(level, 2)];
    retainedBacking_ = entry.retainedBacking != 0;
    multisampled_ = entry.samples >= 2 && entry.coverageSamples == 0;
  }
  if (format < 0) return false;
  return ri_->setDrawableProperties(drawableKind_, format);
}

bool GLDisplayContext::initialize() {
  failedStep_ = interfaceFailedStep_;
  if (!ri_) return false;
  // The window's render scale picks the anti-aliasing level (a window of 4 render units a pixel draws into a
  // four-sample screen that the present resolves).
  DisplayView* v = view();
  setAntiAliasLevel(v ? v->renderScale() : 1, false);
  failedStep_ = "configuration";
  if (ri_->checkConfiguration(&configuration_) & kConfigNone) return false;
  failedStep_ = "surfaces";
  if (!configure(true, true)) return false;
  bindScreen(true, nullptr, true);
  dirty_ = 15;
  setScissor(nullptr);
  clearStage();
  updateProjection();
  programs_->restore();
  const GLFunctions& g = gl();
  auto text = [&](GLenum name) {
    const char* s = reinterpret_cast<const char*>(g.glGetString(name));
    return std::string(s ? s : "unknown");
  };
  const std::string vendor = text(GL_VENDOR), renderer = text(GL_RENDERER), version = text(GL_VERSION),
                    shading = text(GL_SHADING_LANGUAGE_VERSION);
  if (::Telemetry* t = telemetry()) t->writeString(".platform.gpu.kind", "opengles2");
  if (::Telemetry* t = telemetry()) t->writeString(".platform.gpu.vendor", vendor.c_str());
  if (::Telemetry* t = telemetry()) t->writeString(".platform.gpu.renderer", renderer.c_str());
  if (::Telemetry* t = telemetry()) t->writeString(".platform.gpu.version", version.c_str());
  if (::Telemetry* t = telemetry()) t->writeString(".platform.gpu.shadinglanguageversion", shading.c_str());
  failedStep_ = "resources";
  if (!restoreAll()) return false;
  failedStep_ = "";
  return true;
}

bool GLDisplayContext::resize(int32_t width, int32_t height) {
  if (!ri_) return false;
  const uint32_t bits = ri_->checkConfiguration(&configuration_);
  if (bits & kConfigNone) return false;
  if (bits) {
    if (!configure((bits & ~kConfigSize) != 0, (bits & ~(kConfigSize | kConfigColour)) != 0)) return false;
    if (bits & ~(kConfigSize | kConfigColour)) {
      if (!restoreAll()) return false;
      if (CorePlayer* p = corePlayer()) p->gpuSurfacesChanged();
    }
  }
  if (width > 0 && height > 0) {
    width_ = width;
    height_ = height;
    bindScreen(true, nullptr, true);
    dirty_ = 15;
    setScissor(nullptr);
  }
  updateProjection();
  return true;
}

bool GLDisplayContext::configurationChanged(int32_t width, int32_t height) {
  return resize(width, height);
}

void GLDisplayContext::releaseResources() {
  {
    DisplayGPULock::Scope hold(lock(), kLockSetUp, this);
    if (makeCurrent() && programs_) programs_->release();
  }
  releaseSharedCopyTexture();
  stage3dOwnsScreen_ = false;
  releaseAll();
  drawableKind_ = -1;
  if (ri_) ri_->deleteDrawable();
}

bool GLDisplayContext::driverInfo(std::string* out) const {
  *out = "OpenGLES2,";
  DisplayGPULock::Scope hold(lock(), kLockDriverInfo, const_cast<GLDisplayContext*>(this));
  if (!ri_ || !ri_->makeCurrent()) return false;
  const char* renderer = reinterpret_cast<const char*>(gl().glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(gl().glGetString(GL_VERSION));
  out->append(renderer ? renderer : "");
  out->append(",");
  out->append(version ? version : "");
  return true;
}

// ---- frame state

void GLDisplayContext::bindFramebuffer(GLuint name) {
  if (name != boundFramebuffer_ || (dirty_ & 1)) gl().glBindFramebuffer(GL_FRAMEBUFFER, name);
  boundFramebuffer_ = name;
  dirty_ &= ~1u;
}

void GLDisplayContext::setViewport(const SRECT& r, float scale) {
  if (scale != scale_) dirty_ |= 2;
  if (!(r == viewport_)) dirty_ |= 4;
  scale_ = scale;
  viewport_ = r;
  if (!(dirty_ & 4)) return;
  gl().glViewport(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
  dirty_ &= ~4u;
}

void GLDisplayContext::setScissor(const SRECT* r) {
  const bool on = r != nullptr;
  if (on != scissorOn_ || (r && !(*r == scissor_))) dirty_ |= 8;
  if (!(dirty_ & (2 | 8))) return;
  scissorOn_ = on;
  if (r) {
    scissor_ = *r;
    scissorEmpty_ = r->isEmpty();
    int32_t box[4] = {0, 0, 0, 0};
    if (!scissorEmpty_)
      scissorBox(*r, drawableWidth_, drawableHeight_, designWidth_, designHeight_, scaleScissorToDesign_,
                 scale_, box);
    std::copy(std::begin(box), std::end(box), scissorPixels_);
    gl().glEnable(GL_SCISSOR_TEST);
    gl().glScissor(box[0], box[1], box[2], box[3]);
  } else {
    gl().glDisable(GL_SCISSOR_TEST);
  }
  dirty_ &= ~(2u | 8u);
}

void GLDisplayContext::updateProjection() {
  int32_t w = 0, h = 0;
  if (!ri_ || !ri_->drawableSize(&w, &h)) return;
  drawableWidth_ = w;
  drawableHeight_ = h;
  if (w > 0 && h > 0) {
    projection_[0] = 2.0f / float(w);
    projection_[1] = -2.0f / float(h);
    projection_[2] = -1;
    projection_[3] = 1;
  }
}

bool GLDisplayContext::bindScreen(bool drawing, const SRECT* viewport, bool setVp) {
  if (usesScreenSet_ && screenSet_) {
    if (drawing) {
      int32_t w = 0, h = 0;
      if (ri_) ri_->drawableSize(&w, &h);
      screenSet_->configureAsScreen(w, h);
      if (multisampleCapable_ && ri_ && !ri_->attachScreenFramebufferSet(screenSet_.get())) return false;
    }
    return screenSet_->bind(viewport, setVp);
  }
  bindFramebuffer(0);
  if (setVp) setViewport(viewport ? *viewport : SRECT{0, drawableWidth_, 0, drawableHeight_}, 1.0f);
  return true;
}

void GLDisplayContext::clearStage() {
  const GLFunctions& g = gl();
  uint8_t rgb[3] = {255, 255, 255};
  if (ri_) std::copy(std::begin(ri_->defaultClearColour), std::end(ri_->defaultClearColour), rgb);
  uint32_t mode = 0, colour = 0;
  const bool hasColour = appearance_ && appearance_(&mode, &colour);
  constexpr uint32_t kTransparent = 5;
  if (hasColour && mode != kTransparent) {
    rgb[0] = uint8_t(colour >> 16);
    rgb[1] = uint8_t(colour >> 8);
    rgb[2] = uint8_t(colour);
  }
  const bool transparent = mode == kTransparent;
  g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (transparent) {
    g.glClearColor(0, 0, 0, 0);
  } else {
    g.glClearColor(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
  }
  g.glClear(GL_COLOR_BUFFER_BIT);
  if (kind() == 1) clearDirtyRegions();
}

void GLDisplayContext::clearDirtyRegions() {
  if (dirtyRects_.empty() || !view() || !view()->stageReadyToDraw()) return;
  SRECT source, destination;
  if (computeLetterbox(&source, &destination, nullptr, nullptr) != 0 || !(source == destination)) return;
  const GLFunctions& g = gl();
  g.glEnable(GL_SCISSOR_TEST);
  g.glClearColor(0, 0, 0, 0);
  for (const SRECT& r : dirtyRects_) {
    if (r.isEmpty() || r.width() <= 0 || r.height() <= 0) continue;
    g.glScissor(r.xmin, drawableHeight_ - r.ymax, r.width(), r.height());
    g.glClear(GL_COLOR_BUFFER_BIT);
  }
  g.glDisable(GL_SCISSOR_TEST);
  // The cached scissor no longer says what GL has.
  scissorOn_ = false;
  dirty_ |= 8;
}

void GLDisplayContext::resetState() {
  const GLFunctions& g = gl();
  const bool direct = kind() == 1;
  for (int32_t unit = 0; unit < (direct ? 3 : 16); unit++) {
    g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    g.glBindTexture(GL_TEXTURE_2D, 0);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, direct ? GL_NEAREST : GL_LINEAR);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, direct ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
  }
  g.glUseProgram(0);
  g.glDisable(GL_BLEND);
  g.glCullFace(GL_BACK);
  g.glDisable(GL_CULL_FACE);
  g.glDepthFunc(GL_LESS);
  g.glDepthMask(GL_FALSE);
  g.glDisable(GL_DEPTH_TEST);
  g.glStencilMask(0xFFFFFFFFu);
  g.glDisable(GL_STENCIL_TEST);
  g.glDisable(GL_SCISSOR_TEST);
  g.glActiveTexture(GL_TEXTURE0);
  g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  g.glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLint attributes = 0;
  g.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
  for (GLint i = 0; i < std::min(attributes, 64); i++) g.glDisableVertexAttribArray(GLuint(i));
  scissorOn_ = false;
  stateResets_++;
}

bool GLDisplayContext::paint(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width > 0 && height > 0) dirtyRects_.push_back(SRECT{x, x + width, y, y + height});
  return true;
}

void GLDisplayContext::present() {
  if (!configuration_.visible) return;
  TelemetrySpanScope screen(".rend.screen", telemetry());
  if (stage3dOwnsScreen_) return;
  DisplayGPULock::Scope hold(lock(), kLockPresent, this);
  if (!makeCurrent() || !bindScreen(false, nullptr, true) ||
      (screenSet() && !screenSet()->resolve(nullptr))) {
    dirtyRects_.clear();
    return;
  }
  // Someone else used GL since this context's last present: its state is not what the cache says.
  if (hold.previousOwner() != this || hold.previousReason() != kLockPresent) {
    resetState();
    dirty_ = 15;
  }
  beginFrame();
  drawStage();
  drainGLErrors(corePlayer());
  {
    TelemetrySpanScope swap(".rend.gl.swap", telemetry());
    ri_->present();
  }
  dirtyRects_.clear();
}

// ---- layers

void GLDisplayContext::setLayer(StageLayer* layer, int32_t slot) {
  if (slot != 0 && slot != 2) return;
  if (slot == 0 && layers_[slot]) installedLayers_--;
  layers_[slot] = layer;
  if (slot == 0 && layer) installedLayers_++;
}

bool GLDisplayContext::composeLayers() {
  bool drew = false;
  auto draw = [&](StageLayer* layer) {
    StageLayer::Frame f;
    if (!layer->frame(&f) || !f.texture) return;
    const GLFunctions& g = gl();
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, f.texture);
    const GLQuadVertex quad[4] = {
        {float(f.stage.xmin), float(f.stage.ymin), f.content.xmin * f.scaleU, f.content.ymin * f.scaleV},
        {float(f.stage.xmax), float(f.stage.ymin), f.content.xmax * f.scaleU, f.content.ymin * f.scaleV},
        {float(f.stage.xmin), float(f.stage.ymax), f.content.xmin * f.scaleU, f.content.ymax * f.scaleV},
        {float(f.stage.xmax), float(f.stage.ymax), f.content.xmax * f.scaleU, f.content.ymax * f.scaleV}};
    copyPrograms().drawQuad(projection_, quad, f.matrix, 0, f.kind, f.blackLevel);
    g.glBindTexture(GL_TEXTURE_2D, 0);
    drew = true;
  };
  if (layers_[0]) draw(layers_[0]);
  if (StageLayer* upper = layers_[2]; upper && !upper->isEmpty()) {
    if (upper->drawsItself()) {
      drew = true;
    } else {
      draw(upper);
    }
  }
  return drew;
}

std::unique_ptr<GLBufferedVideoPlane> GLDisplayContext::newVideoPlane() {
  return std::make_unique<GLBufferedVideoPlane>(this);
}

bool GLDisplayContext::layerContentChanged() const {
  if (layers_[0] && layers_[0]->hasNewContent()) return true;
  return layers_[2] && !layers_[2]->isEmpty() && layers_[2]->hasNewContent();
}

void GLDisplayContext::invalidateLayers() {
  DisplayView* v = view();
  if (!v) return;
  // Both layers keep their stage rectangles in drawable pixels; the window counts in render units.
  const int64_t scale = v->renderScale();
  auto invalidate = [&](const StageLayer& layer) {
    const SRECT& r = layer.stageRect();
    auto scaled = [&](int32_t c) {
      return int32_t(std::clamp<int64_t>(c * scale, -SRECT::kEmpty, SRECT::kEmpty - 1));
    };
    const SRECT area{scaled(r.xmin), scaled(r.xmax), scaled(r.ymin), scaled(r.ymax)};
    // An inverted rectangle is the empty one: nothing to mark.
    if (area.xmin <= area.xmax && area.ymin <= area.ymax && !area.isEmpty()) v->invalidateStageArea(area);
  };
  if (layers_[0]) invalidate(*layers_[0]);
  if (layers_[2]) invalidate(*layers_[2]);
}

// ---- snapshots

std::unique_ptr<Canvas> GLDisplayContext::snapshot() {
  Canvas* surface = stageSurface();
  if (!surface || surface->width() <= 0 || surface->height() <= 0) return nullptr;
  const int32_t w = surface->width(), h = surface->height();
  std::unique_ptr<Canvas> copy = softwareCanvas(w, h, kPixelArgb32, kCanvasSoftware);
  if (!copy || copy->width() != w || copy->height() != h || !copy->lock()) return nullptr;
  bool copied = false;
  if (auto* gpu = dynamic_cast<GLRenderTexture*>(surface); gpu && makeCurrent()) {
    // What the GPU drew: read back top row first into the copy's rows.
    DisplayGPULock::Scope hold(lock(), kLockSetUp, this);
    // A bottom-up copy is written from its last memory row with a negative step.
    copied = copy->pixels() && gpu->readPixels(copy->row(0), int32_t(copy->rowStep()), 0, 0, w, h);
  }
  if (!copied && surface->lock()) {
    // The surface's own pixels, row by row.
    if (surface->pixels() && copy->pixels() && surface->getRowBytes() >= w * 4) {
      for (int32_t y = 0; y < h; y++) std::memcpy(copy->row(y), surface->row(y), size_t(w) * 4);
      copied = true;
    }
    surface->unlock(true);
  }
  copy->unlock(!copied);
  return copied ? std::move(copy) : nullptr;
}

// ---- the shared copy texture

bool GLDisplayContext::ensureSharedCopyTexture(int32_t width, int32_t height) {
  if (shared_.name && width <= shared_.width && height <= shared_.height) return true;
  if (width <= 0 || height <= 0) return false;
  if (!ri_ || width > ri_->maxTextureSize || height > ri_->maxTextureSize) return false;
  DisplayGPULock::Scope hold(lock(), kLockCopyTexture, this);
  if (!makeCurrent()) return false;
  const GLFunctions& g = gl();
  releaseSharedCopyTexture();
  shared_.width = std::max(shared_.width, width);
  shared_.height = std::max(shared_.height, height);
  g.glGenTextures(1, &shared_.name);
  g.glBindTexture(GL_TEXTURE_2D, shared_.name);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, shared_.width, shared_.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (drainGLErrors(corePlayer()) != GL_NO_ERROR) {
    g.glDeleteTextures(1, &shared_.name);
    shared_ = SharedCopyTexture{};
    return false;
  }
  shared_.scale[0] = 1.0f / float(shared_.width);
  shared_.scale[1] = 1.0f / float(shared_.height);
  return true;
}

void GLDisplayContext::releaseSharedCopyTexture() {
  // The size stays: the texture is made again at that size when next asked for.
  if (shared_.name && makeCurrent()) gl().glDeleteTextures(1, &shared_.name);
  shared_.name = 0;
}

// ---- the pool of framebuffer sets

GLFramebufferSet* GLDisplayContext::acquireFramebufferSet(bool singleSample, int32_t width, int32_t height) {
  int32_t chosen = -1;
  int64_t bestCost = 0;
  for (int32_t i = 0; i < int32_t(pool_.size()); i++) {
    GLFramebufferSet* s = pool_[size_t(i)];
    if (s->appliedSingleSample() != singleSample) continue;
    if (singleSample) {
      chosen = i;
      break;
    }
    const int64_t cost = pooledSurfaceCost(width, height, s->drawnWidth(), s->drawnHeight());
    if (chosen < 0 || cost < bestCost) {
      chosen = i;
      bestCost = cost;
    }
  }
  GLFramebufferSet* set;
  if (chosen >= 0) {
    set = pool_[size_t(chosen)];
    pool_[size_t(chosen)] = pool_.back();
    pool_.pop_back();
  } else {
    ownedSets_.push_back(std::make_unique<GLFramebufferSet>(this));
    set = ownedSets_.back().get();
  }
  set->configureOwnColour(width, height);
  set->setSingleSample(singleSample);
  set->setLevel(requestedLevel_);
  set->setDepthAndStencil(depthAndStencil_);
  return set;
}

void GLDisplayContext::returnFramebufferSet(GLFramebufferSet* set) {
  if (set && std::find(pool_.begin(), pool_.end(), set) == pool_.end()) pool_.push_back(set);
}

// ---- direct

DirectDisplayContext::DirectDisplayContext(DisplayView* view, std::unique_ptr<IGPURenderInterface> ri,
                                           int32_t width, int32_t height, bool wantsDepthAndStencil)
    : GLDisplayContext(view, std::move(ri), width, height, wantsDepthAndStencil) {
  texture_ = std::make_unique<DirectStageTexture>(this, width, height, pixelFormat_, textureFlags_);
}

DirectDisplayContext::~DirectDisplayContext() {
  DirectDisplayContext::releaseResources();
  texture_.reset();
}

Canvas* DirectDisplayContext::stageSurface() {
  return texture_.get();
}

bool DirectDisplayContext::initialize() {
  if (!GLDisplayContext::initialize()) return false;
  if (texture_ && texture_->createTexture()) return true;
  failedStep_ = "texture";
  return false;
}

bool DirectDisplayContext::configurationChanged(int32_t width, int32_t height) {
  if (!resize(width, height)) return false;
  if (texture_ && texture_->width() == width && texture_->height() == height && !flag2) return true;
  // Every re-creation wraps the pixels in a bitmap context while locked.
  textureFlags_ |= 0x40;
  texture_.reset();
  texture_ = std::make_unique<DirectStageTexture>(this, width, height, pixelFormat_, textureFlags_);
  return texture_->createTexture();
}

std::unique_ptr<Canvas> DirectDisplayContext::createCanvas(int32_t width, int32_t height, uint32_t format,
                                                           int32_t flags) {
  // The player's own platform threads (decoders, workers) ask for canvases too: the GL context is the main
  // thread's, and making it current there would take it from under the main thread.
  CorePlayer* p = corePlayer();
  if (!p || !p->isRegisteredThread(host::TSafeThread::current())) makeCurrent();
  if (flags & kCanvasPlanarVideo) return GLPlanarTexture::create(this, width, height, flags);
  if (!(flags & kCanvasSoftware)) return nullptr;
  return softwareCanvas(width, height, format, flags);
}

void DirectDisplayContext::releaseResources() {
  if (CorePlayer* p = corePlayer()) p->gpuSurfacesReleased();
  if (texture_) texture_->release();
  GLDisplayContext::releaseResources();
}

void DirectDisplayContext::beginFrame() {
  setViewport(drawableWidth_, drawableHeight_, 1.0f);
  clearStage();
  layersDrew_ = false;
  if (installedLayers_ > 0 || (layers_[2] && !stage3dOwnsScreen_)) layersDrew_ = composeLayers();
}

void DirectDisplayContext::drawStage() {
  if (!texture_ || !texture_->texture()) return;
  SRECT source, destination;
  computeLetterbox(&source, &destination, nullptr, nullptr);
  setViewport(drawableWidth_, drawableHeight_, 1.0f);
  const float projection[4] = {2.0f / float(std::max(drawableWidth_, 1)),
                               -2.0f / float(std::max(drawableHeight_, 1)), -1, 1};
  // The frame began with a clear of the whole drawable, so nothing of the earlier frame is left to keep.
  for (const StageDraw& d : stageDraws(dirtyRects_, source, destination, false))
    drawStageTexture(layersDrew_, projection, d.source, d.destination);
}

void DirectDisplayContext::drawStageTexture(bool blend, const float projection[4], const SRECT& source,
                                            const SRECT& destination) {
  if (!texture_->bind(0, 0)) return;
  const float su = 1.0f / float(std::max(texture_->allocatedWidth(), 1));
  const float sv = 1.0f / float(std::max(texture_->allocatedHeight(), 1));
  const GLQuadVertex quad[4] = {
      {float(destination.xmin), float(destination.ymin), source.xmin * su, source.ymin * sv},
      {float(destination.xmax), float(destination.ymin), source.xmax * su, source.ymin * sv},
      {float(destination.xmin), float(destination.ymax), source.xmin * su, source.ymax * sv},
      {float(destination.xmax), float(destination.ymax), source.xmax * su, source.ymax * sv}};
  const bool thirtyTwoBit = texture_->format() == kPixelRgb32 || texture_->format() == kPixelArgb32;
  const int32_t kind = thirtyTwoBit && texture_->uploadFormat() != GL_BGRA ? kCopySwapRedBlue : kCopyPlain;
  copyPrograms().drawQuad(projection, quad, nullptr, blend ? kCopyBlend : 0, kind, 0);
}

// ---- gpu

GPUDisplayContext::GPUDisplayContext(DisplayView* view, std::unique_ptr<IGPURenderInterface> ri,
                                     int32_t width, int32_t height, bool wantsDepthAndStencil)
    : GLDisplayContext(view, std::move(ri), width, height, wantsDepthAndStencil) {
  surface_ = std::make_unique<GLRenderSurface>(this, width, height, kPixelArgb32, 0x4800);
}

GPUDisplayContext::~GPUDisplayContext() {
  GPUDisplayContext::releaseResources();
  display_.reset();
  renderer_.reset();
  surface_.reset();
}

GLRenderer* GPUDisplayContext::renderer() {
  if (!renderer_) {
    renderer_ = std::make_unique<GLRenderer>(this);
    if (!renderer_->initTextureFormats()) renderer_.reset();
  }
  return renderer_.get();
}

GpuStageRenderer* GPUDisplayContext::gpuRenderer() {
  if (!display_ && renderer()) display_ = std::make_unique<GPUDisplayRenderer>(this);
  return display_.get();
}

bool GPUDisplayContext::queryWindow() {
  int32_t width = 0, height = 0;
  if (view()) view()->windowSize(&width, &height);
  return width != 0 && height != 0 && makeCurrent();
}

Canvas* GPUDisplayContext::stageSurface() {
  return surface_.get();
}

bool GPUDisplayContext::configurationChanged(int32_t width, int32_t height) {
  if (!resize(width, height)) return false;
  if (surface_ && surface_->width() == width && surface_->height() == height) return true;
  surface_.reset();
  surface_ = std::make_unique<GLRenderSurface>(this, width, height, kPixelArgb32, 0x4800);
  return surface_->createTexture();
}

std::unique_ptr<Canvas> GPUDisplayContext::createCanvas(int32_t width, int32_t height, uint32_t format,
                                                        int32_t flags) {
  if (flags & kCanvasPlanarVideo) return GLPlanarTexture::create(this, width, height, flags);
  if (!(flags & kCanvasSoftware)) {
    if (ri_ && (width > ri_->maxTextureSize || height > ri_->maxTextureSize)) {
      flags |= kCanvasSoftware;
    } else {
      auto made = std::make_unique<GLRenderSurface>(
          this, width, height, format, flags | (ri_ && ri_->rendererFlags[5] ? kCanvasPrefer16Bit : 0));
      if (made->createTexture()) return made;
      flags |= kCanvasSoftware;
    }
  }
  return softwareCanvas(width, height, format, flags);
}

void GPUDisplayContext::releaseResources() {
  if (CorePlayer* p = corePlayer()) p->gpuSurfacesReleased();
  if (renderer_) renderer_->releaseGLResources();
  if (surface_) surface_->release();
  GLDisplayContext::releaseResources();
}

}  // namespace coreplayer
