// Texture and CubeTexture uploads from bitmaps and byte arrays, and their disposal. Every upload checks in
// one order: the source, the texture's own dispose (quiet), the context's (3694), the cube side, the mip
// level, then the source's size; only then does the device texture change.
#include "render/stage3d/natives/texture_objects.h"

#include <algorithm>

#include "diag/telemetry/player/player_telemetry.h"
#include "natives/display/bitmap_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/canvas/canvas.h"
#include "render/soft/bitmap_core.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/stage3d_error_ids.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "render/stage3d/texture3d.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/bytearray_object.h"

namespace coreplayer {

namespace {

using diag::TlmRecordValue;

bool isBlockCompressed(uint32_t format, bool cubeBitmap) {
  if (cubeBitmap) return format == 6 || format == 8;
  return format == 6 || format == 8 || format == 12 || format == 13;
}

// The side of a texture's chain: width and height of a 2D texture, a cube's size.
struct LevelSize {
  uint32_t width;
  uint32_t height;
};
LevelSize sizeOf(const Texture3DBase* texture) {
  if (texture->kind() == kResourceCubeTexture) {
    const auto* cube = static_cast<const CubeTexture3DResource*>(texture);
    return {uint32_t(cube->size), uint32_t(cube->size)};
  }
  const auto* flat = static_cast<const Texture3DResource*>(texture);
  return {uint32_t(flat->width), uint32_t(flat->height)};
}

}  // namespace

DeviceTexture3DObject::~DeviceTexture3DObject() {
  if (texture_) texture_->release();
  texture_ = nullptr;
  context_ = nullptr;
}

Texture3DObject::~Texture3DObject() = default;
TextureCube3DObject::~TextureCube3DObject() = default;

bool DeviceTexture3DObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  TextureBase3DObject::gcTrace(gc, cursor);
  context_.trace(gc);
  return false;
}

void DeviceTexture3DObject::initialize(Context3DObject* context, Texture3DBase* texture) {
  context_ = context;
  texture_ = texture;
  if (!texture_ || !texture_->checkCreation()) toplevel()->throwError(stage3d_errors::kTextureCreationFailed);
}

void DeviceTexture3DObject::dispose() {
  if (!texture_) return;
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on())
    rec.send(texture_->kind() == kResourceCubeTexture ? Stage3DCall::kCubeTextureDispose
                                                      : Stage3DCall::kTextureDispose,
             {TlmRecordValue::uint64(rec.id(this)), TlmRecordValue::boolean(false)});
  texture_->waitUntilIdle();
  texture_->release();
  texture_ = nullptr;
}

bool DeviceTexture3DObject::beginUpload(uint32_t miplevel, uint32_t side) {
  if (!texture_) return false;
  if (!texture_->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  if (side > 5) toplevel()->throwArgumentError(stage3d_errors::kCubeSide);
  const LevelSize size = sizeOf(texture_);
  const uint32_t levels = mipLevelCount(size.width, size.height, 0);
  const bool strict = false;  // the strict mip switch is off for every content version here
  if (miplevel > levels || (miplevel == levels && strict))
    toplevel()->throwArgumentError(stage3d_errors::kMipLevelTooLarge);
  return true;
}

void DeviceTexture3DObject::checkUncompressed(bool cube) {
  if (texture_ && isBlockCompressed(texture_->format, cube))
    toplevel()->throwArgumentError(stage3d_errors::kFormatMismatch);
}

const uint8_t* DeviceTexture3DObject::levelBytes(korvex::ScriptObject* data, uint32_t offset,
                                                 uint64_t bytes) {
  korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(data)->array();
  if (offset >= array.length() || array.length() - offset < bytes)
    toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  return array.bytes() + offset;
}

void DeviceTexture3DObject::sendUpload(const uint8_t* pixels, int32_t rowBytes, uint32_t sourceFormat,
                                       int32_t width, int32_t height, bool inverted, uint32_t miplevel,
                                       int32_t side) {
  Stage3DRecords rec = stage3DRecordsOf(this);
  if (!rec.on()) return;
  const TlmRecordValue values[] = {TlmRecordValue::uint64(rec.id(this)),
                                   TlmRecordValue::bytes(pixels, uint32_t(rowBytes) * uint32_t(height)),
                                   TlmRecordValue::int32(rowBytes),
                                   TlmRecordValue::int32(int32_t(sourceFormat)),
                                   TlmRecordValue::int32(int32_t(texture_->compressedEncoding())),
                                   TlmRecordValue::int32(width),
                                   TlmRecordValue::int32(height),
                                   TlmRecordValue::boolean(inverted),
                                   TlmRecordValue::uint32(miplevel),
                                   TlmRecordValue::uint32(uint32_t(side))};
  if (side < 0) {
    rec.send(Stage3DCall::kTextureUpload, {values[0], values[1], values[2], values[3], values[4], values[5],
                                           values[6], values[7], values[8]});
  } else {
    rec.send(Stage3DCall::kCubeTextureUpload, {values[0], values[1], values[2], values[3], values[4],
                                               values[5], values[6], values[7], values[8], values[9]});
  }
}

namespace {

// The canvas of a bitmap that can be read now, locked (ArgumentError 2015 otherwise).
Canvas* lockedCanvasOf(korvex::ScriptObject* self, BitmapDataObject* source) {
  BitmapDataObject::checkValid(source, true);
  Canvas* canvas = source->bitmapCore()->canvas();
  if (!canvas || !canvas->lock()) self->toplevel()->throwArgumentError(stage3d_errors::kInvalidBitmapData);
  return canvas;
}

}  // namespace

void Texture3DObject::uploadFromBitmapData(BitmapDataObject* source, uint32_t miplevel) {
  PlayerToplevel::checkNull(this, source, "source");
  checkUncompressed(false);
  if (!beginUpload(miplevel, 0)) return;
  Canvas* canvas = lockedCanvasOf(this, source);
  Texture3DBase* t = texture();
  t->waitUntilIdle();
  t->renewId();
  canvas->unlock(false);
  t->uploadFromBitmap(canvas, miplevel, 0);
  sendUpload(canvas->pixels(), canvas->getRowBytes(), 1, canvas->width(), canvas->height(),
             canvas->isBottomUp(), miplevel, -1);
}

void Texture3DObject::uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset, uint32_t miplevel) {
  PlayerToplevel::checkNull(this, data, "data");
  checkUncompressed(false);
  if (!beginUpload(miplevel, 0)) return;
  Texture3DBase* t = texture();
  const LevelSize size = sizeOf(t);
  const int32_t w = int32_t(std::max(1u, size.width >> miplevel)),
                h = int32_t(std::max(1u, size.height >> miplevel));
  const uint32_t bytesPerPixel = textureFormatInfo(t->format).bytesPerBlock;
  const uint8_t* pixels = levelBytes(data, offset, uint64_t(w) * uint64_t(h) * bytesPerPixel);
  t->waitUntilIdle();
  t->renewId();
  t->uploadFromBytes(pixels, w * int32_t(bytesPerPixel), t->format, w, h, miplevel, 0);
  sendUpload(pixels, w * int32_t(bytesPerPixel), t->format, w, h, false, miplevel, -1);
}

void TextureCube3DObject::uploadFromBitmapData(BitmapDataObject* source, uint32_t side, uint32_t miplevel) {
  PlayerToplevel::checkNull(this, source, "source");
  checkUncompressed(true);
  if (!beginUpload(miplevel, side)) return;
  Canvas* canvas = lockedCanvasOf(this, source);
  Texture3DBase* t = texture();
  t->waitUntilIdle();
  t->renewId();
  canvas->unlock(false);
  t->uploadFromBitmap(canvas, miplevel, side);
  sendUpload(canvas->pixels(), canvas->getRowBytes(), 1, canvas->width(), canvas->height(),
             canvas->isBottomUp(), miplevel, int32_t(side));
}

void TextureCube3DObject::uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset, uint32_t side,
                                              uint32_t miplevel) {
  PlayerToplevel::checkNull(this, data, "data");
  checkUncompressed(false);
  if (!beginUpload(miplevel, side)) return;
  Texture3DBase* t = texture();
  // A cube's face at a level is size >> level, with no lower bound of one.
  const int32_t s = int32_t(sizeOf(t).width >> miplevel);
  const uint32_t bytesPerPixel = textureFormatInfo(t->format).bytesPerBlock;
  const uint8_t* pixels = levelBytes(data, offset, uint64_t(s) * uint64_t(s) * bytesPerPixel);
  t->waitUntilIdle();
  t->renewId();
  t->uploadFromBytes(pixels, s * int32_t(bytesPerPixel), t->format, s, s, miplevel, side);
  sendUpload(pixels, s * int32_t(bytesPerPixel), t->format, s, s, false, miplevel, int32_t(side));
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void TextureBase_dispose(TextureBase3DObject* self) {
  self->dispose();
}

void Texture_uploadFromBitmapData(Texture3DObject* self, BitmapDataObject* source, uint32_t miplevel) {
  self->uploadFromBitmapData(source, miplevel);
}

void Texture_uploadFromByteArray(Texture3DObject* self, korvex::ByteArrayObject* data,
                                 uint32_t byteArrayOffset, uint32_t miplevel) {
  self->uploadFromByteArray(data, byteArrayOffset, miplevel);
}

void CubeTexture_uploadFromBitmapData(TextureCube3DObject* self, BitmapDataObject* source, uint32_t side,
                                      uint32_t miplevel) {
  self->uploadFromBitmapData(source, side, miplevel);
}

void CubeTexture_uploadFromByteArray(TextureCube3DObject* self, korvex::ByteArrayObject* data,
                                     uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel) {
  self->uploadFromByteArray(data, byteArrayOffset, side, miplevel);
}

}  // namespace scripts_platform::natives
