// The core of a 3D device: the format table, resource identifiers and reference counts, the per-kind
// accounting, deferred release, present and the resource statistics, program uploads and the teardown.
#include "render/stage3d/device3d.h"

#include <algorithm>

#include "diag/telemetry.h"
#include "diag/telemetry/telemetry_transport.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "render/stage3d/texture3d.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

const TextureFormatInfo kTextureFormats[kTextureFormatCount] = {
    {"", 0, 0, 0, false, 0, 0},
    {"bgra", 4, 1, 0, true, 0, 1},
    {"rgbaHalfFloat", 8, 1, 3, true, 0, 2},
    {"rgFloat", 8, 1, 2, true, 5, 3},
    {"rgbaFloat", 16, 1, 2, true, 0, 4},
    {"rFloat", 4, 1, 2, true, 4, 5},
    {"compressed", 8, 4, 0, false, 1, 6},
    {"rgHalfFloat", 4, 1, 2, true, 5, 7},
    {"compressedAlpha", 16, 4, 0, false, 2, 8},
    {"bgrPacked565", 2, 1, 0, true, 0, 9},
    {"bgraPacked4444", 2, 1, 0, true, 0, 10},
    {"bgraSRGB", 4, 1, 2, false, 0, 1},
    {"compressedSRGB", 8, 4, 2, false, 1, 6},
    {"compressedAlphaSRGB", 16, 4, 2, false, 2, 8},
    {"compressedYCoCgAlpha", 16, 4, 2, false, 6, 14},
    {"compressedYCoCgAlphaSRGB", 16, 4, 2, false, 6, 14},
};

const TextureFormatInfo& textureFormatInfo(uint32_t format) {
  return kTextureFormats[isTextureFormat(format) ? format : 0];
}

bool raiseDeviceError(korvex::Toplevel* context, int32_t classIndex, int32_t id,
                      std::initializer_list<int32_t> args) {
  if (!context) return false;
  korvex::AvmCore* core = context->core();
  korvex::String* texts[3] = {};
  size_t i = 0;
  for (int32_t a : args) {
    if (i < 3) texts[i++] = core->intToString(a);
  }
  context->builtinClass(classIndex)->throwError(id, texts[0], texts[1], texts[2]);
}

namespace {

CorePlayer* playerOf(korvex::Toplevel* context) {
  return context ? static_cast<PlayerAvmCore*>(context->core())->player() : nullptr;
}

// The compressed class a texture's charge also goes to (-1: none).
int32_t compressedClassOf(uint32_t kind, uint32_t format) {
  const bool blocks = format == 6 || format == 8;
  if (kind == kResourceTexture && (blocks || format == 12 || format == 13)) return 0;
  if (kind == kResourceCubeTexture && (blocks || format == 12 || format == 13)) return 1;
  if (kind == kResourceRectangleTexture && blocks) return 2;
  return -1;
}

}  // namespace

// ---- resources

Resource3D::Resource3D(Device3D* device) : id_(device ? device->nextResourceId() : 0), device_(device) {}

Resource3D::~Resource3D() {
  if (device_) device_->removeResource(this);
}

void Resource3D::release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (device_) {
    host::CriticalSectionLock hold(device_->releaseLock());
    if (attachments_ != 0) {
      device_->deferRelease(this);
      return;
    }
  }
  delete this;
}

void Resource3D::renewId() {
  id_ = device_ ? device_->nextResourceId() : 0;
}

void Resource3D::addAttachment() {
  if (!device_) {
    attachments_++;
    return;
  }
  host::CriticalSectionLock hold(device_->releaseLock());
  attachments_++;
}

void Resource3D::dropAttachment() {
  if (!device_) {
    attachments_--;
    return;
  }
  host::CriticalSectionLock hold(device_->releaseLock());
  attachments_--;
}

int32_t Resource3D::attachmentCount() const {
  if (!device_) return attachments_;
  host::CriticalSectionLock hold(device_->releaseLock());
  return attachments_;
}

Program3DResource::Program3DResource(Device3D* device) : Resource3D(device) {}

IndexBuffer3DResource::IndexBuffer3DResource(Device3D* device, uint32_t numIndices, uint32_t bufferUsage)
    : Resource3D(device), numIndices(numIndices), bufferUsage(bufferUsage) {
  resetUploadRanges(ranges, numIndices);
}

VertexBuffer3DResource::VertexBuffer3DResource(Device3D* device, uint32_t numVertices,
                                               uint32_t data32PerVertex, uint32_t bufferUsage,
                                               uint32_t instancesPerElement)
    : Resource3D(device),
      numVertices(numVertices),
      data32PerVertex(data32PerVertex),
      bufferUsage(bufferUsage),
      instancesPerElement(instancesPerElement) {
  resetUploadRanges(ranges, numVertices);
}

// ---- the device

Device3D::Device3D(int32_t profile, int32_t swfVersion) : profile_(profile), swfVersion_(swfVersion) {
  releaseLock_.init();
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  memoryLimit_[kResourceTexture] = 512 * kMiB;
  memoryLimit_[kResourceCubeTexture] = 256 * kMiB;
  memoryLimit_[kResourceProgram] = 16 * kMiB;
  memoryLimit_[kResourceIndexBuffer] = 128 * kMiB;
  memoryLimit_[kResourceVertexBuffer] = 256 * kMiB;
  memoryLimit_[kResourceRectangleTexture] = 512 * kMiB;
  memoryLimit_[kResourceVideoTexture] = 4;
  for (uint32_t kind : {1u, 2u, 4u, 5u, 6u, 7u}) countLimit_[kind] = 4096;
  countLimit_[kResourceVideoTexture] = 4;
}

Device3D::~Device3D() {
  releaseResources();
  releaseRenderTargets();
}

void Device3D::releaseRenderTargets() {
  pool_.clear();
  for (Binding& b : remembered_) b = Binding{};
  currentTarget_ = -1;
  backBufferBound_ = false;
  backBufferTarget_.reset();
}

void Device3D::releaseResources() {
  releaseState();
  // Whatever still holds them, the waiting resources go with the device.
  std::vector<Resource3D*> waiting;
  {
    host::CriticalSectionLock hold(releaseLock_);
    waiting.swap(waiting_);
  }
  for (Resource3D* r : waiting) delete r;
  while (!resources_.empty()) {
    Resource3D* r = resources_.back();
    resources_.pop_back();
    r->detach();
  }
}

uint32_t Device3D::nextResourceId() {
  uint32_t id = resourceIdCounter_ + 1;
  if (id == 0xFFFFFFFFu) id = 1;
  resourceIdCounter_ = id;
  return id;
}

bool Device3D::chargeResource(uint32_t kind, uint64_t bytes, uint32_t format) {
  if (kind >= kResourceKindCount) return false;
  if (swfVersion_ < 77) {
    if (countUsed_[kind] >= countLimit_[kind]) return false;
    if (bytes > memoryLimit_[kind] || memoryUsed_[kind] > memoryLimit_[kind] - bytes) return false;
  }
  memoryUsed_[kind] += bytes;
  countUsed_[kind]++;
  if (int32_t cls = compressedClassOf(kind, format); cls >= 0) {
    compressedMemory_[cls] += bytes;
    compressedCount_[cls]++;
  }
  return true;
}

void Device3D::releaseResourceCharge(uint32_t kind, uint64_t bytes, uint32_t format) {
  if (kind >= kResourceKindCount) return;
  memoryUsed_[kind] -= std::min(bytes, memoryUsed_[kind]);
  if (countUsed_[kind]) countUsed_[kind]--;
  if (int32_t cls = compressedClassOf(kind, format); cls >= 0) {
    compressedMemory_[cls] -= std::min(bytes, compressedMemory_[cls]);
    if (compressedCount_[cls]) compressedCount_[cls]--;
  }
}

uint64_t Device3D::estimateTextureMemory(int32_t width, int32_t height, uint32_t format,
                                         bool withoutMipmaps) {
  const TextureFormatInfo& f = textureFormatInfo(format);
  if (f.blockSize == 0 || width <= 0 || height <= 0) return 0;
  const uint64_t across = (uint64_t(width) + f.blockSize - 1) / f.blockSize;
  const uint64_t down = (uint64_t(height) + f.blockSize - 1) / f.blockSize;
  const uint64_t base = across * down * f.bytesPerBlock;
  return withoutMipmaps ? base : base + base / 2;
}

uint64_t Device3D::textureCharge(uint32_t kind, int32_t width, int32_t height, uint32_t format) {
  switch (kind) {
    case kResourceTexture:
      return estimateTextureMemory(width, height, format, false);
    case kResourceCubeTexture:
      return 6 * estimateTextureMemory(width, height, format, false);
    case kResourceRectangleTexture:
      return estimateTextureMemory(width, height, format, true);
    default:
      return 0;
  }
}

bool Device3D::countDrawCall() {
  if (drawCalls_ >= kDrawCallLimit) return false;
  drawCalls_++;
  return true;
}

uint64_t Device3D::totalMemory() const {
  uint64_t sum = 0;
  for (uint32_t kind = 0; kind <= kResourceRectangleTexture; kind++) sum += memoryUsed_[kind];
  return sum;
}

void Device3D::returnProgramCharge(Program3DResource* program) {
  if (!program || !program->holdsCreationCharge) return;
  releaseResourceCharge(kResourceProgram, 1);
  program->holdsCreationCharge = false;
}

// ---- resource list and deferred release

void Device3D::addResource(Resource3D* resource) {
  host::CriticalSectionLock hold(releaseLock_);
  resources_.push_back(resource);
}

void Device3D::removeResource(Resource3D* resource) {
  host::CriticalSectionLock hold(releaseLock_);
  auto it = std::find(resources_.begin(), resources_.end(), resource);
  if (it != resources_.end()) resources_.erase(it);
}

void Device3D::deferRelease(Resource3D* resource) {
  host::CriticalSectionLock hold(releaseLock_);
  waiting_.push_back(resource);
}

size_t Device3D::waitingCount() const {
  host::CriticalSectionLock hold(releaseLock_);
  return waiting_.size();
}

void Device3D::processWaitingList() {
  std::vector<Resource3D*> ready;
  {
    host::CriticalSectionLock hold(releaseLock_);
    for (size_t i = 0; i < waiting_.size();) {
      if (waiting_[i]->attachmentCount() == 0) {
        ready.push_back(waiting_[i]);
        waiting_[i] = waiting_.back();
        waiting_.pop_back();
      } else {
        i++;
      }
    }
  }
  // Destroyed outside the lock: a destructor removes the resource from the list under the same lock.
  for (Resource3D* r : ready) delete r;
}

// ---- present and statistics

bool Device3D::presentDevice(bool requireClear, korvex::Toplevel* context, bool* firstPresentAfterClear) {
  if (!context) return false;
  resetRenderToTexture();
  processWaitingList();
  bool first = false;
  if (backBufferCleared_ & kClearColor) {
    first = !presentedSinceClear_;
    presentedSinceClear_ = true;
  } else {
    presentedSinceClear_ = false;
    if (firstPresentAfterClear) *firstPresentAfterClear = false;
    if (requireClear) {
      return raiseDeviceError(context, korvex::kErrorClassIndex, 3692);
    }
  }
  if (firstPresentAfterClear) *firstPresentAfterClear = first;
  CorePlayer* player = playerOf(context);
  if (::Telemetry* telemetry = player ? player->telemetryObject() : nullptr; telemetry && telemetry->active) {
    telemetry->writeUInt(".rend.brackow.present", presentCounter_);
  }
  presentCounter_++;
  presentedSinceSelection_ = true;
  present();
  drawCalls_ = 0;
  backBufferCleared_ = 0;
  renderToTextureCleared_ = 0;
  return true;
}

void Device3D::reportResourceStatistics(korvex::Toplevel* context) {
  CorePlayer* player = playerOf(context);
  ::Telemetry* telemetry = player ? player->telemetryObject() : nullptr;
  diag::TelemetryPlayerMetrics* metrics = player ? player->playerTelemetryObject() : nullptr;
  if (!telemetry || !telemetry->active || !metrics) return;
  struct Row {
    uint32_t index;
    const char* name;
    uint64_t value;
  };
  const Row rows[] = {
      {20, ".3d.resource.drawCalls", drawCalls_},
      {21, ".3d.resource.count.texture", countUsed_[kResourceTexture]},
      {30, ".3d.resource.mem.texture", memoryUsed_[kResourceTexture]},
      {24, ".3d.resource.count.cubetexture", countUsed_[kResourceCubeTexture]},
      {32, ".3d.resource.mem.cubetexture", memoryUsed_[kResourceCubeTexture]},
      {25, ".3d.resource.count.program", countUsed_[kResourceProgram]},
      {34, ".3d.resource.mem.program", memoryUsed_[kResourceProgram]},
      {26, ".3d.resource.count.indexbuffer", countUsed_[kResourceIndexBuffer]},
      {35, ".3d.resource.mem.indexbuffer", memoryUsed_[kResourceIndexBuffer]},
      {27, ".3d.resource.count.vertexbuffer", countUsed_[kResourceVertexBuffer]},
      {36, ".3d.resource.mem.vertexbuffer", memoryUsed_[kResourceVertexBuffer]},
      {22, ".3d.resource.count.texture.compressed", compressedCount_[0]},
      {31, ".3d.resource.mem.texture.compressed", compressedMemory_[0]},
      {23, ".3d.resource.count.cubetexture.compressed", compressedCount_[1]},
      {33, ".3d.resource.mem.cubetexture.compressed", compressedMemory_[1]},
      {28, ".3d.resource.count.rectangletexture", countUsed_[kResourceRectangleTexture]},
      {37, ".3d.resource.mem.rectangletexture", memoryUsed_[kResourceRectangleTexture]},
      {29, ".3d.resource.count.rectangletexture.compressed", compressedCount_[2]},
      {38, ".3d.resource.mem.rectangletexture.compressed", compressedMemory_[2]},
  };
  for (const Row& r : rows) metrics->writeIfChanged(r.index, r.name, r.value);
}

// ---- programs

bool Device3D::uploadProgram(Program3DResource* program, const uint8_t* vertexBytes, size_t vertexLength,
                             const uint8_t* fragmentBytes, size_t fragmentLength, korvex::Toplevel* context) {
  if (!program) return false;
  AgalErrorReport report;
  report.context = context;
  report.defer = true;
  if (program->upload(vertexBytes, vertexLength, fragmentBytes, fragmentLength, context, report)) {
    if (program == state_.program) setProgram(program);
    return true;
  }
  if (report.context && report.failed()) program->raiseUploadError(report);
  return false;
}

// ---- limits

int32_t Device3D::backBufferLimit() const {
  return std::min(maxBackBufferSize(), 16384);
}

int32_t Device3D::clampedBackBufferLimit(int32_t v) const {
  if (v >= 0 && v <= 31) return 32;
  const int32_t limit = backBufferLimit();
  return v < 0 || v > limit ? limit : v;
}

void Device3D::setCapabilitiesFromFeatures(uint64_t featureWord, uint8_t featureByte) {
  auto bit = [&](int n) { return ((featureWord >> n) & 1) != 0; };
  capabilities_[0] = bit(37);
  capabilities_[1] = bit(38);
  capabilities_[2] = bit(39);
  capabilities_[3] = (featureByte & 1) != 0;
  capabilities_[4] = bit(44);
  capabilities_[5] = bit(41);
}

}  // namespace coreplayer
