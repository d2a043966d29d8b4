// The textures of a 3D context as scripts see them: TextureBase (the shared dispose slot), Texture,
// CubeTexture and RectangleTexture. Each holds its counted device texture (null once disposed) and its
// context, and uploads one mip level (of one cube side) at a time from a BitmapData or from raw bytes in the
// texture's format.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "platform/host/threads/safe_thread.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class AsyncTextureUpload;
class AtfReader;
class BitmapDataObject;
class Context3DObject;
class Texture3DBase;
class TextureUploadContext;
class UploadJobQueue;
struct UploadJob;

// Defined whole here: the platform library makes plain TextureBase objects itself, also in programs
// that link none of the 3D natives.
class TextureBase3DObject : public EventDispatcherObject {
 public:
  TextureBase3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  // The script's dispose: the base class has nothing to release.
  virtual void dispose() {}
};

// What Texture, CubeTexture and RectangleTexture share: the device texture, its creation and release, the
// checks every upload makes first, and the asynchronous uploads: a worker thread of the texture's own takes
// a private copy of the source (bitmap and byte jobs from its queue, or a compressed container to decode),
// and the context's poll on the main thread finishes the work and dispatches "textureReady" or "error".
//
// The worker touches only its queue, its copies, the device texture's prepared upload (which holds what it
// writes, so the texture's level bookkeeping changes on the main thread alone) and the atomic upload state.
// The main thread never changes those while the worker runs: every upload, dispose, the context's release of
// upload threads and the destructor stop the worker first, waiting for it without a time limit. While a
// worker runs, virtual time is held, so a run on the virtual clock finishes the upload before the next frame.
class DeviceTexture3DObject : public TextureBase3DObject {
 public:
  // Upload states shared with the worker; the other values are the per-class results of `errorIdOf`.
  static constexpr int32_t kAsyncWorking = 0;
  static constexpr int32_t kAsyncDone = 1;
  static constexpr int32_t kAsyncDisposed = 2;

  DeviceTexture3DObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~DeviceTexture3DObject() override;

  // The creation natives' hand-over: the context and the device texture (its creation reference); Error
  // 3684 when the device made none or it fails its creation check.
  void initialize(Context3DObject* context, Texture3DBase* texture);
  Texture3DBase* texture() const { return texture_; }
  Context3DObject* context() const { return context_.get(); }
  void dispose() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // ---- for the context's poll (main thread)
  int32_t uploadState() const { return uploadState_.load(std::memory_order_acquire); }
  // The poll's step: nothing while the worker runs; the decoded levels of a container are uploaded; then
  // "textureReady" or "error". True when the texture leaves the context's upload list.
  bool finishAsyncUpload();
  // Waits for the worker (without a time limit) and drops its queue, prepared upload and container.
  void stopAsyncWork();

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
  // levels (of every face) are uploaded. With `async` the container is copied and decoded on the worker,
  // and its levels are uploaded by the poll on the main thread.
  void uploadContainer(korvex::ScriptObject* data, uint32_t offset, bool async);

  // The asynchronous bitmap and byte uploads of level 0, after the checks of their class: a bitmap that
  // cannot be read ends in the "error" event 2015; a short array raises RangeError 3669 at once. Both return
  // quietly for a disposed texture and raise Error 3694 when the device is gone.
  void uploadBitmapAsync(BitmapDataObject* source);
  void uploadBytesAsync(korvex::ScriptObject* data, uint32_t offset);

 private:
  struct ContainerInputs;
  struct ContainerWork;
  static ContainerResult decodeContainer(AtfReader& reader, const ContainerInputs& in, int64_t* encoding);
  ContainerInputs containerInputs() const;
  ContainerResult uploadLevels(const AtfReader& reader);
  void sendRecord(int32_t call);
  // The state a failed container reaches (per class) and the error id a final state dispatches.
  int32_t stateOf(ContainerResult result) const;
  int32_t errorIdOf(int32_t state) const;
  int32_t decodedState() const;
  // Starts the worker on `entry` and lists the texture with its context.
  void startWorker(void (*entry)(void*), bool registerThread);
  static void uploadWorker(void* self);
  static void decodeWorker(void* self);

  QZgc::RCMember<Context3DObject> context_;
  Texture3DBase* texture_ = nullptr;
  std::atomic<int32_t> uploadState_{kAsyncDone};
  // Set while the texture is on its context's upload list (main thread).
  bool listed_ = false;
  std::unique_ptr<UploadJobQueue> queue_;
  std::unique_ptr<AsyncTextureUpload> prepared_;
  int32_t failedUploadState_ = 0;
  TextureUploadContext* uploadContext_ = nullptr;
  std::unique_ptr<ContainerWork> container_;
  host::TSafeThread worker_;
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
  // Error 3791 for a level other than 0, then the shared checks and the asynchronous upload.
  void uploadFromBitmapDataAsync(BitmapDataObject* source, uint32_t miplevel);
  void uploadFromByteArrayAsync(korvex::ScriptObject* data, uint32_t offset, uint32_t miplevel);
};

// A texture of one level and any size. Its uploads make no mip or side checks, and a short byte array is
// refused (RangeError 3669) before the device is asked for.
class TextureRectangle3DObject final : public DeviceTexture3DObject {
 public:
  using DeviceTexture3DObject::DeviceTexture3DObject;
  ~TextureRectangle3DObject() override;
  void uploadFromBitmapData(BitmapDataObject* source);
  void uploadFromByteArray(korvex::ScriptObject* data, uint32_t offset);
  void uploadFromBitmapDataAsync(BitmapDataObject* source);
  void uploadFromByteArrayAsync(korvex::ScriptObject* data, uint32_t offset);

 private:
  friend class DeviceTexture3DObject;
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
