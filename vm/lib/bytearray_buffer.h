// The native record of every script byte array (korvex::ByteArray) and its counted byte store
// (ByteArray::Buffer), which the byte arrays of several worker isolates may hold together. The record keeps
// the position and the stream settings; the store keeps the bytes, their capacity and length, and whether
// the bytes are borrowed (copy-on-write). Every guarded field of the store sits beside a check word (value
// XOR the byte-array cookie); a mismatch ends the process at once. Growth doubles with a 4096-byte floor;
// the script's length setter sizes exactly on an empty store and in 24 MiB steps above 24 MiB. Changes to a
// store that other isolates share run as safepoint jobs. Compression (zlib, raw deflate, LZMA) replaces the
// bytes in place and puts everything back when it fails.
#pragma once

#include <cstdint>

#include "vm/core/guarded_list.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/spin_lock.h"
#include "vm/lib/data_stream.h"
#include "vm/lib/fixed_heap_ref.h"

namespace QZgc {
class GC;
}

namespace korvex {

class Exception;

// Ends the process at once (no unwinding, no message): a guard word no longer matches its field.
[[noreturn]] void fatalCorruptionStop();

// A view that maps a byte array's bytes as domain memory. It is told the current bytes whenever the store's
// array or length changes.
class DomainMemoryView : public QZgc::GCObject {
 public:
  virtual void bytesChanged(uint8_t* base, uint32_t length) = 0;
};

// Compression algorithms by number, from the names "zlib", "deflate" and "lzma".
enum class CompressionAlgorithm : int32_t { kZlib = 0, kDeflate = 1, kLzma = 2 };
// The algorithm of an exact (case-sensitive) name; false for any other name.
bool compressionAlgorithmFromName(const char* name, CompressionAlgorithm* out);

class ByteArray : public DataInput, public DataOutput {
 public:
  // Sizes from here up are out of memory; the script length setter's large-array step.
  static constexpr uint32_t kMaxCapacity = 0xFFFFE000u;
  static constexpr uint32_t kLargeStep = 0x1800000u;  // 24 MiB
  static constexpr uint32_t kMinimumGrowth = 4096;
  static constexpr uint32_t kMinimumDomainMemory = 1024;

  class Buffer : public FixedHeapRCObject {
   public:
    // A new empty store (count 0 until a reference takes it), from FixedMalloc.
    static Buffer* create();

    uint8_t* array() const;
    uint32_t capacity() const;
    uint32_t length() const;  // under the length lock
    bool isCopyOnWrite() const;
    void setArray(uint8_t* a);
    void setCapacity(uint32_t c);
    void setLength(uint32_t n);  // under the length lock
    void setCopyOnWrite(bool external);
    // All four fields to 0 (the bytes are not freed).
    void reset();

   protected:
    // Frees the bytes unless they are borrowed, then the record.
    void destroy() override;

   private:
    Buffer();
    uint8_t* array_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    int32_t copyOnWrite_ = 0;
    uint32_t arrayCheck_;
    uint32_t capacityCheck_;
    uint32_t lengthCheck_;
    uint32_t copyOnWriteCheck_;
    mutable QZgc::SpinLock lengthLock_;
  };
  using BufferRef = FixedHeapRef<Buffer>;

  // A new array with an empty store, position 0, object encoding 3, big-endian.
  ByteArray(StreamToplevel* toplevel, QZgc::GC* gc);
  // A copy: a shareable other gives its store (and the copy is shareable); otherwise the bytes are copied
  // into a new owned store of other's capacity (MemoryError 1000 when that cannot be allocated).
  ByteArray(StreamToplevel* toplevel, QZgc::GC* gc, const ByteArray& other);
  // Takes the given store (a byte array arriving from another isolate).
  ByteArray(StreamToplevel* toplevel, QZgc::GC* gc, const BufferRef& buffer, bool shareable);
  ~ByteArray() override;
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;

  StreamToplevel* toplevel() const override { return toplevel_; }
  QZgc::GC* gc() const { return gc_; }

  // ---- stream primitives
  uint32_t available() const override;
  // EOFError 2030 when fewer than count bytes are available (position unchanged).
  void read(void* buffer, uint32_t count) override;
  // Writes at the position, growing the store as needed; the position moves past the bytes.
  void write(const void* buffer, uint32_t count) override;
  // Bytes the store owns (0 for borrowed bytes), for the memory reports.
  uint32_t storageSize() const;

  // ---- length, position, capacity
  uint32_t length() const { return buffer_->length(); }
  uint32_t capacity() const { return buffer_->capacity(); }
  uint32_t position() const { return position_; }
  // May lie beyond the length: reads there fail, writes first extend the length with zeros.
  void setPosition(uint32_t p) { position_ = p; }
  // Native length change: growth by doubling with the 4096 floor. The position follows a shorter length;
  // bytes a longer length exposes are zero.
  void setLength(uint32_t n);
  // The script's length setter: exact size on an empty store, 24 MiB steps for large arrays (which also
  // shrink the store).
  void setLengthFromScript(uint32_t n);
  // setLength(offset + count); beyond 32 bits is MemoryError 1000.
  void ensureLengthAt(uint32_t offset, uint32_t count);
  // An owned, writable store of at least n bytes (borrowed bytes are always copied).
  void ensureCapacity(uint32_t n);
  // ensureCapacity that hands out the script exception instead of throwing it.
  bool tryEnsureCapacity(uint32_t n, Exception** caught);
  // For a writer that expects its writes of a few bytes each to reach about `expected` bytes: the capacity
  // those writes would double an owned store of this isolate to by then, taken in one step. Nothing
  // changes for a shareable or borrowed store, beyond the largest store, or when the block cannot be had.
  void reserveForWrites(uint64_t expected);
  // The byte at index made writable, the length extended to index + 1 when needed.
  uint8_t* writableBytesAt(uint32_t index);
  // The writable bytes (borrowed ones are copied first); for callers that fill the array directly together
  // with setLength.
  uint8_t* checkedBuffer();
  // The bytes for reading (borrowed ones are not copied); null for an empty store.
  const uint8_t* bytes() const { return buffer_->array(); }
  // Frees the bytes and empties the store. RangeError 1506 while domain memory views are attached.
  void clear();
  // Views someone else's bytes until the first write copies them; owner keeps them alive.
  void setCopyOnWriteData(const void* owner, const uint8_t* data, uint32_t n);
  const void* copyOnWriteOwner() const { return copyOnWriteOwner_.get(); }

  // ---- atomics for arrays shared between isolates
  // A full-barrier compare-and-swap of the 32-bit word at byteIndex (machine order): expected when it
  // swapped, else the word found. RangeError 1506 unless byteIndex is a multiple of 4 inside the length.
  int32_t compareAndSwapIntAt(int32_t byteIndex, int32_t expected, int32_t replacement);
  // Sets the length to newLength by the script setter's rules when it equals expected; answers the length
  // found. With domain memory views attached, a newLength below 1024 is Error 1506.
  int32_t compareAndSwapLength(int32_t expected, int32_t newLength);

  // ---- text
  // The bytes as text: UTF-16 after a little- or big-endian byte-order mark (a trailing odd byte ignored),
  // UTF-8 after a UTF-8 mark, else the toplevel's system code page or, when it declines, UTF-8. The
  // position is not used.
  String* toText();

  // ---- compression (bytearray_buffer_compress.cpp)
  // Compresses the bytes in place; position = new length. ArgumentError 3735 for a store held by other
  // arrays or with domain memory views. LZMA output that cannot be produced leaves the bytes as they were.
  void compress(CompressionAlgorithm algorithm);
  // Decompresses in place; position = 0. Corrupt or truncated input is IOError 2058 with bytes, length and
  // position as they were.
  void uncompress(CompressionAlgorithm algorithm);

  // ---- pinning (an extension holds the bytes in place between its calls)
  // While pinned, the block that held the bytes when the first pin was taken is never freed: a change that
  // would move or free it gives the array new storage and the pinned block stays allocated until the last
  // unpin (or the array's destruction). Writes that keep the block reach the holder of the pin.
  void pin();
  void unpin();
  uint32_t pinCount() const { return pins_; }
  // Frees an owned block the store no longer uses (with the collector's external-memory signal), unless it
  // is the pinned block, whose release then waits for the last unpin.
  void releaseOwnedBlock(uint8_t* block, uint32_t capacity);

  // ---- sharing between isolates
  bool isShareable() const { return isShareable_ != 0; }
  // From 0 to 1 only (the script setter's checks are the native's).
  void markShareable() { isShareable_ = 1; }
  bool nativeLock() const { return nativeLock_ != 0; }
  void setNativeLock(bool on) { nativeLock_ = on ? 1 : 0; }
  // Shareable and held by more than one reference.
  bool isSharedStore() const { return isShareable_ && buffer_->refCount() > 1; }
  const BufferRef& buffer() const { return buffer_; }
  // The store a message to another isolate carries: a shareable array's own store (borrowed bytes are first
  // copied into an owned array: MemoryError 1000 when that fails, the store staying as it was); otherwise a
  // new owned copy (without bytes when the copy cannot be allocated). shared tells which.
  BufferRef transferBuffer(bool* shared);

  // ---- domain memory
  // Refused (false) below 1024 bytes; else the view is (re)appended and told the current bytes.
  bool addSubscriber(DomainMemoryView* view);
  bool removeSubscriber(DomainMemoryView* view);
  void notifySubscribers();
  uint32_t subscriberCount() const { return subscribers_.length(); }
  bool domainMemoryFlag() const { return domainMemoryFlag_ != 0; }
  void setDomainMemoryFlag() { domainMemoryFlag_ = 1; }

  // The owner's tracer calls this: the subscriber list and the copy-on-write owner.
  void gcTrace(QZgc::GC* gc);

 private:
  class Grower;
  friend class Grower;
  friend class ByteArrayCompression;

  // The body runs as a safepoint job when the store is shared and this thread takes part in safepoints;
  // a script exception inside the job is thrown again here, after the job.
  template <class Body>
  void runMaybeShared(Body&& body);
  void setLengthBody(uint32_t n, bool fromScript);
  void setLengthCommon(Grower& grower, uint32_t n, bool fromScript);
  void clearBody();
  void freeOwnedBytes();
  void notifyObserver();
  void refreshIfInJob();
  [[noreturn]] void throwOutOfMemory() const;

  StreamToplevel* toplevel_;
  QZgc::GC* gc_;
  WeakRefList<DomainMemoryView> subscribers_;
  QZgc::GCMember<const void> copyOnWriteOwner_;
  uint32_t position_ = 0;
  BufferRef buffer_;
  uint8_t isShareable_ = 0;
  uint8_t nativeLock_ = 0;
  uint8_t domainMemoryFlag_ = 0;
  uint8_t pinnedBlockReleased_ = 0;  // the pinned block left the store and waits for the last unpin
  uint32_t pins_ = 0;
  uint8_t* pinnedBlock_ = nullptr;
  uint32_t pinnedCapacity_ = 0;
};

}  // namespace korvex
