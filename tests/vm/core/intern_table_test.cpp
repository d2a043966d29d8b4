#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "object_model_fixture.h"
#include "vm/core/api_versions.h"
#include "vm/core/namespace.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/weak_ref.h"

namespace korvex {
namespace {

using InternTest = testing::CoreTest;

TEST_F(InternTest, OneObjectPerText) {
  String* a = core->internStringLatin1("interned-name");
  EXPECT_TRUE(a->isInterned());
  const char16_t units[] = u"interned-name";
  EXPECT_EQ(core->internStringUTF16(units, 13), a);
  String* copy = latin1("interned-name");
  EXPECT_FALSE(copy->isInterned());
  EXPECT_EQ(core->internString(copy), a);
  const char* utf8 = "interned-name";
  EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>(utf8), 13), a);
  EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>(utf8), 13), a);
  EXPECT_EQ(core->internSubstring(latin1("xxinterned-namexx"), 2, 15), a);
}

TEST_F(InternTest, NumbersIntern) {
  EXPECT_EQ(core->internInt(-7), core->internStringLatin1("-7", 2));
  EXPECT_EQ(core->internUint(4294967295u), core->internStringLatin1("4294967295"));
  String* found = nullptr;
  EXPECT_FALSE(core->findInternedUint(31337, &found));
  String* s = core->internUint(31337);
  EXPECT_TRUE(core->findInternedUint(31337, &found));
  EXPECT_EQ(found, s);
}

TEST_F(InternTest, AStringHeldOnlyByTheTableDiesWithACollection) {
  const char* name = "only-the-table-holds-me";
  {
    String* s = core->internStringLatin1(name);
    ASSERT_TRUE(s->isInterned());
  }
  int32_t live = core->stringTable().live();
  gc->collect(false, false);
  EXPECT_EQ(core->stringTable().live(), live - 1);
  EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>(name), -1 + 24), nullptr);
  // The constants stay: the core holds them.
  EXPECT_EQ(core->internConstantString("length"), core->constant(ConstantString::length));
}

TEST_F(InternTest, TheTableDoublesAtFourFifths) {
  // No collection inside the loop: a presweep would drop the names only the table holds.
  gc->testKnobs().stressInterval = 0;
  ASSERT_EQ(core->stringTable().capacity(), 1024);
  int32_t liveAtGrowth = -1;
  for (int i = 0; i < 1000 && liveAtGrowth < 0; i++) {
    int32_t live = core->stringTable().live();
    core->internStringLatin1(numbered("name", i).c_str());
    if (core->stringTable().capacity() == 2048) liveAtGrowth = live;
  }
  EXPECT_EQ(liveAtGrowth, 819);
}

TEST_F(InternTest, ATableEmptiedByPresweepIsRebuiltAtTheSameSize) {
  gc->testKnobs().stressInterval = 0;  // the test makes the one collection it counts on
  [&]() __attribute__((noinline)) {
    for (int i = 0; i < 1200; i++) core->internStringLatin1(numbered("temp", i).c_str());
  }
  ();
  ASSERT_EQ(core->stringTable().capacity(), 2048);
  gc->collect(false, false);
  int32_t deleted = core->stringTable().deleted();
  EXPECT_GE(deleted, 1200);
  // New names fill the deleted slots and empty ones until live plus deleted pass four fifths.
  for (int i = 0; core->stringTable().deleted() > 0 && i < 2000; i++)
    core->internStringLatin1(numbered("fresh", i).c_str());
  EXPECT_EQ(core->stringTable().capacity(), 2048);
  EXPECT_EQ(core->stringTable().deleted(), 0);
}

TEST_F(InternTest, HeldNamesStayAndDroppedOnesAreMadeAnewThroughPresweepsAndRebuilds) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collections it counts on
  constexpr int kNames = 3000;
  constexpr int kRounds = 6;
  // Every third name is held through a root, the others only by the table; each round adds names, so that
  // live plus deleted entries pass four fifths of the table and it is rebuilt, at the same size and larger.
  std::vector<uintptr_t> held(kNames / 3);
  QZgc::GCRoot root(gc.get(), held.data(), held.size() * sizeof(uintptr_t));
  int sameSizeRebuilds = 0;
  int growths = 0;
  for (int round = 0; round < kRounds; round++) {
    [&]() __attribute__((noinline)) {
      for (int i = 0; i < kNames + 400 * round; i++) {
        const void* slots = core->stringTable().slots();
        int32_t capacity = core->stringTable().capacity();
        std::string name = i < kNames ? numbered("name", i) : numbered("extra", i * kRounds + round);
        String* s = core->internStringLatin1(name.c_str());
        ASSERT_EQ(core->internStringLatin1(name.c_str()), s) << name;
        if (core->stringTable().slots() != slots) {
          if (core->stringTable().capacity() == capacity)
            sameSizeRebuilds++;
          else
            growths++;
        }
        if (i >= kNames || i % 3 != 0) continue;
        if (round > 0) ASSERT_EQ(reinterpret_cast<uintptr_t>(s), held[i / 3]) << name << " round " << round;
        held[i / 3] = reinterpret_cast<uintptr_t>(s);
      }
    }
    ();
    gc->collect(false, false);
    for (int i = 0; i < kNames; i++) {
      std::string name = numbered("name", i);
      String* found = core->findInternedUTF8(reinterpret_cast<const uint8_t*>(name.data()),
                                             static_cast<int32_t>(name.size()));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(found), i % 3 == 0 ? held[i / 3] : 0)
          << name << " round " << round;
    }
  }
  EXPECT_GT(sameSizeRebuilds, 0);
  EXPECT_GT(growths, 0);
}

// Each case holds some of a batch of names through a root and lets the others die; a second batch comes
// after the first collection, and the holders are dropped a batch at a time. After every collection the
// held names, wherever they lie among the dead ones, are still the entries of their texts, the dead ones
// are gone, and the live count says as much; once nothing holds them, the table is back where it began.
TEST_F(InternTest, NamesHeldAmongDeadOnesStayTheirTextsEntriesThroughEveryCollection) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collections it counts on
  constexpr int kNames = 1500;
  struct Case {
    const char* what;
    std::function<bool(int)> held;
  };
  const Case cases[] = {
      {"none", [](int) { return false; }},
      {"all", [](int) { return true; }},
      {"every other", [](int i) { return i % 2 == 0; }},
      {"one in seven", [](int i) { return i % 7 == 3; }},
      {"the first", [](int i) { return i == 0; }},
      {"the last", [](int i) { return i == kNames - 1; }},
      {"the second half", [](int i) { return i >= kNames / 2; }},
      {"runs of 50", [](int i) { return i / 50 % 2 == 1; }},
  };
  std::vector<uintptr_t> holders(2 * kNames);
  QZgc::GCRoot root(gc.get(), holders.data(), holders.size() * sizeof(uintptr_t));
  for (const Case& c : cases) {
    int caseNo = static_cast<int>(&c - cases);
    int32_t live = 0;  // before the case
    auto text = [&](int batch, int i) { return numbered(batch ? "later" : "first", caseNo * 10000 + i); };
    // Interning the next batch, and checking both: held names found as themselves, dead ones absent.
    auto intern = [&](int batch) __attribute__((noinline)) {
      for (int i = 0; i < kNames; i++) {
        String* s = core->internStringLatin1(text(batch, i).c_str());
        if (c.held(i)) holders[static_cast<size_t>(batch * kNames + i)] = reinterpret_cast<uintptr_t>(s);
      }
    };
    auto check = [&](const char* when) {
      int32_t held = 0;
      for (int batch = 0; batch < 2; batch++) {
        for (int i = 0; i < kNames; i++) {
          std::string t = text(batch, i);
          uintptr_t holder = holders[static_cast<size_t>(batch * kNames + i)];
          String* found = core->findInternedUTF8(reinterpret_cast<const uint8_t*>(t.data()),
                                                 static_cast<int32_t>(t.size()));
          ASSERT_EQ(reinterpret_cast<uintptr_t>(found), holder) << c.what << ", " << when << ": " << t;
          held += holder != 0;
        }
      }
      EXPECT_EQ(core->stringTable().live(), live + held) << c.what << ", " << when;
    };
    std::fill(holders.begin(), holders.end(), 0);
    gc->collect(false, false);
    live = core->stringTable().live();
    intern(0);
    gc->collect(false, false);
    check("after the first batch");
    intern(1);
    gc->collect(false, false);
    check("after the second batch");
    std::fill(holders.begin(), holders.begin() + kNames, 0);
    gc->collect(false, false);
    check("with the first batch dropped");
    std::fill(holders.begin(), holders.end(), 0);
    gc->collect(false, false);
    check("with both dropped");
  }
}

TEST_F(InternTest, ANewEntryHoldsTheTablesReferenceAndNoOther) {
  gc->testKnobs().stressInterval = 0;  // no presweep may drop the names between the checks
  const char16_t units[] = u"utf16-entry";
  // zeroCountEntries: the entries interning adds to the zero-count table. A string made for the table is
  // born holding the table's reference and never enters it; only a string made beforehand by the caller
  // (the existing string, the substring's source) has an entry of its own.
  struct Case {
    const char* what;
    std::function<String*()> intern;
    uint32_t zeroCountEntries;
  };
  const Case cases[] = {
      {"Latin-1 characters", [&] { return core->internStringLatin1("latin1-entry"); }, 0},
      {"one Latin-1 unit above 127", [&] { return core->internStringLatin1("\xE9", 1); }, 0},
      {"two Latin-1 units", [&] { return core->internStringLatin1("q!", 2); }, 0},
      {"an integer", [&] { return core->internInt(-987654); }, 0},
      {"16-bit units", [&] { return core->internStringUTF16(units, 11); }, 0},
      {"an existing string", [&] { return core->internString(latin1("existing-entry")); }, 1},
      {"a substring", [&] { return core->internSubstring(latin1("xxsubstring-entryxx"), 2, 17); }, 1},
  };
  for (const Case& c : cases) {
    gc->reapZeroCountTable(false);
    uint32_t entries = gc->zct().entryCount();
    String* s = c.intern();
    EXPECT_EQ(gc->zct().entryCount() - entries, c.zeroCountEntries) << c.what;
    ASSERT_TRUE(s->isInterned()) << c.what;
    EXPECT_EQ(s->refCount(), 1u) << c.what;
    EXPECT_FALSE(s->inZeroCountTable()) << c.what;
    // A holder comes and goes; the table's reference keeps the entry out of the reaper's reach.
    s->incrementRef();
    s->decrementRef();
    EXPECT_EQ(s->refCount(), 1u) << c.what;
    EXPECT_FALSE(s->inZeroCountTable()) << c.what;
    gc->reapZeroCountTable(false);
    EXPECT_EQ(c.intern(), s) << c.what;
  }
}

// A presweep callback that reads a weak reference revives its target; the marking that follows reaches
// it only after every presweep callback has run.
class WeakReader : public QZgc::GCCallback {
 public:
  WeakReader(QZgc::GC* gc, QZgc::GCWeakRef* ref) : GCCallback(gc), ref_(ref) {}
  void presweep() override { ref_->get(); }

 private:
  QZgc::GCWeakRef* ref_;
};

TEST_F(InternTest, ANameRevivedInPresweepStaysTheTablesEntry) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collection it counts on
  const char* name = "revived-through-a-weak-reference";
  // The name keeps a counted reference from plain memory (so the reaper leaves it) but nothing marks it;
  // its address is kept inverted, so that no stack word pins it.
  uintptr_t hidden = 0;
  QZgc::GCWeakRef* ref = [&]() __attribute__((noinline)) {
    String* s = core->internStringLatin1(name);
    s->incrementRef();
    hidden = ~reinterpret_cast<uintptr_t>(s);
    return gc->getWeakRef(s);
  }
  ();
  int32_t live = core->stringTable().live();
  {
    WeakReader reader(gc.get(), ref);
    gc->collect(false, false);
  }
  auto* revived = reinterpret_cast<String*>(~hidden);
  ASSERT_EQ(ref->peek(), revived);  // it survived the sweep
  EXPECT_EQ(core->stringTable().live(), live);
  EXPECT_TRUE(revived->isInterned());
  EXPECT_EQ(revived->refCount(), 2u);  // its holder's and the table's
  // One interned string per text: whichever way the text comes, the same object.
  EXPECT_EQ(core->internStringLatin1(name), revived);
  EXPECT_EQ(core->internString(latin1(name)), revived);
  EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>(name), 32), revived);
  revived->decrementRef();
}

// The same for a namespace: revived in presweep, it stays the table's entry for its uri and version.
TEST_F(InternTest, ANamespaceRevivedInPresweepStaysTheTablesEntry) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collection it counts on
  const char* uri = "revived.namespace";
  uintptr_t hidden = 0;
  QZgc::GCWeakRef* ref = [&]() __attribute__((noinline)) {
    Namespace* ns =
        core->internNamespace(core->newPublicNamespace(core->internStringLatin1(uri), kPublicNamespace));
    ns->incrementRef();  // a counted holder in plain memory: the reaper leaves it, marking never sees it
    hidden = ~reinterpret_cast<uintptr_t>(ns);
    return gc->getWeakRef(ns);
  }
  ();
  int32_t count = core->namespaceTable().count();
  {
    WeakReader reader(gc.get(), ref);
    gc->collect(false, false);
  }
  auto* revived = reinterpret_cast<Namespace*>(~hidden);
  ASSERT_EQ(ref->peek(), revived);  // it survived the sweep
  EXPECT_EQ(core->namespaceTable().count(), count);
  EXPECT_EQ(core->internStringLatin1(uri), revived->uri());
  EXPECT_EQ(core->findNamespace(revived->uriWord(), revived->apiVersion()), revived);
  EXPECT_EQ(core->internNamespace(core->newPublicNamespace(core->internStringLatin1(uri), kPublicNamespace)),
            revived);
  revived->decrementRef();
}

// Reads a few weak references in presweep.
class WeakReaders : public QZgc::GCCallback {
 public:
  WeakReaders(QZgc::GC* gc, QZgc::GCWeakRef* const* refs, int n) : GCCallback(gc), refs_(refs), n_(n) {}
  void presweep() override {
    for (int i = 0; i < n_; i++) refs_[i]->get();
  }

 private:
  QZgc::GCWeakRef* const* refs_;
  int n_;
};

// Many names die in one collection; a few of them come back through weak references read in presweep,
// some with a counted holder and some without. The dead ones go; each revived one stays the table's entry
// with the table's reference, the counts of its other holders and no zero-count entry.
TEST_F(InternTest, NamesRevivedAmongManyDeadOnesKeepTheirEntriesAndTheDeadOnesGo) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collection it counts on
  constexpr int kNames = 900;
  constexpr int kEvery = 60;  // every 60th name is revived: 15, the odd ones with a counted holder
  constexpr int kRevived = kNames / kEvery;
  auto text = [](int i) { return "dying-name-" + std::to_string(i); };
  QZgc::GCWeakRef* refs[kRevived] = {};
  // The addresses are kept inverted, so that no stack word pins the names.
  std::vector<uintptr_t> hidden(kRevived);
  int32_t live = core->stringTable().live();
  [&]() __attribute__((noinline)) {
    for (int i = 0; i < kNames; i++) {
      std::string t = text(i);
      String* s = core->internStringLatin1(t.data(), static_cast<int32_t>(t.size()));
      if (i % kEvery) continue;
      int k = i / kEvery;
      if (k % 2) s->incrementRef();
      hidden[static_cast<size_t>(k)] = ~reinterpret_cast<uintptr_t>(s);
      refs[k] = gc->getWeakRef(s);
    }
  }
  ();
  ASSERT_EQ(core->stringTable().live(), live + kNames);
  {
    WeakReaders readers(gc.get(), refs, kRevived);
    gc->collect(false, false);
  }
  EXPECT_EQ(core->stringTable().live(), live + kRevived);
  for (int i = 0; i < kNames; i++) {
    std::string t = text(i);
    String* found =
        core->findInternedUTF8(reinterpret_cast<const uint8_t*>(t.data()), static_cast<int32_t>(t.size()));
    if (i % kEvery) {
      EXPECT_EQ(found, nullptr) << t;
      continue;
    }
    int k = i / kEvery;
    auto* revived = reinterpret_cast<String*>(~hidden[static_cast<size_t>(k)]);
    ASSERT_EQ(refs[k]->peek(), revived) << k;  // it survived the sweep
    EXPECT_EQ(found, revived) << t;
    EXPECT_TRUE(revived->isInterned()) << k;
    EXPECT_EQ(revived->refCount(), k % 2 ? 2u : 1u) << k;
    EXPECT_FALSE(revived->inZeroCountTable()) << k;
    EXPECT_EQ(core->internStringLatin1(t.data(), static_cast<int32_t>(t.size())), revived) << k;
  }
  for (int k = 1; k < kRevived; k += 2)
    reinterpret_cast<String*>(~hidden[static_cast<size_t>(k)])->decrementRef();
}

// A presweep callback that uses the table. Made before the core, it runs after the core's presweep, while
// the sweep's marks may still change.
class PresweepUse : public QZgc::GCCallback {
 public:
  PresweepUse(QZgc::GC* gc, std::function<void()>* use) : GCCallback(gc), use_(use) {}
  void presweep() override {
    if (*use_) (*use_)();
  }

 private:
  std::function<void()>* use_;
};

// Each case makes names that only the table holds and uses the table in presweep; that use judges the
// entries by the marks as they stand. It never answers a name about to die, and a name revived after it
// is no longer taken for the entry.
TEST_F(InternTest, AUseOfTheTableInPresweepNeverAnswersADyingNameNorKeepsOneRevivedLater) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collections it counts on
  std::function<void()> use;
  core.reset();
  PresweepUse user(gc.get(), &use);
  core = std::make_unique<testing::TestCore>(gc.get(), 0);
  // Names only the table holds, made in calls of their own, so that no stack word of the test pins them.
  auto dyingName = [&](const char* name) __attribute__((noinline)) {
    core->internStringLatin1(name);
  };
  auto dyingInteger = [&](uint32_t v) __attribute__((noinline)) {
    core->internUint(v);
  };
  // A name with a counted holder in plain memory (the reaper leaves it) and a weak reference.
  auto heldName = [&](const char* name) __attribute__((noinline)) {
    String* s = core->internStringLatin1(name);
    s->incrementRef();
    return gc->getWeakRef(s);
  };
  const char* name = "dying-before-the-presweep-use";
  String* answer = nullptr;
  bool found = true;
  QZgc::GCWeakRef* ref = nullptr;
  struct Case {
    const char* what;
    std::function<void()> before;  // outside the collection
    std::function<void()> inPresweep;
    std::function<void()> after;
  };
  const Case cases[] = {
      {"interning the text of a dying name makes a new entry", [&] { dyingName(name); },
       [&] { answer = core->internStringLatin1(name); },
       [&] {
         EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>(name), 29), answer);
         EXPECT_TRUE(answer->isInterned());
         EXPECT_EQ(text(answer), name);
       }},
      {"looking up the text of a dying name finds nothing", [&] { dyingName(name); },
       [&] { answer = core->findInternedUTF8(reinterpret_cast<const uint8_t*>(name), 29); },
       [&] { EXPECT_EQ(answer, nullptr); }},
      {"looking up a dying integer's text finds nothing", [&] { dyingInteger(4040404); },
       [&] { found = core->findInternedUint(4040404, &answer); }, [&] { EXPECT_FALSE(found); }},
      {"a name revived after the use loses its entry and the table's reference",
       [&] { ref = heldName(name); },
       [&] {
         core->internStringLatin1("another-name");
         ref->get();
       },
       [&] {
         auto* revived = static_cast<String*>(ref->peek());
         ASSERT_NE(revived, nullptr);
         EXPECT_FALSE(revived->isInterned());
         EXPECT_EQ(revived->refCount(), 1u);
         EXPECT_FALSE(revived->inZeroCountTable());
         String* byText = core->internStringLatin1(name);
         EXPECT_NE(byText, revived);
         EXPECT_EQ(core->internString(revived), byText);
         revived->decrementRef();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    use = c.inPresweep;
    gc->collect(false, false);
    use = nullptr;
    c.after();
    gc->collect(false, false);  // the next case starts without the names of this one
  }
}

using InternObjectTest = testing::ObjectModelTest;

// Objects come back through a weak reference read in presweep: the one it names and one that only a
// property of that one reaches. Their property names are otherwise dead: only the intern table and the
// objects' own tables hold them. After the collection each property is found under its name however the
// name is interned again, and the name is the same object as the object's key.
TEST_F(InternObjectTest, PropertiesOfObjectsRevivedInPresweepAreFoundUnderTheirInternedNames) {
  gc->testKnobs().stressInterval = 0;  // the test makes the collection it counts on
  const char* outerName = "name-on-the-revived-object";
  const char* innerName = "name-on-an-object-it-reaches";
  // The addresses are kept inverted, so that no stack word pins the objects or their names.
  uintptr_t hiddenOuter = 0;
  uintptr_t hiddenKeys[2] = {};
  QZgc::GCWeakRef* ref = [&]() __attribute__((noinline)) {
    ScriptObject* outer = ScriptObject::create(objectVTable, nullptr);
    ScriptObject* inner = ScriptObject::create(objectVTable, nullptr);
    String* outerKey = core->internStringLatin1(outerName);
    String* innerKey = core->internStringLatin1(innerName);
    inner->setAtomProperty(innerKey->toAtom(), intToAtom(7));
    outer->setAtomProperty(outerKey->toAtom(), inner->toAtom());
    outer->incrementRef();  // a counted holder in plain memory: the reaper leaves it, marking never sees it
    hiddenOuter = ~reinterpret_cast<uintptr_t>(outer);
    hiddenKeys[0] = ~reinterpret_cast<uintptr_t>(outerKey);
    hiddenKeys[1] = ~reinterpret_cast<uintptr_t>(innerKey);
    return gc->getWeakRef(outer);
  }
  ();
  int32_t live = core->stringTable().live();
  {
    WeakReader reader(gc.get(), ref);
    gc->collect(false, false);
  }
  auto* outer = reinterpret_cast<ScriptObject*>(~hiddenOuter);
  ASSERT_EQ(ref->peek(), outer);  // it survived the sweep
  EXPECT_EQ(core->stringTable().live(), live);
  String* outerKey = core->internStringLatin1(outerName);
  EXPECT_EQ(outerKey, reinterpret_cast<String*>(~hiddenKeys[0]));
  Atom innerAtom = outer->getAtomProperty(outerKey->toAtom());
  ASSERT_TRUE(isObject(innerAtom));
  auto* inner = reinterpret_cast<ScriptObject*>(atomPointer(innerAtom));
  const char16_t innerUnits[] = u"name-on-an-object-it-reaches";
  String* innerKey = core->internStringUTF16(innerUnits, 28);
  EXPECT_EQ(innerKey, reinterpret_cast<String*>(~hiddenKeys[1]));
  EXPECT_EQ(inner->getAtomProperty(innerKey->toAtom()), intToAtom(7));
  EXPECT_EQ(inner->getAtomProperty(core->internString(latin1(innerName))->toAtom()), intToAtom(7));
  outer->decrementRef();
}

TEST_F(InternTest, VersionMarks) {
  const char16_t marked[] = {u'n', u'a', u'm', u'e', static_cast<char16_t>(kVersionMarkFirst + 12)};
  String* s = core->newStringUTF16(marked, 5);
  int32_t version = -1;
  ASSERT_TRUE(core->stripVersionMark(&s, &version));
  EXPECT_EQ(version, 12);
  EXPECT_EQ(s, core->internStringLatin1("name"));
  const char16_t only[] = {static_cast<char16_t>(kVersionMarkFirst + 78)};
  s = core->newStringUTF16(only, 1);
  ASSERT_TRUE(core->stripVersionMark(&s, &version));
  EXPECT_EQ(version, 78);
  EXPECT_EQ(s, core->emptyString());
  s = latin1("plain");
  EXPECT_FALSE(core->stripVersionMark(&s, &version));
}

}  // namespace
}  // namespace korvex
