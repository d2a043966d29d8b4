// The 2D and cube textures of the GL 3D device: lazy storage, level uploads, the streaming-level textures,
// and the cube's dropped levels (uploads averaged 2 x 2 until they fit the device's cube limit).
#include "render/stage3d/gl/gl_texture3d.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/movie/canvas/canvas.h"
#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

using namespace host::gfx;
using namespace gl3d;

namespace {

// The empty level of a compressed allocation pass: one zeroed buffer of the largest level's size.
struct Scratch {
  std::unique_ptr<uint8_t, void (*)(void*)> bytes{nullptr, QZgc::systemFree};
  bool make(size_t size) {
    bytes.reset(static_cast<uint8_t*>(QZgc::systemAlloc(std::max<size_t>(size, 1), 3)));
    return bytes != nullptr;
  }
};

// Selects DXT1 or DXT5 for a compressed texture that has no encoding yet.
void selectDefaultEncoding(Texture3DBase& t, uint32_t compressionFormats) {
  if (!isCompressedFormat(t.format) || t.compressedEncoding() != 0) return;
  if ((t.format == 6 || t.format == 12) && (compressionFormats & kCompressDxt1)) t.setCompressedEncoding(1);
  if ((t.format == 8 || t.format == 13) && (compressionFormats & kCompressDxt5)) t.setCompressedEncoding(16);
}

bool twoPlanesOf(const Texture3DBase& t) {
  return (t.format == 14 || t.format == 15) && t.compressedEncoding() == 64;
}

// Averages 2 x 2 blocks of 4-byte pixels: an edge x edge image becomes (edge / 2) x (edge / 2). Null when the
// memory cannot be had.
std::unique_ptr<uint8_t, void (*)(void*)> halve(const uint8_t* pixels, int32_t edge) {
  const int32_t half = std::max(edge / 2, 1);
  std::unique_ptr<uint8_t, void (*)(void*)> out(
      static_cast<uint8_t*>(QZgc::systemAlloc(size_t(half) * size_t(half) * 4, 2)), QZgc::systemFree);
  if (!out) return out;
  for (int32_t y = 0; y < half; y++) {
    for (int32_t x = 0; x < half; x++) {
      for (int32_t c = 0; c < 4; c++) {
        const auto at = [&](int32_t dx, int32_t dy) {
          const int32_t sx = std::min(2 * x + dx, edge - 1), sy = std::min(2 * y + dy, edge - 1);
          return uint32_t(pixels[(size_t(sy) * size_t(edge) + size_t(sx)) * 4 + size_t(c)]);
        };
        out.get()[(size_t(y) * size_t(half) + size_t(x)) * 4 + size_t(c)] =
            uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4);
      }
    }
  }
  return out;
}

}  // namespace

bool uploadCanvasPixels(Canvas* bitmap, const std::function<bool(const UploadSource&)>& upload) {
  if (!bitmap || !bitmap->is32Bit() || !bitmap->lock()) return false;
  const UploadSource source{bitmap->getBaseAddress(), bitmap->getRowBytes(), 1,
                            bitmap->width(),          bitmap->height(),      bitmap->isBottomUp()};
  const bool ok = source.pixels && upload(source);
  bitmap->unlock(false);
  return ok;
}

// ---- 2D

GlTexture3D::GlTexture3D(GlDevice3D* device, int32_t width, int32_t height, uint32_t format)
    : Texture3DResource(device, width, height, format), binding(this, GL_TEXTURE_2D) {}

GlTexture3D::~GlTexture3D() {
  releaseStorage();
}

void GlTexture3D::detach() {
  releaseStorage();
  Texture3DResource::detach();
}

GlDevice3D* GlTexture3D::glDevice() const {
  return static_cast<GlDevice3D*>(device());
}

void GlTexture3D::releaseStorage() {
  if (GlDevice3D* d = glDevice()) releaseGlNames(binding, d);
  releaseTextureCharge();
  width = height = 0;
  format = 0;
}

bool GlTexture3D::uploadFromBitmap(Canvas* bitmap, uint32_t level, uint32_t) {
  levelBeingUploaded = level;
  return uploadCanvasPixels(bitmap, [&](const UploadSource& s) { return uploadPixels(s, false); });
}

bool GlTexture3D::uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                                  int32_t height, uint32_t level, uint32_t) {
  levelBeingUploaded = level;
  return uploadPixels(UploadSource{pixels, stride, sourceFormat, width, height, false}, false);
}

std::unique_ptr<AsyncTextureUpload> GlTexture3D::beginAsyncUpload() {
  levelBeingUploaded = 0;
  if (!ensureStorage(false) || !isValid()) return nullptr;
  return std::make_unique<GlAsyncLevelUpload>(*this, binding, std::max(width, 1), std::max(height, 1),
                                              twoPlanesOf(*this), false);
}

void GlTexture3D::finishAsyncUpload() {
  GlDevice3D* d = glDevice();
  if (!d || !isValid()) return;
  levelBeingUploaded = 0;
  markLevelResident();
  if (streamingLevels) {
    GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
    if (!scope.failed()) selectSampledLevel(binding, baseLevel, *d);
  }
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  d->cache().forgetTexture(id());
  needsMipmapRegeneration = false;
}

bool GlTexture3D::ensureStorage(bool inScope) {
  if (binding.baseName != 0) return true;
  GlDevice3D* d = glDevice();
  if (!d || !checkCreation()) return false;
  selectDefaultEncoding(*this, d->compressionFormats);
  if (!resolveGlFormat(binding, format, compressedEncoding(), *d)) return false;
  markAllLevelsMissing();
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  needsMipmapRegeneration = false;
  d->cache().unitTexture[0] = 0;
  if (inScope) return allocateStorage();
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  return !scope.failed() && allocateStorage();
}

bool GlTexture3D::allocateStorage() {
  const GLFunctions& g = gl();
  const uint32_t levelTextures = streamingLevels;
  const bool twoPlanes = twoPlanesOf(*this);
  const bool compressed = isCompressedFormat(format);
  g.glActiveTexture(GL_TEXTURE0);
  if (levelTextures) {
    g.glGenTextures(GLsizei(levelTextures), binding.levelNames);
    if (twoPlanes) g.glGenTextures(GLsizei(levelTextures), binding.levelAlphaNames);
  }
  g.glGenTextures(1, &binding.baseName);
  if (twoPlanes) g.glGenTextures(1, &binding.baseAlphaName);
  binding.currentName = binding.baseName;
  binding.currentAlphaName = binding.baseAlphaName;
  if (binding.baseName == 0) return false;
  Scratch scratch;
  if (compressed && !scratch.make(compressedLevelSize(binding.internalFormat, width, height))) return false;
  for (int32_t plane = 0; plane < (twoPlanes ? 2 : 1); plane++) {
    for (uint32_t j = 0; j <= levelTextures; j++) {
      const GLuint name = j == 0 ? (plane ? binding.baseAlphaName : binding.baseName)
                                 : (plane ? binding.levelAlphaNames[j - 1] : binding.levelNames[j - 1]);
      g.glBindTexture(GL_TEXTURE_2D, name);
      for (uint32_t k = j; k < 32 && ((width >> k) != 0 || (height >> k) != 0); k++) {
        const GLsizei w = std::max(width >> k, 1), h = std::max(height >> k, 1);
        if (compressed) {
          g.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(k - j), binding.internalFormat, w, h, 0,
                                   GLsizei(compressedLevelSize(binding.internalFormat, w, h)),
                                   scratch.bytes.get());
        } else {
          g.glTexImage2D(GL_TEXTURE_2D, GLint(k - j), GLint(binding.internalFormat), w, h, 0,
                         binding.pixelFormat, binding.pixelType, nullptr);
        }
      }
    }
  }
  g.glBindTexture(GL_TEXTURE_2D, 0);
  return g.glGetError() == GL_NO_ERROR;
}

bool GlTexture3D::uploadPixels(const UploadSource& source, bool inScope) {
  if (!ensureStorage(inScope) || !isValid()) return false;
  const int32_t level = int32_t(std::min<uint32_t>(levelBeingUploaded, 31));
  int32_t levelWidth = width >> level, levelHeight = height >> level;
  if (levelWidth <= 0 && levelHeight <= 0) return false;
  levelWidth = std::max(levelWidth, 1);
  levelHeight = std::max(levelHeight, 1);
  PreparedPixels prepared;
  if (!prepareUploadPixels(source, levelWidth, levelHeight, *this, prepared)) return false;
  if (inScope) {
    uploadLevel(prepared.pixels, prepared.unpackAlignment, levelWidth, levelHeight);
    return true;
  }
  GlDevice3D* d = glDevice();
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  if (scope.failed()) return false;
  uploadLevel(prepared.pixels, prepared.unpackAlignment, levelWidth, levelHeight);
  return true;
}

// The prepared data is level-sized, so GL is given the level's size (never the source's, which would make it
// read past the buffer of a larger source).
void GlTexture3D::uploadLevel(const uint8_t* pixels, int32_t unpackAlignment, int32_t levelWidth,
                              int32_t levelHeight) {
  const GLFunctions& g = gl();
  GlDevice3D* d = glDevice();
  const bool twoPlanes = twoPlanesOf(*this);
  const uint32_t level = levelBeingUploaded;
  g.glActiveTexture(GL_TEXTURE0);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  markLevelResident();
  const int32_t b = baseLevel;
  uint32_t n = 0;
  if (streamingLevels) {
    n = std::min<uint32_t>(level, (b > 0 && uint32_t(b) < streamingLevels) ? uint32_t(b) : streamingLevels);
  }
  if (isCompressedFormat(format)) {
    const size_t size = compressedLevelSize(binding.internalFormat, levelWidth, levelHeight);
    for (uint32_t j = 0; j <= n; j++) {
      g.glBindTexture(GL_TEXTURE_2D, j == 0 ? binding.baseName : binding.levelNames[j - 1]);
      g.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level - j), binding.internalFormat, levelWidth,
                               levelHeight, 0, GLsizei(size), pixels);
      if (twoPlanes) {
        g.glBindTexture(GL_TEXTURE_2D, j == 0 ? binding.baseAlphaName : binding.levelAlphaNames[j - 1]);
        g.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level - j), binding.internalFormat, levelWidth,
                                 levelHeight, 0, GLsizei(size), pixels + size);
      }
    }
  } else {
    for (uint32_t j = 0; j <= n; j++) {
      g.glBindTexture(GL_TEXTURE_2D, j == 0 ? binding.baseName : binding.levelNames[j - 1]);
      g.glTexImage2D(GL_TEXTURE_2D, GLint(level - j), GLint(binding.internalFormat), levelWidth, levelHeight,
                     0, binding.pixelFormat, binding.pixelType, pixels);
    }
  }
  if (streamingLevels) selectSampledLevel(binding, b, *d);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  d->cache().unitTexture[0] = 0;
  needsMipmapRegeneration = false;
}

// ---- cube

GlCubeTexture3D::GlCubeTexture3D(GlDevice3D* device, int32_t size, uint32_t format)
    : CubeTexture3DResource(device, size, format), binding(this, GL_TEXTURE_CUBE_MAP) {}

GlCubeTexture3D::~GlCubeTexture3D() {
  releaseStorage();
}

void GlCubeTexture3D::detach() {
  releaseStorage();
  CubeTexture3DResource::detach();
}

GlDevice3D* GlCubeTexture3D::glDevice() const {
  return static_cast<GlDevice3D*>(device());
}

void GlCubeTexture3D::releaseStorage() {
  if (GlDevice3D* d = glDevice()) releaseGlNames(binding, d);
  releaseTextureCharge();
  size = 0;
  format = 0;
}

bool GlCubeTexture3D::uploadFromBitmap(Canvas* bitmap, uint32_t level, uint32_t face) {
  levelBeingUploaded = level;
  faceBeingUploaded = face;
  return uploadCanvasPixels(bitmap, [&](const UploadSource& s) { return uploadPixels(s, false); });
}

bool GlCubeTexture3D::uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat,
                                      int32_t width, int32_t height, uint32_t level, uint32_t face) {
  levelBeingUploaded = level;
  faceBeingUploaded = face;
  return uploadPixels(UploadSource{pixels, stride, sourceFormat, width, height, false}, false);
}

bool GlCubeTexture3D::ensureStorage() {
  if (binding.baseName != 0) return true;
  GlDevice3D* d = glDevice();
  // The abstract limit of 1024 is the script's; a larger cube is reduced to the device's limit below.
  if (!d || size < 1 || !isTextureFormat(format)) return false;
  selectDefaultEncoding(*this, d->compressionFormats);
  markAllLevelsMissing();
  const int32_t limit = int32_t(std::max<uint32_t>(d->maxCubeTextureSize, 1));
  int32_t edge = size, dropped = 0;
  while (edge > limit) {
    edge >>= 1;
    dropped++;
  }
  if (!resolveGlFormat(binding, format, compressedEncoding(), *d)) return false;
  const bool twoPlanes = twoPlanesOf(*this);
  size = edge;
  droppedLevels = dropped;
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  d->cache().unitTexture[0] = 0;
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  if (scope.failed()) return false;
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0);
  if (streamingLevels) {
    g.glGenTextures(GLsizei(streamingLevels), binding.levelNames);
    if (twoPlanes) g.glGenTextures(GLsizei(streamingLevels), binding.levelAlphaNames);
  }
  g.glGenTextures(1, &binding.baseName);
  if (twoPlanes) g.glGenTextures(1, &binding.baseAlphaName);
  binding.currentName = binding.baseName;
  binding.currentAlphaName = binding.baseAlphaName;
  if (binding.baseName == 0) return false;
  const bool compressed = isCompressedFormat(format);
  Scratch scratch;
  if (compressed && !scratch.make(compressedLevelSize(binding.internalFormat, size, size))) return false;
  for (int32_t plane = 0; plane < (twoPlanes ? 2 : 1); plane++) {
    for (uint32_t j = 0; j <= streamingLevels; j++) {
      const GLuint name = j == 0 ? (plane ? binding.baseAlphaName : binding.baseName)
                                 : (plane ? binding.levelAlphaNames[j - 1] : binding.levelNames[j - 1]);
      g.glBindTexture(GL_TEXTURE_CUBE_MAP, name);
      for (GLenum f = 0; f < 6; f++) {
        for (int32_t l = 0; l < 31 && (size >> l) != 0; l++) {
          const GLsizei e = size >> l;
          if (compressed) {
            g.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, l, binding.internalFormat, e, e, 0,
                                     GLsizei(compressedLevelSize(binding.internalFormat, e, e)),
                                     scratch.bytes.get());
          } else {
            g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, l, GLint(binding.internalFormat), e, e, 0,
                           binding.pixelFormat, binding.pixelType, nullptr);
          }
        }
      }
    }
  }
  g.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return g.glGetError() == GL_NO_ERROR;
}

bool GlCubeTexture3D::uploadPixels(const UploadSource& source, bool) {
  if (!ensureStorage() || !isValid()) return false;
  GlDevice3D* d = glDevice();
  const uint32_t L = std::min<uint32_t>(levelBeingUploaded, 31), F = std::min<uint32_t>(faceBeingUploaded, 5);
  const int32_t dropped = droppedLevels;
  const int32_t Q = int32_t((int64_t(size) << dropped) >> L);
  if (Q < 1) return false;
  PreparedPixels prepared;
  if (!prepareUploadPixels(source, Q, Q, *this, prepared, true)) return false;
  const bool compressed = isCompressedFormat(format);
  const uint8_t* data = prepared.pixels;
  int32_t edge = Q;
  std::unique_ptr<uint8_t, void (*)(void*)> reduced(nullptr, QZgc::systemFree);
  const GLFunctions& g = gl();
  if (!compressed && dropped > 0) {
    if ((Q >> dropped) >= 1) {
      for (int32_t i = 0; i < dropped; i++) {
        reduced = halve(data, edge);
        if (!reduced) return false;
        edge = std::max(edge / 2, 1);
        data = reduced.get();
      }
    } else {
      // Only the reduced texture's 1 x 1 level can take it, and only with streaming levels while no larger
      // level of that tail is present.
      if (!streamingLevels) return true;
      const uint32_t tailStart = uint32_t(31 - __builtin_clz(uint32_t(size)));
      for (uint32_t l = tailStart; l < L; l++) {
        if ((missingLevels[F] & (1u << l)) == 0) return true;
      }
      markLevelResident();
      while (edge > 1) {
        reduced = halve(data, edge);
        if (!reduced) return false;
        edge = std::max(edge / 2, 1);
        data = reduced.get();
      }
      GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
      if (scope.failed()) return false;
      const int32_t last = 31 - __builtin_clz(uint32_t(size));
      g.glActiveTexture(GL_TEXTURE0);
      g.glBindTexture(GL_TEXTURE_CUBE_MAP, binding.baseName);
      g.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + F, last, GLint(binding.internalFormat), 1, 1, 0,
                     binding.pixelFormat, binding.pixelType, data);
      g.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      g.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      selectSampledLevel(binding, std::min<int32_t>(int32_t(L), baseLevel), *d);
      g.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
      return true;
    }
  }
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  if (scope.failed()) return false;
  g.glActiveTexture(GL_TEXTURE0);
  g.glBindTexture(GL_TEXTURE_CUBE_MAP, binding.baseName);
  const uint32_t base = textureFormatInfo(format).baseFormat;
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, (base == 9 || base == 10) ? 2 : 4);
  markLevelResident();
  const int32_t b = baseLevel;
  uint32_t n = 0;
  if (streamingLevels)
    n = std::min<uint32_t>(L, (b > 0 && uint32_t(b) < streamingLevels) ? uint32_t(b) : streamingLevels);
  const GLenum faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + F;
  if (compressed) {
    // Levels that were dropped take no GL work.
    if (L >= uint32_t(dropped)) {
      const bool twoPlanes = twoPlanesOf(*this);
      const size_t bytes = compressedLevelSize(binding.internalFormat, Q, Q);
      for (int32_t plane = 0; plane < (twoPlanes ? 2 : 1); plane++) {
        for (uint32_t j = 0; j <= n && L - uint32_t(dropped) >= j; j++) {
          g.glBindTexture(GL_TEXTURE_CUBE_MAP,
                          j == 0 ? (plane ? binding.baseAlphaName : binding.baseName)
                                 : (plane ? binding.levelAlphaNames[j - 1] : binding.levelNames[j - 1]));
          g.glCompressedTexImage2D(faceTarget, GLint(L - uint32_t(dropped) - j), binding.internalFormat, Q, Q,
                                   0, GLsizei(bytes), data + (plane ? bytes : 0));
          g.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
          g.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
      }
    }
  } else {
    for (uint32_t j = 0; j <= n; j++) {
      g.glBindTexture(GL_TEXTURE_CUBE_MAP, j == 0 ? binding.baseName : binding.levelNames[j - 1]);
      g.glTexImage2D(faceTarget, GLint(L - j), GLint(binding.internalFormat), edge, edge, 0,
                     binding.pixelFormat, binding.pixelType, data);
      g.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      g.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
  }
  if (streamingLevels) selectSampledLevel(binding, std::min<int32_t>(int32_t(L), b), *d);
  g.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  binding.cachedSamplerWord = GlTextureBinding::kInvalidSamplerWord;
  d->cache().unitTexture[0] = 0;
  facesRenderedTo = 0;
  needsMipmapRegeneration = false;
  return true;
}

}  // namespace coreplayer
