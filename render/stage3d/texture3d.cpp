// The abstract texture classes: the answers every back end inherits, the mip-level bookkeeping (a mask of
// missing levels per texture, per face for cubes) and the base level that tells from which level on a
// texture can be sampled.
#include "render/stage3d/texture3d.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace coreplayer {

namespace {

// The mask of a full chain whose sides OR to `sides`.
uint32_t fullChainMask(uint32_t sides) {
  const uint32_t levels = uint32_t(std::bit_width(sides));
  return levels >= 32 ? 0xFFFFFFFFu : (1u << levels) - 1;
}

bool nothingMissingFrom(uint32_t mask, uint32_t level) {
  return level >= 32 || (mask >> level) == 0;
}

}  // namespace

uint32_t mipLevelCount(uint32_t a, uint32_t b, uint32_t c) {
  return uint32_t(std::bit_width(a | b | c));
}

bool acceptsContainerFormat(uint32_t textureFormat, uint32_t code) {
  switch (textureFormat) {
    case 1:
    case 11:
      return code == 0 || code == 1;
    case 6:
    case 12:
      return code == 2 || code == 3 || code == 12;
    case 8:
    case 13:
      return code == 4 || code == 5 || code == 13;
    default:
      return false;
  }
}

// ---- Texture3DBase

Texture3DBase::Texture3DBase(Device3D* device, uint32_t format)
    : Resource3D(device), format(format), requestedFormat(format) {}

void Texture3DBase::setCompressedEncoding(uint32_t code) {
  compressedEncoding_ = code;
  if (code != 0) return;
  format = textureFormatInfo(format).baseFormat == format ? 1 : 11;
}

void Texture3DBase::releaseTextureCharge() {
  if (chargedMemory == 0) return;
  // The compressed class follows the format the script asked for: `format` may have become "bgra".
  if (Device3D* d = device()) d->releaseResourceCharge(kind(), chargedMemory, requestedFormat);
  chargedMemory = 0;
}

void Texture3DBase::updateBaseLevel(uint32_t m) {
  if (streamingLevels == 0) {
    baseLevel = 0;
  } else if (!nothingMissingFrom(m, streamingLevels)) {
    baseLevel = -1;
  } else {
    baseLevel = int32_t(std::bit_width(m));
  }
}

// ---- 2D

Texture3DResource::Texture3DResource(Device3D* device, int32_t width, int32_t height, uint32_t format)
    : Texture3DBase(device, format), width(width), height(height) {}

bool Texture3DResource::isComplete(bool withoutMipmaps) const {
  return withoutMipmaps ? (missingLevels & 1) == 0 : nothingMissingFrom(missingLevels, streamingLevels);
}

void Texture3DResource::markAllLevelsResident(uint32_t) {
  missingLevels = 0;
  baseLevel = 0;
}

bool Texture3DResource::checkCreation() const {
  const int32_t limit = device() ? device()->maxTextureSize() : 0;
  return width > 0 && height > 0 && width <= limit && height <= limit && isTextureFormat(format);
}

void Texture3DResource::markAllLevelsMissing() {
  missingLevels = fullChainMask(uint32_t(width) | uint32_t(height));
  updateBaseLevel(missingLevels);
}

void Texture3DResource::markLevelResident() {
  if (levelBeingUploaded < 32) missingLevels &= ~(1u << levelBeingUploaded);
  updateBaseLevel(missingLevels);
}

// ---- cube

CubeTexture3DResource::CubeTexture3DResource(Device3D* device, int32_t size, uint32_t format)
    : Texture3DBase(device, format), size(size) {}

void CubeTexture3DResource::recomputeUnion() {
  missingLevelsUnion = 0;
  for (uint32_t m : missingLevels) missingLevelsUnion |= m;
}

bool CubeTexture3DResource::isComplete(bool withoutMipmaps) const {
  return withoutMipmaps ? (missingLevelsUnion & 1) == 0
                        : nothingMissingFrom(missingLevelsUnion, streamingLevels);
}

void CubeTexture3DResource::markAllLevelsResident(uint32_t face) {
  if (face > 5) return;
  missingLevels[face] = 0;
  recomputeUnion();
  updateBaseLevel(missingLevelsUnion);
}

void CubeTexture3DResource::markAllLevelsMissing() {
  const uint32_t mask = fullChainMask(uint32_t(size));
  for (uint32_t& m : missingLevels) m = mask;
  missingLevelsUnion = mask;
  updateBaseLevel(mask);
}

void CubeTexture3DResource::markLevelResident() {
  if (faceBeingUploaded < 6 && levelBeingUploaded < 32) {
    missingLevels[faceBeingUploaded] &= ~(1u << levelBeingUploaded);
  }
  recomputeUnion();
  updateBaseLevel(missingLevelsUnion);
}

// ---- rectangle

RectangleTexture3DResource::RectangleTexture3DResource(Device3D* device, int32_t width, int32_t height,
                                                       uint32_t format)
    : Texture3DBase(device, format), width(width), height(height) {}

bool RectangleTexture3DResource::checkCreation() const {
  const Device3D* d = device();
  const int32_t limit = d ? std::max(d->maxTextureSize(), d->maxBackBufferSize()) : 0;
  return width > 0 && height > 0 && width <= limit && height <= limit && isTextureFormat(format) &&
         format != 6 && format != 8;
}

// ---- video

VideoTexture3DResource::VideoTexture3DResource(Device3D* device)
    : Texture3DBase(device, 1), lock(host::PlatformCriticalSection::create()) {}

void VideoTexture3DResource::setVideoTextureColorConversion(const float* matrix, int32_t colorSpaceId,
                                                            float luma) {
  if (matrix) {
    std::memcpy(colorMatrix, matrix, sizeof colorMatrix);
  } else {
    std::memset(colorMatrix, 0, sizeof colorMatrix);
  }
  colorSpace = colorSpaceId;
  lumaOffset = luma;
}

}  // namespace coreplayer
