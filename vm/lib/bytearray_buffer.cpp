// The byte store with its guard words, the byte-array record's growth and shrink policy, copy-on-write
// stores, domain-memory subscribers, transfer stores, and the routing of changes to shared stores through
// safepoint jobs.
#include "vm/lib/bytearray_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/random_pool.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/lib/safepoint.h"

namespace korvex {

void fatalCorruptionStop() {
  __builtin_trap();
}

bool compressionAlgorithmFromName(const char* name, CompressionAlgorithm* out) {
  if (!name) return false;
  if (std::strcmp(name, "zlib") == 0) {
    *out = CompressionAlgorithm::kZlib;
  } else if (std::strcmp(name, "deflate") == 0) {
    *out = CompressionAlgorithm::kDeflate;
  } else if (std::strcmp(name, "lzma") == 0) {
    *out = CompressionAlgorithm::kLzma;
  } else {
    return false;
  }
  return true;
}

// ---- the store

namespace {

uint32_t pointerCheck(const void* p) {
  auto v = reinterpret_cast<uint64_t>(p);
  return static_cast<uint32_t>(v >> 32) ^ static_cast<uint32_t>(v) ^ byteArrayCookie();
}

uint8_t* allocateBytes(uint32_t size) {
  return static_cast<uint8_t*>(
      QZgc::FixedMalloc::instance()->alloc(size, QZgc::FixedMalloc::kZero | QZgc::FixedMalloc::kCanFail));
}

void freeBytes(uint8_t* p) {
  QZgc::FixedMalloc::instance()->free(p);
}

}  // namespace

ByteArray::Buffer::Buffer()
    : arrayCheck_(pointerCheck(nullptr)),
      capacityCheck_(byteArrayCookie()),
      lengthCheck_(byteArrayCookie()),
      copyOnWriteCheck_(byteArrayCookie()) {}

ByteArray::Buffer* ByteArray::Buffer::create() {
  void* memory = QZgc::FixedMalloc::instance()->alloc(sizeof(Buffer), QZgc::FixedMalloc::kZero);
  return new (memory) Buffer();
}

void ByteArray::Buffer::destroy() {
  uint8_t* a = array();
  if (a && !isCopyOnWrite()) freeBytes(a);
  lengthLock_.clear();
  this->~Buffer();
  QZgc::FixedMalloc::instance()->free(this);
}

uint8_t* ByteArray::Buffer::array() const {
  if (pointerCheck(array_) != arrayCheck_) fatalCorruptionStop();
  return array_;
}

uint32_t ByteArray::Buffer::capacity() const {
  if ((capacity_ ^ byteArrayCookie()) != capacityCheck_) fatalCorruptionStop();
  return capacity_;
}

uint32_t ByteArray::Buffer::length() const {
  QZgc::SpinLockGuard guard(lengthLock_);
  if ((length_ ^ byteArrayCookie()) != lengthCheck_) fatalCorruptionStop();
  return length_;
}

bool ByteArray::Buffer::isCopyOnWrite() const {
  if ((static_cast<uint32_t>(copyOnWrite_) ^ byteArrayCookie()) != copyOnWriteCheck_) fatalCorruptionStop();
  return copyOnWrite_ != 0;
}

void ByteArray::Buffer::setArray(uint8_t* a) {
  array_ = a;
  arrayCheck_ = pointerCheck(a);
}

void ByteArray::Buffer::setCapacity(uint32_t c) {
  capacity_ = c;
  capacityCheck_ = c ^ byteArrayCookie();
}

void ByteArray::Buffer::setLength(uint32_t n) {
  QZgc::SpinLockGuard guard(lengthLock_);
  length_ = n;
  lengthCheck_ = n ^ byteArrayCookie();
}

void ByteArray::Buffer::setCopyOnWrite(bool external) {
  copyOnWrite_ = external ? -1 : 0;
  copyOnWriteCheck_ = static_cast<uint32_t>(copyOnWrite_) ^ byteArrayCookie();
}

void ByteArray::Buffer::reset() {
  setArray(nullptr);
  setCapacity(0);
  setLength(0);
  setCopyOnWrite(false);
}

// ---- one reallocation

// Remembers the store as it was when created; on scope exit tells the subscribers when the bytes or the
// length changed and frees the old block (only now, so a write whose source lies in the old block can still
// copy from it).
class ByteArray::Grower {
 public:
  Grower(ByteArray* owner, uint32_t minimumCapacity) : owner_(owner), minimumCapacity_(minimumCapacity) {
    Buffer* b = owner->buffer_.get();
    oldArray_ = b->array();
    oldLength_ = b->length();
    oldCapacity_ = b->capacity();
    oldOwned_ = !b->isCopyOnWrite();
  }
  ~Grower() {
    Buffer* b = owner_->buffer_.get();
    uint8_t* now = b->array();
    if (now != oldArray_ || b->length() != oldLength_) owner_->notifySubscribers();
    if (oldArray_ && oldArray_ != now && oldOwned_) owner_->releaseOwnedBlock(oldArray_, oldCapacity_);
  }
  Grower(const Grower&) = delete;
  Grower& operator=(const Grower&) = delete;

  void ensureWritableCapacity(bool fromScript) {
    if (minimumCapacity_ >= kMaxCapacity) owner_->throwOutOfMemory();
    Buffer* b = owner_->buffer_.get();
    uint32_t capacity = b->capacity();
    if (capacity >= minimumCapacity_ && !b->isCopyOnWrite()) return;
    uint64_t wanted = std::max<uint64_t>(uint64_t{capacity} * 2, minimumCapacity_);
    if (wanted < kMinimumGrowth && !(capacity == 0 && fromScript)) wanted = kMinimumGrowth;
    if (wanted >= kMaxCapacity) owner_->throwOutOfMemory();
    reallocBackingStore(static_cast<uint32_t>(wanted), fromScript);
  }

  void reallocBackingStore(uint32_t newCapacity, bool fromScript) {
    if (!replaceBackingStore(newCapacity, fromScript)) owner_->throwOutOfMemory();
  }

  // reallocBackingStore, answering false with nothing changed where that throws.
  bool replaceBackingStore(uint32_t newCapacity, bool fromScript) {
    if (newCapacity >= kMaxCapacity) return false;
    Buffer* b = owner_->buffer_.get();
    uint32_t capacity = b->capacity();
    bool copyOnWrite = b->isCopyOnWrite();
    if (newCapacity == capacity && !copyOnWrite) return true;
    uint32_t size = std::max(minimumCapacity_, newCapacity);
    if (size < kMinimumGrowth && !(capacity == 0 && fromScript)) size = kMinimumGrowth;
    uint8_t* block = size ? allocateBytes(size) : nullptr;
    if (!block) return false;
    if (owner_->gc_) owner_->gc_->signalExternalAlloc(size, 0);
    uint8_t* current = b->array();
    uint32_t keep = std::min(size, b->length());
    if (current && keep) std::memcpy(block, current, keep);
    b->setArray(block);
    b->setCapacity(size);
    b->setCopyOnWrite(false);
    // Borrowed bytes are not ours to free; an owned old block is freed when the grower ends.
    if (copyOnWrite) oldOwned_ = false;
    owner_->copyOnWriteOwner_ = nullptr;
    owner_->notifyObserver();
    return true;
  }

 private:
  ByteArray* owner_;
  uint8_t* oldArray_;
  uint32_t oldLength_;
  uint32_t oldCapacity_;
  bool oldOwned_;
  uint32_t minimumCapacity_;
};

// ---- construction and destruction

ByteArray::ByteArray(StreamToplevel* toplevel, QZgc::GC* gc)
    : toplevel_(toplevel), gc_(gc), subscribers_(gc), buffer_(Buffer::create()) {}

ByteArray::ByteArray(StreamToplevel* toplevel, QZgc::GC* gc, const ByteArray& other)
    : toplevel_(toplevel), gc_(gc), subscribers_(gc) {
  if (other.isShareable()) {
    buffer_ = other.buffer_;
    isShareable_ = 1;
    return;
  }
  buffer_.set(Buffer::create());
  Buffer* from = other.buffer_.get();
  const uint8_t* source = from->array();
  if (!source) return;
  uint32_t capacity = from->capacity();
  uint32_t length = from->length();
  uint8_t* block = capacity ? allocateBytes(capacity) : nullptr;
  if (!block) throwOutOfMemory();
  std::memcpy(block, source, length);
  Buffer* b = buffer_.get();
  b->setArray(block);
  b->setCapacity(capacity);
  b->setLength(length);
  if (gc_) gc_->signalExternalAlloc(capacity, 0);
}

ByteArray::ByteArray(StreamToplevel* toplevel, QZgc::GC* gc, const BufferRef& buffer, bool shareable)
    : toplevel_(toplevel), gc_(gc), subscribers_(gc), buffer_(buffer), isShareable_(shareable ? 1 : 0) {
  if (!shareable && buffer_->array() && gc_) gc_->signalExternalAlloc(buffer_->capacity(), 0);
}

ByteArray::~ByteArray() {
  notifyObserver();
  if (!isShareable_ && buffer_->refCount() == 1) {
    freeOwnedBytes();
  } else if (isShareable_) {
    copyOnWriteOwner_ = nullptr;
  }
  buffer_.clear();
  domainMemoryFlag_ = 0;
  subscribers_.destroy();
  // A pin that outlives the array (its holder let go without unpinning) frees what it kept.
  if (pins_) {
    pins_ = 1;
    unpin();
  }
}

void ByteArray::freeOwnedBytes() {
  Buffer* b = buffer_.get();
  uint8_t* a = b->array();
  if (a && !b->isCopyOnWrite()) releaseOwnedBlock(a, b->capacity());
  b->reset();
  copyOnWriteOwner_ = nullptr;
}

void ByteArray::releaseOwnedBlock(uint8_t* block, uint32_t capacity) {
  if (pins_ && block == pinnedBlock_) {
    pinnedBlockReleased_ = 1;
    pinnedCapacity_ = capacity;
    return;
  }
  if (gc_ && capacity) gc_->signalExternalFree(capacity, 0);
  freeBytes(block);
}

void ByteArray::pin() {
  if (pins_++ == 0) {
    pinnedBlock_ = buffer_->isCopyOnWrite() ? nullptr : buffer_->array();
    pinnedBlockReleased_ = 0;
  }
}

void ByteArray::unpin() {
  if (pins_ == 0 || --pins_ != 0) return;
  uint8_t* block = pinnedBlock_;
  const bool released = pinnedBlockReleased_ != 0;
  pinnedBlock_ = nullptr;
  pinnedBlockReleased_ = 0;
  if (block && released) releaseOwnedBlock(block, pinnedCapacity_);
}

void ByteArray::notifyObserver() {
  if (gc_ && gc_->allocationObserver) gc_->allocationObserver->resize(this);
}

void ByteArray::throwOutOfMemory() const {
  throwMemoryError();
}

void ByteArray::gcTrace(QZgc::GC* gc) {
  subscribers_.gcTrace(gc);
  copyOnWriteOwner_.trace(gc);
}

// ---- shared stores

namespace {

template <class Body>
class BodyJob : public SafepointJob {
 public:
  explicit BodyJob(Body& body) : body_(body) {}
  void run() override {
    try {
      body_();
    } catch (ScriptThrow& t) {
      caught = t.exception;
    }
  }
  Exception* caught = nullptr;

 private:
  Body& body_;
};

}  // namespace

template <class Body>
void ByteArray::runMaybeShared(Body&& body) {
  SafepointEntry* entry = SafepointEntry::current();
  if (!isSharedStore() || !entry || !entry->coordinator()) {
    body();
    return;
  }
  BodyJob<Body> job(body);
  SafepointCoordinator* coordinator = entry->coordinator();
  coordinator->runJob(&job);
  if (job.caught) toplevel_->core()->throwException(job.caught);
}

void ByteArray::refreshIfInJob() {
  SafepointEntry* entry = SafepointEntry::current();
  if (entry && entry->coordinator() && entry->coordinator()->isRequester(pthread_self()))
    entry->coordinator()->refreshSharedByteArrays();
}

ByteArray::BufferRef ByteArray::transferBuffer(bool* shared) {
  Buffer* b = buffer_.get();
  if (isShareable_) {
    *shared = true;
    uint8_t* a = b->array();
    if (a && b->isCopyOnWrite()) {
      // The receiving isolates must never depend on bytes this isolate borrowed: they get an owned copy.
      // When it cannot be made the store stays borrowed (it must never free what it does not own) and the
      // sender hears of it.
      uint32_t capacity = b->capacity();
      uint8_t* block = capacity ? allocateBytes(capacity) : nullptr;
      if (!block) throwOutOfMemory();
      if (gc_) gc_->signalExternalAlloc(capacity, 0);
      std::memcpy(block, a, b->length());
      b->setArray(block);
      b->setCopyOnWrite(false);
      copyOnWriteOwner_ = nullptr;
    }
    return buffer_;
  }
  *shared = false;
  BufferRef copy(Buffer::create());
  if (const uint8_t* a = b->array()) {
    uint32_t capacity = b->capacity();
    uint32_t length = b->length();
    uint8_t* block = capacity ? allocateBytes(capacity) : nullptr;
    // Without bytes the copy stays empty: a length without an array would read through a null pointer.
    // The copy is charged to the receiving collector when an array there adopts it, not to this one, which
    // would never hear of its release.
    if (block) {
      std::memcpy(block, a, length);
      copy->setArray(block);
      copy->setCapacity(capacity);
      copy->setLength(length);
    }
  }
  return copy;
}

// ---- stream primitives

uint32_t ByteArray::available() const {
  uint32_t length = buffer_->length();
  return position_ >= length ? 0 : length - position_;
}

void ByteArray::read(void* out, uint32_t count) {
  if (available() < count) throwEOFError();
  if (count == 1) {
    *static_cast<uint8_t*>(out) = buffer_->array()[position_];
  } else if (count) {
    std::memmove(out, buffer_->array() + position_, count);
  }
  position_ += count;
}

void ByteArray::write(const void* source, uint32_t count) {
  uint64_t end = uint64_t{position_} + count;
  if (end > UINT32_MAX) throwOutOfMemory();
  auto newPosition = static_cast<uint32_t>(end);
  auto copyIn = [&] {
    Buffer* b = buffer_.get();
    uint8_t* a = b->array();
    uint32_t length = b->length();
    // Bytes between the old end and a position set beyond it read as zero, even where a shorter length
    // left old bytes in the block.
    if (position_ > length) std::memset(a + length, 0, position_ - length);
    if (count) std::memmove(a + position_, source, count);
  };
  Buffer* b = buffer_.get();
  if (b->capacity() < newPosition || b->isCopyOnWrite()) {
    auto grow = [&] {
      Grower grower(this, newPosition);
      grower.ensureWritableCapacity(false);
      copyIn();
      position_ = newPosition;
      if (buffer_->length() < newPosition) buffer_->setLength(newPosition);
      refreshIfInJob();
    };
    runMaybeShared(grow);
    return;
  }
  // The store has room and owns its bytes: the length is read once, and a single byte (the encoders'
  // markers) is stored without a copy call.
  uint8_t* a = b->array();
  uint32_t length = b->length();
  if (position_ > length) std::memset(a + length, 0, position_ - length);
  if (count == 1) {
    a[position_] = *static_cast<const uint8_t*>(source);
  } else if (count) {
    std::memmove(a + position_, source, count);
  }
  position_ = newPosition;
  if (length < newPosition) b->setLength(newPosition);
}

uint32_t ByteArray::storageSize() const {
  Buffer* b = buffer_.get();
  if (!b || b->isCopyOnWrite()) return 0;
  return b->capacity();
}

// ---- length and capacity

void ByteArray::setLength(uint32_t n) {
  runMaybeShared([&] { setLengthBody(n, false); });
}

void ByteArray::setLengthFromScript(uint32_t n) {
  runMaybeShared([&] { setLengthBody(n, true); });
}

void ByteArray::setLengthBody(uint32_t n, bool fromScript) {
  if (subscribers_.length() > 0 && n < kMinimumDomainMemory)
    toplevel_->throwStreamError(StreamErrorClass::kRangeError, kStreamInvalidRange);
  Grower grower(this, n);
  setLengthCommon(grower, n, fromScript);
}

void ByteArray::setLengthCommon(Grower& grower, uint32_t n, bool fromScript) {
  Buffer* b = buffer_.get();
  uint32_t oldLength = b->length();
  if (!fromScript || (n < kLargeStep && oldLength < kLargeStep)) {
    if (b->capacity() < n) grower.ensureWritableCapacity(fromScript);
  } else {
    uint64_t target = (uint64_t{n} + kLargeStep - 1) / kLargeStep * kLargeStep;
    if (target >= kMaxCapacity) target = n;
    if (target != b->capacity()) grower.reallocBackingStore(static_cast<uint32_t>(target), false);
  }
  if (n > oldLength) {
    // A longer length exposes zero bytes: borrowed bytes are copied first (they are never written), and
    // what a shorter length left behind in an owned block is cleared.
    if (b->isCopyOnWrite()) grower.ensureWritableCapacity(fromScript);
    std::memset(b->array() + oldLength, 0, n - oldLength);
  }
  b->setLength(n);
  if (position_ > n) position_ = n;
  refreshIfInJob();
}

void ByteArray::ensureLengthAt(uint32_t offset, uint32_t count) {
  uint64_t end = uint64_t{offset} + count;
  if (end > UINT32_MAX) throwOutOfMemory();
  setLength(static_cast<uint32_t>(end));
}

void ByteArray::ensureCapacity(uint32_t n) {
  runMaybeShared([&] {
    Grower grower(this, n);
    grower.ensureWritableCapacity(false);
    refreshIfInJob();
  });
}

void ByteArray::reserveForWrites(uint64_t expected) {
  Buffer* b = buffer_.get();
  if (isShareable_ || b->isCopyOnWrite()) return;
  uint64_t capacity = b->capacity();
  if (capacity >= expected) return;
  // The steps a write of a few bytes at the end takes (see ensureWritableCapacity).
  uint64_t target = capacity;
  while (target < expected) target = std::max<uint64_t>(target * 2, kMinimumGrowth);
  if (target >= kMaxCapacity) return;
  Grower grower(this, static_cast<uint32_t>(target));
  grower.replaceBackingStore(static_cast<uint32_t>(target), false);
}

bool ByteArray::tryEnsureCapacity(uint32_t n, Exception** caught) {
  ExceptionFrame frame(toplevel_->core(), ExceptionFrame::kRethrow);
  try {
    ensureCapacity(n);
    frame.endTry();
    return true;
  } catch (ScriptThrow& t) {
    frame.beginCatch();
    *caught = t.exception;
    return false;
  }
}

uint8_t* ByteArray::writableBytesAt(uint32_t index) {
  if (index >= length()) {
    if (index == UINT32_MAX) throwOutOfMemory();
    setLength(index + 1);
  }
  return checkedBuffer() + index;
}

uint8_t* ByteArray::checkedBuffer() {
  if (buffer_->isCopyOnWrite()) ensureCapacity(buffer_->capacity());
  return buffer_->array();
}

int32_t ByteArray::compareAndSwapIntAt(int32_t byteIndex, int32_t expected, int32_t replacement) {
  auto index = static_cast<uint32_t>(byteIndex);
  uint32_t n = length();
  if (n < 4 || index > n - 4 || index % 4 != 0)
    toplevel_->throwStreamError(StreamErrorClass::kRangeError, kStreamInvalidRange);
  auto* word = reinterpret_cast<int32_t*>(checkedBuffer() + index);
  int32_t found = expected;
  __atomic_compare_exchange_n(word, &found, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return found;
}

int32_t ByteArray::compareAndSwapLength(int32_t expected, int32_t newLength) {
  if (subscribers_.length() > 0 && newLength <= static_cast<int32_t>(kMinimumDomainMemory) - 1)
    toplevel_->throwStreamError(StreamErrorClass::kError, kStreamInvalidRange);
  int32_t found = 0;
  runMaybeShared([&] {
    found = static_cast<int32_t>(length());
    if (found != expected) return;
    auto n = static_cast<uint32_t>(newLength);
    Grower grower(this, n);
    setLengthCommon(grower, n, true);
  });
  return found;
}

String* ByteArray::toText() {
  AvmCore* core = toplevel_->core();
  uint32_t n = length();
  const uint8_t* p = bytes();
  if (n == 0 || !p) return core->emptyString();
  if (n >= 3 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
    uint32_t units = (n - 2) / 2;
    if (units > uint32_t{INT32_MAX}) QZgc::abortTooLargeAllocation();
    // An aligned copy: borrowed bytes may start anywhere.
    auto* copy = static_cast<char16_t*>(QZgc::systemAlloc(size_t{units} * 2 + 2, 0));
    std::memcpy(copy, p + 2, size_t{units} * 2);
    String* s = nullptr;
    try {
      s = core->newStringUTF16Swapped(copy, static_cast<int32_t>(units), p[0] == 0xFF);
    } catch (...) {
      QZgc::systemFree(copy);
      throw;
    }
    QZgc::systemFree(copy);
    return s;
  }
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    if (n - 3 > uint32_t{INT32_MAX}) QZgc::abortTooLargeAllocation();
    return core->newStringUTF8(p + 3, static_cast<int32_t>(n - 3), false);
  }
  if (n > uint32_t{INT32_MAX}) QZgc::abortTooLargeAllocation();
  String* decoded;
  if (p[n - 1] != 0) {
    auto* copy = static_cast<uint8_t*>(QZgc::systemAlloc(size_t{n} + 1, 0));
    std::memcpy(copy, p, n);
    copy[n] = 0;
    try {
      decoded = toplevel_->decodeSystemCodePage(copy, n);
    } catch (...) {
      QZgc::systemFree(copy);
      throw;
    }
    QZgc::systemFree(copy);
  } else {
    decoded = toplevel_->decodeSystemCodePage(p, n - 1);
  }
  return decoded ? decoded : core->newStringUTF8(p, static_cast<int32_t>(n), false);
}

void ByteArray::clear() {
  if (subscribers_.length() > 0)
    toplevel_->throwStreamError(StreamErrorClass::kRangeError, kStreamInvalidRange);
  runMaybeShared([&] { clearBody(); });
}

void ByteArray::clearBody() {
  freeOwnedBytes();
  notifyObserver();
  refreshIfInJob();
}

void ByteArray::setCopyOnWriteData(const void* owner, const uint8_t* data, uint32_t n) {
  clear();
  Buffer* b = buffer_.get();
  // The bytes stay someone else's: nothing writes through this pointer before the store is made owned.
  b->setArray(const_cast<uint8_t*>(data));
  b->setCapacity(n);
  b->setLength(n);
  b->setCopyOnWrite(true);
  copyOnWriteOwner_ = owner;
}

// ---- domain memory

bool ByteArray::addSubscriber(DomainMemoryView* view) {
  if (length() < kMinimumDomainMemory) return false;
  // A view offered again moves to the end; the caller has set the domain-memory flag already.
  for (uint32_t i = 0; i < subscribers_.length(); i++) {
    if (subscribers_.get(i) == view) {
      subscribers_.removeAt(i);
      break;
    }
  }
  subscribers_.add(view);
  view->bytesChanged(buffer_->array(), length());
  return true;
}

bool ByteArray::removeSubscriber(DomainMemoryView* view) {
  for (uint32_t i = 0; i < subscribers_.length(); i++) {
    if (subscribers_.get(i) == view) {
      subscribers_.removeAt(i);
      if (subscribers_.length() == 0) domainMemoryFlag_ = 0;
      return true;
    }
  }
  return false;
}

void ByteArray::notifySubscribers() {
  uint32_t i = 0;
  while (i < subscribers_.length()) {
    if (DomainMemoryView* view = subscribers_.get(i)) {
      view->bytesChanged(buffer_->array(), length());
      i++;
    } else {
      subscribers_.removeAt(i);
    }
  }
  if (subscribers_.length() == 0) domainMemoryFlag_ = 0;
}

}  // namespace korvex
