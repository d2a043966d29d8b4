// Texture, CubeTexture and RectangleTexture uploads from bitmaps, byte arrays and compressed containers, at
// once or on the texture's upload worker, and their disposal. Every upload checks in one order: the source,
// the texture's own dispose (quiet), the context's (3694), the cube side, the mip level, then the source's
// size; every upload stops the worker before the device texture changes.
#include "render/stage3d/natives/texture_objects.h"

#include <algorithm>
#include <cstring>

#include "diag/telemetry/player/player_telemetry.h"
#include "natives/display/bitmap_objects.h"
#include "natives/events/event_dispatch.h"
#include "platform/host/clock.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/canvas/canvas.h"
#include "render/soft/bitmap_core.h"
#include "render/stage3d/atf/atf_reader.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/stage3d_error_ids.h"
#include "render/stage3d/natives/stage3d_records.h"
#include "render/stage3d/natives/upload_jobs.h"
#include "render/stage3d/texture3d.h"
#include "render/stage3d/texture_upload_context.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/native_tables.h"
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

// The container of an asynchronous compressed upload: the copy the reader reads, the reader, what the
// decoding needs to know of the texture and device (read on the main thread before the worker starts) and
// the encoding it chose (-1: none), which the main thread gives the texture.
struct DeviceTexture3DObject::ContainerInputs {
  bool cube;
  uint32_t width, height;
  bool valid;
  uint32_t format;
  uint32_t encoding;
  bool compressedUpload;
  uint32_t compressionFormats;
};

struct DeviceTexture3DObject::ContainerWork {
  std::unique_ptr<uint8_t[]> copy;
  std::unique_ptr<AtfReader> reader;
  ContainerInputs inputs;
  int64_t encoding = -1;
};

DeviceTexture3DObject::DeviceTexture3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : TextureBase3DObject(vtable, delegate) {}

DeviceTexture3DObject::~DeviceTexture3DObject() {
  // The worker reads this object's queue and copies: it ends before they go.
  stopAsyncWork();
  if (texture_) texture_->release();
  texture_ = nullptr;
  context_ = nullptr;
}

Texture3DObject::~Texture3DObject() = default;
TextureCube3DObject::~TextureCube3DObject() = default;
TextureRectangle3DObject::~TextureRectangle3DObject() = default;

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
  stopAsyncWork();
  // An upload whose event is still to come ends in the error 3677.
  if (listed_) uploadState_.store(kAsyncDisposed, std::memory_order_release);
  if (!texture_) return;
  // Video textures have no dispose record.
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on() && texture_->kind() != kResourceVideoTexture)
    rec.send(texture_->kind() == kResourceCubeTexture        ? Stage3DCall::kCubeTextureDispose
             : texture_->kind() == kResourceRectangleTexture ? Stage3DCall::kRectangleTextureDispose
                                                             : Stage3DCall::kTextureDispose,
             {TlmRecordValue::uint64(rec.id(this)), TlmRecordValue::boolean(false)});
  texture_->waitUntilIdle();
  texture_->release();
  texture_ = nullptr;
}

bool DeviceTexture3DObject::beginUpload(uint32_t miplevel, uint32_t side) {
  if (!texture_) return false;
  stopAsyncWork();
  if (!texture_->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  if (side > 5) toplevel()->throwArgumentError(stage3d_errors::kCubeSide);
  const LevelSize size = sizeOf(texture_);
  const uint32_t levels = mipLevelCount(size.width, size.height, 0);
  const bool strict = texture_->device()->strictMip();
  if (miplevel > levels || (miplevel == levels && strict))
    toplevel()->throwArgumentError(stage3d_errors::kMipLevelTooLarge);
  return true;
}

bool DeviceTexture3DObject::checkUncompressed(bool cube) {
  if (!texture_ || !isBlockCompressed(texture_->format, cube)) return false;
  // Without a device the upload stops at the device test that follows.
  const Device3D* device = texture_->device();
  if (device && !device->compressedUpload()) toplevel()->throwArgumentError(stage3d_errors::kFormatMismatch);
  return true;
}

void DeviceTexture3DObject::checkUploaded(bool compressed, bool uploaded) {
  if (compressed && !uploaded) toplevel()->throwArgumentError(stage3d_errors::kFormatMismatch);
}

const uint8_t* DeviceTexture3DObject::levelBytes(korvex::ScriptObject* data, uint32_t offset,
                                                 uint64_t bytes) {
  korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(data)->array();
  if (offset >= array.length() || array.length() - offset < bytes)
    toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  return array.bytes() + offset;
}

void DeviceTexture3DObject::uploadBytes(korvex::ScriptObject* data, uint32_t offset, bool compressed,
                                        int32_t width, int32_t height, uint32_t miplevel, int32_t side) {
  Texture3DBase* t = texture_;
  // A block-compressed texture takes bgra pixels, which the device compresses.
  const uint32_t sourceFormat = compressed ? 1 : t->format;
  const uint32_t bytesPerPixel = textureFormatInfo(sourceFormat).bytesPerBlock;
  const int32_t rowBytes = width * int32_t(bytesPerPixel);
  const uint8_t* pixels = levelBytes(data, offset, uint64_t(width) * uint64_t(height) * bytesPerPixel);
  t->waitUntilIdle();
  t->renewId();
  checkUploaded(compressed, t->uploadFromBytes(pixels, rowBytes, sourceFormat, width, height, miplevel,
                                               uint32_t(std::max(side, 0))));
  sendUpload(pixels, rowBytes, sourceFormat, width, height, false, miplevel, side);
}

void DeviceTexture3DObject::sendUpload(const uint8_t* pixels, int32_t rowBytes, uint32_t sourceFormat,
                                       int32_t width, int32_t height, bool inverted, uint32_t miplevel,
                                       int32_t side, uint64_t pixelBytes) {
  Stage3DRecords rec = stage3DRecordsOf(this);
  if (!rec.on()) return;
  if (pixelBytes == 0) pixelBytes = uint64_t(uint32_t(rowBytes)) * uint32_t(height);
  const TlmRecordValue values[] = {TlmRecordValue::uint64(rec.id(this)),
                                   TlmRecordValue::bytes(pixels, uint32_t(pixelBytes)),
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

// ---- compressed containers

namespace {

uint32_t bigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}

// The reader kind of a compressed encoding bit.
uint32_t kindOfEncoding(uint32_t encoding, bool square) {
  switch (encoding) {
    case 1:
    case 16:
      return kAtfTargetDxt;
    case 2:
    case 32:
      return kAtfTargetEtc1;
    case 4:
    case 64:
      return square ? kAtfTargetPvrtc : kAtfTargetPixels;
    case 8:
    case 128:
      return kAtfTargetEtc2;
    default:
      return kAtfTargetPixels;
  }
}

// Whether a decoded image of the pixel code (its output header's low byte) suits a texture of `base` (a
// base format), with the container's Y/Co/Cg flag.
bool blockCodeSuits(uint32_t code, uint32_t base, bool yCoCg) {
  switch (code) {
    case 16:
      return base == 10;
    case 18:
    case 21:
      return base == 1;
    case 19:
      return base == 9;
    case 25:
    case 32:
    case 36:
    case 54:
    case 55:
    case 56: {
      if (base != 6 && base != 8 && base != 14) return false;
      if (yCoCg) return base == 14 && code != 32;
      if (code == 36) return base == 8 || base == 14;
      if (code == 32) return base == 6;
      return true;
    }
    default:
      return false;
  }
}

// The bytes of one row of the level `width` wide: pixel rows of the base format, block rows of 4 texel rows
// (8 bytes a block, 16 for codes 36 and 56, 32 for 56's two planes).
int32_t containerRowBytes(uint32_t code, uint32_t base, uint32_t width) {
  if (code == 16 || code == 18 || code == 19 || code == 21) return int32_t(width * (base == 1 ? 4 : 2));
  const uint32_t blockBytes = code == 56 ? 32 : code == 36 ? 16 : 8;
  return int32_t(std::max(1u, width / 4) * blockBytes);
}

// The largest image the reader may make for a texture of this size: four bytes a texel over the whole chain
// (no decoded kind takes more), every level at least 8 x 8 (the PVRTC minimum).
uint64_t containerOutputLimit(uint32_t width, uint32_t height, uint32_t faces) {
  uint64_t texels = 0;
  for (uint32_t w = width, h = height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    texels += uint64_t(std::max(w, 8u)) * std::max(h, 8u);
    if (w == 1 && h == 1) break;
  }
  return sizeof(PvrTextureHeader) + texels * 4 * faces;
}

}  // namespace

void DeviceTexture3DObject::sendRecord(int32_t call) {
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on())
    rec.send(Stage3DCall(call), {TlmRecordValue::uint64(rec.id(this))});
}

void DeviceTexture3DObject::uploadContainer(korvex::ScriptObject* data, uint32_t offset, bool async) {
  PlayerToplevel::checkNull(this, data, "data");
  if (!texture_) return;
  stopAsyncWork();
  if (!texture_->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(data)->array();
  // Every size below is a 64-bit sum: no length field can wrap it.
  const uint64_t length = array.length();
  if (uint64_t(offset) + 6 > length) toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  const uint8_t* block = array.bytes() + offset;
  const uint64_t available = length - offset;
  if (block[0] != 'A' || block[1] != 'T' || block[2] != 'F')
    toplevel()->throwArgumentError(stage3d_errors::kTextureDecodingFailed);
  const int32_t maxSwfVersion = static_cast<PlayerAvmCore*>(core())->player()->maxSwfVersion;
  uint8_t version = 0;
  uint64_t containerSize = 0;  // the header and its payload
  if (block[6] == 0xFF) {
    if (maxSwfVersion < 30) toplevel()->throwArgumentError(stage3d_errors::kTextureDecodingFailed);
    if (available < 12) toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
    version = block[7];
    if (version > 2 && maxSwfVersion < 46)
      toplevel()->throwArgumentError(stage3d_errors::kTextureDecodingFailed);
    containerSize = uint64_t(bigEndian(block + 8, 4)) + 12;
  } else {
    containerSize = uint64_t(bigEndian(block + 3, 3)) + 6;
  }
  if (available < containerSize) toplevel()->throwRangeError(stage3d_errors::kBadInputSize);
  const bool compressedUpload = texture_->device()->compressedUpload();
  if (async) {
    // The worker decodes a copy of the container; its levels are uploaded by the poll.
    auto work = std::make_unique<ContainerWork>();
    work->copy.reset(new uint8_t[size_t(containerSize)]);
    std::memcpy(work->copy.get(), block, size_t(containerSize));
    work->inputs = containerInputs();
    work->reader = std::make_unique<AtfReader>(maxSwfVersion, work->copy.get(), containerSize,
                                               compressedUpload, version);
    container_ = std::move(work);
    startWorker(decodeWorker, false);
    return;
  }
  AtfReader reader(maxSwfVersion, block, available, compressedUpload, version);
  int64_t encoding = -1;
  ContainerResult result = decodeContainer(reader, containerInputs(), &encoding);
  if (encoding >= 0) texture_->setCompressedEncoding(uint32_t(encoding));
  if (result == ContainerResult::kUploaded) result = uploadLevels(reader);
  switch (result) {
    case ContainerResult::kUploaded:
      return;
    case ContainerResult::kDecodingFailed:
      toplevel()->throwArgumentError(stage3d_errors::kTextureDecodingFailed);
    case ContainerResult::kFormatMismatch:
      toplevel()->throwArgumentError(stage3d_errors::kFormatMismatch);
    case ContainerResult::kSizeMismatch:
      toplevel()->throwArgumentError(stage3d_errors::kTextureSizeMismatch);
    case ContainerResult::kNotSquare:
      toplevel()->throwArgumentError(stage3d_errors::kTextureNotSquare);
    case ContainerResult::kMipLevelTooLarge:
      toplevel()->throwArgumentError(stage3d_errors::kMipLevelTooLarge);
  }
}

DeviceTexture3DObject::ContainerInputs DeviceTexture3DObject::containerInputs() const {
  const Texture3DBase* t = texture_;
  const LevelSize size = sizeOf(t);
  return ContainerInputs{t->kind() == kResourceCubeTexture,
                         size.width,
                         size.height,
                         t->isValid(),
                         t->format,
                         t->compressedEncoding(),
                         t->device()->compressedUpload(),
                         uint32_t(t->device()->contextStamp())};
}

// Reads only the reader and `in`: it runs on the upload worker too. The encoding chosen for the texture goes
// to `encoding` (left alone when the texture keeps its own).
DeviceTexture3DObject::ContainerResult DeviceTexture3DObject::decodeContainer(AtfReader& reader,
                                                                              const ContainerInputs& in,
                                                                              int64_t* encoding) {
  // The container's header, read for the pixel kind (which every container has; the reader refuses a
  // format byte beyond the container version's last). Its size must be the texture's before any plane is
  // decoded: an image of another size could never be uploaded.
  if (!reader.checkHeader(kAtfTargetPixels)) return ContainerResult::kDecodingFailed;
  const uint32_t width = 1u << reader.log2Width(), height = 1u << reader.log2Height();
  if (in.cube && width != height) return ContainerResult::kNotSquare;
  if (width != in.width || height != in.height) return ContainerResult::kSizeMismatch;
  const bool square = in.width == in.height;
  const uint64_t limit = containerOutputLimit(in.width, in.height, in.cube ? 6 : 1);
  uint32_t kind = kAtfTargetPixels;
  const uint32_t format = in.format;
  const auto allLevelsPresent = [&] {
    for (uint32_t level = 0; level < reader.levelCount(); level++)
      if (reader.isLevelEmpty(level)) return false;
    return true;
  };
  if (in.valid) {
    kind = kindOfEncoding(in.encoding, square);
  } else if (in.compressedUpload && !acceptsContainerFormat(format, reader.formatCode())) {
    return ContainerResult::kFormatMismatch;
  } else if (format == 6 || format == 8 || format >= 12) {
    struct Choice {
      uint32_t bit;
      uint32_t kind;
    };
    static constexpr Choice kAlpha[] = {
        {128, kAtfTargetEtc2}, {16, kAtfTargetDxt}, {32, kAtfTargetEtc1}, {64, kAtfTargetPvrtc}};
    static constexpr Choice kOpaque[] = {
        {8, kAtfTargetEtc2}, {1, kAtfTargetDxt}, {2, kAtfTargetEtc1}, {4, kAtfTargetPvrtc}};
    const Choice* choices = (format == 6 || format == 12) ? kOpaque : kAlpha;
    for (int i = 0; i < 4; i++) {
      const Choice c = choices[i];
      if (!(in.compressionFormats & c.bit) || (c.kind == kAtfTargetPvrtc && !square)) continue;
      if (reader.decode(c.kind, limit) && allLevelsPresent()) {
        *encoding = c.bit;
        return ContainerResult::kUploaded;
      }
    }
    if (!reader.checkHeader(kAtfTargetPixels)) return ContainerResult::kDecodingFailed;
    *encoding = 0;
  }
  return reader.decode(kind, limit) ? ContainerResult::kUploaded : ContainerResult::kDecodingFailed;
}

DeviceTexture3DObject::ContainerResult DeviceTexture3DObject::uploadLevels(const AtfReader& reader) {
  Texture3DBase* t = texture_;
  const bool cube = t->kind() == kResourceCubeTexture;
  const PvrTextureHeader* header = reader.header();
  const uint32_t code = header->flags & 0xFF;
  const uint32_t base = textureFormatInfo(t->format).baseFormat;
  // A cube takes the six faces of a cube container, a 2D texture one image.
  if (reader.isCube() != cube || !blockCodeSuits(code, base, (header->flags & kPvrYCoCg) != 0))
    return ContainerResult::kFormatMismatch;
  t->waitUntilIdle();
  t->renewId();
  sendRecord(int32_t(cube ? Stage3DCall::kCubeTextureBeginFullUpload : Stage3DCall::kTextureBeginFullUpload));
  const LevelSize size = sizeOf(t);
  const uint32_t chain = mipLevelCount(size.width, size.height, 0);
  // The container's faces 0-5 are the sides 1, 0, 3, 2, 5, 4.
  static constexpr uint32_t kSideOfFace[] = {1, 0, 3, 2, 5, 4};
  ContainerResult result = ContainerResult::kUploaded;
  uint32_t w = size.width, h = size.height;
  for (uint32_t level = 0; level < reader.levelCount(); level++) {
    if (level > chain || (level == chain && t->device()->strictMip())) {
      result = ContainerResult::kMipLevelTooLarge;
      break;
    }
    const int32_t rowBytes = containerRowBytes(code, base, w);
    if (!reader.isLevelEmpty(level)) {
      for (uint32_t face = 0; face < reader.faceCount(); face++) {
        const uint8_t* pixels = reader.levelData(level, face);
        if (!pixels) return ContainerResult::kDecodingFailed;
        const uint32_t side = cube ? kSideOfFace[face] : 0;
        t->uploadFromBytes(pixels, rowBytes, base, int32_t(w), int32_t(h), level, side);
        sendUpload(pixels, rowBytes, base, int32_t(w), int32_t(h), false, level, cube ? int32_t(side) : -1,
                   reader.levelSize(level));
      }
    }
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  sendRecord(int32_t(cube ? Stage3DCall::kCubeTextureEndFullUpload : Stage3DCall::kTextureEndFullUpload));
  return result;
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
  const bool compressed = checkUncompressed(false);
  if (!beginUpload(miplevel, 0)) return;
  Canvas* canvas = lockedCanvasOf(this, source);
  Texture3DBase* t = texture();
  t->waitUntilIdle();
  t->renewId();
  canvas->unlock(false);
  checkUploaded(compressed, t->uploadFromBitmap(canvas, miplevel, 0));
  sendUpload(canvas->pixels(), canvas->getRowBytes(), 1, canvas->width(), canvas->height(),
             canvas->isBottomUp(), miplevel, -1);
}

void Texture3DObject::uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset, uint32_t miplevel) {
  PlayerToplevel::checkNull(this, data, "data");
  const bool compressed = checkUncompressed(false);
  if (!beginUpload(miplevel, 0)) return;
  Texture3DBase* t = texture();
  const LevelSize size = sizeOf(t);
  uploadBytes(data, offset, compressed, int32_t(std::max(1u, size.width >> miplevel)),
              int32_t(std::max(1u, size.height >> miplevel)), miplevel, -1);
}

void TextureRectangle3DObject::sendRectangleUpload(const uint8_t* pixels, int32_t rowBytes,
                                                   uint32_t sourceFormat, int32_t width, int32_t height,
                                                   bool inverted) {
  if (Stage3DRecords rec = stage3DRecordsOf(this); rec.on())
    rec.send(
        Stage3DCall::kRectangleTextureUpload,
        {TlmRecordValue::uint64(rec.id(this)),
         TlmRecordValue::bytes(pixels, uint32_t(rowBytes) * uint32_t(height)),
         TlmRecordValue::int32(rowBytes), TlmRecordValue::int32(int32_t(sourceFormat)),
         TlmRecordValue::int32(width), TlmRecordValue::int32(height), TlmRecordValue::boolean(inverted)});
}

void TextureRectangle3DObject::uploadFromBitmapData(BitmapDataObject* source) {
  PlayerToplevel::checkNull(this, source, "source");
  Texture3DBase* t = texture();
  if (!t) return;
  stopAsyncWork();
  if (!t->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  Canvas* canvas = lockedCanvasOf(this, source);
  t->waitUntilIdle();
  t->renewId();
  canvas->unlock(false);
  t->uploadFromBitmap(canvas, 0, 0);
  sendRectangleUpload(canvas->pixels(), canvas->getRowBytes(), 1, canvas->width(), canvas->height(),
                      canvas->isBottomUp());
}

void TextureRectangle3DObject::uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset) {
  PlayerToplevel::checkNull(this, data, "data");
  Texture3DBase* t = texture();
  if (!t) return;
  const auto* rectangle = static_cast<const RectangleTexture3DResource*>(t);
  const int32_t w = rectangle->width, h = rectangle->height;
  const uint32_t bytesPerPixel = textureFormatInfo(t->format).bytesPerBlock;
  const uint8_t* pixels = levelBytes(data, offset, uint64_t(w) * uint64_t(h) * bytesPerPixel);
  stopAsyncWork();
  if (!t->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  t->waitUntilIdle();
  t->renewId();
  t->uploadFromBytes(pixels, w * int32_t(bytesPerPixel), t->format, w, h, 0, 0);
  sendRectangleUpload(pixels, w * int32_t(bytesPerPixel), t->format, w, h, false);
}

void TextureCube3DObject::uploadFromBitmapData(BitmapDataObject* source, uint32_t side, uint32_t miplevel) {
  PlayerToplevel::checkNull(this, source, "source");
  const bool compressed = checkUncompressed(true);
  if (!beginUpload(miplevel, side)) return;
  Canvas* canvas = lockedCanvasOf(this, source);
  Texture3DBase* t = texture();
  t->waitUntilIdle();
  t->renewId();
  canvas->unlock(false);
  checkUploaded(compressed, t->uploadFromBitmap(canvas, miplevel, side));
  sendUpload(canvas->pixels(), canvas->getRowBytes(), 1, canvas->width(), canvas->height(),
             canvas->isBottomUp(), miplevel, int32_t(side));
}

void TextureCube3DObject::uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset, uint32_t side,
                                              uint32_t miplevel) {
  PlayerToplevel::checkNull(this, data, "data");
  const bool compressed = checkUncompressed(false);
  if (!beginUpload(miplevel, side)) return;
  Texture3DBase* t = texture();
  // A cube's face at a level is size >> level, with no lower bound of one.
  const int32_t s = int32_t(sizeOf(t).width >> miplevel);
  uploadBytes(data, offset, compressed, s, s, miplevel, int32_t(side));
}

// ---- asynchronous uploads

int32_t DeviceTexture3DObject::decodedState() const {
  return texture_ && texture_->kind() == kResourceCubeTexture ? 7 : 6;
}

int32_t DeviceTexture3DObject::stateOf(ContainerResult result) const {
  const bool cube = decodedState() == 7;
  switch (result) {
    case ContainerResult::kUploaded:
      return kAsyncDone;
    case ContainerResult::kDecodingFailed:
      return 2;
    case ContainerResult::kFormatMismatch:
      return 3;
    case ContainerResult::kNotSquare:
      return 4;
    case ContainerResult::kSizeMismatch:
      return cube ? 5 : 4;
    case ContainerResult::kMipLevelTooLarge:
      return cube ? 6 : 5;
  }
  return 2;
}

int32_t DeviceTexture3DObject::errorIdOf(int32_t state) const {
  using namespace stage3d_errors;
  const bool cube = decodedState() == 7;
  switch (state) {
    case 2:
      return kTextureDecodingFailed;
    case 3:
      return kFormatMismatch;
    case 4:
      return cube ? kTextureNotSquare : kTextureSizeMismatch;
    case 5:
      return cube ? kTextureSizeMismatch : kMipLevelTooLarge;
    case 6:
      return cube ? kMipLevelTooLarge : 0;
    case 7:
      return cube ? 0 : kInvalidBitmapData;
    case 8:
      return kTextureUploadFailed;
    default:
      return 0;
  }
}

void DeviceTexture3DObject::stopAsyncWork() {
  // The worker ends once its queue is empty; a stop only waits for that (and joins it).
  while (!worker_.stop(0x7FFFFFFF)) {
  }
  queue_.reset();
  prepared_.reset();
  container_.reset();
}

void DeviceTexture3DObject::startWorker(void (*entry)(void*), bool registerThread) {
  uploadState_.store(kAsyncWorking, std::memory_order_release);
  // A run on the virtual clock waits for the worker before time moves on; the worker releases the hold
  // as its last step.
  host::VirtualClock::holdTime();
  if (!worker_.start(entry, this, 0, "Texture upload",
                     registerThread && uploadContext_ ? uploadContext_->threadList() : nullptr)) {
    if (entry == uploadWorker && uploadContext_) uploadContext_->endBackgroundUpload();
    host::VirtualClock::releaseTime();
    uploadState_.store(entry == decodeWorker ? 2 : 8, std::memory_order_release);
  }
  if (!listed_) {
    listed_ = true;
    context_->listAsyncUpload(this);
  }
}

void DeviceTexture3DObject::uploadWorker(void* argument) {
  auto* self = static_cast<DeviceTexture3DObject*>(argument);
  TextureUploadContext* context = self->uploadContext_;
  const bool entered = context && context->enter();
  while (!self->queue_->isEmpty()) {
    std::unique_ptr<UploadJob> job = self->queue_->pop();
    if (job->kind == UploadJob::kBitmapJob && !job->bytes) job->state = UploadJob::kJobInvalidBitmap;
    if (job->state == UploadJob::kJobPending) {
      if (!entered || !self->prepared_) {
        job->state = UploadJob::kJobUploadFailed;
      } else {
        job->state = self->prepared_->run(job->bytes.get(), job->rowBytes, job->sourceFormat, job->width,
                                          job->height, job->inverted)
                         ? UploadJob::kJobDone
                         : self->failedUploadState_;
      }
    }
    if (job->state != UploadJob::kJobDone) self->uploadState_.store(job->state, std::memory_order_release);
  }
  if (context) {
    context->leave();
    context->endBackgroundUpload();
  }
  int32_t working = kAsyncWorking;
  self->uploadState_.compare_exchange_strong(working, kAsyncDone, std::memory_order_acq_rel);
  host::VirtualClock::releaseTime();
}

void DeviceTexture3DObject::decodeWorker(void* argument) {
  auto* self = static_cast<DeviceTexture3DObject*>(argument);
  ContainerWork& work = *self->container_;
  const ContainerResult result = decodeContainer(*work.reader, work.inputs, &work.encoding);
  self->uploadState_.store(
      result == ContainerResult::kUploaded ? self->decodedState() : self->stateOf(result),
      std::memory_order_release);
  host::VirtualClock::releaseTime();
}

bool DeviceTexture3DObject::finishAsyncUpload() {
  int32_t state = uploadState();
  if (state == kAsyncWorking) return false;
  if (state == decodedState() && container_) {
    // The decoded levels go up on the main thread, where the device's context is current.
    if (!texture_ || !texture_->device()) {
      state = kAsyncDisposed;
    } else {
      if (container_->encoding >= 0) texture_->setCompressedEncoding(uint32_t(container_->encoding));
      state = stateOf(uploadLevels(*container_->reader));
    }
    container_.reset();
    uploadState_.store(state, std::memory_order_release);
  } else if (state == kAsyncDone && prepared_) {
    if (texture_) texture_->finishAsyncUpload();
    prepared_.reset();
  }
  listed_ = false;
  if (state == kAsyncDone) {
    dispatchSimpleEvent(this, core()->internStringLatin1("textureReady"), false, false);
  } else if (const int32_t id = errorIdOf(state)) {
    dispatchErrorEventById(core()->internStringLatin1("error"), false, false, id);
  }
  return true;
}

void DeviceTexture3DObject::uploadBitmapAsync(BitmapDataObject* source) {
  Texture3DBase* t = texture_;
  if (!t) return;
  stopAsyncWork();
  if (!t->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  // A private copy of the pixels; a bitmap that cannot be read gives a job without one, which ends in the
  // error event 2015.
  std::unique_ptr<UploadJob> job;
  SBitmapCore* bitmap = source->bitmapCore();
  if (bitmap) bitmap->ensureOwnPixels();
  Canvas* canvas = bitmap && bitmap->isValid() ? bitmap->canvas() : nullptr;
  if (canvas && canvas->lock()) {
    job = UploadJob::ofBitmap(static_cast<const uint8_t*>(canvas->getBaseAddress()), canvas->getRowBytes(),
                              canvas->width(), canvas->height(), canvas->isBottomUp());
    canvas->unlock(false);
  } else {
    job = UploadJob::ofBitmap(nullptr, 0, 0, 0, false);
  }
  if (!job) toplevel()->throwError(stage3d_errors::kTextureUploadFailed);
  if (job->bytes) {
    if (t->kind() == kResourceRectangleTexture)
      static_cast<TextureRectangle3DObject*>(this)->sendRectangleUpload(
          job->bytes.get(), job->rowBytes, 1, job->width, job->height, job->inverted);
    else
      sendUpload(job->bytes.get(), job->rowBytes, 1, job->width, job->height, job->inverted, 0, -1);
  }
  t->waitUntilIdle();
  t->renewId();
  queue_ = std::make_unique<UploadJobQueue>();
  queue_->push(job);
  prepared_ = t->beginAsyncUpload();
  failedUploadState_ = t->kind() != kResourceRectangleTexture && t->device()->compressedUpload()
                           ? 3
                           : UploadJob::kJobUploadFailed;
  uploadContext_ = t->device()->uploadContext();
  if (uploadContext_) uploadContext_->beginBackgroundUpload();
  startWorker(uploadWorker, true);
}

void DeviceTexture3DObject::uploadBytesAsync(korvex::ScriptObject* data, uint32_t offset) {
  Texture3DBase* t = texture_;
  if (!t) return;
  const bool rectangle = t->kind() == kResourceRectangleTexture;
  // The level's bytes in the texture's format; a block-compressed texture takes bgra pixels, which the
  // device compresses (as the synchronous upload reads them).
  const bool compressed = !rectangle && isBlockCompressed(t->format, false);
  const uint32_t sourceFormat = compressed ? 1 : t->format;
  const uint32_t bytesPerPixel = textureFormatInfo(sourceFormat).bytesPerBlock;
  const LevelSize size = rectangle ? LevelSize{uint32_t(static_cast<RectangleTexture3DResource*>(t)->width),
                                               uint32_t(static_cast<RectangleTexture3DResource*>(t)->height)}
                                   : sizeOf(t);
  const uint32_t w = std::max(1u, size.width), h = std::max(1u, size.height);
  if (rectangle) levelBytes(data, offset, uint64_t(w) * h * bytesPerPixel);
  stopAsyncWork();
  if (!t->device()) toplevel()->throwError(stage3d_errors::kDisposed);
  korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(data)->array();
  const uint8_t* pixels = levelBytes(data, offset, uint64_t(w) * h * bytesPerPixel);
  std::unique_ptr<UploadJob> job = UploadJob::ofBytes(pixels, array.length() - offset);
  if (!job) toplevel()->throwError(stage3d_errors::kTextureUploadFailed);
  job->sourceFormat = sourceFormat;
  job->rowBytes = int32_t(w * bytesPerPixel);
  job->width = int32_t(w);
  job->height = int32_t(h);
  if (rectangle)
    static_cast<TextureRectangle3DObject*>(this)->sendRectangleUpload(
        job->bytes.get(), job->rowBytes, sourceFormat, job->width, job->height, false);
  else
    sendUpload(job->bytes.get(), job->rowBytes, sourceFormat, job->width, job->height, false, 0, -1);
  t->waitUntilIdle();
  t->renewId();
  queue_ = std::make_unique<UploadJobQueue>();
  queue_->push(job);
  prepared_ = t->beginAsyncUpload();
  failedUploadState_ = !rectangle && t->device()->compressedUpload() ? 3 : UploadJob::kJobUploadFailed;
  uploadContext_ = t->device()->uploadContext();
  if (uploadContext_) uploadContext_->beginBackgroundUpload();
  startWorker(uploadWorker, false);
}

void Texture3DObject::uploadFromBitmapDataAsync(BitmapDataObject* source, uint32_t miplevel) {
  if (miplevel != 0) toplevel()->throwError(stage3d_errors::kAsyncMipLevel);
  PlayerToplevel::checkNull(this, source, "source");
  if (!texture()) return;
  checkUncompressed(false);
  uploadBitmapAsync(source);
}

void Texture3DObject::uploadFromByteArrayAsync(korvex::ScriptObject* data, uint32_t offset,
                                               uint32_t miplevel) {
  if (miplevel != 0) toplevel()->throwError(stage3d_errors::kAsyncMipLevel);
  PlayerToplevel::checkNull(this, data, "data");
  if (!texture()) return;
  checkUncompressed(false);
  uploadBytesAsync(data, offset);
}

void TextureRectangle3DObject::uploadFromBitmapDataAsync(BitmapDataObject* source) {
  PlayerToplevel::checkNull(this, source, "source");
  uploadBitmapAsync(source);
}

void TextureRectangle3DObject::uploadFromByteArrayAsync(korvex::ScriptObject* data, uint32_t offset) {
  PlayerToplevel::checkNull(this, data, "data");
  uploadBytesAsync(data, offset);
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

void RectangleTexture_uploadFromBitmapData(TextureRectangle3DObject* self, BitmapDataObject* source) {
  self->uploadFromBitmapData(source);
}

void RectangleTexture_uploadFromByteArray(TextureRectangle3DObject* self, korvex::ByteArrayObject* data,
                                          uint32_t byteArrayOffset) {
  self->uploadFromByteArray(data, byteArrayOffset);
}

void Texture_uploadFromBitmapDataAsync(Texture3DObject* self, BitmapDataObject* source, uint32_t miplevel) {
  self->uploadFromBitmapDataAsync(source, miplevel);
}

void Texture_uploadFromByteArrayAsync(Texture3DObject* self, korvex::ByteArrayObject* data,
                                      uint32_t byteArrayOffset, uint32_t miplevel) {
  self->uploadFromByteArrayAsync(data, byteArrayOffset, miplevel);
}

void RectangleTexture_uploadFromBitmapDataAsync(TextureRectangle3DObject* self, BitmapDataObject* source) {
  self->uploadFromBitmapDataAsync(source);
}

void RectangleTexture_uploadFromByteArrayAsync(TextureRectangle3DObject* self, korvex::ByteArrayObject* data,
                                               uint32_t byteArrayOffset) {
  self->uploadFromByteArrayAsync(data, byteArrayOffset);
}

void Texture_uploadCompressedTextureFromByteArray(Texture3DObject* self, korvex::ByteArrayObject* data,
                                                  uint32_t byteArrayOffset, bool async) {
  self->uploadCompressedTextureFromByteArray(data, byteArrayOffset, async);
}

void CubeTexture_uploadCompressedTextureFromByteArray(TextureCube3DObject* self,
                                                      korvex::ByteArrayObject* data, uint32_t byteArrayOffset,
                                                      bool async) {
  self->uploadCompressedTextureFromByteArray(data, byteArrayOffset, async);
}

}  // namespace scripts_platform::natives
