// The rectangle texture of the GL 3D device: lazy single-level storage and whole-texture uploads.
#include "render/stage3d/gl/gl_rectangle_texture3d.h"

#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_texture3d.h"

namespace coreplayer {

using namespace host::gfx;
using namespace gl3d;

GlRectangleTexture3D::GlRectangleTexture3D(GlDevice3D* device, int32_t width, int32_t height, uint32_t format)
    : RectangleTexture3DResource(device, width, height, format), binding(this, GL_TEXTURE_2D) {}

GlRectangleTexture3D::~GlRectangleTexture3D() {
  releaseStorage();
}

void GlRectangleTexture3D::detach() {
  releaseStorage();
  RectangleTexture3DResource::detach();
}

GlDevice3D* GlRectangleTexture3D::glDevice() const {
  return static_cast<GlDevice3D*>(device());
}

void GlRectangleTexture3D::releaseStorage() {
  if (GlDevice3D* d = glDevice()) releaseGlNames(binding, d);
  releaseTextureCharge();
  width = height = 0;
  format = 0;
}

bool GlRectangleTexture3D::uploadFromBitmap(Canvas* bitmap, uint32_t, uint32_t) {
  return uploadCanvasPixels(bitmap, [&](const UploadSource& s) { return uploadPixels(s, false); });
}

bool GlRectangleTexture3D::uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat,
                                           int32_t width, int32_t height, uint32_t, uint32_t) {
  return uploadPixels(UploadSource{pixels, stride, sourceFormat, width, height, false}, false);
}

std::unique_ptr<AsyncTextureUpload> GlRectangleTexture3D::beginAsyncUpload() {
  if (!ensureStorage(false) || !isValid()) return nullptr;
  return std::make_unique<GlAsyncLevelUpload>(*this, binding, width, height, false, true);
}

void GlRectangleTexture3D::finishAsyncUpload() {
  GlDevice3D* d = glDevice();
  if (!d || !isValid()) return;
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  d->cache().forgetTexture(id());
  notUploaded = false;
}

bool GlRectangleTexture3D::ensureStorage(bool inScope) {
  if (!checkCreation()) return false;
  if (binding.baseName != 0) return true;
  GlDevice3D* d = glDevice();
  if (!d || !resolveGlFormat(binding, format, 0, *d)) return false;
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  d->cache().unitTexture[0] = 0;
  if (inScope) return allocateStorage();
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  return !scope.failed() && allocateStorage();
}

bool GlRectangleTexture3D::allocateStorage() {
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0);
  g.glGenTextures(1, &binding.baseName);
  if (binding.baseName == 0) return false;
  g.glBindTexture(GL_TEXTURE_2D, binding.baseName);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(binding.internalFormat), width, height, 0, binding.pixelFormat,
                 binding.pixelType, nullptr);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  streamingLevels = 0;
  binding.currentName = binding.baseName;
  g.glBindTexture(GL_TEXTURE_2D, 0);
  return g.glGetError() == GL_NO_ERROR;
}

bool GlRectangleTexture3D::uploadPixels(const UploadSource& source, bool inScope) {
  if (source.width < 1 || source.height < 1) return false;
  if (isCompressedFormat(source.format)) return false;
  if (!ensureStorage(inScope) || !isValid()) return false;
  PreparedPixels prepared;
  if (!prepareUploadPixels(source, width, height, *this, prepared)) return false;
  GlDevice3D* d = glDevice();
  const auto upload = [&] {
    const GLFunctions& g = gl();
    g.glActiveTexture(GL_TEXTURE0);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, prepared.unpackAlignment);
    g.glBindTexture(GL_TEXTURE_2D, binding.baseName);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(binding.internalFormat), width, height, 0, binding.pixelFormat,
                   binding.pixelType, prepared.pixels);
    g.glBindTexture(GL_TEXTURE_2D, 0);
    binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
    d->cache().unitTexture[0] = 0;
  };
  if (inScope) {
    upload();
  } else {
    GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
    if (scope.failed()) return false;
    upload();
  }
  notUploaded = false;
  return true;
}

}  // namespace coreplayer
