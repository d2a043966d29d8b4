// Dictionary as script code sees it: object keys by identity, other keys by their names, deletion,
// enumeration, and weak keys that go with their objects.
#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/dictionary_object.h"

namespace scripts_core::testing {
namespace {

class DictionaryTest : public BuiltinWorld {
 protected:
  Atom newDictionary(bool weakKeys, int slot = 2) {
    Atom d = construct(cls(ids::kClass_Dictionary), {korvex::booleanAtom(weakKeys)});
    keep[slot] = object(d);
    return d;
  }
  Atom newObject(int slot) {
    Atom o = construct(cls(ids::kClass_Object));
    keep[slot] = object(o);
    return o;
  }
  int entries(Atom d) {
    int n = 0;
    for (int32_t i = object(d)->nextNameIndex(0); i; i = object(d)->nextNameIndex(i)) n++;
    return n;
  }
};

TEST_F(DictionaryTest, ObjectKeysByIdentity) {
  Atom d = newDictionary(false);
  korvex::ScriptObject* dict = object(d);
  Atom a = newObject(3), b = newObject(4);
  dict->setAtomProperty(a, integer(1));
  dict->setAtomProperty(b, integer(2));
  dict->setAtomProperty(a, integer(3));
  EXPECT_EQ(dict->getAtomProperty(a), integer(3)) << "the same object is one key";
  EXPECT_EQ(dict->getAtomProperty(b), integer(2)) << "an equal-looking object is another";
  EXPECT_EQ(entries(d), 2);
  EXPECT_TRUE(dict->deleteAtomProperty(a));
  EXPECT_FALSE(dict->hasAtomProperty(a));
  EXPECT_EQ(dict->getAtomProperty(a), korvex::kUndefinedAtom);
  // Enumeration gives the key object itself.
  int32_t i = dict->nextNameIndex(0);
  ASSERT_NE(i, 0);
  EXPECT_EQ(dict->nextName(i), b);
  EXPECT_EQ(dict->nextValue(i), integer(2));
}

TEST_F(DictionaryTest, OtherKeysAreNames) {
  Atom d = newDictionary(false);
  korvex::ScriptObject* dict = object(d);
  dict->setAtomProperty(integer(1), str("one"));
  EXPECT_EQ(text(dict->getAtomProperty(str("1"))), "one") << "1 and \"1\" are one key";
  set(d, "x", integer(5));
  EXPECT_EQ(dict->getAtomProperty(str("x")), integer(5));
  EXPECT_EQ(entries(d), 2);
}

TEST_F(DictionaryTest, WeakKeysDropAfterACollection) {
  Atom strong = newDictionary(false, 2);
  Atom weak = newDictionary(true, 3);
  EXPECT_FALSE(static_cast<korvex::DictionaryObject*>(object(strong))->weakKeys());
  EXPECT_TRUE(static_cast<korvex::DictionaryObject*>(object(weak))->weakKeys());
  for (Atom d : {strong, weak}) {
    Atom key = newObject(4);
    object(d)->setAtomProperty(key, integer(1));
    keep[4] = nullptr;
  }
  gc->collect(false);
  EXPECT_EQ(entries(strong), 1) << "a strong key keeps its object";
  EXPECT_EQ(entries(weak), 0) << "a weak key goes with its object";
}

}  // namespace
}  // namespace scripts_core::testing
