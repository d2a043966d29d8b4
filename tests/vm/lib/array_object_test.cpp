// Array objects: the density rule and where stores, deletions and length changes leave the storage, the
// instance natives, the dense fast paths, enumeration, the sealed forms and survival across collections.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "array_world_fixture.h"
#include "vm/core/inline_hashtable.h"

namespace korvex::testing {
namespace {

class ArrayObjectTest : public ArrayWorldTest {
 protected:
  // 100 live strings, each held once by a counted holder array, so that none reaches zero on the way and
  // the reaper never takes the holder.
  ArrayObject* holdKeptStrings(std::vector<String*>& kept) {
    ArrayObject* holder = array("");
    holder->incrementRef();
    for (int i = 0; i < 100; i++) {
      kept.push_back(pin(core->newStringLatin1(numbered("k", i).c_str())));
      holder->push(kept.back()->toAtom());
    }
    return holder;
  }
  // A class over Array that is not dynamic: its instances have no indexed storage.
  VTable* sealedArrayVTable() {
    Traits* sealed = makeClass(builtinPool, Traits::kNoPosition, "Sealed", arrayTraits);
    hold(sealed);
    sealed->resolve(toplevel);
    return hold(makeVTable(sealed, arrayVTable));
  }
};

TEST(ArrayDensityRule, ThirtyTwoEntriesAlwaysDenseThenOneInFour) {
  struct Case {
    uint32_t entries, filled;
    bool dense;
  } cases[] = {{32, 0, true},
               {33, 7, false},
               {33, 8, true},
               {100, 24, true},
               {100, 23, false},
               {0x80000000u, 0x7FFFFFFF, false},
               {0xFFFFFFFFu, 0xFFFFFFFFu, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ArrayObject::denseEnough(c.entries, c.filled), c.dense) << c.entries << " " << c.filled;
}

TEST_F(ArrayObjectTest, StoresPlaceTheDenseStartOrGoSparse) {
  struct Case {
    const char* name;
    const char* initial;  // elements 0.. before the stores
    std::vector<uint32_t> stores;
    bool dense;
    int32_t offset;
    uint32_t denseLength, length;
  } cases[] = {
      {"first store at 5", "", {5}, true, 5, 1, 6},
      {"first store at 100", "", {100}, true, 100, 1, 101},
      {"then a store at 0 grows the front", "", {5, 0}, true, 0, 6, 6},
      {"a store far past 0..9 goes sparse", "0,1,2,3,4,5,6,7,8,9", {100}, false, -1, 0, 101},
      {"a store at 40 past 0..9 keeps holes", "0,1,2,3,4,5,6,7,8,9", {40}, true, 0, 41, 41},
      {"an index of 2^31 goes sparse", "1", {0x80000000u}, false, -1, 0, 0x80000001u},
      {"the largest index leaves the length", "1,2", {0xFFFFFFFFu}, false, -1, 0, 2},
  };
  for (const Case& c : cases) {
    ArrayObject* a = array(c.initial);
    for (uint32_t i : c.stores) a->setUintProperty(i, str("x"));
    EXPECT_EQ(a->isDense(), c.dense) << c.name;
    EXPECT_EQ(a->denseOffset(), c.offset) << c.name;
    EXPECT_EQ(a->denseLength(), c.denseLength) << c.name;
    EXPECT_EQ(a->getLength(), c.length) << c.name;
    for (uint32_t i : c.stores) EXPECT_EQ(a->getUintProperty(i), str("x")) << c.name;
  }
  ArrayObject* a = array("1,2");
  a->setUintProperty(0xFFFFFFFFu, str("y"));
  EXPECT_EQ(a->getAtomProperty(str("4294967295")), str("y"));
  EXPECT_EQ(elements(a), "1,2");
}

TEST_F(ArrayObjectTest, DeletionsMakeAThinArraySparse) {
  ArrayObject* a = array("");
  for (uint32_t i = 0; i < 100; i++) a->setUintProperty(i, intToAtom(int32_t(i)));
  for (uint32_t i = 0; i < 76; i++) a->delUintProperty(i);
  EXPECT_TRUE(a->isDense());  // 24 filled: 4 * 24 + 4 = 100
  a->delUintProperty(76);
  EXPECT_FALSE(a->isDense());  // 23 filled: 96 < 100
  EXPECT_EQ(a->getLength(), 100u);
  EXPECT_FALSE(a->hasUintProperty(76));
  EXPECT_EQ(a->getUintProperty(99), intToAtom(99));

  ArrayObject* b = array("");
  b->setUintProperty(2, str("x"));
  EXPECT_TRUE(b->delUintProperty(2));
  EXPECT_TRUE(b->isDense());
  EXPECT_EQ(b->denseOffset(), 0);
  EXPECT_EQ(b->denseLength(), 0u);
  EXPECT_EQ(b->getLength(), 3u);
}

TEST_F(ArrayObjectTest, LengthTruncatesAndGrowsByTheDensityRule) {
  struct Case {
    const char* initial;
    uint32_t length;
    bool dense;
    uint32_t denseLength;
    const char* after;  // the first elements after the change, "" to skip
  } cases[] = {
      {"", 1000, true, 0, ""},
      {"0,1,2,3,4,5,6,7,8,9", 1000, false, 0, ""},
      {"0,1,2,3,4,5,6,7,8,9", 40, true, 40, ""},
      {"0,1,2,3,4,5,6,7,8,9", 3, true, 3, "0,1,2"},
      {"a,_,b", 0, true, 0, ""},
  };
  for (const Case& c : cases) {
    ArrayObject* a = array(c.initial);
    a->setLength(c.length);
    EXPECT_EQ(a->getLength(), c.length) << c.initial << " -> " << c.length;
    EXPECT_EQ(a->isDense(), c.dense) << c.initial << " -> " << c.length;
    if (c.dense) {
      EXPECT_EQ(a->denseLength(), c.denseLength) << c.initial << " -> " << c.length;
    }
    if (*c.after) {
      EXPECT_EQ(elements(a), c.after);
    }
  }
  // Sparse: exactly the index keys at or above the new length go; other properties stay.
  ArrayObject* s = array("0,1,2,3,4,5,6,7,8,9");
  s->setUintProperty(500, str("far"));
  ASSERT_FALSE(s->isDense());
  s->setAtomProperty(str("name"), str("kept"));
  s->setLength(7);
  EXPECT_EQ(elements(s), "0,1,2,3,4,5,6");
  EXPECT_FALSE(s->hasUintProperty(500));
  EXPECT_FALSE(s->hasUintProperty(8));
  EXPECT_EQ(s->getAtomProperty(str("name")), str("kept"));
  // Index keys of 2^28 and above are names; truncation finds them too.
  ArrayObject* far = array("1");
  far->setUintProperty(300000000u, str("a"));
  far->setUintProperty(0xFFFFFFFEu, str("b"));
  EXPECT_EQ(far->getAtomProperty(str("300000000")), str("a"));
  EXPECT_EQ(far->getLength(), 0xFFFFFFFFu);
  far->setLength(300000000u);
  EXPECT_FALSE(far->hasUintProperty(300000000u));
  EXPECT_FALSE(far->hasUintProperty(0xFFFFFFFEu));
  EXPECT_EQ(far->getUintProperty(0), intToAtom(1));
  // "length" by name is the length.
  s->setAtomProperty(str("length"), intToAtom(2));
  EXPECT_EQ(s->getAtomProperty(str("length")), uintToAtom(2));
  EXPECT_EQ(elements(s), "0,1");
}

TEST_F(ArrayObjectTest, PopAndPushKeepTheHolesBeforeTheEnd) {
  ArrayObject* a = array("");
  a->setUintProperty(2, str("x"));
  EXPECT_EQ(a->pop(), str("x"));
  EXPECT_EQ(a->getLength(), 2u);
  EXPECT_EQ(a->denseLength(), 0u);
  EXPECT_EQ(a->denseOffset(), 0);
  EXPECT_EQ(a->push(str("y")), 3u);
  EXPECT_EQ(elements(a), "_,_,y");
  EXPECT_TRUE(a->isDense());
  EXPECT_EQ(a->pop(), str("y"));
  EXPECT_EQ(a->pop(), kUndefinedAtom);
  EXPECT_EQ(a->getLength(), 1u);
  EXPECT_EQ(array("")->pop(), kUndefinedAtom);

  // A list emptied and refilled below the end: the last index is a hole, pop leaves the element.
  ArrayObject* b = array("");
  b->setUintProperty(5, str("a"));
  b->delUintProperty(5);
  b->setUintProperty(2, str("b"));
  EXPECT_EQ(b->pop(), kUndefinedAtom);
  EXPECT_EQ(elements(b), "_,_,b,_,_");

  // Sparse arrays pop by index.
  ArrayObject* s = array("1,2");
  s->setUintProperty(0x80000000u, str("z"));
  s->setLength(3);
  s->setUintProperty(2, str("c"));
  EXPECT_EQ(s->pop(), str("c"));
  EXPECT_EQ(elements(s), "1,2");
}

TEST_F(ArrayObjectTest, PushAndUnshiftOfRuns) {
  struct Case {
    const char* initial;
    const char* run;
    bool unshift;
    const char* after;
  } cases[] = {
      {"", "a,b", false, "a,b"},
      {"1,_,3", "a", false, "1,_,3,a"},
      {"1,2", "a,b", true, "a,b,1,2"},
      {"_,_,3", "a", true, "a,_,_,3"},
  };
  for (const Case& c : cases) {
    ArrayObject* a = array(c.initial);
    std::vector<Atom> run = values(c.run);
    uint32_t n =
        c.unshift ? a->unshift(run.data(), int32_t(run.size())) : a->push(run.data(), int32_t(run.size()));
    EXPECT_EQ(elements(a), c.after);
    EXPECT_EQ(n, a->getLength());
    EXPECT_EQ(a->denseFilled(), a->countFilled());
  }
  // Sparse arrays shift their elements one by one.
  ArrayObject* s = array("1,2");
  s->setUintProperty(0x80000000u, str("z"));
  s->setLength(2);
  Atom run[] = {str("a")};
  EXPECT_EQ(s->unshift(run, 1), 3u);
  EXPECT_EQ(elements(s), "a,1,2");
}

TEST_F(ArrayObjectTest, InsertAtAndRemoveAtClampTheirIndex) {
  struct Case {
    const char* initial;
    bool insert;
    int32_t index;
    const char* result;  // removeAt's answer
    const char* after;
  } cases[] = {
      {"a,b", true, -1, "", "a,v,b"},  {"a,b", true, 0, "", "v,a,b"}, {"a,b", true, 9, "", "a,b,v"},
      {"a,b", true, -9, "", "v,a,b"},  {"a,b", false, 5, "u", "a,b"}, {"a,b", false, -1, "b", "a"},
      {"a,b,c", false, 0, "a", "b,c"}, {"", false, 0, "u", ""},
  };
  for (const Case& c : cases) {
    ArrayObject* a = array(c.initial);
    if (c.insert) {
      a->insertAt(c.index, str("v"));
    } else {
      EXPECT_EQ(show(a->removeAt(c.index)), c.result) << c.initial << " " << c.index;
    }
    EXPECT_EQ(elements(a), c.after) << c.initial << " " << c.index;
  }
}

TEST_F(ArrayObjectTest, DenseFastPaths) {
  ArrayObject* a = array("1,2");
  EXPECT_TRUE(a->tryConcat(array("3,_,4")));
  EXPECT_EQ(elements(a), "1,2,3,_,4");
  EXPECT_EQ(a->denseFilled(), 4u);

  // Too thin together: the receiver goes sparse and the caller appends element by element.
  ArrayObject* thin = array("");
  thin->setUintProperty(99, str("z"));
  ArrayObject* b = array("1");
  EXPECT_FALSE(b->tryConcat(thin));
  EXPECT_FALSE(b->isDense());
  EXPECT_EQ(elements(b), "1");

  ArrayObject* r = array("1,2,3");
  EXPECT_TRUE(r->tryReverse());
  EXPECT_EQ(elements(r), "3,2,1");
  ArrayObject* front = array("");
  front->setUintProperty(2, str("x"));
  front->setUintProperty(3, str("y"));
  EXPECT_TRUE(front->tryReverse());
  EXPECT_EQ(elements(front), "y,x,_,_");
  // Entries that end before the length: reversed they start after the trailing holes.
  ArrayObject* gap = array("");
  gap->setUintProperty(5, str("a"));
  gap->delUintProperty(5);
  gap->setUintProperty(1, str("b"));
  EXPECT_TRUE(gap->tryReverse());
  EXPECT_EQ(elements(gap), "_,_,_,_,b,_");

  Atom removed = kEmptyAtom;
  ArrayObject* s = array("1,2");
  EXPECT_TRUE(s->tryShift(&removed));
  EXPECT_EQ(removed, intToAtom(1));
  EXPECT_EQ(elements(s), "2");
  ArrayObject* late = array("");
  late->setUintProperty(2, str("x"));
  EXPECT_TRUE(late->tryShift(&removed));
  EXPECT_EQ(removed, kUndefinedAtom);
  EXPECT_EQ(late->denseOffset(), 1);
  EXPECT_EQ(elements(late), "_,x");
  EXPECT_FALSE(array("")->tryShift(&removed));

  ArrayObject* u = array("3,4");
  EXPECT_TRUE(u->tryUnshiftArray(array("1,2")));
  EXPECT_EQ(elements(u), "1,2,3,4");
  ArrayObject* u2 = array("");
  u2->setUintProperty(1, str("x"));
  EXPECT_TRUE(u2->tryUnshiftArray(array("a,_")));
  EXPECT_EQ(elements(u2), "a,_,_,x");
  EXPECT_EQ(u2->denseFilled(), 2u);

  ArrayObject* sp = array("1,2,3,4");
  ArrayObject* gone = sp->trySplice(1, 2, 2, array("9,9,a,b"), 2);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(elements(gone), "2,3");
  EXPECT_EQ(elements(sp), "1,a,b,4");
  ArrayObject* holes = array("1,_,3");
  ArrayObject* taken = holes->trySplice(0, 0, 2, array(""), 0);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(elements(taken), "1,_");
  EXPECT_EQ(taken->denseFilled(), 1u);
  EXPECT_EQ(elements(holes), "3");
  // Beyond the dense part, or with a source that does not start at 0: nothing.
  EXPECT_EQ(array("1,2")->trySplice(1, 0, 5, array(""), 0), nullptr);
  ArrayObject* offsetArgs = array("");
  offsetArgs->setUintProperty(1, str("q"));
  EXPECT_EQ(array("1,2")->trySplice(0, 1, 0, offsetArgs, 0), nullptr);
}

TEST_F(ArrayObjectTest, EnumerationVisitsDenseEntriesThenTheTable) {
  ArrayObject* a = array("a,_,c");
  a->setAtomProperty(str("name"), str("n"));
  std::string names, vals;
  for (int32_t i = a->nextNameIndex(0); i; i = a->nextNameIndex(i)) {
    names += show(a->nextName(i)) + " ";
    vals += show(a->nextValue(i)) + " ";
  }
  EXPECT_EQ(names, "0 2 name ");
  EXPECT_EQ(vals, "a c n ");
}

TEST_F(ArrayObjectTest, OtherIndexForms) {
  ArrayObject* a = array("a,b");
  a->setIntProperty(-1, str("neg"));
  EXPECT_EQ(a->getAtomProperty(str("-1")), str("neg"));
  EXPECT_EQ(a->getIntProperty(1), str("b"));
  a->setDoubleProperty(2.0, str("c"));
  a->setDoubleProperty(1.5, str("half"));
  EXPECT_EQ(a->getDoubleProperty(2.0), str("c"));
  EXPECT_EQ(a->getAtomProperty(str("1.5")), str("half"));
  EXPECT_EQ(a->getLength(), 3u);
  Atom* copy = a->denseCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[2], str("c"));
  EXPECT_EQ(array("")->denseCopy(), nullptr);
}

TEST_F(ArrayObjectTest, SubclassesReadTheirLengthProperty) {
  Traits* sub = makeClass(builtinPool, Traits::kNoPosition, "Sub", arrayTraits);
  sub->setFlag(kTraitsDynamic);
  hold(sub);
  sub->resolve(toplevel);
  VTable* vt = hold(makeVTable(sub, arrayVTable));
  auto* a = pin(ScriptObject::createOf<ArrayObject>(vt, arrayClass->prototypePtr(), 0u));
  a->push(str("x"));
  a->push(str("y"));
  // Without a declared length the property read finds the array's own.
  EXPECT_EQ(a->getLengthProperty(), 2u);
  a->setLengthProperty(1);
  EXPECT_EQ(elements(a), "x");
}

TEST_F(ArrayObjectTest, SealedTypesRefuseIndexedWrites) {
  VTable* vt = sealedArrayVTable();

  // Without indexed storage every indexed write is ReferenceError 1056.
  auto* plain = pin(ScriptObject::createOf<ArrayObject>(vt, arrayClass->prototypePtr(), 0u));
  EXPECT_EQ(plain->denseOffset(), ArrayObject::kNoIndexedStorage);
  EXPECT_EQ(errorId([&] { plain->setUintProperty(0, str("x")); }), 1056);
  EXPECT_EQ(errorId([&] { plain->push(str("x")); }), 1056);
  plain->setLength(5);
  EXPECT_EQ(plain->getLength(), 0u);

  // The sealed variant takes the dense natives but no direct index store.
  auto* variant = pin(ScriptObject::createOf<SealedArrayObject>(vt, arrayClass->prototypePtr(), 0u));
  EXPECT_EQ(variant->push(str("x")), 1u);
  EXPECT_EQ(errorId([&] { variant->setUintProperty(0, str("y")); }), 1056);
  EXPECT_FALSE(variant->hasUintProperty(0));
  EXPECT_FALSE(variant->delUintProperty(0));
  variant->setLength(0);
  EXPECT_EQ(variant->getLength(), 1u);
  EXPECT_EQ(errorId([&] { variant->trySplice(0, 0, 1, array(""), 0); }), 1069);
  EXPECT_EQ(errorId([&] { variant->getAtomProperty(str("missing")); }), 1069);
}

// Values made holding one reference for the array: an array without indexed storage refuses the first with
// 1056, and every value's reference goes back, the refused one and those after it.
TEST_F(ArrayObjectTest, HeldValuesRefusedByAnArrayWithoutIndexedStorageKeepNoCount) {
  auto* plain = pin(ScriptObject::createOf<ArrayObject>(sealedArrayVTable(), arrayClass->prototypePtr(), 0u));
  for (bool asStores : {false, true}) {
    SCOPED_TRACE(asStores ? "as stores" : "as one push");
    String* parts[3];
    Atom values[3];
    for (int i = 0; i < 3; i++) {
      parts[i] = pin(core->newStringLatin1(numbered("held", i).c_str()));
      parts[i]->incrementRef();
      values[i] = parts[i]->toAtom();
    }
    EXPECT_EQ(errorId([&] { asStores ? plain->pushHeldAsStores(values, 3) : plain->pushHeld(values, 3); }),
              1056);
    for (int i = 0; i < 3; i++) EXPECT_EQ(parts[i]->refCount(), 0u) << i;
    EXPECT_EQ(plain->getLength(), 0u);
  }
}

// An indexed read through the Array type (no virtual call on a filled dense slot) answers what the named
// read answers: dense from 0 and from an offset, holes that the prototype fills or not, past the dense
// range, sparse, past 2^28, and the sealed variant (which answers by interned names only). Lists without
// holes (the filled count at the dense length) skip the hole test, so they come from 0 and from an offset,
// holes filled in, and holes made by a delete or a longer length, each read alone and in a loop.
TEST_F(ArrayObjectTest, IndexedReadsAnswerAsNamedReads) {
  arrayClass->prototypePtr()->setUintProperty(1, str("from the prototype"));
  arrayClass->prototypePtr()->setUintProperty(40, str("far prototype"));
  ArrayObject* fromZero = array("a,_,c,_");
  ArrayObject* offset = array("");
  offset->setUintProperty(7, str("seven"));
  offset->setUintProperty(9, str("nine"));
  ArrayObject* sparse = array("0,1,2");
  sparse->setUintProperty(1000, str("thousand"));
  sparse->setUintProperty(300000000u, str("huge"));
  ASSERT_EQ(offset->denseOffset(), 7);
  ASSERT_FALSE(sparse->isDense());
  ArrayObject* filled = array("a,b,c");
  ArrayObject* filledFromOffset = array("");
  for (uint32_t i : {7u, 8u, 9u}) filledFromOffset->setUintProperty(i, str("at"));
  ArrayObject* filledIn = array("a,_,c");
  filledIn->setUintProperty(1, str("b"));
  ArrayObject* deleted = array("a,b,c");
  deleted->delUintProperty(1);
  ArrayObject* lengthened = array("a,b");
  lengthened->setLength(5);
  for (ArrayObject* a : {filled, filledFromOffset, filledIn})
    ASSERT_EQ(a->denseFilled(), a->denseLength()) << elements(a);
  for (ArrayObject* a : {fromZero, offset, deleted, lengthened})
    ASSERT_LT(a->denseFilled(), a->denseLength()) << elements(a);
  ASSERT_EQ(filledFromOffset->denseOffset(), 7);
  ArrayObject* arrays[] = {fromZero, offset, sparse, filled, filledFromOffset, filledIn, deleted, lengthened};
  const uint32_t indexes[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 40, 1000, 300000000u, 0xFFFFFFFEu};
  for (ArrayObject* a : arrays) {
    ScriptObject* asObject = a;
    std::vector<Atom> byName, inALoop;
    for (uint32_t i : indexes) {
      byName.push_back(a->getAtomProperty(core->internUint(i)->toAtom()));
      EXPECT_EQ(show(a->getUintProperty(i)), show(byName.back())) << elements(a) << " at " << i;
      EXPECT_EQ(asObject->getUintProperty(i), a->getUintProperty(i)) << i;
    }
    for (uint32_t i : indexes) inALoop.push_back(a->getUintProperty(i));
    for (size_t k = 0; k < inALoop.size(); k++)
      EXPECT_EQ(show(inALoop[k]), show(byName[k])) << elements(a) << " at " << indexes[k] << " in a loop";
  }
  EXPECT_EQ(fromZero->getUintProperty(1), str("from the prototype"));
  EXPECT_EQ(fromZero->getUintProperty(3), kUndefinedAtom);

  Traits* sealed = makeClass(builtinPool, Traits::kNoPosition, "Sealed", arrayTraits);
  hold(sealed);
  sealed->resolve(toplevel);
  VTable* vt = hold(makeVTable(sealed, arrayVTable));
  auto* variant = pin(ScriptObject::createOf<SealedArrayObject>(vt, arrayClass->prototypePtr(), 0u));
  for (int k = 0; k < 3; k++) variant->push(str("v"));
  variant->push(kEmptyAtom);
  for (int k = 0; k < 40; k++) variant->push(str("w"));
  // The answer as text, or the error id.
  auto answer = [&](const std::function<Atom()>& read) {
    std::string out;
    int32_t id = errorId([&] { out = show(read()); });
    return id != -1 ? "error " + std::to_string(id) : out;
  };
  String* unnamed = nullptr;
  ASSERT_FALSE(core->findInternedUint(37, &unnamed));  // a filled slot the sealed rule does not answer
  for (uint32_t i : {0u, 1u, 3u, 37u, 777777u}) {
    String* name = nullptr;
    std::string expected = core->findInternedUint(i, &name)
                               ? answer([&] { return variant->getAtomProperty(name->toAtom()); })
                               : "u";
    EXPECT_EQ(answer([&] { return variant->getUintProperty(i); }), expected) << i;
    EXPECT_EQ(answer([&] { return static_cast<ScriptObject*>(variant)->getUintProperty(i); }), expected) << i;
  }
  pin(core->internUint(777777u));
  EXPECT_EQ(errorId([&] { variant->getUintProperty(777777u); }), 1069);
}

using ArrayObjectDeathTest = ArrayWorldTest;

// An indexed read takes the dense answer only below a length that matches its check copy: with either word
// overwritten, a read of a filled slot, of a hole and past the end each ends the process, whether the list
// has holes or none.
TEST_F(ArrayObjectDeathTest, AReadOfACorruptedDenseListEndsTheProcess) {
  for (const char* spec : {"a,_,c", "a,b,c"}) {
    ArrayObject* a = array(spec);
    ASSERT_EQ(a->getUintProperty(0), str("a"));
    auto* storage = const_cast<TracedListData*>(a->denseList().storage());
    for (uint32_t i : {0u, 1u, 2u, 3u, 50u}) {
      EXPECT_DEATH(
          {
            storage->check ^= 0x40;
            a->getUintProperty(i);
          },
          "")
          << spec << " " << i;
      EXPECT_DEATH(
          {
            storage->check = listCheck(2);
            a->getUintProperty(i);
          },
          "")
          << spec << " " << i;
    }
    EXPECT_EQ(a->getUintProperty(2), str("c"));
  }
}

// The same for a write: a store into a list that fails its check, over a filled slot or a hole, inside the
// list or past it, ends the process before anything is stored.
TEST_F(ArrayObjectDeathTest, AWriteToACorruptedDenseListEndsTheProcess) {
  for (const char* spec : {"a,_,c", "a,b,c"}) {
    ArrayObject* a = array(spec);
    auto* storage = const_cast<TracedListData*>(a->denseList().storage());
    for (uint32_t i : {0u, 1u, 2u, 3u, 50u}) {
      EXPECT_DEATH(
          {
            storage->check ^= 0x40;
            a->setUintProperty(i, intToAtom(7));
          },
          "")
          << spec << " " << i;
      EXPECT_DEATH(
          {
            storage->check = listCheck(2);
            a->setUintProperty(i, intToAtom(7));
          },
          "")
          << spec << " " << i;
    }
    EXPECT_EQ(a->getUintProperty(0), str("a"));
  }
}

// A capacity of the largest collected list's 2^29 atoms or more (its block would reach 4 GiB) aborts as too
// large before anything is allocated.
TEST_F(ArrayObjectDeathTest, AConstructionCapacityBeyondTheLargestListAbortsAsTooLarge) {
  for (uint32_t c :
       {list_limits::kMaxCollectedCapacity, list_limits::kMaxCollectedCapacity + 1, UINT32_MAX}) {
    EXPECT_DEATH(arrayClass->newArray(c),
                 "Implementation limit exceeded: attempting to allocate too-large object")
        << c;
  }
}

TEST_F(ArrayObjectTest, ClassMakesArraysAndPicksCreators) {
  ArrayObject* a = pin(arrayClass->newArray(10));
  EXPECT_EQ(a->getLength(), 0u);
  EXPECT_EQ(a->getDelegate(), arrayClass->prototypePtr());
  EXPECT_TRUE(a->isConstructed());
  Atom v[] = {str("a"), kEmptyAtom, str("c")};
  ArrayObject* b = pin(arrayClass->newArrayFromValues(v, 3));
  EXPECT_EQ(elements(b), "a,_,c");
  EXPECT_EQ(b->denseFilled(), 2u);
  EXPECT_EQ(elements(pin(arrayClass->newArrayFromValues(nullptr, 0))), "");

  // The prototype is an Array over Object's prototype, not yet marked constructed.
  ArrayObject* proto = arrayClass->prototypePtr()->asArray();
  ASSERT_NE(proto, nullptr);
  EXPECT_FALSE(proto->isConstructed());
  EXPECT_EQ(proto->bytesUsed(), 0u);
  EXPECT_EQ(proto->getDelegate(), objectClass->prototypePtr());

  // Constructing the class makes a plain Array.
  Atom argv[1] = {arrayClass->toAtom()};
  Atom made = arrayClass->construct(0, argv);
  ASSERT_TRUE(isObject(made));
  EXPECT_NE(reinterpret_cast<ScriptObject*>(atomPointer(made))->asArray(), nullptr);
  EXPECT_EQ(ArrayClass::of(toplevel), arrayClass);
  EXPECT_EQ(arrayInstanceCreators().plain, &ArrayClass::createPlainArray);
}

TEST_F(ArrayObjectTest, ElementsSurviveCollections) {
  ArrayObject* a = array("");
  ArrayObject* s = array("");
  for (int i = 0; i < 300; i++) {
    std::string t = numbered("e", i);
    a->push(core->newStringLatin1(t.c_str())->toAtom());
    s->setUintProperty(uint32_t(i) * 1000, core->newStringLatin1(t.c_str())->toAtom());
  }
  ASSERT_FALSE(s->isDense());
  gc->collect();
  gc->collect();
  for (int i = 0; i < 300; i += 37) {
    EXPECT_EQ(text(core->atomToString(a->getUintProperty(uint32_t(i)))), numbered("e", i));
    EXPECT_EQ(text(core->atomToString(s->getUintProperty(uint32_t(i) * 1000))), numbered("e", i));
  }
}

// The capacity of the dense list's storage for a request of c elements: 16 + 8c bytes, rounded up to a
// collected size class, or, above the largest class, to whole pages less the 48-byte large-block header;
// the capacity is that size / 8 - 2.
uint32_t capacityOfRequest(uint64_t c) {
  static const uint32_t kClasses[] = {8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,   96,  104, 112,
                                      120, 128, 144, 160, 168, 176, 184, 192, 200, 216, 224,  240, 256, 280,
                                      296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968};
  const uint64_t bytes = 16 + 8 * c;
  uint64_t size = 0;
  for (uint32_t s : kClasses) {
    if (s >= bytes) {
      size = s;
      break;
    }
  }
  if (size == 0) size = ((bytes + 4143) >> 12) * 4096 - 48;
  return uint32_t(size / 8 - 2);
}

// Every way an element is appended grows the dense list to room for the needed length and a quarter more
// (4 -> 6 -> 8 -> 11 ...), one new block at a time, also once the blocks are large: each growth is told to
// the allocation observer, and the block let go carries the bare cookie.
TEST_F(ArrayObjectTest, AppendsGrowTheDenseListByAQuarterOfTheNeededLength) {
  struct ResizeCount : QZgc::AllocationObserver {
    void allocation(const void*, size_t) override {}
    void deallocation(const void*, size_t) override {}
    void resize(const void*) override { resizes++; }
    int resizes = 0;
  } observer;
  enum Way { kPushOne, kStoreAtLength, kPushRunsOf3 };
  struct Case {
    Way way;
    uint32_t appends;
  } cases[] = {{kPushOne, 200000}, {kStoreAtLength, 20000}, {kPushRunsOf3, 60000}};
  for (const Case& c : cases) {
    ArrayObject* a = array("");
    gc->allocationObserver = &observer;
    observer.resizes = 0;
    uint32_t expected = 4;  // the model of the storage's capacity
    std::vector<uint32_t> capacities{a->denseList().capacity()};
    std::vector<uint32_t> model{expected};
    uint32_t badCookies = 0;
    const uint32_t step = c.way == kPushRunsOf3 ? 3 : 1;
    for (uint32_t i = 0; i < c.appends; i++) {
      const uint32_t length = a->getLength();
      if (length + step > expected) {
        const uint64_t needed = length + step;
        expected = capacityOfRequest(needed + needed / 4);
        model.push_back(expected);
      }
      const TracedListData* before = a->denseList().storage();
      Atom run[3] = {intToAtom(int32_t(i)), intToAtom(1), intToAtom(2)};
      if (c.way == kPushOne)
        a->push(run[0]);
      else if (c.way == kStoreAtLength)
        a->setUintProperty(length, run[0]);
      else
        a->push(run, 3);
      if (a->denseList().storage() != before) {
        capacities.push_back(a->denseList().capacity());
        if (before->check != listCookie()) badCookies++;
      }
    }
    gc->allocationObserver = nullptr;
    EXPECT_EQ(capacities, model) << c.way;
    EXPECT_EQ(observer.resizes, int(model.size()) - 1) << c.way;
    EXPECT_EQ(badCookies, 0u) << c.way;
    EXPECT_EQ(a->getLength(), c.appends * step) << c.way;
    EXPECT_EQ(a->getUintProperty(c.appends * step - step), intToAtom(int32_t(c.appends - 1))) << c.way;
    EXPECT_TRUE(a->isDense());
  }
  // The first steps as the list's own rule gives them.
  ArrayObject* a = array("");
  std::vector<uint32_t> first;
  for (int i = 0; i < 12; i++) {
    a->push(intToAtom(i));
    if (first.empty() || first.back() != a->denseList().capacity())
      first.push_back(a->denseList().capacity());
  }
  EXPECT_EQ(first, (std::vector<uint32_t>{4, 6, 8, 11, 16}));
}

// A new array's dense list has room for its whole capacity, however large, so that filling it to that
// length moves nothing; the creators that size their array from what they will store (concat, slice) get
// it the same way. An array that is not filled keeps its room.
TEST_F(ArrayObjectTest, ConstructionGivesRoomForTheWholeCapacity) {
  for (uint32_t c : {0u, 1u, 4u, 5u, 245u, 246u, 65536u, 65537u, 100000u, 300000u}) {
    ArrayObject* a = pin(arrayClass->newArray(c));
    const uint32_t room = capacityOfRequest(std::max(c, 4u));
    EXPECT_EQ(a->denseList().capacity(), room) << c;
    const TracedListData* storage = a->denseList().storage();
    for (uint32_t i = 0; i < c; i++) a->push(intToAtom(int32_t(i)));
    EXPECT_EQ(a->denseList().storage(), storage) << c;
    EXPECT_EQ(a->getLength(), c) << c;
    if (c) EXPECT_EQ(a->getUintProperty(c - 1), intToAtom(int32_t(c - 1))) << c;
    EXPECT_EQ(a->bytesUsed() - pin(arrayClass->newArray(0))->bytesUsed(), 8 * (room - 4)) << c;
  }
  // Three arrays of 40 000 (one a receiver): room for 120 000 at once, not grown past a first guess.
  ArrayObject* parts[3];
  for (ArrayObject*& p : parts) {
    p = pin(arrayClass->newArray(0));
    for (int32_t i = 0; i < 40000; i++) p->push(intToAtom(i));
  }
  ArrayObject* joined =
      arrayClass->genericConcat(parts[0]->toAtom(), args({parts[1]->toAtom(), parts[2]->toAtom()}));
  EXPECT_EQ(joined->getLength(), 120000u);
  EXPECT_EQ(joined->denseList().capacity(), capacityOfRequest(120000));
  // A slice of 70 000 of a plain object's 80 000 elements.
  ScriptObject* o = pin(ScriptObject::create(objectVTable, objectClass->prototypePtr()));
  for (uint32_t i = 0; i < 80000; i++) o->setUintProperty(i, intToAtom(int32_t(i)));
  o->setAtomProperty(str("length"), intToAtom(80000));
  ArrayObject* sliced = arrayClass->genericSlice(o->toAtom(), 5000, 75000);
  EXPECT_EQ(sliced->getLength(), 70000u);
  EXPECT_EQ(sliced->getUintProperty(69999), intToAtom(74999));
  EXPECT_EQ(sliced->denseList().capacity(), capacityOfRequest(70000));
}

// A store over a filled dense slot hands the slot's count from the old value to the new one and leaves the
// filled count as it was; a store into a hole fills it; the same stores after the front of the list moved.
TEST_F(ArrayObjectTest, StoresOverFilledSlotsMoveTheCountsAndHolesFill) {
  std::vector<String*> kept;
  holdKeptStrings(kept);
  for (uint32_t start : {0u, 5u}) {
    ArrayObject* a = pin(arrayClass->newArray(0));
    for (uint32_t i = 0; i < 4; i++)
      if (i != 2) a->setUintProperty(start + i, kept[i]->toAtom());
    ASSERT_EQ(a->denseOffset(), int32_t(start));
    ASSERT_EQ(a->denseFilled(), 3u);
    a->setUintProperty(start + 1, kept[10]->toAtom());  // over a filled slot
    EXPECT_EQ(kept[1]->refCount(), 1u);
    EXPECT_EQ(kept[10]->refCount(), 2u);
    EXPECT_EQ(a->denseFilled(), 3u);
    a->setUintProperty(start + 1, intToAtom(9));  // a value without a count
    EXPECT_EQ(kept[10]->refCount(), 1u);
    EXPECT_EQ(a->getUintProperty(start + 1), intToAtom(9));
    a->setUintProperty(start + 2, kept[11]->toAtom());  // into the hole
    EXPECT_EQ(a->denseFilled(), 4u);
    EXPECT_EQ(kept[11]->refCount(), 2u);
    a->setUintProperty(start + 3, kept[3]->toAtom());  // the value the slot holds already
    EXPECT_EQ(kept[3]->refCount(), 2u);
    EXPECT_EQ(a->getLength(), start + 4);
    EXPECT_EQ(a->denseFilled(), a->countFilled());
    a->setLength(0);
  }
  for (int i : {0, 1, 3, 10, 11}) EXPECT_EQ(kept[size_t(i)]->refCount(), 1u) << i;
}

// A dying array drops the one count each of its slots holds (an element stored twice held two, a string that
// dies with it goes too).
TEST_F(ArrayObjectTest, ADyingArrayDropsTheCountOfEachSlot) {
  std::vector<String*> kept;
  ArrayObject* holder = holdKeptStrings(kept);
  {
    // Born uncounted, the array is in the zero-count table and nothing but this scope designates it: the
    // reaper destroys it.
    ArrayObject* a = arrayClass->newArray(0);
    for (String* s : kept) a->push(s->toAtom());
    a->push(kept[7]->toAtom());
    for (int i = 0; i < 50; i++) a->push(core->newStringLatin1(numbered("d", i).c_str())->toAtom());
    a->push(intToAtom(5));
    EXPECT_EQ(kept[7]->refCount(), 3u);
    EXPECT_EQ(kept[8]->refCount(), 2u);
    gc->zct().reap(false);
  }
  for (String* s : kept) EXPECT_EQ(s->refCount(), 1u) << text(s);
  EXPECT_EQ(holder->getLength(), 100u);
}

// Among long runs of numbers (released a slice at a time, a slice of numbers alone passed over), a dying
// array still drops the count of a string at either end of a slice, in the last short slice, and next to
// numbers of another kind or holes.
TEST_F(ArrayObjectTest, ADyingArrayDropsCountsAmongRunsOfNumbers) {
  std::vector<String*> kept;
  ArrayObject* holder = holdKeptStrings(kept);
  const uint32_t positions[] = {0, 255, 256, 511, 512, 767, 1000};
  for (Atom filler : {intToAtom(3), kTrueAtom, kEmptyAtom}) {
    {
      ArrayObject* a = arrayClass->newArray(0);
      for (uint32_t i = 0; i < 1001; i++) a->push(filler);
      for (size_t k = 0; k < std::size(positions); k++) a->setUintProperty(positions[k], kept[k]->toAtom());
      EXPECT_EQ(kept[0]->refCount(), 2u);
      gc->zct().reap(false);
    }
    for (size_t k = 0; k < std::size(positions); k++) EXPECT_EQ(kept[k]->refCount(), 1u) << positions[k];
  }
  EXPECT_EQ(holder->getLength(), 100u);
}

// A dying array of plain objects among strings: the reaper destroys each object that reaches zero with its
// table (whose block it fetches a few entries ahead), which drops the counts its members hold; an object
// held elsewhere keeps its table whole. Objects born in the zero-count table and counted since leave cleared
// entries behind among the ones the walk visits.
TEST_F(ArrayObjectTest, ADyingArrayOfPlainObjectsReleasesTheirTables) {
  std::vector<String*> kept;
  ArrayObject* holder = holdKeptStrings(kept);
  ArrayObject* survivors = array("");
  survivors->incrementRef();
  const Atom k = str("k"), m = str("m");
  {
    ArrayObject* a = arrayClass->newArray(0);
    for (int i = 0; i < 300; i++) {
      if (i % 5 == 4) {
        a->push(core->newStringLatin1(numbered("d", i).c_str())->toAtom());
        continue;
      }
      ScriptObject* o = ScriptObject::create(objectVTable, objectClass->prototypePtr());
      // Every seventh object has no table; the others hold one kept string, some a second.
      if (i % 7 != 0) o->setAtomProperty(k, kept[size_t(i % 100)]->toAtom());
      if (i % 3 == 0) o->setAtomProperty(m, kept[size_t((i + 50) % 100)]->toAtom());
      a->push(o->toAtom());
      if (i % 10 == 1) survivors->push(o->toAtom());
    }
    gc->zct().reap(false);
  }
  std::vector<uint32_t> held(100, 1);
  for (uint32_t j = 0; j < survivors->getLength(); j++) {
    auto* o = asObject(survivors->getUintProperty(j));
    const int i = int(10 * j + 1);
    if (i % 7 != 0) {
      EXPECT_EQ(o->getAtomProperty(k), kept[size_t(i % 100)]->toAtom()) << i;
      held[size_t(i % 100)]++;
    }
    if (i % 3 == 0) {
      EXPECT_EQ(o->getAtomProperty(m), kept[size_t((i + 50) % 100)]->toAtom()) << i;
      held[size_t((i + 50) % 100)]++;
    }
  }
  for (size_t n = 0; n < kept.size(); n++) EXPECT_EQ(kept[n]->refCount(), held[n]) << text(kept[n]);
  EXPECT_EQ(holder->getLength(), 100u);
  survivors->decrementRef();
}

// An array that dies in a sweep (it holds a count on itself, so the reaper never takes it) drops its count
// on each live string it holds, wherever the sweep visited the string's block before the array's.
TEST_F(ArrayObjectTest, AnArrayDyingInASweepDropsTheCountOfEachLiveSlot) {
  std::vector<String*> kept;
  ArrayObject* holder = holdKeptStrings(kept);
  {
    ArrayObject* a = arrayClass->newArray(0);
    for (String* s : kept) a->push(s->toAtom());
    a->push(a->toAtom());
    EXPECT_EQ(kept[8]->refCount(), 2u);
  }
  gc->collect(false, false);
  for (String* s : kept) EXPECT_EQ(s->refCount(), 1u) << text(s);
  EXPECT_EQ(holder->getLength(), 100u);
}

// A subclass declared with a smaller native size than Array's (as the fixture's classes are) still holds the
// whole Array object: its dynamic-property table lies past the array's fields, so a named store leaves the
// elements alone and a collection traces the table from where the class puts it, for the sealed variant, a
// sealed instance without indexed storage and a dynamic subclass alike.
TEST_F(ArrayObjectTest, SubclassTablesLieOutsideTheArrayFields) {
  Traits* sealed = hold(makeClass(builtinPool, Traits::kNoPosition, "SealedSub", arrayTraits));
  sealed->resolve(toplevel);
  Traits* dynamic = hold(makeClass(builtinPool, Traits::kNoPosition, "DynamicSub", arrayTraits));
  dynamic->setFlag(kTraitsDynamic);
  dynamic->resolve(toplevel);
  for (Traits* t : {sealed, dynamic}) {
    EXPECT_EQ(t->nativeSize(), arrayTraits->nativeSize()) << text(t->name());
    EXPECT_GE(t->dynamicTableOffset(), sizeof(ArrayObject)) << text(t->name());
    EXPECT_GE(t->instanceSize(), t->dynamicTableOffset() + 16) << text(t->name());
  }
  VTable* sealedVT = hold(makeVTable(sealed, arrayVTable));
  VTable* dynamicVT = hold(makeVTable(dynamic, arrayVTable));
  auto* variant = pin(ScriptObject::createOf<SealedArrayObject>(sealedVT, arrayClass->prototypePtr(), 0u));
  auto* plain = pin(ScriptObject::createOf<ArrayObject>(sealedVT, arrayClass->prototypePtr(), 0u));
  auto* sub = pin(ScriptObject::createOf<ArrayObject>(dynamicVT, arrayClass->prototypePtr(), 0u));
  for (int i = 0; i < 5; i++) {
    std::string t = numbered("e", i);
    variant->push(core->newStringLatin1(t.c_str())->toAtom());
    sub->push(core->newStringLatin1(t.c_str())->toAtom());
  }
  sub->setAtomProperty(str("name"), core->newStringLatin1("kept")->toAtom());
  EXPECT_EQ(elements(sub), "e0,e1,e2,e3,e4");
  gc->collect();
  gc->collect();
  // The sealed variant answers indexed reads by interned names only: its list is read directly.
  ASSERT_EQ(variant->denseLength(), 5u);
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(show(variant->denseList().get(i)), numbered("e", int(i)));
  EXPECT_EQ(elements(sub), "e0,e1,e2,e3,e4");
  EXPECT_EQ(text(core->atomToString(sub->getAtomProperty(str("name")))), "kept");
  EXPECT_EQ(plain->denseOffset(), ArrayObject::kNoIndexedStorage);
  EXPECT_EQ(plain->getLength(), 0u);
}

}  // namespace
}  // namespace korvex::testing

namespace korvex::testing {
namespace {

// Random runs of stores, deletions, length changes and the generic operations against a plain model of
// index -> value, through every switch between the storage forms. Values are compared as reads see them (a
// hole and an undefined element both read undefined), so the dense and the element-by-element paths of an
// operation must agree.
TEST_F(ArrayObjectTest, RandomOperationsAgreeWithAModel) {
  constexpr uint32_t kMax = 0xFFFFFFFFu;
  std::mt19937 random(12345);
  auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
  for (int run = 0; run < 60; run++) {
    ArrayObject* a = array("");
    std::map<uint32_t, int32_t> model;
    uint32_t len = 0;
    auto value = [&](uint32_t i) { return model.count(i) ? intToAtom(model[i]) : kUndefinedAtom; };
    // The values below the length as a list (undefined for missing), and back.
    auto list = [&] {
      std::vector<Atom> v(len, kUndefinedAtom);
      for (auto [k, x] : model)
        if (k < len) v[k] = intToAtom(x);
      return v;
    };
    auto store = [&](const std::vector<Atom>& v) {
      for (auto it = model.begin(); it != model.end();)
        it = it->first < len ? model.erase(it) : std::next(it);
      len = uint32_t(v.size());
      for (uint32_t i = 0; i < len; i++)
        if (v[i] != kUndefinedAtom) model[i] = int32_t(atomInteger(v[i]));
    };
    // Even runs stay near the dense form; odd ones also store far away.
    const bool far = run % 2;
    auto index = [&]() -> uint32_t {
      if (!far) return pick(len + 8);
      switch (pick(20)) {
        case 0:
          return 1000 + pick(5);
        case 1: {
          const uint32_t far[] = {1u << 20, (1u << 28) + 5, (1u << 31) + 1, kMax - 1, kMax};
          return far[pick(5)];
        }
        default:
          return pick(70);
      }
    };
    if (!far) {
      for (int32_t k = 0; k < 40; k++) a->push(intToAtom(k));
      for (int32_t k = 0; k < 40; k++) model[uint32_t(k)] = k;
      len = 40;
    }
    for (int step = 0; step < 60; step++) {
      int32_t v = int32_t(random() % 1000);
      bool small = len <= 300;
      std::string what;
      uint32_t op = pick(small ? 11 : 5);
      // Near-dense runs delete and change the length less often (each may end the dense form).
      if (!far && (op == 2 || op == 3) && pick(3)) op = 5;
      switch (op) {
        case 0:
        case 1: {
          uint32_t i = index();
          what = "set " + std::to_string(i);
          a->setUintProperty(i, intToAtom(v));
          model[i] = v;
          if (i != kMax && len <= i) len = i + 1;
          break;
        }
        case 2: {
          uint32_t i = index();
          what = "delete " + std::to_string(i);
          a->delUintProperty(i);
          model.erase(i);
          break;
        }
        case 3: {
          uint32_t l = !far ? pick(len + 2) : (pick(4) ? pick(80) : index());
          what = "length " + std::to_string(l);
          a->setLength(l);
          for (auto it = model.begin(); it != model.end();)
            it = (it->first >= l && it->first != kMax) ? model.erase(it) : std::next(it);
          len = l;
          break;
        }
        case 4:
          what = "pop";
          if (len == 0) {
            EXPECT_EQ(a->pop(), kUndefinedAtom);
          } else {
            EXPECT_EQ(a->pop(), value(len - 1)) << what;
            model.erase(len - 1);
            len--;
          }
          break;
        case 5: {
          what = "push";
          a->push(intToAtom(v));
          model[len] = v;
          if (len != kMax) len++;
          break;
        }
        case 6: {
          what = "unshift";
          Atom x = intToAtom(v);
          arrayClass->genericUnshift(a->toAtom(), args({x}));
          std::vector<Atom> l = list();
          l.insert(l.begin(), x);
          store(l);
          break;
        }
        case 7: {
          what = "shift";
          std::vector<Atom> l = list();
          EXPECT_EQ(arrayClass->genericShift(a->toAtom()), l.empty() ? kUndefinedAtom : l[0]);
          if (!l.empty()) l.erase(l.begin());
          store(l);
          break;
        }
        case 8: {
          what = "reverse";
          arrayClass->genericReverse(a->toAtom());
          std::vector<Atom> l = list();
          std::reverse(l.begin(), l.end());
          store(l);
          break;
        }
        case 9: {
          uint32_t start = pick(len + 3), count = pick(6), inserts = pick(4);
          what =
              "splice " + std::to_string(start) + " " + std::to_string(count) + " " + std::to_string(inserts);
          std::vector<Atom> spliceArgs{intToAtom(int32_t(start)), intToAtom(int32_t(count))};
          for (uint32_t k = 0; k < inserts; k++) spliceArgs.push_back(intToAtom(v + int32_t(k)));
          ArrayObject* removed = arrayClass->genericSplice(a->toAtom(), args(spliceArgs));
          std::vector<Atom> l = list();
          uint32_t s = std::min<uint32_t>(start, len), d = std::min<uint32_t>(count, len - s);
          std::vector<Atom> gone(l.begin() + s, l.begin() + s + d);
          l.erase(l.begin() + s, l.begin() + s + d);
          l.insert(l.begin() + s, spliceArgs.begin() + 2, spliceArgs.end());
          store(l);
          ASSERT_NE(removed, nullptr);
          ASSERT_EQ(removed->getLength(), d) << what;
          for (uint32_t k = 0; k < d; k++) EXPECT_EQ(removed->getUintProperty(k), gone[k]) << what;
          break;
        }
        case 10: {
          what = "concat";
          ArrayObject* r = arrayClass->genericConcat(a->toAtom(), args({intToAtom(v)}));
          std::vector<Atom> l = list();
          ASSERT_EQ(r->getLength(), len + 1) << what;
          for (uint32_t k = 0; k < len; k++) EXPECT_EQ(r->getUintProperty(k), l[k]) << what;
          break;
        }
      }
      ASSERT_EQ(a->getLength(), len) << "run " << run << " step " << step << " " << what;
      if (a->isDense()) {
        ASSERT_EQ(a->denseFilled(), a->countFilled()) << what;
      }
      std::vector<uint32_t> probes = {len - 1, len, 1u << 31, kMax - 1, kMax};
      for (uint32_t p = 0; p < 75; p++) probes.push_back(p);
      for (auto [k, x] : model) probes.push_back(k);
      for (uint32_t p : probes)
        ASSERT_EQ(show(a->getUintProperty(p)), show(value(p)))
            << "run " << run << " step " << step << " " << what << " at " << p;
    }
  }
}

}  // namespace
}  // namespace korvex::testing
