// The GL 3D device: its scopes over the shared platform context, the capability detection and profile
// choice of `initialize`, the two format tables, the resource factories, present, read-back and teardown.
// The clear and draw path is in gl_draw.cpp.
#include "render/stage3d/gl/gl_device3d.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "player/core/player/display_context.h"
#include "player/movie/canvas/canvas.h"
#include "render/stage3d/gl/gl_buffers.h"
#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_program3d.h"
#include "render/stage3d/gl/gl_rectangle_texture3d.h"
#include "render/stage3d/gl/gl_render_target.h"
#include "render/stage3d/gl/gl_texture3d.h"
#include "render/stage3d/gl/gl_upload_context.h"
#include "render/stage3d/gl/gl_video_texture3d.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

using namespace host::gfx;
using namespace gl3d;

namespace {

std::mutex gPolicyMutex;
GpuUsePolicy3D gPolicy;

GpuUsePolicy3D currentPolicy() {
  std::lock_guard<std::mutex> hold(gPolicyMutex);
  return gPolicy;
}

GLint glInteger(GLenum name, GLint fallback = 0) {
  GLint v = fallback;
  gl().glGetIntegerv(name, &v);
  return v;
}

// The constant tables hold GL_BGRA_EXT in rows 1 and 11; BGRA upload is not used, so row 1 is RGBA/RGBA
// and row 11's pixel format RGBA (every BGRA source swaps red and blue on upload).
constexpr GlFormatRow kGles2Formats[kGlFormatRows] = {
    {0, 0, 0, 0},
    {1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {2, GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES},
    {3, 0, 0, 0},
    {4, 0, 0, 0},
    {5, 0, 0, 0},
    {6, 0, 0, 0},
    {7, 0, 0, 0},
    {8, 0, 0, 0},
    {9, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {11, GL_BGRA_EXT, GL_RGBA, GL_UNSIGNED_BYTE},
    {12, 0, 0, 0},
    {13, 0, 0, 0},
    {14, 0, 0, 0},
    {15, 0, 0, 0},
    {16, 0, 0, 0},
};
// OpenGL ES 3 differs in the half-float row only, which takes the sized internal format.
struct FormatTable {
  GlFormatRow rows[kGlFormatRows];
};
constexpr FormatTable gles3Formats() {
  FormatTable t{};
  for (uint32_t i = 0; i < kGlFormatRows; i++) t.rows[i] = kGles2Formats[i];
  t.rows[2] = {2, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
  return t;
}
constexpr FormatTable kGles3Formats = gles3Formats();

bool contains(const char* text, const char* part) {
  return std::strstr(text, part) != nullptr;
}

}  // namespace

const char* glStringOrEmpty(GLenum name) {
  const GLubyte* s = gl().glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

void installGpuUsePolicy3D(GpuUsePolicy3D policy) {
  std::lock_guard<std::mutex> hold(gPolicyMutex);
  gPolicy = std::move(policy);
}

const GlFormatRow* glFormatTable(int32_t glesMajorVersion) {
  return glesMajorVersion >= 3 ? kGles3Formats.rows : kGles2Formats;
}

// ---- scopes

GlContextScope::GlContextScope(PlatformGlContext3D* context, int32_t kind, const void* owner,
                               int32_t expectedKind, const void* expectedOwner, bool forceStateChanged) {
  const GpuUsePolicy3D policy = currentPolicy();
  if (policy.gpuAllowed && !policy.gpuAllowed()) {
    notCurrent = lost = true;
    korvex::Toplevel* script = policy.runningScript ? policy.runningScript() : nullptr;
    if (script) raiseDeviceError(script, korvex::kErrorClassIndex, 3768);
    return;
  }
  context_ = context;
  if (!context) {
    notCurrent = lost = true;
    return;
  }
  lost = !context->isUsable();
  lock_ = context->sharedLock();
  if (lock_) {
    lock_->section.lock();
    const int32_t recordedKind = lock_->reason;
    const void* recordedOwner = lock_->claimant;
    // The expected holder being the last one means the context is still this user's own: a resource
    // operation after its device's draw leaves the draw's claim, and a draw after its own device's resource
    // operations claims the context back, neither seeing a state change. (Read literally, a draw would never
    // claim after its device's resource operations and would see a change at every draw, dropping its cache
    // for good.)
    const bool expected =
        expectedKind != kScopeAnyOwner && expectedKind == recordedKind && expectedOwner == recordedOwner;
    const bool keep = kind == kScopeNoClaim || (expected && kind != kScopeExecute);
    if (!keep) {
      lock_->reason = kind;
      lock_->claimant = owner;
      lock_->owner = nullptr;
    }
    stateChanged = recordedOwner != owner || (recordedKind != kind && !expected);
  }
  stateChanged = stateChanged || forceStateChanged;
  if (lost) {
    notCurrent = true;
  } else {
    madeCurrent_ = context->makeCurrent(stateChanged);
    notCurrent = !madeCurrent_;
  }
}

GlContextScope::~GlContextScope() {
  if (!context_) return;
  if (madeCurrent_) context_->doneCurrent();
  if (lock_) lock_->section.unlock();
  if (!lost) context_->endUse();
}

// ---- the device

GlDevice3D::GlDevice3D(PlatformGlContext3D* platformContext, int32_t profile, int32_t swfVersion)
    : Device3D(profile, swfVersion), platformContext_(platformContext) {
  if (platformContext_) platformContext_->attachDevice(this);
}

GlDevice3D::~GlDevice3D() {
  // No upload worker may still write into a texture of this device.
  if (uploadContext_) uploadContext_->waitForWorkers();
  // Every resource releases its GL objects in its own scope, before the teardown scope opens.
  releaseResources();
  {
    GlContextScope scope(platformContext_, kScopeTeardown, this, kScopeAnyOwner, nullptr);
    // The targets release their objects only when the scope succeeded; after a loss their names are dropped.
    for (GlRenderTarget3D* t : std::vector<GlRenderTarget3D*>(targets_)) {
      if (scope.failed()) {
        t->forgetDevice();
      } else {
        t->releaseAll();
        t->forgetDevice();
      }
    }
    targets_.clear();
    releaseRenderTargets();
    backBuffer_ = nullptr;
  }
  if (platformContext_) platformContext_->detachDevice(this);
}

void GlDevice3D::addRenderTarget(GlRenderTarget3D* target) {
  targets_.push_back(target);
}

void GlDevice3D::removeRenderTarget(GlRenderTarget3D* target) {
  targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
  if (backBuffer_ == target) backBuffer_ = nullptr;
}

const GlFormatRow& GlDevice3D::glFormat(uint32_t format) const {
  return glFormats_[format < kGlFormatRows ? format : 0];
}

bool GlDevice3D::initialize() {
  GlContextScope scope(platformContext_, kScopeResource, nullptr, kScopeAnyOwner, nullptr);
  if (scope.failed()) return false;
  return detectCapabilities();
}

bool GlDevice3D::detectCapabilities() {
  const std::string vendor = glStringOrEmpty(GL_VENDOR);
  const std::string renderer = glStringOrEmpty(GL_RENDERER);
  const GLint maxTexture = glInteger(GL_MAX_TEXTURE_SIZE);
  const int32_t major = platformContext_->glesMajorVersion();
  const bool es3 = major >= 3;

  bool uniformsOk = true, halfFloatOk = true, derivativesOk = true;
  if (!es3) {
    if (vendor == "Imagination Technologies" &&
        (renderer == "PowerVR SGX 543" || renderer == "PowerVR SGX 554")) {
      uniformsOk = true;
    } else {
      uniformsOk =
          glInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) > 250 && glInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS) > 64;
    }
    halfFloatOk = platformContext_->hasExtension("GL_OES_texture_half_float") &&
                  platformContext_->hasExtension("GL_OES_texture_half_float_linear");
    derivativesOk = platformContext_->hasExtension("GL_OES_standard_derivatives");
  }
  const bool allThree = uniformsOk && halfFloatOk && derivativesOk;
  const GLint attribs = glInteger(GL_MAX_VERTEX_ATTRIBS);
  const auto enhancedLimits = [&] {
    return attribs >= 16 && glInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS) >= 200;
  };

  int32_t chosen = profile();
  if (chosen == kProfileNone) {
    if (maxTexture < 2048) return false;
    if (maxTexture <= 4095) {
      chosen = kProfileBaseline;
    } else if (!es3) {
      chosen = allThree ? kProfileStandardConstrained : kProfileBaselineExtended;
    } else {
      chosen = enhancedLimits() ? kProfileEnhanced : kProfileStandard;
    }
  } else {
    const int32_t needed = chosen < kProfileBaselineExtended ? 2048 : 4096;
    if (maxTexture < needed) return false;
    if (!es3 && chosen > kProfileStandardConstrained) return false;
    if (chosen == kProfileStandardConstrained && !allThree) return false;
    if ((chosen == kProfileStandardExtended || chosen == kProfileEnhanced) && !enhancedLimits()) return false;
  }

  const GLint cubeLimit = glInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
  bool bufferObjects = true, rebind = false;
  if (contains(vendor.c_str(), "Qualcomm") && contains(renderer.c_str(), "Adreno")) {
    rebind = true;
    bufferObjects = false;
  }
  GLint viewport[2] = {16384, 16384};
  gl().glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  uint32_t textureLimit = uint32_t(std::clamp<GLint>(maxTexture, 0, 16384));
  textureLimit =
      std::min<uint32_t>(textureLimit, uint32_t(std::max<GLint>(glInteger(GL_MAX_RENDERBUFFER_SIZE), 0)));
  textureLimit = std::min<uint32_t>(textureLimit, uint32_t(std::max<GLint>(viewport[0], 0)));
  textureLimit = std::min<uint32_t>(textureLimit, uint32_t(std::max<GLint>(viewport[1], 0)));
  if (textureLimit < 2048) return false;

  uint32_t compression = 0;
  const auto has = [&](const char* name) { return platformContext_->hasExtension(name); };
  if (has("GL_EXT_texture_compression_s3tc") || has("GL_EXT_texture_compression_dxt1"))
    compression |= kCompressDxt1;
  if (has("GL_IMG_texture_compression_pvrtc")) compression |= kCompressPvrtcRgb | kCompressPvrtcRgba;
  if (es3) compression |= kCompressEtc2Rgb | kCompressEtc2Rgba;
  if (has("GL_EXT_texture_compression_s3tc") || has("GL_EXT_texture_compression_dxt5"))
    compression |= kCompressDxt5;
  if (compression & kCompressDxt5) compression &= ~kCompressPvrtcRgba;

  // Every check passed: the device takes what it found.
  setProfile(chosen);
  useBufferObjects = bufferObjects;
  adrenoRebind = rebind;
  maxCubeTextureSize = uint32_t(std::clamp<GLint>(cubeLimit, 0, 1024));
  maxGlTextureSize = textureLimit;
  compressionFormats = compression;
  sgx540 = vendor == "Imagination Technologies" && renderer == "PowerVR SGX 540";
  keepShadowCopies = (vendor == "Imagination Technologies" && contains(renderer.c_str(), "PowerVR")) ||
                     (vendor == "Qualcomm" && contains(renderer.c_str(), "Adreno"));
  cubeMipWorkaround = vendor == "Imagination Technologies" && contains(renderer.c_str(), "PowerVR SGX 543");
  glesMajor = major;
  maxVertexAttribs = std::clamp<GLint>(attribs, 0, 16);
  std::memcpy(glFormats_, glFormatTable(major), sizeof glFormats_);
  return true;
}

void GlDevice3D::present() {
  Device3D::present();
  GlContextScope scope(platformContext_, kScopeResource, this, kScopeExecute, this);
  if (scope.failed() || !backBuffer_) return;
  backBuffer_->presentBackBuffer();
}

void GlDevice3D::setReadRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (backBuffer_) backBuffer_->setReadRectangle(x, y, width, height);
}

void GlDevice3D::setReadDestination(int32_t x, int32_t y) {
  if (backBuffer_) backBuffer_->setReadDestination(x, y);
}

bool GlDevice3D::presentToWindow(void* argument) {
  if (!platformContext_ || !backBuffer_) return false;
  return platformContext_->presentSurface(backBuffer_, argument);
}

bool GlDevice3D::readPixels(Canvas* canvas) {
  if (!platformContext_ || !backBuffer_ || !canvas) return false;
  return platformContext_->drawBackBufferToCanvas(backBuffer_, canvas);
}

void GlDevice3D::driverInfo(std::string& text) const {
  text = "OpenGL";
  GlContextScope scope(platformContext_, kScopeResource, this, kScopeExecute, this);
  if (scope.failed()) text += " (Context Failed)";
}

bool GlDevice3D::isContextLost() const {
  return !platformContext_ || platformContext_->isContextLost();
}

// ---- factories

Texture3DBase* GlDevice3D::createTexture(int32_t width, int32_t height, uint32_t format, bool optimize,
                                         int32_t streamingLevels) {
  auto* t = new GlTexture3D(this, width, height, format);
  t->optimizeForRenderToTexture = optimize;
  t->streamingLevels = uint32_t(std::clamp(streamingLevels, 0, 16));
  addResource(t);
  return t;
}

Texture3DBase* GlDevice3D::createCubeTexture(int32_t size, uint32_t format, bool optimize,
                                             int32_t streamingLevels) {
  auto* t = new GlCubeTexture3D(this, size, format);
  t->optimizeForRenderToTexture = optimize;
  t->streamingLevels = uint32_t(std::clamp(streamingLevels, 0, 16));
  addResource(t);
  return t;
}

Texture3DBase* GlDevice3D::createRectangleTexture(int32_t width, int32_t height, uint32_t format,
                                                  bool optimize) {
  auto* t = new GlRectangleTexture3D(this, width, height, format);
  t->optimizeForRenderToTexture = optimize;
  addResource(t);
  return t;
}

Texture3DBase* GlDevice3D::createVideoTexture() {
  auto* t = new GlVideoTexture3D(this);
  addResource(t);
  return t;
}

TextureUploadContext* GlDevice3D::uploadContext() {
  if (uploadContext_ || !platformContext_) return uploadContext_.get();
  // The share group of the platform context, read while it is current.
  std::shared_ptr<host::gfx::EAGLSharegroup> group;
  host::gfx::EAGLRenderingAPI api = host::gfx::kEAGLRenderingAPIOpenGLES2;
  {
    GlContextScope scope(platformContext_, kScopeResource, this, kScopeExecute, this);
    if (scope.failed()) return nullptr;
    if (std::shared_ptr<host::gfx::EAGLContext> current = host::gfx::EAGLContext::currentContext()) {
      group = current->sharegroup();
      api = current->API();
    }
  }
  uploadContext_ = std::make_unique<GlUploadContext>(api, std::move(group));
  return uploadContext_.get();
}

Program3DResource* GlDevice3D::createProgram() {
  auto* p = new GlProgram3D(this);
  addResource(p);
  return p;
}

IndexBuffer3DResource* GlDevice3D::createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) {
  auto* b = new GlIndexBuffer3D(this, 0, bufferUsage);
  b->allocate(numIndices, bufferUsage);
  addResource(b);
  return b;
}

VertexBuffer3DResource* GlDevice3D::createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex,
                                                       uint32_t bufferUsage, uint32_t instancesPerElement) {
  auto* b = new GlVertexBuffer3D(this, 0, 0, bufferUsage, instancesPerElement);
  b->allocate(numVertices, data32PerVertex, bufferUsage);
  addResource(b);
  return b;
}

RenderTarget3D* GlDevice3D::createRenderTarget(bool isBackBuffer) {
  auto* t = new GlRenderTarget3D(this, isBackBuffer);
  if (isBackBuffer) backBuffer_ = t;
  return t;
}

}  // namespace coreplayer
