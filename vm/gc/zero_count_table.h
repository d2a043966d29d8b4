// ZeroCountTable: the collector's list of reference-counted objects whose count fell to zero. The reaper
// (reap) destroys every entry still at zero that no stack word or root-memory word designates. Entries live
// in page-sized blocks of 512; an object's count word records its entry index, so that a new reference
// clears the entry with one indexed store. The count word layout (RCObject's second word):
//   bits 0-7   count + 1 (1: no references; 255 with the sticky bit: no longer counted)
//   bits 8-27  the entry index while bit 31 is set (8-16 the slot in its block, 17-27 the block)
//   bit 28     unused, left unchanged
//   bit 29     pinned by the current reap
//   bit 30     sticky: never changes again and is never reaped (only the sweep reclaims it)
//   bit 31     in the table
// A count word of 0 means "not counted".
#pragma once

#include <cstdint>

namespace QZgc {

class GC;

namespace rc_word {
constexpr uint32_t kCountMask = 0xFF;
constexpr uint32_t kIndexShift = 8;
constexpr uint32_t kIndexMask = 0x0FFFFF00;
constexpr uint32_t kUnused = 1u << 28;
constexpr uint32_t kPinned = 1u << 29;
constexpr uint32_t kSticky = 1u << 30;
constexpr uint32_t kInTable = 1u << 31;
}  // namespace rc_word

class ZeroCountTable {
 public:
  static constexpr uint32_t kEntriesPerBlock = 512;
  static constexpr uint32_t kReapAhead = 8;  // entries the reaper fetches ahead of the one it visits
  static constexpr uint32_t kMaxBlocks = 2048;
  static constexpr uint32_t kMaxEntries = kEntriesPerBlock * kMaxBlocks;  // 2^20
  static constexpr uint32_t kPinnedPerPage = kEntriesPerBlock - 1;        // the first word is the link

  void init(GC* gc, bool enabled);
  void destroy();

  // Enters an object whose count word (at `word`) has just reached count byte 1: the inline path is a bounds
  // test and two stores.
  void enter(void* object, uint32_t* word) {
    if (main_.top < main_.limit) {
      *main_.top++ = object;
      *word = (*word & keepMask()) | (main_.count++ << rc_word::kIndexShift) | rc_word::kInTable;
      return;
    }
    add(object, word);
  }
  // enter for a new object, whose count word is still to be written: its word becomes count byte 1 in the
  // same store that records the entry (a new word has no bit that the mask of enter would keep but the
  // count).
  void enterNew(void* object, uint32_t* word) {
    if (hasRoom()) {
      enterNewInRoom(object, word);
      return;
    }
    *word = 1;
    add(object, word);
  }
  // Whether the current block has room for an entry made without a call (false while staging, with counting
  // disabled, or when the block is full).
  bool hasRoom() const { return main_.top < main_.limit; }
  // enterNew's inline path, for a caller that has seen hasRoom() with nothing run since.
  void enterNewInRoom(void* object, uint32_t* word) {
    *main_.top++ = object;
    *word = (main_.count++ << rc_word::kIndexShift) | rc_word::kInTable | 1;
  }
  // The out-of-line addition (full block, staging during a sweep, counting disabled).
  void add(void* object, uint32_t* word) { addEntry(object, word, true); }
  // Clears the entry named by a count word with bit 31 set.
  void clearEntry(uint32_t w) { blocks_[(w >> 17) & 0x7FF][(w >> 8) & 0x1FF] = nullptr; }

  void reap(bool scanStack);
  // The reap's walk over the entries, which destroys the objects: the objects reaped and their bytes.
  // visitEntries<VirtualDestroy> (zero_count_reap.h) is the table's own; setEntryLoop installs another
  // instantiation, one whose destroyer reaches the commonest type's destructor without the virtual call.
  struct ReapTally {
    uint32_t objects;
    uint64_t bytes;
  };
  using EntryLoop = ReapTally (ZeroCountTable::*)();
  template <class Destroy>
  ReapTally visitEntries();
  void setEntryLoop(EntryLoop loop) { entryLoop_ = loop; }
  bool isReaping() const { return reaping_ != 0; }
  bool isEmpty() const { return main_.count == 0; }
  uint32_t entryCount() const { return main_.count; }

  // Sweep hooks: while the collector sweeps, additions go to the staging area (and unmarked objects are not
  // entered at all).
  void beginStaging();
  void endStaging();
  // From an aborted collection or reap: the table is made whole again.
  void abandon();
  void releaseCachedPages();

 private:
  struct Area {
    void** block = nullptr;
    void** top = nullptr;
    void** limit = nullptr;
    uint32_t count = 0;
  };

  uint32_t keepMask() const {
    return rc_word::kCountMask | rc_word::kSticky | rc_word::kUnused | (reaping_ ? rc_word::kPinned : 0u);
  }
  void** takePage();
  void cachePage(void** page);
  void addEntry(void* object, uint32_t* word, bool mayReap);
  bool addBlock(Area& area);
  void pin(bool scanStack);
  void pinWord(uintptr_t word);
  void pinRange(const uintptr_t* from, const uintptr_t* to);
  const uintptr_t* pinRangeWide(const uintptr_t* p, const uintptr_t* to, uintptr_t lowest, uintptr_t span);
  bool appendPinned(void* object, uint32_t* word);
  void installPinned();
  void reenterPinned();

  GC* gc_ = nullptr;
  void*** blocks_ = nullptr;  // kMaxBlocks block pointers (four pages)
  uint32_t blockCursor_ = 0;  // blocks in use by the active area
  uint8_t reaping_ = 0;
  uint8_t enabled_ = 0;
  uint8_t wideLanes_ = 0;  // the stack scan tests 256-bit groups of words
  uint32_t blocksAllowed_ = 1;
  Area main_;
  uint8_t staging_ = 0;
  Area stagingArea_;
  // The pinned list: pages linked through their first word, kPinnedPerPage entries each.
  void** pinnedTop_ = nullptr;
  void** pinnedLimit_ = nullptr;
  uint32_t pinnedCount_ = 0;
  uint32_t pinnedPages_ = 0;  // pinned page k sits in block-table slot kMaxBlocks - 1 - k during a reap
  void** pinnedHead_ = nullptr;
  void** pinnedTail_ = nullptr;
  void** cache_ = nullptr;  // free pages, linked through their first word
  EntryLoop entryLoop_ = nullptr;

  static void scanStackFrom(void* arg, uintptr_t stackPointer);
};

}  // namespace QZgc
