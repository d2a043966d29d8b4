#include "vm/lib/bytearray_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/vm/lib/stream_fixture.h"

namespace korvex::testing {
namespace {

class ByteArrayTest : public StreamTest {};

TEST_F(ByteArrayTest, NewArrayIsEmptyBigEndianEncoding3) {
  auto a = newArray();
  EXPECT_EQ(a->length(), 0u);
  EXPECT_EQ(a->capacity(), 0u);
  EXPECT_EQ(a->position(), 0u);
  EXPECT_EQ(a->objectEncoding(), 3u);
  EXPECT_EQ(a->endian(), DataIOBase::kBigEndian);
  EXPECT_EQ(a->bytes(), nullptr);
}

TEST_F(ByteArrayTest, GrowthDoublesWithA4096Floor) {
  auto a = newArray();
  a->writeByte(1);
  EXPECT_EQ(a->capacity(), 4096u);

  auto b = newArray();
  Bytes big(5000, 7);
  b->write(big.data(), 5000);
  EXPECT_EQ(b->capacity(), 5000u);
  b->writeByte(1);
  EXPECT_EQ(b->capacity(), 10000u);
  EXPECT_EQ(b->length(), 5001u);
}

// A reservation ahead of small writes ends where those writes alone would have grown the store: the same
// capacity, bytes, length and position, and the charge the collector sees is the store's.
TEST_F(ByteArrayTest, AReservationTakesTheCapacitySmallWritesWouldReach) {
  struct Case {
    const char* what;
    uint32_t scriptLength;  // an exact store from the script's length setter first (0: none)
    uint32_t before;        // bytes written before the reservation
    uint64_t expected;      // the reservation
    uint32_t after;         // bytes written after it
  };
  const Case cases[] = {
      {"an empty store", 0, 0, 100000, 100000},
      {"below the floor", 0, 0, 10, 4000},
      {"exactly a step", 0, 5, 16384, 16384},
      {"a store of odd size", 3000, 3000, 50000, 60000},
      {"an estimate short of the end", 0, 4096, 40000, 90000},
      {"already large enough", 0, 9000, 9000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reserved = newArray();
    auto plain = newArray();
    for (ByteArray* a : {static_cast<ByteArray*>(reserved.get()), static_cast<ByteArray*>(plain.get())}) {
      if (c.scriptLength) {
        a->setLengthFromScript(c.scriptLength);
        a->setLengthFromScript(0);
      }
      for (uint32_t i = 0; i < c.before; i++) a->writeByte(int32_t(i));
    }
    uint32_t position = reserved->position();
    reserved->reserveForWrites(c.expected);
    EXPECT_EQ(reserved->position(), position);
    EXPECT_EQ(reserved->length(), c.before);
    EXPECT_GE(reserved->capacity(), std::min<uint64_t>(c.expected, ByteArray::kMaxCapacity));
    for (ByteArray* a : {static_cast<ByteArray*>(reserved.get()), static_cast<ByteArray*>(plain.get())}) {
      for (uint32_t i = 0; i < c.after; i += 7) {
        uint8_t run[7] = {uint8_t(i), 1, 2, 3, 4, 5, 6};
        a->write(run, 7);
      }
    }
    EXPECT_EQ(reserved->capacity(), plain->capacity());
    EXPECT_EQ(contents(*reserved), contents(*plain));
  }
  uint64_t charged = gc->externalBytes(0);
  auto a = newArray();
  a->reserveForWrites(20000);
  EXPECT_EQ(a->capacity(), 32768u);
  EXPECT_EQ(gc->externalBytes(0), charged + 32768);
}

// Borrowed and shareable stores, and sizes beyond the largest store, are left as they are (no error).
TEST_F(ByteArrayTest, AReservationLeavesOtherStoresAlone) {
  uint8_t external[4] = {1, 2, 3, 4};
  auto borrowed = newArray();
  borrowed->setCopyOnWriteData(nullptr, external, 4);
  borrowed->reserveForWrites(100000);
  EXPECT_EQ(borrowed->bytes(), external);
  auto shareable = newArray({1, 2});
  shareable->markShareable();
  uint32_t capacity = shareable->capacity();
  shareable->reserveForWrites(100000);
  EXPECT_EQ(shareable->capacity(), capacity);
  auto huge = newArray({1, 2});
  huge->reserveForWrites(uint64_t{ByteArray::kMaxCapacity} + 1);
  EXPECT_EQ(huge->capacity(), 4096u);
  EXPECT_EQ(contents(*huge), (Bytes{1, 2}));
}

TEST_F(ByteArrayTest, ScriptLengthSizesExactlyAndInLargeSteps) {
  auto a = newArray();
  a->setLengthFromScript(10);
  EXPECT_EQ(a->capacity(), 10u);
  auto b = newArray();
  b->setLength(10);
  EXPECT_EQ(b->capacity(), 4096u);

  constexpr uint32_t kMiB = 1u << 20;
  auto c = newArray();
  c->setLengthFromScript(30 * kMiB);
  EXPECT_EQ(c->capacity(), 48 * kMiB);
  c->checkedBuffer()[kMiB - 1] = 0x5A;
  c->setPosition(20 * kMiB);
  c->setLengthFromScript(kMiB);
  EXPECT_EQ(c->capacity(), 24 * kMiB);
  EXPECT_EQ(c->length(), kMiB);
  EXPECT_EQ(c->position(), kMiB);  // follows the shorter length
  EXPECT_EQ(c->bytes()[kMiB - 1], 0x5A);
}

TEST_F(ByteArrayTest, LongerLengthsExposeZeros) {
  auto a = newArray({1, 2, 3, 4, 5, 6});
  a->setLength(2);
  a->setLength(6);
  EXPECT_EQ(contents(*a), (Bytes{1, 2, 0, 0, 0, 0}));
  // A write beyond the end fills the gap with zeros too, also where a shorter length left old bytes.
  a->setLength(1);
  a->setPosition(4);
  a->writeByte(9);
  EXPECT_EQ(contents(*a), (Bytes{1, 0, 0, 0, 9}));
}

TEST_F(ByteArrayTest, ReadPastTheEndIsEOFAndKeepsThePosition) {
  auto a = newArray({1, 2, 3});
  a->setPosition(1);
  uint8_t out[4];
  EXPECT_TRUE(throwsError([&] { a->read(out, 3); }, StreamErrorClass::kEOFError, kStreamEndOfFile));
  EXPECT_EQ(a->position(), 1u);
  a->setPosition(10);
  EXPECT_EQ(a->available(), 0u);
}

TEST_F(ByteArrayTest, SizesBeyondTheLimitsAreOutOfMemory) {
  auto a = newArray({1});
  a->setPosition(UINT32_MAX);
  EXPECT_TRUE(throwsError([&] { a->writeByte(1); }, StreamErrorClass::kMemoryError, kStreamOutOfMemory));
  EXPECT_TRUE(throwsError([&] { a->ensureCapacity(ByteArray::kMaxCapacity); }, StreamErrorClass::kMemoryError,
                          kStreamOutOfMemory));
  EXPECT_TRUE(throwsError([&] { a->ensureLengthAt(UINT32_MAX, 2); }, StreamErrorClass::kMemoryError,
                          kStreamOutOfMemory));
  EXPECT_TRUE(throwsError([&] { a->writableBytesAt(UINT32_MAX); }, StreamErrorClass::kMemoryError,
                          kStreamOutOfMemory));
  EXPECT_EQ(contents(*a), (Bytes{1}));
  Exception* caught = nullptr;
  EXPECT_FALSE(a->tryEnsureCapacity(ByteArray::kMaxCapacity, &caught));
  EXPECT_NE(caught, nullptr);
}

TEST_F(ByteArrayTest, CopyOnWriteReadsInPlaceAndCopiesOnTheFirstWrite) {
  uint8_t external[6] = {10, 11, 12, 13, 14, 15};
  auto a = newArray();
  a->setCopyOnWriteData(nullptr, external, 6);
  EXPECT_EQ(a->bytes(), external);
  EXPECT_EQ(a->storageSize(), 0u);
  EXPECT_EQ(a->readUnsignedByte(), 10);
  a->writeByte(99);
  EXPECT_NE(a->bytes(), external);
  EXPECT_EQ(a->capacity(), 4096u);
  EXPECT_EQ(contents(*a), (Bytes{10, 99, 12, 13, 14, 15}));
  EXPECT_EQ(external[1], 11);

  // Every path to writable bytes copies first.
  auto b = newArray();
  b->setCopyOnWriteData(nullptr, external, 6);
  *b->writableBytesAt(0) = 1;
  auto c = newArray();
  c->setCopyOnWriteData(nullptr, external, 6);
  c->checkedBuffer()[5] = 1;
  auto d = newArray();
  d->setCopyOnWriteData(nullptr, external, 6);
  d->setLength(8);
  EXPECT_EQ(contents(*d), (Bytes{10, 11, 12, 13, 14, 15, 0, 0}));
  EXPECT_EQ(std::memcmp(external, "\x0a\x0b\x0c\x0d\x0e\x0f", 6), 0);
}

TEST_F(ByteArrayTest, CopiesShareOnlyShareableStores) {
  auto a = newArray({1, 2, 3});
  RootedArray plain(toplevel.get(), gc.get(), static_cast<const ByteArray&>(*a));
  EXPECT_EQ(contents(plain), (Bytes{1, 2, 3}));
  EXPECT_EQ(plain.capacity(), a->capacity());
  plain.checkedBuffer()[0] = 9;
  EXPECT_EQ(a->bytes()[0], 1);

  a->markShareable();
  RootedArray shared(toplevel.get(), gc.get(), static_cast<const ByteArray&>(*a));
  EXPECT_TRUE(shared.isShareable());
  EXPECT_TRUE(a->isSharedStore());
  shared.writeByte(7);
  EXPECT_EQ(a->bytes()[0], 7);
  EXPECT_EQ(shared.position(), 1u);
  EXPECT_EQ(a->position(), 0u);  // positions are per array
}

TEST_F(ByteArrayTest, ClearFreesAndEmpties) {
  auto a = newArray({1, 2, 3});
  uint64_t charged = gc->externalBytes(0);
  a->clear();
  EXPECT_EQ(a->length(), 0u);
  EXPECT_EQ(a->capacity(), 0u);
  EXPECT_EQ(a->bytes(), nullptr);
  EXPECT_EQ(gc->externalBytes(0), charged - 4096);
}

TEST_F(ByteArrayTest, APinnedBlockOutlivesClearAndGrowthUntilTheLastUnpin) {
  auto a = newArray({1, 2, 3});
  uint64_t charged = gc->externalBytes(0);
  a->pin();
  a->pin();
  uint8_t* held = a->checkedBuffer();
  held[0] = 9;  // a write that keeps the block reaches the array
  EXPECT_EQ(a->bytes()[0], 9);

  Bytes big(10000, 7);
  a->write(big.data(), big.size());  // grows into a new block; the pinned one stays
  EXPECT_NE(a->bytes(), held);
  a->clear();
  EXPECT_EQ(a->bytes(), nullptr);
  held[2] = 5;                               // still ours to write (ASan would report a freed block)
  EXPECT_EQ(gc->externalBytes(0), charged);  // the pinned block is still charged
  a->unpin();
  EXPECT_EQ(a->pinCount(), 1u);
  held[1] = 4;
  a->unpin();
  EXPECT_EQ(a->pinCount(), 0u);
  EXPECT_EQ(gc->externalBytes(0), charged - 4096);
  a->unpin();  // one unpin too many changes nothing
  EXPECT_EQ(a->pinCount(), 0u);
}

TEST_F(ByteArrayTest, APinLeftInPlaceIsFreedWithTheArray) {
  auto a = newArray({1, 2, 3});
  a->pin();
  a->checkedBuffer();
  a->setLengthFromScript(100000);  // moves the bytes; the pinned block waits
  EXPECT_EQ(a->bytes()[2], 3);
  // The array goes at the end of the test with its pin still taken; LeakSanitizer reports a block kept.
}

TEST_F(ByteArrayTest, TransferCopiesOrSharesTheStore) {
  auto a = newArray({1, 2, 3});
  bool shared = true;
  ByteArray::BufferRef copy = a->transferBuffer(&shared);
  EXPECT_FALSE(shared);
  EXPECT_NE(copy.get(), a->buffer().get());
  RootedArray received(toplevel.get(), gc.get(), copy, false);
  EXPECT_EQ(contents(received), (Bytes{1, 2, 3}));

  // A shareable array with borrowed bytes hands out its own store, made owned first.
  uint8_t external[3] = {4, 5, 6};
  auto b = newArray();
  b->setCopyOnWriteData(nullptr, external, 3);
  b->markShareable();
  ByteArray::BufferRef same = b->transferBuffer(&shared);
  EXPECT_TRUE(shared);
  EXPECT_EQ(same.get(), b->buffer().get());
  EXPECT_FALSE(same->isCopyOnWrite());
  EXPECT_NE(b->bytes(), external);
  EXPECT_EQ(contents(*b), (Bytes{4, 5, 6}));
}

class RecordingView : public DomainMemoryView {
 public:
  void bytesChanged(uint8_t* b, uint32_t n) override {
    base = b;
    length = n;
    calls++;
  }
  uint8_t* base = nullptr;
  uint32_t length = 0;
  int calls = 0;
};

TEST_F(ByteArrayTest, DomainMemoryViewsFollowTheBytesAndPinTheLength) {
  auto* view = new (gc->alloc(sizeof(RecordingView), QZgc::kZero | QZgc::kFinalize)) RecordingView();
  auto a = newArray();
  a->setLength(1000);
  EXPECT_FALSE(a->addSubscriber(view));
  a->setLength(2048);
  a->setDomainMemoryFlag();
  EXPECT_TRUE(a->addSubscriber(view));
  EXPECT_EQ(view->base, a->bytes());
  EXPECT_EQ(view->length, 2048u);

  EXPECT_TRUE(throwsError([&] { a->setLength(1023); }, StreamErrorClass::kRangeError, kStreamInvalidRange));
  EXPECT_TRUE(throwsError([&] { a->clear(); }, StreamErrorClass::kRangeError, kStreamInvalidRange));
  // The length swap raises the plain Error class.
  EXPECT_TRUE(throwsError([&] { a->compareAndSwapLength(2048, 1023); }, StreamErrorClass::kError,
                          kStreamInvalidRange));
  EXPECT_EQ(a->length(), 2048u);

  a->setLength(5000);  // reallocates
  EXPECT_EQ(view->base, a->bytes());
  EXPECT_EQ(view->length, 5000u);

  EXPECT_TRUE(a->removeSubscriber(view));
  EXPECT_FALSE(a->domainMemoryFlag());
  EXPECT_FALSE(a->removeSubscriber(view));
  a->clear();
}

TEST_F(ByteArrayTest, AtomicsCheckTheirRange) {
  auto a = newArray({1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(a->compareAndSwapIntAt(0, 1, 5), 1);  // swapped
  EXPECT_EQ(a->bytes()[0], 5);
  EXPECT_EQ(a->compareAndSwapIntAt(4, 3, 9), 0);  // not swapped: the word found
  EXPECT_EQ(a->bytes()[4], 0);
  for (int32_t bad : {2, 8, -4}) {
    EXPECT_TRUE(throwsError([&] { a->compareAndSwapIntAt(bad, 0, 1); }, StreamErrorClass::kRangeError,
                            kStreamInvalidRange));
  }
  uint8_t external[4] = {7, 0, 0, 0};
  auto b = newArray();
  b->setCopyOnWriteData(nullptr, external, 4);
  EXPECT_EQ(b->compareAndSwapIntAt(0, 7, 8), 7);
  EXPECT_EQ(external[0], 7);

  EXPECT_EQ(a->compareAndSwapLength(7, 100), 8);  // no match: unchanged
  EXPECT_EQ(a->length(), 8u);
  EXPECT_EQ(a->compareAndSwapLength(8, 100), 8);
  EXPECT_EQ(a->length(), 100u);
}

TEST_F(ByteArrayTest, TextFollowsTheByteOrderMark) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, "AB"},
      {{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, "AB"},
      {{0xFF, 0xFE, 0x41, 0x00, 0x42}, "A"},  // a trailing odd byte is ignored
      {{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, "\xC3\xA9"},
      {{0x41, 0x42}, "AB"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    auto a = newArray(c.bytes);
    a->setPosition(1);
    EXPECT_EQ(text(a->toText()), c.text);
    EXPECT_EQ(a->position(), 1u);
  }

  // Without a mark the toplevel's system code page decides first.
  class CodePageToplevel : public StreamToplevel {
   public:
    using StreamToplevel::StreamToplevel;
    String* decodeSystemCodePage(const uint8_t* bytes, uint32_t n) override {
      seen.assign(reinterpret_cast<const char*>(bytes), n + 1);
      return core()->newStringLatin1("decoded");
    }
    std::string seen;
  } codePage(core.get());
  RootedArray b(&codePage, gc.get());
  b.writeUTFBytes(core->newStringLatin1("xy"));
  EXPECT_EQ(text(b.toText()), "decoded");
  EXPECT_EQ(codePage.seen, std::string("xy\0", 3));  // zero-terminated
}

TEST_F(ByteArrayTest, CompressionAlgorithmNamesAreExact) {
  CompressionAlgorithm alg;
  EXPECT_TRUE(compressionAlgorithmFromName("zlib", &alg));
  EXPECT_EQ(alg, CompressionAlgorithm::kZlib);
  EXPECT_TRUE(compressionAlgorithmFromName("deflate", &alg));
  EXPECT_EQ(alg, CompressionAlgorithm::kDeflate);
  EXPECT_TRUE(compressionAlgorithmFromName("lzma", &alg));
  EXPECT_EQ(alg, CompressionAlgorithm::kLzma);
  EXPECT_FALSE(compressionAlgorithmFromName("ZLIB", &alg));
  EXPECT_FALSE(compressionAlgorithmFromName("", &alg));
}

using ByteArrayDeathTest = ByteArrayTest;

TEST_F(ByteArrayDeathTest, CorruptedLengthGuardStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto a = newArray();
  a->setLength(0x123);  // capacity 4096
  // Find the length field inside the store and change it without its guard word.
  auto* raw = reinterpret_cast<uint32_t*>(a->buffer().get());
  for (size_t i = 0; i < sizeof(ByteArray::Buffer) / 4; i++) {
    if (raw[i] == 0x123) {
      raw[i] = 0x7FFFFFFF;
      break;
    }
  }
  EXPECT_DEATH((void)a->length(), "");
  a->buffer()->setLength(0);
}

}  // namespace
}  // namespace korvex::testing
