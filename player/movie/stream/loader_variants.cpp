#include "player/movie/stream/loader_variants.h"

#include <cstring>

#include "legacy/object/script_object.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {
constexpr int32_t kGrowthAllocated = 2065;  // bytes allocated beyond the needed size
constexpr int32_t kGrowthCapacity = 2049;   // of which this much is the capacity charged
constexpr uint32_t kLoaderAllocFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
}  // namespace

void CollectedBytes::append(QZgc::GC* gc, const uint8_t* data, int32_t count) {
  if (count <= 0) return;
  // The needed size is a 32-bit sum; any sum that wraps aborts as too large, and so does one whose
  // allocated size would not fit in 32 bits.
  const int32_t needed = static_cast<int32_t>(static_cast<uint32_t>(length) + static_cast<uint32_t>(count));
  if (needed < length) QZgc::abortTooLargeAllocation();
  if (needed <= capacity) {
    std::memcpy(const_cast<uint8_t*>(holder->data) + length, data, size_t(count));
    length = needed;
    return;
  }
  if (needed > INT32_MAX - kGrowthAllocated) QZgc::abortTooLargeAllocation();
  auto* grown = static_cast<uint8_t*>(QZgc::systemAlloc(size_t(needed) + kGrowthAllocated));
  if (length > 0) std::memcpy(grown, holder->data, size_t(length));
  std::memcpy(grown + length, data, size_t(count));
  // The first holder names the collector that owned data is charged to; later ones take it over.
  if (!holder) {
    QZgc::BufferHolder::assign(&holder, nullptr, 0);
    holder->gc = gc;
  }
  capacity = needed + kGrowthCapacity;
  QZgc::BufferHolder::assignOwned(&holder, grown, capacity);
  length = needed;
}

void CollectedBytes::release() {
  QZgc::BufferHolder::freeData(&holder);
  length = 0;
  capacity = 0;
}

// ---- BufferingLoader
// -------------------------------------------------------------------------------------------

BufferingLoader* BufferingLoader::create(QZgc::GC* gc, MovieHost* player, LoaderOwner* owner, int32_t index) {
  return new (gc->alloc(sizeof(BufferingLoader), kLoaderAllocFlags)) BufferingLoader(player, owner, index);
}

BufferingLoader::~BufferingLoader() noexcept(false) {
  bytes.release();
}

void BufferingLoader::pushStreamData(const uint8_t* data, int32_t length, uint8_t*, bool) {
  bytes.append(QZgc::gcOf(this), data, length);
}

void BufferingLoader::complete(int32_t status) {
  if (owner) {
    owner->clearLoader(loaderIndex);
    if (player) owner->onPolicyLoaded(this, status, loaderIndex);
  }
  delete this;
}

// ---- CountingLoader
// --------------------------------------------------------------------------------------------

CountingLoader* CountingLoader::create(QZgc::GC* gc, MovieHost* player) {
  return new (gc->alloc(sizeof(CountingLoader), kLoaderAllocFlags)) CountingLoader(player);
}

void CountingLoader::pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop,
                                    bool checkSubordinate) {
  if (length <= 0) return;
  totalPushed += length;
  ScriptPlayer::pushStreamData(data, length, stop, checkSubordinate);
}

void CountingLoader::complete(int32_t) {
  delete this;
}

// ---- StreamFeedLoader
// ------------------------------------------------------------------------------------------

StreamFeedLoader::StreamFeedLoader(MovieHost* player, LoaderOwner* owner, ScriptAtom target,
                                   uintptr_t userWord)
    : ScriptPlayer(player), owner(owner), userWord(userWord), target_(target) {}

StreamFeedLoader* StreamFeedLoader::create(QZgc::GC* gc, MovieHost* player, LoaderOwner* owner,
                                           ScriptAtom target, uintptr_t userWord) {
  return new (gc->alloc(sizeof(StreamFeedLoader), kLoaderAllocFlags))
      StreamFeedLoader(player, owner, target, userWord);
}

bool StreamFeedLoader::gcTrace(QZgc::GC* gc, size_t cursor) {
  securityContext.trace(gc);
  if (ScriptObject* object = atomObject(target_)) gc->markItem(object);
  return ScriptPlayer::gcTrace(gc, cursor);
}

FedStream* StreamFeedLoader::targetStream() const {
  if (!owner || atomKind(target_) != kKindObject) return nullptr;
  ScriptObject* object = atomObject(target_);
  if (!object || object->kind != kLegacyNetStreamKind) return nullptr;
  return owner->attachedStream(object);
}

void StreamFeedLoader::pushStreamData(const uint8_t* data, int32_t length, uint8_t*, bool) {
  dataHook(data, length);
}

void StreamFeedLoader::dataHook(const uint8_t* data, int32_t length) {
  if (securityContext.get() && !contextClosed) {
    if (FedStream* stream = targetStream()) {
      QZgc::GCObject* context = owner->contextForUrl(url);
      stream->setSource(url, context);
      securityContext = context;
    }
  }
  // The target may have lost its stream meanwhile: it is asked again.
  if (FedStream* stream = targetStream()) stream->pushBytes(data, length, userWord);
}

void StreamFeedLoader::complete(int32_t) {
  if (FedStream* stream = targetStream()) stream->pushBytes(nullptr, 0, userWord);
  delete this;
}

// ---- AttachedObjectLoader
// --------------------------------------------------------------------------------------

AttachedObjectLoader* AttachedObjectLoader::create(QZgc::GC* gc, MovieHost* player, LoaderOwner* owner,
                                                   ScriptPlayer* attached, int32_t sequence) {
  return new (gc->alloc(sizeof(AttachedObjectLoader), kLoaderAllocFlags))
      AttachedObjectLoader(player, owner, attached, sequence);
}

AttachedObjectLoader::~AttachedObjectLoader() noexcept(false) {
  bytes.release();
}

bool AttachedObjectLoader::gcTrace(QZgc::GC* gc, size_t cursor) {
  attachedMovie.trace(gc);
  return ScriptPlayer::gcTrace(gc, cursor);
}

void AttachedObjectLoader::pushStreamData(const uint8_t* data, int32_t length, uint8_t*, bool) {
  bytes.append(QZgc::gcOf(this), data, length);
}

void AttachedObjectLoader::complete(int32_t status) {
  ScriptPlayer* movie = attachedMovie.get();
  if (owner) {
    if (movie) owner->noteLoadedObject(movie);
    if ((status & kReportLoadedBytes) && bytes.length > 0)
      owner->noteLoadedBytes(bytes.data(), bytes.length, movie);
    // Only a movie whose expected length is known and reached is complete.
    if (movie && movie->expectedContentLength >= 0 && movie->bytesLoaded >= movie->expectedContentLength)
      owner->finishLoadedMovie(movie);
  }
  attachedMovie = nullptr;
  bytes.release();
  if (owner) {
    if (player) {
      owner->unlinkLoader(this);
      done = true;
    }
    owner->cancelRequest(sequence);
  }
  delete this;
}

}  // namespace coreplayer
