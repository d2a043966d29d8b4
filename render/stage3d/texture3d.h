// The device-independent half of every texture: `Texture3DBase` and its four classes (2D, cube, rectangle,
// video), with the answers their abstract classes give and the bookkeeping of which mip levels are
// resident. A back end derives its own texture from one of the four and stores the pixels; the draw checks
// ask these classes whether a texture can be sampled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/stage3d/device3d.h"

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class Canvas;
class VideoFrameSink;

// One level-0 upload that a worker thread performs with an upload context current on it (a GL context of
// its own): the pixels are converted for the texture and written into its storage. Made on the main thread
// by `Texture3DBase::beginAsyncUpload`, which gives the texture its storage first; the level counts as
// resident only when the main thread calls `finishAsyncUpload` after a successful run, so the worker changes
// nothing the main thread's draws read.
class AsyncTextureUpload {
 public:
  virtual ~AsyncTextureUpload() = default;
  virtual bool run(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                   int32_t height, bool flip) = 0;
};

class Texture3DBase : public Resource3D {
 public:
  Texture3DBase(Device3D* device, uint32_t format);
  ResourceKind kind() const override { return kResourceGeneric; }
  bool isValid() const override { return isTextureFormat(format); }

  // Stores one level (one face of a cube) from a bitmap.
  virtual bool uploadFromBitmap(Canvas* bitmap, uint32_t level, uint32_t face) = 0;
  // Stores one level (one face of a cube) from rows of `stride` bytes in the source format; false where the
  // back end takes no raw pixels.
  virtual bool uploadFromBytes(const uint8_t* pixels, int32_t stride, uint32_t sourceFormat, int32_t width,
                               int32_t height, uint32_t level, uint32_t face) {
    return false;
  }
  // The asynchronous upload of level 0 (main thread); none where the back end offers it not or the storage
  // cannot be made.
  virtual std::unique_ptr<AsyncTextureUpload> beginAsyncUpload() { return nullptr; }
  // After its successful run: level 0 is resident (main thread).
  virtual void finishAsyncUpload() {}
  virtual bool isComplete(bool withoutMipmaps) const = 0;
  // Cube textures: of the given face (0-5); the others ignore it.
  virtual void markAllLevelsResident(uint32_t face) = 0;
  // Code 0 also makes the format "bgra", or "bgraSRGB" for a format that is not its own base format.
  virtual void setCompressedEncoding(uint32_t code);
  virtual uint32_t compressedEncoding() const { return compressedEncoding_; }
  // Asked right after creation: false is the creation error of the texture natives.
  virtual bool checkCreation() const { return false; }

  void setChargedMemory(uint64_t bytes) { chargedMemory = bytes; }
  // Returns the charged memory (and a compressed texture's class charge) to the device.
  void releaseTextureCharge();
  // The base level of a missing-level mask: -1 while a level at or above streamingLevels is missing.
  void updateBaseLevel(uint32_t missingMask);

  bool optimizeForRenderToTexture = false;
  uint32_t format;
  uint32_t requestedFormat;  // the script's format; `format` may become 1 or 11
  uint64_t chargedMemory = 0;
  uint32_t streamingLevels = 0;
  int32_t baseLevel = -1;
  bool cleared = false;
  bool everCleared = false;
  // Set when the texture stops being a render target: its mip chain (a cube: the face) is stale.
  bool needsMipmapRegeneration = false;
  int32_t regenerateFace = -1;

 protected:
  uint32_t compressedEncoding_ = 0;
};

// Bit length of n (0 for 0): the number of levels of a full chain whose largest side is n.
uint32_t mipLevelCount(uint32_t a, uint32_t b, uint32_t c);
inline bool isPowerOfTwo(uint32_t n) {
  return (n & (n - 1)) == 0;
}
// Whether a texture of the format takes compressed container data of the code.
bool acceptsContainerFormat(uint32_t textureFormat, uint32_t containerFormatCode);

class Texture3DResource : public Texture3DBase {
 public:
  Texture3DResource(Device3D* device, int32_t width, int32_t height, uint32_t format);
  // Gives the charge back (nothing when it was already returned).
  ~Texture3DResource() override { releaseTextureCharge(); }
  ResourceKind kind() const override { return kResourceTexture; }
  bool isValid() const override { return width != 0 && height != 0 && isTextureFormat(format); }
  bool isComplete(bool withoutMipmaps) const override;
  void markAllLevelsResident(uint32_t face) override;
  bool checkCreation() const override;
  void markAllLevelsMissing();
  void markLevelResident();

  int32_t width;
  int32_t height;
  uint32_t levelBeingUploaded = 0;
  uint32_t missingLevels = 0xFFFFFFFFu;
};

class CubeTexture3DResource : public Texture3DBase {
 public:
  CubeTexture3DResource(Device3D* device, int32_t size, uint32_t format);
  // Gives the charge back (nothing when it was already returned).
  ~CubeTexture3DResource() override { releaseTextureCharge(); }
  ResourceKind kind() const override { return kResourceCubeTexture; }
  bool isValid() const override { return size != 0 && isTextureFormat(format); }
  bool isComplete(bool withoutMipmaps) const override;
  void markAllLevelsResident(uint32_t face) override;
  bool checkCreation() const override { return size >= 1 && size <= 1024 && isTextureFormat(format); }
  void markAllLevelsMissing();
  void markLevelResident();

  int32_t size;
  uint32_t levelBeingUploaded = 0;
  uint32_t faceBeingUploaded = 0;
  uint32_t missingLevels[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t missingLevelsUnion = 0xFFFFFFFFu;

 private:
  void recomputeUnion();
};

class RectangleTexture3DResource : public Texture3DBase {
 public:
  RectangleTexture3DResource(Device3D* device, int32_t width, int32_t height, uint32_t format);
  // Gives the charge back (nothing when it was already returned).
  ~RectangleTexture3DResource() override { releaseTextureCharge(); }
  ResourceKind kind() const override { return kResourceRectangleTexture; }
  bool isValid() const override { return width != 0 && height != 0 && isTextureFormat(format); }
  bool isComplete(bool) const override { return !notUploaded; }
  void markAllLevelsResident(uint32_t) override { notUploaded = false; }
  void setCompressedEncoding(uint32_t) override {}
  uint32_t compressedEncoding() const override { return 0; }
  bool checkCreation() const override;

  int32_t width;
  int32_t height;
  bool notUploaded = true;
};

class VideoTexture3DResource : public Texture3DBase {
 public:
  explicit VideoTexture3DResource(Device3D* device);
  // Gives the charge back (nothing when it was already returned).
  ~VideoTexture3DResource() override { releaseTextureCharge(); }
  ResourceKind kind() const override { return kResourceVideoTexture; }
  bool uploadFromBitmap(Canvas*, uint32_t, uint32_t) override { return false; }
  bool isComplete(bool) const override { return true; }
  void markAllLevelsResident(uint32_t) override {}
  void setCompressedEncoding(uint32_t) override {}
  uint32_t compressedEncoding() const override { return 0; }
  // Made without a size: any the device gives is one.
  bool checkCreation() const override { return true; }
  virtual bool setVideoTextureSize(int32_t w, int32_t h) {
    width = w;
    height = h;
    return true;
  }
  // Where producers deliver frames: null until a back end's frame source exists.
  virtual VideoFrameSink* frameSink() const { return nullptr; }
  // Makes the back end's frame source for frames of that size; true when one exists afterwards.
  virtual bool allocateVideoTexture(int32_t width, int32_t height) { return false; }
  virtual void detachFrameSource() {}
  // A producer delivered a frame into the sink: the next draw latches it.
  virtual void markNewFrame() {}
  // The newest decoded frame becomes the one sampled (setting *stateChanged when that did GL work); false
  // without a frame source.
  virtual bool latchFrame(bool* stateChanged) { return false; }
  // Whether a sampler may use the texture's current frame.
  virtual bool hasFrame() const { return true; }

  // ---- platform playback: a stream the platform's media player decodes straight into the texture. Only a
  // platform's texture plays; these are the answers of one that does not.
  // Plays `url` for the script texture `textureObject`, whose feeding stream hears the statuses; 0.
  virtual int32_t playUrl(const std::string& url, korvex::ScriptObject* textureObject) { return 0; }
  virtual void stopPlayback() {}
  virtual float playbackDuration() const { return 0.0f; }
  virtual int32_t playbackWidth() const { return 0; }
  virtual int32_t playbackHeight() const { return 0; }
  virtual void pausePlayback(bool paused) {}
  virtual bool seekPlayback(int64_t milliseconds) { return false; }
  virtual float playbackTime() const { return 0.0f; }
  virtual int64_t playbackBytesTotal() const { return 0; }
  // Copies the matrix (none zeroes it); the back end's lock is not taken.
  void setVideoTextureColorConversion(const float* matrix, int32_t colorSpaceId, float luma);

  bool samplingEnabled = true;
  int32_t width = 0;
  int32_t height = 0;
  float colorMatrix[9] = {};
  int32_t colorSpace = 5;
  float lumaOffset = 0;
  std::unique_ptr<host::PlatformCriticalSection> lock;
};

}  // namespace coreplayer
