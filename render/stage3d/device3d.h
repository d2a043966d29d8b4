// The device-independent core of a 3D context: `Device3D`, which every Context3D drives and every back end
// (the OpenGL ES device, the null device) derives from, and `Resource3D`, every buffer, texture and program
// a script creates. The core counts and limits resources, hands out identifiers, defers the destruction of
// textures a pooled render target still holds, presents, and reports the resource statistics; the render
// state, its setters, the draw checks and the render-target pool are in device3d_state.h and
// device3d_state.cpp, the textures in texture3d.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/threads/critical_section.h"
#include "render/stage3d/agal_summary.h"
#include "render/stage3d/device3d_state.h"
#include "render/stage3d/upload_ranges.h"

namespace korvex {
class Toplevel;
class BackgroundThreadManager;
}  // namespace korvex

namespace coreplayer {

class Canvas;
class Device3D;
class TextureUploadContext;

enum ResourceKind : uint32_t {
  kResourceGeneric = 0,
  kResourceTexture = 1,
  kResourceCubeTexture = 2,
  kResourceProgram = 4,
  kResourceIndexBuffer = 5,
  kResourceVertexBuffer = 6,
  kResourceRectangleTexture = 7,
  kResourceVideoTexture = 8,
};
inline constexpr uint32_t kResourceKindCount = 9;

struct TextureFormatInfo {
  const char* scriptName;
  uint8_t bytesPerBlock;
  uint8_t blockSize;
  uint8_t minimumProfile;
  bool renderable;
  uint8_t readMode;
  uint8_t baseFormat;
};
inline constexpr uint32_t kTextureFormatCount = 16;
extern const TextureFormatInfo kTextureFormats[kTextureFormatCount];
// The row of a format id; row 0 (all zero) for any id outside 1-15.
const TextureFormatInfo& textureFormatInfo(uint32_t format);
inline bool isTextureFormat(uint32_t format) {
  return format >= 1 && format < kTextureFormatCount;
}

// Device profiles.
enum Profile3D : int32_t {
  kProfileNone = -1,
  kProfileBaselineConstrained = 0,
  kProfileBaseline = 1,
  kProfileBaselineExtended = 2,
  kProfileStandardConstrained = 3,
  kProfileStandard = 4,
  kProfileStandardExtended = 5,
  kProfileEnhanced = 6,
};

// The capability flags a device takes from its context's feature record.
enum Capability3D : uint32_t {
  kCapStrictCompressedFormats = 1,
  kCapStoredOnly = 2,
  kCapReconfigureForgetsClear = 3,
  kCapReadModeMismatchIs3763 = 4,
  kCapRenderToTextureClearOnce = 5,
  kCapWholeStencilReference = 6,
};

// A buffer, texture or program of one device. Reference counted; the last release destroys it unless a
// pooled render target still holds it as an attachment, in which case the device destroys it at a present.
class Resource3D {
 public:
  explicit Resource3D(Device3D* device);
  Resource3D(const Resource3D&) = delete;
  Resource3D& operator=(const Resource3D&) = delete;

  // The device goes away: afterwards the resource only answers queries.
  virtual void detach() { device_ = nullptr; }
  virtual ~Resource3D();
  virtual ResourceKind kind() const = 0;
  virtual bool isValid() const = 0;

  void retain() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  // A new identifier after every upload (0 without a device), so that earlier snapshots can be told apart.
  void renewId();
  // The synchronisation point before a resource's contents change: draws run synchronously, so at once.
  void waitUntilIdle() {}

  // Under the device's release lock (attachments change on upload workers too).
  void addAttachment();
  void dropAttachment();
  int32_t attachmentCount() const;

  Device3D* device() const { return device_; }
  uint32_t id() const { return id_; }
  int32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }

 private:
  uint32_t id_ = 0;
  std::atomic<int32_t> refCount_{1};
  Device3D* device_;
  int32_t attachments_ = 0;
};

class Program3DResource : public Resource3D {
 public:
  explicit Program3DResource(Device3D* device);
  ResourceKind kind() const override { return kResourceProgram; }
  // Checks and keeps the pair; false with the failure deferred in the report.
  virtual bool upload(const uint8_t* vertexBytes, size_t vertexLength, const uint8_t* fragmentBytes,
                      size_t fragmentLength, korvex::Toplevel* context, AgalErrorReport& report) = 0;
  // Raises the deferred error of a failed upload.
  virtual void raiseUploadError(const AgalErrorReport& report) = 0;

  AgalProgramPair summaries{};
  // Set at creation: one byte of program memory to give back when the program goes (`returnProgramCharge`).
  bool holdsCreationCharge = false;
};

class IndexBuffer3DResource : public Resource3D {
 public:
  IndexBuffer3DResource(Device3D* device, uint32_t numIndices, uint32_t bufferUsage);
  ResourceKind kind() const override { return kResourceIndexBuffer; }
  bool isValid() const override { return numIndices != 0; }
  virtual bool uploadFromShorts(const uint16_t* source, uint32_t startIndex, uint32_t count) = 0;
  // The low 16 bits of each value.
  virtual bool uploadFromInts(const uint32_t* source, uint32_t startIndex, uint32_t count) = 0;
  virtual bool allocate(uint32_t numIndices, uint32_t bufferUsage) = 0;

  uint32_t numIndices;
  uint16_t smallestIndex = 0xFFFF;
  uint16_t largestIndex = 0;
  uint32_t bufferUsage;
  UploadRangeList ranges;
};

class VertexBuffer3DResource : public Resource3D {
 public:
  VertexBuffer3DResource(Device3D* device, uint32_t numVertices, uint32_t data32PerVertex,
                         uint32_t bufferUsage, uint32_t instancesPerElement);
  ResourceKind kind() const override { return kResourceVertexBuffer; }
  bool isValid() const override { return numVertices != 0 && data32PerVertex != 0; }
  // Fails when the stride is below 4 x data32PerVertex.
  virtual bool uploadFromBytes(const uint8_t* source, uint32_t strideBytes, uint32_t startVertex,
                               uint32_t numVertices) = 0;
  // Doubles narrowed to 32-bit floats.
  virtual bool uploadFromNumbers(const double* values, uint32_t startVertex, uint32_t numVertices) = 0;
  virtual bool allocate(uint32_t numVertices, uint32_t data32PerVertex, uint32_t bufferUsage) = 0;

  uint32_t numVertices;
  uint32_t data32PerVertex;
  uint32_t bufferUsage;
  uint32_t instancesPerElement;  // 0: a per-vertex stream
  UploadRangeList ranges;
};

class Device3D {
 public:
  Device3D(int32_t profile, int32_t swfVersion);
  // Releases the render state's references, destroys the waiting resources whatever their attachments, and
  // detaches the live ones from the last to the first.
  virtual ~Device3D();
  Device3D(const Device3D&) = delete;
  Device3D& operator=(const Device3D&) = delete;

  // ---- the back end's operations
  virtual bool initialize() { return true; }
  // Shows the back buffer; the core's part marks the bound render target for rebinding.
  virtual void present() { rebindTarget_ = true; }
  virtual void setReadRectangle(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void setReadDestination(int32_t x, int32_t y) = 0;
  // Performs the clear or draw of the current state.
  virtual bool executeDraw() = 0;
  virtual Texture3DBase* createTexture(int32_t width, int32_t height, uint32_t format,
                                       bool optimizeForRenderToTexture, int32_t streamingLevels) = 0;
  virtual Texture3DBase* createCubeTexture(int32_t size, uint32_t format, bool optimizeForRenderToTexture,
                                           int32_t streamingLevels) = 0;
  virtual Texture3DBase* createRectangleTexture(int32_t width, int32_t height, uint32_t format,
                                                bool optimizeForRenderToTexture) = 0;
  virtual Texture3DBase* createVideoTexture() { return nullptr; }
  // The shared context in which upload workers write this device's textures; none where workers cannot.
  virtual TextureUploadContext* uploadContext() { return nullptr; }
  virtual Program3DResource* createProgram() = 0;
  virtual IndexBuffer3DResource* createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) = 0;
  virtual VertexBuffer3DResource* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex,
                                                     uint32_t bufferUsage, uint32_t instancesPerElement) = 0;
  // False: the caller reads the pixels back instead.
  virtual bool presentToWindow(void* window) = 0;
  // Copies the back buffer (within the read rectangle) into the canvas.
  virtual bool readPixels(Canvas* canvas) = 0;
  virtual int32_t backendCode() const = 0;
  virtual void driverInfo(std::string& text) const = 0;
  virtual bool isContextLost() const = 0;
  virtual int32_t maxBackBufferSize() const { return 2048; }
  virtual int32_t maxTextureSize() const { return profile_ < kProfileBaselineExtended ? 2048 : 4096; }
  // The supported compressed encodings (bit set), copied into each new texture's script object.
  virtual int32_t contextStamp() const = 0;
  virtual RenderTarget3D* createRenderTarget(bool isBackBuffer) { return nullptr; }
  virtual bool canDraw() const { return true; }
  virtual bool supportsUnsetStream(int32_t index) const { return false; }
  virtual void onProgramChanged() {}
  // Where the Stage3D's rectangle lies in the view (pixels, y down): the platform's layer follows it.
  virtual void placeLayer(int32_t left, int32_t top, int32_t right, int32_t bottom) {}

  // ---- identifiers and accounting
  uint32_t nextResourceId();
  // Charges one resource of the kind (and, for compressed texture formats, its class); false over a limit.
  bool chargeResource(uint32_t kind, uint64_t bytes, uint32_t format = 0);
  void releaseResourceCharge(uint32_t kind, uint64_t bytes, uint32_t format = 0);
  static uint64_t estimateTextureMemory(int32_t width, int32_t height, uint32_t format, bool withoutMipmaps);
  // What a new texture of the kind is charged: 2D the estimate with mipmaps, a cube six times that (its size
  // as width and height), a rectangle the estimate without mipmaps; 0 for other kinds.
  static uint64_t textureCharge(uint32_t kind, int32_t width, int32_t height, uint32_t format);
  // False once the draw calls since the present reach the limit (the caller raises 3690).
  bool countDrawCall();
  void resetDrawCalls() { drawCalls_ = 0; }
  uint64_t totalMemory() const;
  uint64_t memoryInUse(uint32_t kind) const { return kind < kResourceKindCount ? memoryUsed_[kind] : 0; }
  uint32_t countInUse(uint32_t kind) const { return kind < kResourceKindCount ? countUsed_[kind] : 0; }
  // Compressed classes: 0 texture, 1 cube texture, 2 rectangle texture.
  uint64_t compressedMemory(uint32_t cls) const { return cls < 3 ? compressedMemory_[cls] : 0; }
  uint32_t compressedCount(uint32_t cls) const { return cls < 3 ? compressedCount_[cls] : 0; }
  uint32_t drawCallsSincePresent() const { return drawCalls_; }
  void returnProgramCharge(Program3DResource* program);

  // ---- present and statistics
  // Nothing without a script context. Raises 3692 (and presents nothing) when clearing is required and
  // the back buffer's colour was not cleared; false then.
  bool presentDevice(bool requireClear, korvex::Toplevel* context, bool* firstPresentAfterClear);
  void reportResourceStatistics(korvex::Toplevel* context);

  // ---- resource list (the back end appends what it creates)
  void addResource(Resource3D* resource);
  void removeResource(Resource3D* resource);
  const std::vector<Resource3D*>& resources() const { return resources_; }
  size_t waitingCount() const;
  // The last release of a resource that a render target still holds.
  void deferRelease(Resource3D* resource);
  host::PlatformCriticalSection& releaseLock() const { return releaseLock_; }

  // ---- programs
  // Uploads through the program's own check (the failure deferred, raised when the upload fails); a
  // re-uploaded current program rederives the sampler words.
  bool uploadProgram(Program3DResource* program, const uint8_t* vertexBytes, size_t vertexLength,
                     const uint8_t* fragmentBytes, size_t fragmentLength, korvex::Toplevel* context);

  // ---- the render state (device3d_state.cpp)
  const Device3DState& state() const { return state_; }
  bool setProgram(Program3DResource* program);
  bool setVertexStream(uint32_t index, VertexBuffer3DResource* buffer, int32_t bufferOffset, uint32_t format,
                       korvex::Toplevel* context);
  bool setSamplerState(uint32_t index, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
                       korvex::Toplevel* context);
  bool setTextureSlot(uint32_t index, Texture3DBase* texture, korvex::Toplevel* context);
  // `values` holds registerCount x 4 numbers.
  bool setProgramConstants(uint32_t programKind, const double* values, int32_t firstRegister,
                           int32_t registerCount, korvex::Toplevel* context);
  // `bytes` holds registerCount x 16 bytes of floats.
  bool setProgramConstantBytes(uint32_t programKind, const uint8_t* bytes, int32_t firstRegister,
                               int32_t registerCount, korvex::Toplevel* context);
  bool setBlendFactors(uint32_t source, uint32_t destination);
  bool setColorMask(bool red, bool green, bool blue, bool alpha);
  bool setDepthTest(bool depthWrite, uint32_t compareMode);
  bool setCulling(uint32_t face);
  bool setFillMode(uint32_t mode);
  bool setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
  bool setStencilActions(uint32_t face, uint32_t compareMode, uint32_t onDepthFail,
                         uint32_t onDepthPassStencilFail, uint32_t onBothPass);
  bool setStencilReference(uint32_t reference, uint32_t readMask, uint32_t writeMask);
  bool configureBackBuffer(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil,
                           float scaleX, float scaleY);
  bool setRenderToTexture(Texture3DBase* texture, bool enableDepthAndStencil, int32_t surface,
                          int32_t antialias, uint32_t slot);
  bool clear(float red, float green, float blue, float alpha, float depth, uint32_t stencil, uint32_t mask);
  // triangleCount -1: every index.
  bool drawTriangles(IndexBuffer3DResource* indexBuffer, int32_t firstIndex, int32_t triangleCount,
                     int32_t instancing0, int32_t instanceCount);
  void recordClear();
  bool isExecuting() const { return executing_; }
  // Whether the back end carried out the last clear or draw (false: the draw checks refused it, or the
  // back end could not run it); what error checking tests after each call.
  bool lastCommandSucceeded() const { return lastCommandSucceeded_; }
  // Before a draw the back end lets every bound video texture take its newest frame.
  void latchVideoFrames(bool* stateChanged);

  // ---- the checks (raised through the context; false and silent without one)
  bool validateRenderTargets(korvex::Toplevel* context);
  bool checkBuffersCleared(korvex::Toplevel* context);
  bool validateDrawState(korvex::Toplevel* context);
  bool validateForReadback(korvex::Toplevel* context);
  bool checkSamplerBinding(uint64_t word, Texture3DBase* texture, int32_t sampler, korvex::Toplevel* context);
  bool isEmptyCommand() const;
  int32_t stencilMode() const;
  static bool samplesBaseLevelOnly(uint64_t word);

  // ---- render targets
  // The target the next clear or draw writes into (null when it cannot be configured); *reapply is set when
  // the back end must reapply its cached target state.
  RenderTarget3D* selectRenderTarget(bool* reapply);
  size_t renderTargetCount() const { return pool_.size(); }
  RenderTarget3D* backBufferTarget() const { return backBufferTarget_.get(); }

  // ---- limits and settings
  int32_t profile() const { return profile_; }
  // The profile a request for several profiles settled on (at most the one `initialize` chose).
  void setNegotiatedProfile(int32_t profile) { profile_ = profile; }
  int32_t swfVersion() const { return swfVersion_; }
  bool capability(uint32_t flag) const { return flag >= 1 && flag <= 6 && capabilities_[flag - 1]; }
  void setCapability(uint32_t flag, bool on) {
    if (flag >= 1 && flag <= 6) capabilities_[flag - 1] = on;
  }
  // From the context's feature record: bits 37, 38, 39, 44 and 41 of the feature word (flags 1, 2, 3, 5, 6)
  // and bit 0 of the feature byte (flag 4).
  void setCapabilitiesFromFeatures(uint64_t featureWord, uint8_t featureByte);
  // The asking content's upload switches: a mip level one past the chain is refused, and bitmaps and raw
  // pixels may go into block-compressed textures (compressed on the way).
  bool strictMip() const { return strictMip_; }
  bool compressedUpload() const { return compressedUpload_; }
  void setUploadSwitches(bool strictMip, bool compressedUpload) {
    strictMip_ = strictMip;
    compressedUpload_ = compressedUpload;
  }
  void setMaxBackBufferWidth(int32_t v) { maxBackBufferWidth_ = clampedBackBufferLimit(v); }
  void setMaxBackBufferHeight(int32_t v) { maxBackBufferHeight_ = clampedBackBufferLimit(v); }
  int32_t maxBackBufferWidth() const { return maxBackBufferWidth_ ? maxBackBufferWidth_ : backBufferLimit(); }
  int32_t maxBackBufferHeight() const {
    return maxBackBufferHeight_ ? maxBackBufferHeight_ : backBufferLimit();
  }
  uint8_t backBufferCleared() const { return backBufferCleared_; }
  uint8_t renderToTextureCleared() const { return renderToTextureCleared_; }
  // The opaque owner the block encoder runs its work on.
  korvex::BackgroundThreadManager* owner = nullptr;

  static constexpr uint32_t kDrawCallLimit = 32768;

 protected:
  // The teardown steps a back end runs at the start of its own destructor, while its GL state still exists:
  // the render state's references and every resource released, then the render targets destroyed. The
  // core's destructor runs them again, finding nothing left.
  void releaseResources();
  void releaseRenderTargets();
  // The profile `initialize` chose for an automatic request.
  void setProfile(int32_t profile) { profile_ = profile; }

  uint32_t resourceIdCounter_ = 1;
  uint32_t presentCounter_ = 0;

 private:
  int32_t backBufferLimit() const;
  int32_t clampedBackBufferLimit(int32_t v) const;
  void releaseState();
  void processWaitingList();
  void execute();
  void rewriteSamplerWords();
  void resetRenderToTexture();
  void markRenderedLevelsResident();

  int32_t profile_;
  int32_t swfVersion_;
  uint64_t memoryLimit_[kResourceKindCount] = {};
  uint32_t countLimit_[kResourceKindCount] = {};
  uint64_t memoryUsed_[kResourceKindCount] = {};
  uint32_t countUsed_[kResourceKindCount] = {};
  uint64_t compressedMemory_[3] = {};
  uint32_t compressedCount_[3] = {};
  uint32_t drawCalls_ = 0;
  std::vector<Resource3D*> resources_;
  std::vector<Resource3D*> waiting_;
  mutable host::PlatformCriticalSection releaseLock_;
  uint8_t backBufferCleared_ = 0;
  uint8_t renderToTextureCleared_ = 0;
  bool presentedSinceClear_ = false;
  bool capabilities_[6] = {true, true, true, true, true, true};
  bool strictMip_ = false;
  bool compressedUpload_ = false;
  int32_t maxBackBufferWidth_ = 0;
  int32_t maxBackBufferHeight_ = 0;

  Device3DState state_;
  bool executing_ = false;
  bool lastCommandSucceeded_ = true;

  // The render-target pool and the bindings of the last selection.
  struct Binding {
    Texture3DBase* texture = nullptr;
    int32_t surface = 0;
    uint8_t antialias = 0;
    bool depthAndStencil = false;
    bool operator==(const Binding&) const = default;
  };
  std::vector<std::unique_ptr<RenderTarget3D>> pool_;
  std::unique_ptr<RenderTarget3D> backBufferTarget_;
  int32_t currentTarget_ = -1;  // index into the pool; -1: none (the back buffer when bound)
  bool backBufferBound_ = false;
  Binding remembered_[kRenderToTextureSlots3D];
  bool presentedSinceSelection_ = false;
  bool rebindTarget_ = false;
};

}  // namespace coreplayer

namespace coreplayer {

// Raises the toplevel's builtin error class (korvex::kErrorClassIndex, kRangeErrorClassIndex …) with the id
// and its integer arguments; without a toplevel it answers false and raises nothing.
bool raiseDeviceError(korvex::Toplevel* context, int32_t classIndex, int32_t id,
                      std::initializer_list<int32_t> args = {});

}  // namespace coreplayer
