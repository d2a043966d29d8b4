#include "vm/lib/vm_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/vm/core/core_fixture.h"
#include "vm/core/guarded_list.h"
#include "vm/core/namespace.h"
#include "vm/gc/gc_root.h"

namespace korvex {
namespace {

using StringTest = testing::CoreTest;

int32_t capacityOf(String* s) {
  return s->length() + s->spare();
}

TEST_F(StringTest, AppendsGrowIntoSpareRoomAndLeaveTheLeftStringAlone) {
  String* ab = core->newConstantStringLatin1("ab");
  String* abc = String::append(ab, core->newConstantStringLatin1("c"));
  EXPECT_EQ(abc->kind(), String::kDynamic);
  EXPECT_EQ(capacityOf(abc), 32);

  String* abcd = String::appendChars(abc, nullptr, "d", 1, 0);
  EXPECT_EQ(abcd->kind(), String::kDependent);
  EXPECT_EQ(abcd->getMaster(), abc);
  EXPECT_EQ(text(abcd), "abcd");
  EXPECT_EQ(text(abc), "abc");

  // The room after "abc" is taken by "d": a second append to abc copies, one to abcd writes in place.
  String* abce = String::appendChars(abc, nullptr, "e", 1, 0);
  EXPECT_EQ(abce->kind(), String::kDynamic);
  EXPECT_EQ(text(abce), "abce");
  String* abcde = String::appendChars(abcd, nullptr, "e", 1, 0);
  EXPECT_EQ(abcde->kind(), String::kDependent);
  EXPECT_EQ(abcde->getMaster(), abc);
  EXPECT_EQ(text(abcde), "abcde");
  EXPECT_EQ(text(abcd), "abcd");
}

// A substring appends in place only when it ends where the used part of its master's buffer ends; an
// empty string with room takes more than one unit in place too.
TEST_F(StringTest, AppendsToSubstringsUseTheRoomOnlyAtTheUsedEnd) {
  String* abc = String::append(core->newConstantStringLatin1("ab"), core->newConstantStringLatin1("c"));
  String* bc = abc->substring(1, 3);
  String* bcx = String::appendChars(bc, nullptr, "x", 1, 0);
  EXPECT_EQ(bcx->kind(), String::kDependent);
  EXPECT_EQ(bcx->getMaster(), abc);
  EXPECT_EQ(text(bcx), "bcx");
  EXPECT_EQ(abc->spare(), 32 - 4);
  // The room now ends after "x": "ab" and "bc" end before it and copy.
  for (String* left : {abc->substring(0, 2), bc}) {
    String* y = String::appendChars(left, nullptr, "y", 1, 0);
    EXPECT_EQ(y->kind(), String::kDynamic);
    EXPECT_EQ(text(y), text(left) + "y");
  }
  EXPECT_EQ(text(String::appendChars(bcx, nullptr, "yz", 2, 0)), "bcxyz");
  EXPECT_EQ(abc->spare(), 32 - 6);

  String* empty = String::createDynamic(core->gc(), nullptr, 0, 0, false, 8);
  String* pq = String::appendChars(empty, nullptr, "pq", 2, 0);
  EXPECT_EQ(pq->kind(), String::kDependent);
  EXPECT_EQ(pq->getMaster(), empty);
  EXPECT_EQ(text(pq), "pq");
  // Past the room: a new buffer.
  String* grown = String::appendChars(pq, nullptr, "0123456789", 10, 0);
  EXPECT_EQ(grown->kind(), String::kDynamic);
  EXPECT_EQ(text(grown), "pq0123456789");

  // One unit on an empty string: the core's shared string when there is one, else in place.
  String* wideEmpty = String::createDynamic(core->gc(), nullptr, 0, 1, false, 8);
  String* a = String::appendChars(wideEmpty, nullptr, "a", 1, 0);
  EXPECT_EQ(a, core->charString('a'));
  const char16_t smile = 0x263A;
  String* one = String::appendChars(wideEmpty, nullptr, &smile, 1, 1);
  EXPECT_EQ(one->kind(), String::kDependent);
  EXPECT_EQ(one->getMaster(), wideEmpty);
  EXPECT_EQ(one->length(), 1);
  EXPECT_EQ(one->charAt(0), 0x263Au);
}

// A one-unit append in place is made without a call while the quick list and the zero-count table have
// room, and the long way otherwise; every way leaves the same state: the new dependent string entered at the
// table's top with no references and clear mark bits, the master counted once more and one unit of room less,
// one item taken from the string allocator and charged to the budget, the observer (when there is one) told.
// The unit comes as characters (appendChars) or as a one-unit string (append, concat).
TEST_F(StringTest, OneUnitAppendsInPlaceLeaveTheSameStateOnEveryWay) {
  struct Watch : QZgc::AllocationObserver {
    int allocations = 0, types = 0;
    void allocation(const void*, size_t) override { allocations++; }
    void deallocation(const void*, size_t) override {}
    void type(const void*, uintptr_t) override { types++; }
  } watch;
  // The counts below follow one append each: no stress collections in between (TARRO_GC_STRESS).
  gc->testKnobs().stressInterval = 0;
  QZgc::SmallObjectAllocator* strings = gc->allocatorFor(QZgc::kRCObjectFlags, sizeof(String));
  enum Way { kNoCall, kObserved, kMarking, kTableFull, kQuickListEmpty, kBudgetSpent };
  enum Entry { kChars, kAppend, kConcat };
  for (int way = kNoCall; way <= kBudgetSpent; way++) {
    for (int pair = 0; pair < 6; pair++) {
      const int32_t width = pair % 2;
      const Entry entry = static_cast<Entry>(pair / 2);
      SCOPED_TRACE(::testing::Message() << "way " << way << ", width " << width << ", entry " << entry);
      gc->collect();
      const char16_t wide[] = {u'a', u'b', 0x263A};
      String* owner =
          String::createDynamic(gc.get(), width ? static_cast<const void*>(wide) : "ab", 2, width, !width, 8);
      owner->incrementRef();
      String* left = owner;
      // Two appends: a unit of the owner's width onto the owner itself, then an 8-bit unit (widened onto a
      // 16-bit string) onto the dependent string the first one made.
      for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step);
        const int32_t unitWidth = step == 0 ? width : 0;
        const uint32_t unit = unitWidth ? 0x263Au : 'c';
        const void* unitChars = unitWidth ? static_cast<const void*>(&wide[2]) : "c";
        String* unitString = String::createDynamic(gc.get(), unitChars, 1, unitWidth, !unitWidth, 0);
        unitString->incrementRef();
        // A quick list with items and budget to spare: what the call-free way needs.
        String::createDynamic(gc.get(), "w", 1, 0, true, 0);
        gc->policy().budget() = 1 << 20;
        if (way == kObserved) gc->allocationObserver = &watch;
        if (way == kMarking && !gc->isMarking()) gc->startIncrementalMark();
        if (way == kMarking) ASSERT_TRUE(gc->isMarking());
        if (way == kTableFull)
          while (gc->zct().hasRoom()) String::createDynamic(gc.get(), "tt", 2, 0, true, 0);
        if (way == kQuickListEmpty) strings->flushQuickList();
        if (way == kBudgetSpent) gc->policy().budget() = 0;
        const uint64_t bytes = strings->bytesInUse();
        const int32_t budget = gc->policy().budget();
        const uint32_t refs = owner->refCount();
        const int32_t spare = owner->spare();
        const int32_t sweeps = gc->sweeps();
        watch.allocations = watch.types = 0;

        String* r = entry == kAppend   ? String::append(left, unitString)
                    : entry == kConcat ? String::concat(left, unitString)
                                       : String::appendChars(left, nullptr, unitChars, 1, unitWidth);
        gc->allocationObserver = nullptr;

        ASSERT_EQ(r->kind(), String::kDependent);
        EXPECT_EQ(r->getMaster(), owner);
        EXPECT_EQ(r->is8Bit(), width == 0);
        ASSERT_EQ(r->length(), left->length() + 1);
        EXPECT_EQ(r->charAt(r->length() - 1), unit);
        EXPECT_EQ(text(r).substr(0, 2), "ab");
        EXPECT_EQ(owner->spare(), spare - 1);
        EXPECT_EQ(owner->refCount(), refs + 1);
        EXPECT_TRUE(r->inZeroCountTable());
        EXPECT_EQ(r->refCount(), 0u);
        EXPECT_FALSE(r->isPinned());
        EXPECT_EQ((r->countWord() & QZgc::rc_word::kIndexMask) >> QZgc::rc_word::kIndexShift,
                  gc->zct().entryCount() - 1);
        EXPECT_EQ(*QZgc::bitsOf(r), QZgc::kFinalize | QZgc::kExactlyTraced);
        EXPECT_EQ(watch.allocations, way == kObserved ? 1 : 0);
        EXPECT_EQ(watch.types, way == kObserved ? 1 : 0);
        // A full table block may be reaped (the fillers go, their bytes credited), and spent budget runs
        // collection work, which may finish a collection and sweep the dead fillers.
        if (way != kTableFull && gc->sweeps() == sweeps)
          EXPECT_EQ(strings->bytesInUse(), bytes + strings->itemSize());
        if (way != kTableFull && way != kBudgetSpent)
          EXPECT_EQ(gc->policy().budget(), budget - int32_t(strings->itemSize()));
        left = r;
        unitString->decrementRef();
      }
      if (gc->isMarking()) gc->collect();
      EXPECT_EQ(text(left), width ? "ab\u263Ac" : "abcc");
      owner->decrementRef();
    }
  }
}

// append and concat take every unit of the right string, in place or copied, onto every kind of left
// string; an empty side gives the other string itself.
TEST_F(StringTest, AppendAndConcatTakeTheWholeRightString) {
  const char16_t wideUnits[] = {u'p', 0x263A, u'q'};
  for (int32_t rightLength : {0, 1, 2, 3}) {
    for (int32_t rightWidth : {0, 1}) {
      String* right = rightWidth
                          ? String::createUTF16(core.get(), wideUnits, rightLength, String::k16, false, false)
                          : String::createDynamic(gc.get(), "pxq", rightLength, 0, true, 0);
      std::u16string rightText(wideUnits, wideUnits + rightLength);
      if (!rightWidth) rightText = std::u16string(u"pxq").substr(0, rightLength);
      String* roomy = String::createDynamic(gc.get(), "ab", 2, 0, true, 8);
      for (String* left : {roomy, latin1("ab"), roomy->substring(0, 2), String::append(roomy, latin1("c"))}) {
        for (bool useConcat : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "right length " << rightLength << ", width " << rightWidth
                                            << ", left kind " << left->kind() << ", concat " << useConcat);
          std::u16string expected;
          for (int32_t i = 0; i < left->length(); i++) expected += static_cast<char16_t>(left->charAt(i));
          expected += rightText;
          String* r = useConcat ? String::concat(left, right) : String::append(left, right);
          if (rightLength == 0) EXPECT_EQ(r, left);
          ASSERT_EQ(r->length(), static_cast<int32_t>(expected.size()));
          for (int32_t i = 0; i < r->length(); i++) EXPECT_EQ(r->charAt(i), uint32_t{expected[i]}) << i;
        }
      }
      EXPECT_EQ(String::concat(core->emptyString(), right), right);
      EXPECT_EQ(String::append(right, core->emptyString()), right);
    }
  }
}

TEST_F(StringTest, GrowthDoublesTheTotalAndWidens) {
  std::string t(99, 'x');
  String* s = String::appendChars(core->newStringLatin1(t.c_str(), 99, 0, true), nullptr, "y", 1, 0);
  EXPECT_EQ(capacityOf(s), 200);

  const char16_t wide = 0x263A;
  String* w = String::appendChars(core->newConstantStringLatin1("ab"), nullptr, &wide, 1, 1);
  EXPECT_FALSE(w->is8Bit());
  EXPECT_EQ(w->charAt(2), 0x263Au);
  // 8-bit text appended to a 16-bit string with room goes in place, widened.
  String* w2 = String::appendChars(w, nullptr, "cd", 2, 0);
  EXPECT_EQ(w2->kind(), String::kDependent);
  EXPECT_EQ(w2->charAt(3), static_cast<uint32_t>('c'));
}

TEST_F(StringTest, Utf8Creation) {
  const uint8_t e_acute[] = {0xC3, 0xA9};
  String* s = core->newStringUTF8(e_acute, 2);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->is8Bit());
  EXPECT_EQ(s->length(), 1);
  EXPECT_EQ(s->charAt(0), 0xE9u);

  const uint8_t y_diaeresis[] = {0xC3, 0xBF};
  s = core->newStringUTF8(y_diaeresis, 2);
  EXPECT_FALSE(s->is8Bit());
  EXPECT_EQ(s->charAt(0), 0xFFu);

  const uint8_t lone[] = {0xE9};
  EXPECT_EQ(core->newStringUTF8(lone, 1, true), nullptr);
  s = core->newStringUTF8(lone, 1, false);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->is8Bit());
  EXPECT_EQ(s->charAt(0), 0xE9u);

  const uint8_t smile[] = {0xF0, 0x9F, 0x98, 0x80};
  s = core->newStringUTF8(smile, 4);
  EXPECT_FALSE(s->is8Bit());
  ASSERT_EQ(s->length(), 2);
  EXPECT_EQ(s->charAt(0), 0xD83Du);
  EXPECT_EQ(s->charAt(1), 0xDE00u);
}

TEST_F(StringTest, Utf16CreationAndCopies) {
  const char16_t high[] = {u'a', 0xD800};
  EXPECT_EQ(String::createUTF16(core.get(), high, 2, String::kAuto, false, true), nullptr);
  const char16_t low[] = {u'a', 0xDC00};
  String* s = String::createUTF16(core.get(), low, 2, String::kAuto, false, true);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->is8Bit());
  // An unpaired surrogate leaves as U+FFFD.
  StringUtf8Buffer copy(s);
  EXPECT_EQ(std::string(copy.c_str(), copy.length()), "a\xEF\xBF\xBD");

  const char16_t narrow[] = {u'h', 0xE9};
  s = core->newStringUTF16(narrow, 2);
  EXPECT_TRUE(s->is8Bit());
  EXPECT_EQ(text(s), "h\xC3\xA9");
  StringUtf16Buffer units(s);
  EXPECT_EQ(units.length(), 2);
  EXPECT_EQ(units.c_str()[1], 0xE9);
  EXPECT_EQ(units.c_str()[2], 0);
}

TEST_F(StringTest, SubstringsShareTheMaster) {
  String* abc = latin1("abcdef");
  EXPECT_EQ(abc->substring(0, 6), abc);
  EXPECT_EQ(abc->substring(3, 3), core->emptyString());
  EXPECT_EQ(abc->substring(5, 2), core->emptyString());
  EXPECT_EQ(abc->substring(1, 2), core->charString('b'));
  String* sub = abc->substring(1, 5);
  String* subsub = sub->substring(1, 3);
  EXPECT_EQ(subsub->getMaster(), abc);
  EXPECT_EQ(text(subsub), "cd");
  EXPECT_EQ(text(abc->substr(-2, 5)), "ef");
  EXPECT_EQ(text(abc->slice(1, -1)), "bcde");
}

// A reaped dependent string gives its master's reference back (the master dies in the same reap when that
// was its last one); a reaped owner gives its buffer back, poisoned or not; a static string owns nothing.
TEST_F(StringTest, DestroyedStringsReleaseTheirMasterAndTheirBuffer) {
  static const char kStaticText[] = "static characters";
  for (bool poisoned : {false, true}) {
    SCOPED_TRACE(poisoned);
    gc->reapZeroCountTable(false);
    const uint64_t before = gc->getBytesInUse();
    String::setPoisoning(poisoned);
    String* master = String::createDynamic(gc.get(), "abcdefghij", 10, 0, false, 40);
    String::setPoisoning(false);
    EXPECT_EQ(master->kind(), poisoned ? String::kPoisoned : String::kDynamic);
    master->incrementRef();
    // Two dependents over the master, one born held by its maker.
    String* outer = master->substringHeld(1, 9);
    String* inner = master->substring(2, 8);
    EXPECT_EQ(outer->getMaster(), master);
    EXPECT_EQ(inner->getMaster(), master);
    outer->decrementRef();
    String* fixed = core->newStringLatin1(kStaticText, -1, 0, true);
    EXPECT_EQ(fixed->kind(), String::kStatic);
    EXPECT_EQ(master->refCount(), 3u);
    gc->reapZeroCountTable(false);
    EXPECT_EQ(master->refCount(), 1u);
    EXPECT_EQ(text(master), "abcdefghij");
    // The master's last reference goes, and with it the master and its buffer.
    master->decrementRef();
    gc->reapZeroCountTable(false);
    EXPECT_EQ(gc->getBytesInUse(), before);
    EXPECT_EQ(text(core->newStringLatin1(kStaticText)), kStaticText);
  }
}

// The core's reaper destroys strings by their own destructor and every other counted object through its
// virtual table, in one walk: a dying namespace releases its URI, which dies in the same reap, and dying
// dependents (made as substrings and as one-unit appends) give their master's references back. Every item
// it frees is left zeroed but for the free-list link in its first word.
TEST_F(StringTest, TheCoresReaperDestroysStringsAndOtherObjectsInOneWalk) {
  // One reap walks them all: no stress collections in between (TARRO_GC_STRESS), and fewer entries than a
  // table block holds, so that no reap is forced on the way.
  gc->testKnobs().stressInterval = 0;
  gc->reapZeroCountTable(false);
  const uint64_t before = gc->getBytesInUse();
  String* master = String::createDynamic(gc.get(), "abcdefghijklmnop", 16, 0, false, 400);
  String* x = latin1("x");
  master->incrementRef();
  x->incrementRef();
  String* grown = master;
  std::vector<const void*> dying;
  for (int i = 0; i < 120; i++) {
    String* uri = String::createDynamic(gc.get(), "uri", 3, 0, false, 0);
    Namespace* ns = Namespace::create(gc.get(), kNullStringAtom, uri, kPrivateNamespace, 0);
    EXPECT_EQ(uri->refCount(), 1u);
    EXPECT_TRUE(ns->inZeroCountTable());
    dying.insert(dying.end(), {uri, ns});
    if (i < 60) dying.push_back(master->substring(i % 8, i % 8 + 4));
    if (i < 60) dying.push_back(grown = String::append(grown, x));
  }
  EXPECT_EQ(grown->getMaster(), master);
  EXPECT_EQ(master->refCount(), 121u);
  gc->reapZeroCountTable(false);
  for (const void* item : dying) {
    const auto* bytes = static_cast<const uint8_t*>(item);
    const uint32_t size = QZgc::blockHeaderOf(item)->size;
    EXPECT_EQ(std::count(bytes + sizeof(void*), bytes + size, 0),
              static_cast<ptrdiff_t>(size - sizeof(void*)))
        << "size " << size;
  }
  EXPECT_EQ(master->refCount(), 1u);
  EXPECT_EQ(text(master), "abcdefghijklmnop");
  master->decrementRef();
  x->decrementRef();
  gc->reapZeroCountTable(false);
  EXPECT_EQ(gc->getBytesInUse(), before);
}

// A run of held substrings is what substringHeld makes one range at a time: the same text, kind and master,
// one reference each, the core's shared strings where it gives them; over an owned, a static and a
// dependent source, poisoned or not.
TEST_F(StringTest, HeldSubstringsOfARunAreThoseMadeOneAtATime) {
  static const char kStaticText[] = "characters outside the collector";
  const struct {
    int32_t start, end;
  } kRanges[] = {{0, 5}, {-3, 4}, {6, 6}, {9, 2}, {7, 8}, {2, 40}, {0, 1000}, {11, 13}, {1, 3}, {3, 25}};
  gc->testKnobs().stressInterval = 0;  // the two ways meet the same collector state
  String* owned = String::createDynamic(gc.get(), "twenty-five units of text", 25, 0, false, 0);
  String* fixed = core->newStringLatin1(kStaticText, -1, 0, true);
  owned->incrementRef();
  String* dependent = owned->substringHeld(1, 22);
  for (bool poisoned : {false, true}) {
    for (String* source : {owned, fixed, dependent}) {
      SCOPED_TRACE(::testing::Message() << "poisoned " << poisoned << " source " << text(source));
      String::setPoisoning(poisoned);
      std::vector<int32_t> starts, ends;
      for (const auto& r : kRanges) starts.push_back(r.start), ends.push_back(r.end);
      std::vector<Atom> run(std::size(kRanges));
      source->substringsHeld(starts.data(), ends.data(), uint32_t(run.size()), run.data());
      for (size_t i = 0; i < run.size(); i++) {
        String* one = source->substringHeld(kRanges[i].start, kRanges[i].end);
        auto* made = reinterpret_cast<String*>(atomPointer(run[i]));
        EXPECT_EQ(text(made), text(one)) << "range " << i;
        EXPECT_EQ(made->kind(), one->kind()) << "range " << i;
        EXPECT_EQ(made->getMaster(), one->getMaster()) << "range " << i;
        EXPECT_EQ(made->flags(), one->flags()) << "range " << i;
        // The whole source and the shared strings come back themselves; anything else is new, held once.
        const bool fresh = one != source && one->length() >= 2;
        EXPECT_EQ(made == one, !fresh) << "range " << i;
        if (fresh) EXPECT_EQ(made->refCount(), 1u) << "range " << i;
        made->decrementRef();
        one->decrementRef();
      }
      String::setPoisoning(false);
    }
  }
  dependent->decrementRef();
  owned->decrementRef();
}

// A collected owner of an atom list: its tracer marks the list's storage.
struct ListOwner : QZgc::GCObject {
  explicit ListOwner(QZgc::GC* gc) : list(gc) {}
  AtomList list;
  bool gcTrace(QZgc::GC* gc, size_t) override {
    list.gcTrace(gc);
    return false;
  }
};

// The list tracer marks the strings it meets at once instead of through the mark stack. Held by the list
// alone, every kind keeps what it points to: a master that nothing else holds, whether the list meets it
// after its dependents (in a later traced slice) or never; an owned buffer. Each string and each target is
// counted once as marked, as the mark stack counts them, and all of them go with the list.
TEST_F(StringTest, StringsMarkedByAListTracerKeepTheirMastersAndBuffers) {
  static const char kStaticText[] = "characters outside the collector";
  gc->testKnobs().stressInterval = 0;  // the test makes every collection
  auto collect = [&] { gc->collect(false, true); };
  QZgc::CollectionPolicy& policy = gc->policy();
  auto* owner = new (gc->alloc(sizeof(ListOwner), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize |
                                                      QZgc::kExactlyTraced)) ListOwner(gc.get());
  QZgc::GCRoot root(gc.get(), &owner, sizeof owner);
  const Atom number = intToAtom(7);
  for (int i = 0; i < 600; i++) owner->list.add(number);  // three traced slices of 250
  collect();
  const uint64_t bytesBefore = gc->getBytesInUse();
  uint64_t objects = policy.objectsMarked();
  collect();
  const uint64_t numbersOnly = policy.objectsMarked() - objects;

  String* first = String::createDynamic(gc.get(), "the first master", 16, 0, false, 0);
  String* second = String::createDynamic(gc.get(), "the second master", 17, 0, false, 8);
  String* owned = String::createDynamic(gc.get(), "owned", 5, 0, false, 0);
  String* fixed = core->newStringLatin1(kStaticText, -1, 0, true);
  const struct {
    uint32_t slot;
    String* s;
    const char* text;
  } kListed[] = {
      {0, first->substring(4, 9), "first"},
      {3, first->substring(10, 16), "master"},
      {249, second->substring(4, 10), "second"},
      {250, second->substring(0, 3), "the"},
      {400, second, "the second master"},
      {401, owned, "owned"},
      {599, fixed, kStaticText},
  };
  for (const auto& c : kListed) owner->list.set(c.slot, c.s->toAtom());
  EXPECT_EQ(fixed->kind(), String::kStatic);
  objects = policy.objectsMarked();
  collect();
  // Four dependents, two masters and one more owned string, their three buffers, the static string.
  EXPECT_EQ(policy.objectsMarked() - objects, numbersOnly + 11);
  for (const auto& c : kListed) EXPECT_EQ(text(c.s), c.text) << "slot " << c.slot;
  EXPECT_EQ(text(first), "the first master");

  for (const auto& c : kListed) owner->list.set(c.slot, number);
  collect();
  EXPECT_EQ(gc->getBytesInUse(), bytesBefore);
}

TEST_F(StringTest, IndexNamesAreCachedOnTheString) {
  String* big = latin1("268435456");
  uint32_t v = 0;
  EXPECT_TRUE(big->parseArrayIndex(&v));
  EXPECT_EQ(v, 268435456u);
  EXPECT_EQ(big->getIntAtom(), 0u);
  String* small = latin1("4294967294");
  EXPECT_TRUE(small->parseArrayIndex(&v));
  EXPECT_EQ(v, 4294967294u);
  String* name = latin1("123");
  EXPECT_EQ(name->getIntAtom(), intToAtom(123));
  EXPECT_TRUE(name->flags() & String::kCachedInteger);
  EXPECT_FALSE(latin1("01")->parseArrayIndex(&v));
  EXPECT_FALSE(latin1("4294967295")->parseArrayIndex(&v));
}

TEST_F(StringTest, CompareSearchAndHash) {
  String* abc = latin1("abc");
  EXPECT_EQ(abc->compareRange(latin1("abd"), 0, 0), 1);
  EXPECT_EQ(abc->compareRange(latin1("ab"), 0, 0), -1);
  EXPECT_EQ(abc->compareRange(latin1("abcd"), 0, 0), 1);
  EXPECT_EQ(abc->compareRange(latin1("xabc"), 1, 3), 0);
  EXPECT_EQ(latin1("a")->hashCode(), 97);
  EXPECT_EQ(latin1("ab")->hashCode(), 97 << 4 ^ 98);
  const char16_t ab16[] = {u'a', u'b'};
  EXPECT_EQ(String::createUTF16(core.get(), ab16, 2, String::k16, false, false)->hashCode(), 97 << 4 ^ 98);

  String* hay = latin1("abcabc");
  EXPECT_EQ(hay->indexOf(abc, 1), 3);
  EXPECT_EQ(hay->lastIndexOf(abc), 3);
  EXPECT_EQ(hay->lastIndexOf(abc, 2), 0);
  EXPECT_EQ(hay->indexOfLatin1("ca", -1, 0, 6), 2);
  EXPECT_EQ(hay->indexOfChar('c', 3, 6), 5);
  EXPECT_TRUE(hay->matchesLatin1IgnoreCase("BCA", -1, 1));
  EXPECT_FALSE(hay->matchesLatin1("bca", -1, 6));
}

// Every pairing of 8-bit and 16-bit haystack and needle: repeated first units, a match at the very end, a
// partial match cut off by the end, a start past the match, and units that one width cannot hold.
TEST_F(StringTest, SearchAcrossWidths) {
  auto wide = [&](std::u16string text) {
    return String::createUTF16(core.get(), text.data(), int32_t(text.size()), String::k16, false, false);
  };
  struct Case {
    std::u16string hay, needle;
    int32_t start, expected;
  };
  const Case cases[] = {
      {u"aaab", u"aab", 0, 1},        {u"abcab", u"ab", 1, 3},
      {u"abca", u"ab", 1, -1},        {u"xyz", u"z", 0, 2},
      {u"xyzy", u"yz", 2, -1},        {u"ab", u"abc", 0, -1},
      {u"a\u0100b", u"\u0100", 0, 1}, {u"a\u00e9\u0100", u"\u00e9\u0100", 0, 1},
      {u"abc", u"c", 5, -1},
  };
  for (const Case& c : cases) {
    bool narrowHay = c.hay.find_first_of(u"\u0100") == std::u16string::npos;
    bool narrowNeedle = c.needle.find_first_of(u"\u0100") == std::u16string::npos;
    for (bool hay8 : {false, true}) {
      for (bool needle8 : {false, true}) {
        if ((hay8 && !narrowHay) || (needle8 && !narrowNeedle)) continue;
        auto make = [&](const std::u16string& t, bool narrow) {
          return narrow
                     ? String::createUTF16(core.get(), t.data(), int32_t(t.size()), String::k8, false, false)
                     : wide(t);
        };
        String* hay = make(c.hay, hay8);
        String* needle = make(c.needle, needle8);
        EXPECT_EQ(hay->indexOf(needle, c.start), c.expected) << int(hay8) << int(needle8);
        if (c.needle.size() == 1)
          EXPECT_EQ(hay->indexOfChar(c.needle[0], c.start, hay->length()), c.expected);
      }
    }
  }
  // A 16-bit unit is never found in 8-bit text.
  EXPECT_EQ(latin1("a\x01"
                   "b")
                ->indexOfChar(0x101, 0, 3),
            -1);
  EXPECT_EQ(latin1("abab")->indexOfLatin1("ba", 2, 0, 3), 1);
  EXPECT_EQ(latin1("abab")->indexOfLatin1("ab", 2, 1, 3), -1);
}

TEST_F(StringTest, CaseMapping) {
  const uint8_t y[] = {0xC3, 0xBF};  // U+00FF, which needs 16 bits in upper case
  String* upper = core->newStringUTF8(y, 2)->toUpperCase();
  EXPECT_EQ(upper->charAt(0), 0x178u);
  EXPECT_FALSE(upper->is8Bit());
  String* same = latin1("ABC");
  EXPECT_EQ(same->toUpperCase(), same);
  EXPECT_EQ(text(latin1("MiXeD")->toLowerCase()), "mixed");
}

TEST_F(StringTest, DependentStringsCompactAndDetach) {
  std::string t(100, 'q');
  String* master = latin1(t.c_str());
  String* sub = master->substring(10, 20);
  sub->compactDependent();
  EXPECT_EQ(sub->kind(), String::kDynamic);
  EXPECT_EQ(text(sub), std::string(10, 'q'));

  static const char block[] = "constant text in a block";
  String* s = core->newStringLatin1(block, -1, 0, true);
  EXPECT_EQ(s->kind(), String::kStatic);
  s->detachFromRange(block, sizeof block);
  EXPECT_EQ(s->kind(), String::kDynamic);
  EXPECT_EQ(text(s), block);
}

TEST_F(StringTest, Utf8IndexerWalksSequences) {
  const uint8_t mixed[] = {'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 'b'};
  String* s = core->newStringUTF8(mixed, sizeof mixed);
  ASSERT_EQ(s->length(), 5);
  StringUtf8Indexer ix(s);
  EXPECT_EQ(ix.toUtf8Index(2), 3);
  EXPECT_EQ(ix.toUtf8Index(4), 7);
  EXPECT_EQ(ix.toUtf16Index(7), 4);
  EXPECT_EQ(ix.toUtf16Index(1), 1);
}

// Borrowed, seven-bit 8-bit text is read in place (a substring included); Latin-1 above 0x7F and 16-bit
// text are still copied as UTF-8.
TEST_F(StringTest, Utf8BufferBorrowsSevenBitText) {
  String* ascii = latin1("plain text");
  StringUtf8Buffer borrowed(ascii, StringUtf8Buffer::kBorrowSevenBit);
  EXPECT_EQ(borrowed.bytes(), ascii->chars8());
  EXPECT_EQ(borrowed.length(), ascii->length());
  String* part = ascii->substring(6, 10);
  StringUtf8Indexer inPlace(part, StringUtf8Buffer::kBorrowSevenBit);
  EXPECT_EQ(inPlace.bytes(), part->chars8());
  EXPECT_EQ(std::string(inPlace.c_str(), size_t(inPlace.length())), "text");
  EXPECT_EQ(inPlace.toUtf8Index(3), 3);

  String* latin = latin1("caf\xe9");
  StringUtf8Buffer copied(latin, StringUtf8Buffer::kBorrowSevenBit);
  EXPECT_NE(copied.bytes(), latin->chars8());
  EXPECT_STREQ(copied.c_str(), "caf\xc3\xa9");
  const char16_t wide[] = u"a\u20acb";
  StringUtf8Buffer widened(core->newStringUTF16(wide, 3), StringUtf8Buffer::kBorrowSevenBit);
  EXPECT_STREQ(widened.c_str(),
               "a\xe2\x82\xac"
               "b");
}

TEST_F(StringTest, NumbersFromText) {
  EXPECT_EQ(latin1(" 12.5 ")->toNumber(), 12.5);
  EXPECT_EQ(latin1("0x1F")->toNumber(), 31);
  EXPECT_EQ(latin1("")->toNumber(), 0);
  EXPECT_TRUE(std::isnan(latin1("12a")->toNumber()));
  EXPECT_EQ(latin1("-Infinity")->toNumber(), -HUGE_VAL);
  EXPECT_TRUE(std::isnan(latin1("inf")->toNumber()));
}

using StringDeathTest = StringTest;

TEST_F(StringDeathTest, TwoToTheThirtyOneUnitsEndTheProcess) {
  // Only the arithmetic is exercised: the limit is checked before anything is allocated.
  EXPECT_DEATH(String::createDynamic(gc.get(), nullptr, INT32_MAX, 0, false, 1),
               "Implementation limit exceeded");
  EXPECT_DEATH(String::createDynamic(gc.get(), nullptr, 1 << 30, 1, false, 0),
               "Implementation limit exceeded");
}

}  // namespace
}  // namespace korvex
