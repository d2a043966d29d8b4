// The storing operations on legacy values: the integer and boxed forms of numbers, the boolean words, the
// content-version rule of strings, the counted assign with its sticky count, the indirect cells that
// setAccessor makes and undoes, the stores into collected objects, clip references and string copies.
#include "legacy/object/atom_store.h"

#include <cmath>
#include <limits>

#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

using AtomStoreTest = LegacyTest;

// A collected holder for the barrier cases, in incremental mode; `settle` then collects once, so that the
// next incremental mark scans the (rooted) holder before the case stores into it.
template <class Holder>
Holder* newHolder(QZgc::GC* gc) {
  gc->setModeForTesting(QZgc::GC::kModeIncremental);
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced | QZgc::kFinalize;
  return new (gc->alloc(sizeof(Holder), flags)) Holder();
}
void settle(QZgc::GC* gc) {
  gc->collect(false, false);
  gc->finishLazySweep();
}

TEST_F(AtomStoreTest, NumbersTakeTheIntegerFormOnlyInTheTwentyNineBitRange) {
  const struct {
    double value;
    bool boxed;
    ScriptAtom word;  // the integer word when not boxed
  } numbers[] = {
      {3.0, false, 24},
      {-0.0, false, 0},
      {1.5, true, 0},
      {std::numeric_limits<double>::quiet_NaN(), true, 0},
      {268435455.0, false, 2147483640},
      {268435456.0, true, 0},
      {-268435456.0, false, static_cast<ScriptAtom>(int64_t{-268435456} * 8)},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.value);
    ScriptAtom a = kUndefinedValue;
    scriptatom::setNumber(&a, gc.get(), n.value);
    ASSERT_EQ(atomKind(a), n.boxed ? uint32_t{kKindNumber} : uint32_t{kKindInteger});
    if (!n.boxed) {
      EXPECT_EQ(a, n.word);
    }
    if (std::isnan(n.value)) {
      EXPECT_TRUE(std::isnan(atomDouble(a)));
    } else {
      EXPECT_EQ(atomDouble(a), n.value);
    }
  }
  const struct {
    int32_t value;
    bool boxed;
  } ints[] = {{268435455, false}, {268435456, true}, {-268435456, false}, {-268435457, true}, {0, false}};
  for (const auto& n : ints) {
    SCOPED_TRACE(n.value);
    ScriptAtom a = kUndefinedValue;
    scriptatom::setInt(&a, n.value, gc.get());
    EXPECT_EQ(atomTag(a), n.boxed ? uint32_t{kKindNumber} : uint32_t{kKindInteger});
    EXPECT_EQ(atomDouble(a), n.value);
  }
  ScriptAtom a = kUndefinedValue;
  scriptatom::setInt(&a, 268435455, gc.get());
  EXPECT_EQ(a, ScriptAtom{2147483640});
}

TEST_F(AtomStoreTest, BooleansShareOneKind) {
  ScriptAtom t = kUndefinedValue, f = kUndefinedValue;
  scriptatom::setBoolean(&t, true);
  scriptatom::setBoolean(&f, false);
  EXPECT_EQ(t, ScriptAtom{50});
  EXPECT_EQ(f, ScriptAtom{18});
  EXPECT_EQ(atomKind(t), uint32_t{kKindBoolean});
  EXPECT_EQ(atomKind(f), uint32_t{kKindBoolean});
}

TEST_F(AtomStoreTest, NullTextsFollowTheContentVersion) {
  StringRep16* empty = host->strings().emptyString16();
  ScriptAtom a = intAtom(7);
  scriptatom::setString(&a, host->strings(), nullptr, 5);
  EXPECT_EQ(a, intAtom(7));  // left as it was
  scriptatom::setString(&a, host->strings(), nullptr, 6);
  EXPECT_EQ(a, stringAtom(empty));
  scriptatom::setString(&a, host->strings(), "", 5);
  EXPECT_EQ(a, stringAtom(empty));

  a = intAtom(7);
  scriptatom::setStringReplacing(&a, host->strings(), nullptr, 5);
  EXPECT_EQ(a, kUndefinedValue);

  scriptatom::setString(&a, host->strings(), "h\xc3\xa9", 6);  // UTF-8 from version 6
  EXPECT_EQ(atomString(a)->length(), 2u);
  scriptatom::setString(&a, host->strings(), "h\xc3\xa9", 5);  // code-page bytes before
  EXPECT_EQ(atomString(a)->length(), 3u);
}

TEST_F(AtomStoreTest, AssignCountsObjectsUntilTheCountSticks) {
  ScriptObject* o = object();
  ScriptAtom value = objectAtom(o);
  ScriptAtom slot = kUndefinedValue;
  scriptatom::assign(&slot, value);
  EXPECT_EQ(o->countWord().refCount(), 1u);
  scriptatom::assign(&slot, slot);  // the slot itself: nothing changes
  EXPECT_EQ(o->countWord().refCount(), 1u);
  EXPECT_EQ(slot, value);

  scriptatom::reset(&slot);
  EXPECT_EQ(slot, kUndefinedValue);
  EXPECT_EQ(o->countWord().refCount(), 0u);
  scriptatom::reset(&slot);  // no count below the floor
  EXPECT_EQ(o->countWord().refCount(), 0u);

  ScriptAtom slots[300];
  for (ScriptAtom& s : slots) {
    s = kUndefinedValue;
    scriptatom::assign(&s, value);
  }
  EXPECT_TRUE(o->countWord().isSticky());
  for (ScriptAtom& s : slots) scriptatom::reset(&s);
  EXPECT_TRUE(o->countWord().isSticky());  // releases no longer count
}

TEST_F(AtomStoreTest, CountedWordsReleaseWhatTheyHeld) {
  ScriptObject* a = object();
  ScriptObject* b = object();
  {
    RCScriptAtom word(objectAtom(a));
    RCScriptAtom copy = word;
    EXPECT_EQ(a->countWord().refCount(), 2u);
    copy = objectAtom(b);
    EXPECT_EQ(a->countWord().refCount(), 1u);
    EXPECT_EQ(b->countWord().refCount(), 1u);
    word.clear();
    EXPECT_EQ(word.get(), kUndefinedValue);
    EXPECT_EQ(a->countWord().refCount(), 0u);
  }
  EXPECT_EQ(b->countWord().refCount(), 0u);
}

TEST_F(AtomStoreTest, AccessorCellsWrapAndUnwrapTheSlotValue) {
  ScriptObject* o = object();
  const ScriptAtom getter = name("getter");
  ScriptAtom slot = kUndefinedValue;
  scriptatom::assign(&slot, objectAtom(o));

  scriptatom::setAccessor(&slot, gc.get(), getter);
  ASSERT_EQ(atomTag(slot), uint32_t{kKindIndirect});
  EXPECT_EQ(scriptatom::getAccessor(slot), getter);
  EXPECT_EQ(scriptatom::getPointer(slot), o);  // through the cell
  EXPECT_EQ(atomKind(slot), uint32_t{kKindObject});
  EXPECT_EQ(o->countWord().refCount(), 1u);  // the slot's reference moved into the cell

  scriptatom::setAccessor(&slot, gc.get(), intAtom(3));  // not a kind-5 source: the plain value comes back
  EXPECT_EQ(slot, objectAtom(o));
  EXPECT_EQ(scriptatom::getAccessor(slot), kUndefinedValue);
  EXPECT_EQ(o->countWord().refCount(), 2u);  // the slot's, and the cell's until the collector frees it

  scriptatom::setAccessor(&slot, gc.get(), intAtom(3));  // a plain slot stays as it is
  EXPECT_EQ(slot, objectAtom(o));
  EXPECT_EQ(scriptatom::getPointer(intAtom(3)), nullptr);
  EXPECT_EQ(scriptatom::getPointer(kNullValue), nullptr);
}

TEST_F(AtomStoreTest, CountedWordInScannedObjectKeepsTheValue) {
  struct Holder : QZgc::GCObject {
    bool gcTrace(QZgc::GC* g, size_t) override {
      word.trace(g);
      return false;
    }
    RCScriptAtom word;
  };
  Holder* holder = newHolder<Holder>(gc.get());
  QZgc::GCRoot root(gc.get(), &holder, sizeof holder);
  settle(gc.get());
  ScriptObject* target = ScriptObject::make(gc.get());
  QZgc::GCWeakRef* probe = gc->getWeakRef(target);
  QZgc::GCRoot probeRoot(gc.get(), &probe, sizeof probe);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  holder->word = objectAtom(target);
  target = nullptr;
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  EXPECT_NE(probe->peek(), nullptr);
}

// The store forms carry the marking barrier: values stored into an object that incremental marking has
// already scanned survive the collection (a boxed number, a string and an object).
TEST_F(AtomStoreTest, StoresIntoAScannedObjectKeepTheirValues) {
  struct Holder : QZgc::GCObject {
    bool gcTrace(QZgc::GC* g, size_t) override {
      for (ScriptAtom a : {number, text, value}) traceAtom(g, a);
      return false;
    }
    ScriptAtom number = kUndefinedValue, text = kUndefinedValue, value = kUndefinedValue;
  };
  Holder* holder = newHolder<Holder>(gc.get());
  QZgc::GCRoot root(gc.get(), &holder, sizeof holder);
  settle(gc.get());
  ScriptObject* target = ScriptObject::make(gc.get());
  gc->startIncrementalMark();
  gc->drainMarkStack();
  scriptatom::storeNumber(&holder->number, gc.get(), std::ldexp(1.0, 40));
  scriptatom::storeString(&holder->text, gc.get(), host->strings(), "kept", 8);
  scriptatom::storeObject(&holder->value, gc.get(), target);
  target = nullptr;
  std::vector<QZgc::GCWeakRef*> probes;
  for (ScriptAtom a : {holder->number, holder->text, holder->value})
    probes.push_back(gc->getWeakRef(atomPointer(a)));
  QZgc::GCRoot probeRoot(gc.get(), probes.data(), probes.size() * sizeof(probes[0]));
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  for (QZgc::GCWeakRef* probe : probes) EXPECT_NE(probe->peek(), nullptr);
  EXPECT_EQ(scriptatom::toNewString(holder->text), "kept");
  EXPECT_EQ(atomKind(holder->value), kKindObject);
}

// A clip reference made from a node names the node's object (made on first use) and leads back to the
// clip's movie, as the clip's object itself does; no node gives undefined, other values no movie.
TEST_F(AtomStoreTest, ClipReferencesLeadBackToTheirMovie) {
  FakeNode* clip = host->addClip("c", nullptr, "_level0.c");
  ScriptAtom reference = kNullValue;
  bridge->setMovieClip(&reference, FakeHost::node(clip));
  ASSERT_EQ(atomTag(reference), uint32_t(kKindClip));
  EXPECT_EQ(atomHandle(reference)->object(), host->clipObject(clip));
  EXPECT_EQ(scriptatom::getScriptPlayer(reference), FakeHost::player(clip->movie));
  EXPECT_EQ(scriptatom::getScriptPlayer(objectAtom(host->clipObject(clip))), FakeHost::player(clip->movie));
  bridge->setMovieClip(&reference, nullptr);
  EXPECT_EQ(reference, kUndefinedValue);
  EXPECT_EQ(scriptatom::getScriptPlayer(objectAtom(object())), nullptr);
  EXPECT_EQ(scriptatom::getScriptPlayer(intAtom(3)), nullptr);
  EXPECT_EQ(scriptatom::getScriptPlayer(kNullValue), nullptr);
}

// toNewString copies the text of strings and names (UTF-8) and gives the empty text for anything else.
TEST_F(AtomStoreTest, ToNewStringCopiesOnlyTexts) {
  EXPECT_EQ(scriptatom::toNewString(str("h\xC3\xA9llo")), "h\xC3\xA9llo");
  EXPECT_EQ(scriptatom::toNewString(name("key")), "key");
  for (ScriptAtom other : {num(2.5), intAtom(7), kNullValue, kUndefinedValue, objectAtom(object())})
    EXPECT_EQ(scriptatom::toNewString(other), "");
}

}  // namespace
}  // namespace coreplayer::testing
