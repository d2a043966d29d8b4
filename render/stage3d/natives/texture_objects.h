// The textures of a 3D context as scripts see them: TextureBase (the shared dispose slot), Texture,
// CubeTexture and RectangleTexture. Each holds its counted device texture (null once disposed) and its
// context, and uploads one mip level (of one cube side) at a time from a BitmapData or from raw bytes in the
// texture's format.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class AtfReader;
class BitmapDataObject;
class Context3DObject;
class Texture3DBase;

// Defined whole here: the platform library makes plain TextureBase objects itself, also in programs
// that link none of the 3D natives.
class TextureBase3DObject : public EventDispatcherObject {
 public:
  TextureBase3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  // The script's dispose: the base class has nothing to release.
  virtual void dispose() {}
};

// What Texture and CubeTexture share: the device texture, its creation and release, and the checks every
// upload makes first.
class DeviceTexture3DObject : public TextureBase3DObject {
 public:
  using TextureBase3DObject::TextureBase3DObject;
  ~DeviceTexture3DObject() override;

  // The creation natives' hand-over: the context and the device texture (its creation reference); Error
  // 3684 when the device made none or it fails its creation check.
  void initialize(Context3DObject* context, Texture3DBase* texture);
  Texture3DBase* texture() const { return texture_; }
  void dispose() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  // The first checks of an upload (the source already tested for null): false for a disposed texture,
  // Error 3694 when its device is gone, ArgumentError 3674 for a mip level beyond the chain of `side`.
  bool beginUpload(uint32_t miplevel, uint32_t side);
  // The format test of the bitmap and byte-array paths: true for a block-compressed format, which takes
  // raw pixels only under the device's compressed-upload switch (ArgumentError 3675 otherwise).
  bool checkUncompressed(bool cube);
  // ArgumentError 3675 when a compressed texture's upload failed.
  void checkUploaded(bool compressed, bool uploaded);
  // The bytes of one level: rows of `rowBytes` from `offset`, RangeError 3669 when the array is short.
  const uint8_t* levelBytes(korvex::ScriptObject* data, uint32_t offset, uint64_t bytes);
  // One level (of the cube side `side`; -1 for a 2D texture) from bytes at `offset`, width × height pixels
  // in the texture's format, or bgra for a block-compressed one (`compressed`), with its record.
  void uploadBytes(korvex::ScriptObject* data, uint32_t offset, bool compressed, int32_t width,
                   int32_t height, uint32_t miplevel, int32_t side);
  // The upload record; `pixelBytes` is the data sent (0: rowBytes × height, a pixel level's size).
  void sendUpload(const uint8_t* pixels, int32_t rowBytes, uint32_t sourceFormat, int32_t width,
                  int32_t height, bool inverted, uint32_t miplevel, int32_t side, uint64_t pixelBytes = 0);

  // How a compressed container upload ended.
  enum class ContainerResult {
    kUploaded,
    kDecodingFailed,   // ArgumentError 3677
    kFormatMismatch,   // 3675
    kSizeMismatch,     // 3679
    kNotSquare,        // 3678 (cubes)
    kMipLevelTooLarge  // 3674
  };
  // uploadCompressedTextureFromByteArray of both classes: the header checks (thrown at once), then the
  // container from `offset` to the array's end is decoded for the kind the device texture takes and its
  // levels (of every face) are uploaded. Asynchronous uploads are not offered: `async` is refused with
  // the generated "not implemented" error.
  void uploadContainer(korvex::ScriptObject* data, uint32_t offset, bool async);

 private:
  ContainerResult decodeContainer(AtfReader& reader);
  ContainerResult uploadLevels(const AtfReader& reader);
  void sendRecord(int32_t call);

  QZgc::RCMember<Context3DObject> context_;
  Texture3DBase* texture_ = nullptr;
};

class Texture3DObject final : public DeviceTexture3DObject {
 public:
  using DeviceTexture3DObject::DeviceTexture3DObject;
  ~Texture3DObject() override;
  void uploadFromBitmapData(BitmapDataObject* source, uint32_t miplevel);
  void uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset, uint32_t miplevel);
  void uploadCompressedTextureFromByteArray(korvex::ScriptObject* data, uint32_t offset, bool async) {
    uploadContainer(data, offset, async);
  }
};

// A texture of one level and any size. Its uploads make no mip or side checks, and a short byte array is
// refused (RangeError 3669) before the device is asked for.
class TextureRectangle3DObject final : public DeviceTexture3DObject {
 public:
  using DeviceTexture3DObject::DeviceTexture3DObject;
  ~TextureRectangle3DObject() override;
  void uploadFromBitmapData(BitmapDataObject* source);
  void uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset);

 private:
  void sendRectangleUpload(const uint8_t* pixels, int32_t rowBytes, uint32_t sourceFormat, int32_t width,
                           int32_t height, bool inverted);
};

class TextureCube3DObject final : public DeviceTexture3DObject {
 public:
  using DeviceTexture3DObject::DeviceTexture3DObject;
  ~TextureCube3DObject() override;
  void uploadFromBitmapData(BitmapDataObject* source, uint32_t side, uint32_t miplevel);
  void uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset, uint32_t side, uint32_t miplevel);
  void uploadCompressedTextureFromByteArray(korvex::ScriptObject* data, uint32_t offset, bool async) {
    uploadContainer(data, offset, async);
  }
};

}  // namespace coreplayer
