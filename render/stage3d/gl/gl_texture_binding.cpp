// The GL half shared by the textures of the GL 3D device: format resolution, compressed level sizes, the
// preparation of pixels for upload, the sampled level texture and the release of the names.
#include "render/stage3d/gl/gl_texture_binding.h"

#include <algorithm>
#include <cstring>

#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_rectangle_texture3d.h"
#include "render/stage3d/gl/gl_texture3d.h"
#include "render/stage3d/gl/gl_video_texture3d.h"
#include "render/stage3d/pixel_convert.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

using namespace host::gfx;
using namespace gl3d;

namespace {

uint8_t* allocatePixels(uint64_t size) {
  if (size == 0 || size > (uint64_t{1} << 31)) return nullptr;
  return static_cast<uint8_t*>(QZgc::systemAlloc(size_t(size), 3));
}

}  // namespace

bool isCompressedFormat(uint32_t format) {
  const uint32_t base = textureFormatInfo(format).baseFormat;
  return base == 6 || base == 8 || format == 12 || format == 13;
}

bool GlTextureBinding::prepareRenderTarget(int32_t) const {
  return texture && texture->device() && baseName != 0;
}

GlTextureBinding* glTextureBindingOf(Texture3DBase* texture) {
  if (!texture) return nullptr;
  if (texture->kind() == kResourceTexture) return &static_cast<GlTexture3D*>(texture)->binding;
  if (texture->kind() == kResourceCubeTexture) return &static_cast<GlCubeTexture3D*>(texture)->binding;
  if (texture->kind() == kResourceRectangleTexture)
    return &static_cast<GlRectangleTexture3D*>(texture)->binding;
  if (texture->kind() == kResourceVideoTexture) return &static_cast<GlVideoTexture3D*>(texture)->binding;
  return nullptr;
}

bool resolveGlFormat(GlTextureBinding& binding, uint32_t format, uint32_t encoding,
                     const GlDevice3D& device) {
  const GlFormatRow& row = device.glFormat(format);
  binding.internalFormat = row.internalFormat;
  binding.pixelFormat = row.pixelFormat;
  binding.pixelType = row.pixelType;
  if (format == 6 || format == 8 || format == 12 || format == 13) {
    const uint32_t bits = (format == 6 || format == 12) ? (encoding & 0x0F) : (encoding & 0xF0);
    const bool srgb = textureFormatInfo(format).baseFormat != format;
    GLenum internal = 0;
    if (bits & kCompressDxt1) {
      internal = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    } else if (bits & kCompressPvrtcRgb) {
      internal = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    } else if (bits & kCompressDxt5) {
      internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    } else if (bits & kCompressPvrtcRgba) {
      internal = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
    } else if (bits & kCompressEtc2Rgb) {
      internal = srgb ? GL_COMPRESSED_SRGB8_ETC2 : GL_COMPRESSED_RGB8_ETC2;
    } else if (bits & kCompressEtc2Rgba) {
      internal = srgb ? GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC : GL_COMPRESSED_RGBA8_ETC2_EAC;
    }
    binding.internalFormat = internal;
  }
  return binding.internalFormat != 0;
}

size_t compressedLevelSize(GLenum internalFormat, int32_t width, int32_t height) {
  const bool pvrtc = internalFormat == GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG ||
                     internalFormat == GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
  const size_t least = pvrtc ? 2 : 1;
  const size_t across = std::max<size_t>(size_t(std::max(width, 0)) / 4, least);
  const size_t down = std::max<size_t>(size_t(std::max(height, 0)) / 4, least);
  const bool sixteen = internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT ||
                       internalFormat == GL_COMPRESSED_RGBA8_ETC2_EAC ||
                       internalFormat == GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC;
  return across * down * (sixteen ? 16 : 8);
}

bool prepareUploadPixels(const UploadSource& source, int32_t levelWidth, int32_t levelHeight,
                         const Texture3DBase& texture, PreparedPixels& out, bool cubeRules) {
  const TextureFormatInfo& info = textureFormatInfo(source.format);
  const uint32_t bytesPerPixel = info.bytesPerBlock;
  const uint32_t sourceBase = info.baseFormat;
  const uint32_t textureBase = textureFormatInfo(texture.format).baseFormat;
  out.pixels = source.pixels;
  out.unpackAlignment = (textureBase == 9 || textureBase == 10) ? 2 : 4;
  if (!source.pixels || bytesPerPixel == 0) return false;
  const uint8_t* start = source.pixels;
  ptrdiff_t stride = source.strideBytes;
  if (source.flip) {
    start += ptrdiff_t(source.height - 1) * source.strideBytes;
    stride = -stride;
  }
  const bool compressed = cubeRules
                              ? (source.format == 6 || source.format == 8)
                              : (sourceBase == 6 || sourceBase == 8 || sourceBase == 12 || sourceBase == 13);
  const bool swap =
      cubeRules ? (source.format == 1 && textureBase == 1) : (sourceBase == 1 && textureBase == 1);
  if (compressed) return true;
  const size_t tight = size_t(levelWidth) * bytesPerPixel;
  if (swap || source.width != levelWidth || source.height != levelHeight || source.flip ||
      size_t(source.strideBytes) != tight) {
    uint8_t* copy = allocatePixels(uint64_t(tight) * uint64_t(levelHeight));
    if (!copy) return false;
    const uint32_t columns = uint32_t(std::min(source.width, levelWidth));
    const uint32_t rows = uint32_t(std::min(source.height, levelHeight));
    // copyTextureRows walks forward; a flipped source is copied row by row from its last row.
    for (uint32_t y = 0; y < rows; y++) {
      copyTextureRows(start + ptrdiff_t(y) * stride, bytesPerPixel, 0, tight, columns, 1,
                      uint32_t(levelWidth) - columns, 0, copy + size_t(y) * tight,
                      swap && bytesPerPixel == 4);
    }
    out.copy = {copy, QZgc::systemFree};
    out.pixels = copy;
  }
  const uint32_t sourceId = cubeRules ? source.format : sourceBase;
  if (sourceId != textureBase) {
    size_t rowBytes = 0;
    uint8_t* converted = convertTexturePixels(texture, out.pixels, sourceId, int32_t(tight), levelWidth,
                                              levelHeight, textureBase, &rowBytes);
    if (!converted) return false;
    out.copy = {converted, QZgc::systemFree};
    out.pixels = converted;
  }
  if (textureBase == 10) {
    if (!out.copy) {
      uint8_t* copy = allocatePixels(uint64_t(levelWidth) * uint64_t(levelHeight) * 2);
      if (!copy) return false;
      for (int32_t y = 0; y < levelHeight; y++)
        std::memcpy(copy + size_t(y) * size_t(levelWidth) * 2, start + ptrdiff_t(y) * stride,
                    size_t(levelWidth) * 2);
      out.copy = {copy, QZgc::systemFree};
      out.pixels = copy;
    }
    auto* p = reinterpret_cast<uint16_t*>(out.copy.get());
    const size_t n = size_t(levelWidth) * size_t(levelHeight);
    for (size_t i = 0; i < n; i++) p[i] = uint16_t((p[i] << 4) | (p[i] >> 12));
  }
  return true;
}

GlAsyncLevelUpload::GlAsyncLevelUpload(const Texture3DBase& texture, const GlTextureBinding& binding,
                                       int32_t width, int32_t height, bool twoPlanes, bool rectangle)
    : texture_(texture),
      name_(binding.baseName),
      alphaName_(binding.baseAlphaName),
      internalFormat_(binding.internalFormat),
      pixelFormat_(binding.pixelFormat),
      pixelType_(binding.pixelType),
      width_(width),
      height_(height),
      compressed_(isCompressedFormat(texture.format)),
      twoPlanes_(twoPlanes),
      rectangle_(rectangle) {}

bool GlAsyncLevelUpload::run(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                             int32_t height, bool flip) {
  if (width < 1 || height < 1 || name_ == 0) return false;
  if (rectangle_ && isCompressedFormat(sourceFormat)) return false;
  PreparedPixels prepared;
  if (!prepareUploadPixels(UploadSource{pixels, stride, sourceFormat, width, height, flip}, width_, height_,
                           texture_, prepared))
    return false;
  const GLFunctions& g = gl();
  while (g.glGetError() != GL_NO_ERROR) {
  }
  g.glActiveTexture(GL_TEXTURE0);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, prepared.unpackAlignment);
  g.glBindTexture(GL_TEXTURE_2D, name_);
  if (compressed_) {
    const size_t size = compressedLevelSize(internalFormat_, width_, height_);
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width_, height_, 0, GLsizei(size),
                             prepared.pixels);
    if (twoPlanes_) {
      g.glBindTexture(GL_TEXTURE_2D, alphaName_);
      g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width_, height_, 0, GLsizei(size),
                               prepared.pixels + size);
    }
  } else {
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat_), width_, height_, 0, pixelFormat_, pixelType_,
                   prepared.pixels);
  }
  g.glBindTexture(GL_TEXTURE_2D, 0);
  return g.glGetError() == GL_NO_ERROR;
}

void selectSampledLevel(GlTextureBinding& binding, int32_t level, GlDevice3D& device) {
  if (level < 0) return;
  const GLuint before = binding.currentName;
  if (level == 0) {
    for (int32_t i = 0; i < 16; i++) {
      if (binding.levelNames[i]) gl().glDeleteTextures(1, &binding.levelNames[i]);
      if (binding.levelAlphaNames[i]) gl().glDeleteTextures(1, &binding.levelAlphaNames[i]);
      binding.levelNames[i] = binding.levelAlphaNames[i] = 0;
    }
    binding.currentName = binding.baseName;
    binding.currentAlphaName = binding.baseAlphaName;
  } else if (level <= 16) {
    binding.currentName = binding.levelNames[level - 1];
    binding.currentAlphaName = binding.levelAlphaNames[level - 1];
  }
  if (binding.currentName != before && binding.texture) device.cache().forgetTexture(binding.texture->id());
}

void releaseGlNames(GlTextureBinding& binding, GlDevice3D* device) {
  if (binding.baseName != 0 && device) {
    GlContextScope scope(device->platformContext(), kScopeResource, device, kScopeExecute, device);
    if (!scope.failed() && device->platformContext()->prepareForDelete()) {
      const GLFunctions& g = gl();
      g.glDeleteTextures(1, &binding.baseName);
      if (binding.baseAlphaName) g.glDeleteTextures(1, &binding.baseAlphaName);
      for (int32_t i = 0; i < 16; i++) {
        if (binding.levelNames[i]) g.glDeleteTextures(1, &binding.levelNames[i]);
        if (binding.levelAlphaNames[i]) g.glDeleteTextures(1, &binding.levelAlphaNames[i]);
      }
    }
  }
  binding.baseName = binding.baseAlphaName = binding.currentName = binding.currentAlphaName = 0;
  for (int32_t i = 0; i < 16; i++) binding.levelNames[i] = binding.levelAlphaNames[i] = 0;
}

}  // namespace coreplayer
