// Traits: slot layout and numbering, binding kinds and override rules, signature checks at resolution,
// deep hierarchies through the extra supertype list, and bindings rebuilt after the collector dropped them.
#include "vm/core/traits.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "object_model_fixture.h"
#include "vm/core/bounded_cache.h"

namespace korvex::testing {
namespace {

class TraitsTest : public ObjectModelTest {
 protected:
  Binding bindingOf(Traits* t, const char* name, uint32_t nsIndex = 1) {
    return t->findBinding(core->internStringLatin1(name), t->pool()->getNamespace(nsIndex));
  }
};

TEST_F(TraitsTest, SlotsArePackedFourByteThenReferencesThenDoubles) {
  BlockWriter w;
  uint32_t c = w.qname(1, "C");
  uint32_t tBool = w.qname(1, "Boolean"), tNum = w.qname(1, "Number"), tStr = w.qname(1, "String"),
           tInt = w.qname(1, "int");
  uint32_t a = w.qname(1, "a"), b = w.qname(1, "b"), s = w.qname(1, "s"), i = w.qname(1, "i"),
           any = w.qname(1, "x");
  uint32_t at = w.instance(c, 0, {},
                           {{kTraitSlot, a, 0, tBool},
                            {kTraitSlot, b, 0, tNum},
                            {kTraitSlot, s, 0, tStr},
                            {kTraitSlot, i, 0, tInt},
                            {kTraitSlot, any, 0, 0}});
  Traits* t = makeClass(makePool(w), at, "C", objectTraits);
  t->resolve(toplevel);
  TraitsBindings* tb = t->getTraitsBindings();
  struct Case {
    const char* name;
    uint32_t offset;
    SlotStorage kind;
  };
  for (const Case& k : {Case{"a", 32, kSlotBool32}, Case{"b", 56, kSlotDouble}, Case{"s", 40, kSlotString},
                        Case{"i", 36, kSlotInt32}, Case{"x", 48, kSlotAtom}}) {
    Binding bd = bindingOf(t, k.name);
    ASSERT_EQ(bindingKind(bd), kBindVar) << k.name;
    EXPECT_EQ(tb->slotOffset(bindingId(bd)), k.offset) << k.name;
    EXPECT_EQ(tb->slotStorage(bindingId(bd)), k.kind) << k.name;
  }
  EXPECT_EQ(tb->slotAreaSize() - objectTraits->getTraitsBindings()->slotAreaSize(), 32);
  EXPECT_EQ(t->instanceSize(), 64u);
  // Reference slots only are counted in the destroy bits: String at unit 2, * at unit 4.
  EXPECT_EQ(t->slotDestroyInfo(), uintptr_t(1 | 2 | (1 << (2 + 2)) | (1 << (2 + 4))));
}

TEST_F(TraitsTest, SlotIdGapBecomesAnUntypedSlotAfterTheReferenceSlots) {
  BlockWriter w;
  uint32_t c = w.qname(1, "C"), tStr = w.qname(1, "String"), tInt = w.qname(1, "int");
  uint32_t x = w.qname(1, "x"), y = w.qname(1, "y"), z = w.qname(1, "z");
  uint32_t at =
      w.instance(c, 0, {}, {{kTraitSlot, x, 1, tStr}, {kTraitSlot, y, 3, tInt}, {kTraitSlot, z, 0, tStr}});
  Traits* t = makeClass(makePool(w), at, "C", objectTraits);
  core->options().verboseFlags = kVerboseTraits;
  std::string out = console([&] { t->resolve(toplevel); });
  core->options().verboseFlags = 0;
  EXPECT_NE(out.find("WARNING: slot 2 on C not defined by compiler.  Using *\n"), std::string::npos);
  TraitsBindings* tb = t->getTraitsBindings();
  ASSERT_EQ(tb->slotCount(), 4u);
  EXPECT_EQ(bindingId(bindingOf(t, "z")), 3u);
  EXPECT_EQ(tb->slotType(1), nullptr);
  EXPECT_EQ(tb->slotStorage(1), kSlotAtom);
  EXPECT_EQ(tb->slotOffset(0), 40u);  // x
  EXPECT_EQ(tb->slotOffset(3), 48u);  // z
  EXPECT_EQ(tb->slotOffset(1), 56u);  // the gap, last of the references
}

TEST_F(TraitsTest, SlotIdsFromTheCompilerHoldOnlyWithinOnePool) {
  BlockWriter wa;
  uint32_t base = wa.qname(1, "Base"), tInt = wa.qname(1, "int");
  uint32_t p = wa.qname(1, "p"), q = wa.qname(1, "q");
  uint32_t at = wa.instance(base, 0, {}, {{kTraitSlot, p, 1, tInt}, {kTraitSlot, q, 2, tInt}});
  Traits* b = makeClass(makePool(wa), at, "Base", objectTraits);
  BlockWriter wb;
  uint32_t sub = wb.qname(1, "Sub"), r = wb.qname(1, "r"), tStr = wb.qname(1, "String");
  uint32_t at2 = wb.instance(sub, 0, {}, {{kTraitSlot, r, 1, tStr}});
  Traits* s = makeClass(makePool(wb), at2, "Sub", b);
  s->resolve(toplevel);
  EXPECT_EQ(bindingOf(s, "r"), makeBinding(2, kBindVar));
  EXPECT_EQ(s->getTraitsBindings()->slotCount(), 3u);
  // Inherited slots keep their places; the new one follows them.
  EXPECT_EQ(s->getTraitsBindings()->slotOffset(0), 32u);
  EXPECT_EQ(s->getTraitsBindings()->slotOffset(2), 40u);
}

TEST_F(TraitsTest, AccessorsShareOneBindingAndOverrideRulesHold) {
  BlockWriter w;
  uint32_t base = w.qname(1, "Base"), sub = w.qname(1, "Sub"), bad = w.qname(1, "Bad"), g = w.qname(1, "g"),
           v = w.qname(1, "v");
  uint32_t getInfo = w.methodInfo({}), setInfo = w.methodInfo({0}), body = w.body();
  // Base: a getter and setter g, a setter-only v. Sub: a getter v without override. Bad: the same, marked.
  uint32_t baseAt = w.instance(
      base, 0, {}, {{kTraitGetter, g, 0, 0, 0}, {kTraitSetter, g, 0, 0, 1}, {kTraitSetter, v, 0, 0, 2}});
  uint32_t subAt = w.instance(sub, base, {}, {{kTraitGetter, v, 0, 0, 3}});
  uint32_t badAt = w.instance(bad, base, {}, {{kTraitGetter, v, 0, 0, 4, kTraitAttrOverride}});
  PoolObject* pool = makePool(w);
  for (uint32_t info : {getInfo, setInfo, setInfo, getInfo, getInfo}) addMethod(pool, info, body);
  Traits* b = makeClass(pool, baseAt, "Base", objectTraits);
  Traits* s = makeClass(pool, subAt, "Sub", b);
  b->resolve(toplevel);
  EXPECT_EQ(bindingOf(b, "g"), makeBinding(0, kBindGetSet));
  EXPECT_EQ(bindingOf(b, "v"), makeBinding(2, kBindSet));
  s->resolve(toplevel);
  EXPECT_EQ(bindingOf(s, "v"), makeBinding(2, kBindGetSet));
  EXPECT_EQ(s->getTraitsBindings()->methodCount(), 4u);
  EXPECT_EQ(s->getTraitsBindings()->method(2), pool->getMethod(3));

  Traits* badTraits = makeClass(pool, badAt, "Bad", b);
  EXPECT_EQ(thrown([&] { badTraits->resolve(toplevel); }).first, 1053);
}

TEST_F(TraitsTest, OverrideSignaturesMustMatchExceptTheGeometryOptionalCase) {
  BlockWriter w;
  uint32_t tInt = w.qname(1, "int"), tStr = w.qname(1, "String"), f = w.qname(1, "f");
  uint32_t base = w.qname(1, "Base"), sub = w.qname(1, "Sub"), gbase = w.qname(2, "Shape"),
           gsub = w.qname(1, "Box");
  uint32_t fName = w.str("f");
  uint32_t fInt = w.methodInfo({tInt}, 0, 0, {}, fName), fStr = w.methodInfo({tStr}, 0, 0, {}, fName);
  uint32_t fOpt = w.methodInfo({tInt, tInt}, 0, 0x08, {{0, 0x03}}, fName), body = w.body();
  uint32_t baseAt = w.instance(base, 0, {}, {{kTraitMethod, f, 0, 0, 0}});
  uint32_t subAt = w.instance(sub, base, {}, {{kTraitMethod, f, 0, 0, 1, kTraitAttrOverride}});
  uint32_t gbaseAt = w.instance(gbase, 0, {}, {{kTraitMethod, f, 0, 0, 2}});
  uint32_t gsubAt = w.instance(gsub, gbase, {}, {{kTraitMethod, f, 0, 0, 3, kTraitAttrOverride}});
  uint32_t osubAt = w.instance(sub, base, {}, {{kTraitMethod, f, 0, 0, 4, kTraitAttrOverride}});
  PoolObject* pool = makePool(w);
  for (uint32_t info : {fInt, fStr, fInt, fOpt, fOpt})
    addMethod(pool, info, body, nullptr, info == fOpt ? 0x08 : 0);

  Traits* b = makeClass(pool, baseAt, "Base", objectTraits);
  Traits* s = makeClass(pool, subAt, "Sub", b);
  std::pair<int32_t, std::string> r;
  std::string out = console([&] { r = thrown([&] { s->resolve(toplevel); }); });
  EXPECT_EQ(r.first, 1053);
  EXPECT_NE(out.find("\nparam 1 incompatible\n   virt int Base/f\n   over String Sub/f\n"), std::string::npos)
      << out;

  // Outside the geometry package, added optional parameters fail; inside it, they pass.
  Traits* other = makeClass(pool, osubAt, "Sub", b);
  out = console([&] { r = thrown([&] { other->resolve(toplevel); }); });
  EXPECT_EQ(r.first, 1053);
  EXPECT_NE(out.find("param count mismatch"), std::string::npos);
  Traits* gb = makeClass(pool, gbaseAt, "Shape", objectTraits, 2);
  Traits* gs = makeClass(pool, gsubAt, "Box", gb);
  out = console([&] { r = thrown([&] { gs->resolve(toplevel); }); });
  EXPECT_EQ(r.first, -1) << r.second << out;
  EXPECT_TRUE(gs->isResolved());
  EXPECT_NE(out.find("param count mismatch"), std::string::npos);
}

TEST_F(TraitsTest, ACatchScopeHasOneTypedVariable) {
  BlockWriter w;
  uint32_t tInt = w.qname(1, "int");
  uint32_t typeAt = w.pos();
  w.u30(tInt);
  PoolObject* pool = makePool(w);
  String* e = core->internStringLatin1("e");
  Traits* t = Traits::createCatchTraits(toplevel, pool, typeAt, e, core->publicNamespace());
  EXPECT_TRUE(t->isResolved());
  Binding b = t->findBinding(e, core->publicNamespace());
  ASSERT_EQ(b, makeBinding(0, kBindVar));
  EXPECT_EQ(t->getTraitsBindings()->slotOffset(0), 32u);
  EXPECT_EQ(t->getTraitsBindings()->slotStorage(0), kSlotInt32);
  EXPECT_EQ(t->bindingType(b), core->builtinTraits(kBuiltinInt));
}

TEST_F(TraitsTest, InterfaceMethodsBindThroughThePublicNameAndMissingOnesFail) {
  BlockWriter w;
  uint32_t itf = w.qname(3, "Shape"), c = w.qname(1, "Circle"), bad = w.qname(1, "Blob");
  uint32_t area = w.qname(3, "area"), publicArea = w.qname(1, "area");
  uint32_t info = w.methodInfo({}), body = w.body();
  uint32_t itfAt = w.instance(itf, 0, {}, {{kTraitMethod, area, 0, 0, 0}});
  uint32_t cAt = w.instance(c, 0, {itf}, {{kTraitMethod, publicArea, 0, 0, 1}});
  uint32_t badAt = w.instance(bad, 0, {itf}, {});
  PoolObject* pool = makePool(w);
  for (int i = 0; i < 2; i++) addMethod(pool, info, body);
  Traits* shape = makeClass(pool, itfAt, "Shape", nullptr, 3, kInterfaceTraits);
  Traits* circle = makeClass(pool, cAt, "Circle", objectTraits);
  EXPECT_TRUE(circle->subtypeof(shape));
  EXPECT_FALSE(objectTraits->subtypeof(shape));
  circle->resolve(toplevel);
  EXPECT_TRUE(shape->isResolved());
  Binding viaInterface = circle->findBinding(core->internStringLatin1("area"), pool->getNamespace(3));
  EXPECT_EQ(viaInterface, circle->findBinding(core->internStringLatin1("area"), core->publicNamespace()));
  EXPECT_EQ(bindingKind(viaInterface), kBindMethod);
  Traits* blob = makeClass(pool, badAt, "Blob", objectTraits);
  EXPECT_EQ(thrown([&] { blob->resolve(toplevel); }).first, 1053);
}

TEST_F(TraitsTest, MetadataPositionsAreFoundAlongTheChain) {
  BlockWriter w;
  uint32_t base = w.qname(1, "Base"), sub = w.qname(1, "Sub"), tInt = w.qname(1, "int");
  uint32_t x = w.qname(1, "x"), y = w.qname(1, "y"), f = w.qname(1, "f");
  uint32_t info = w.methodInfo({}), body = w.body();
  uint32_t baseAt =
      w.instance(base, 0, {}, {{kTraitSlot, x, 0, tInt, 0, kTraitAttrMetadata}, {kTraitSlot, y, 0, tInt}});
  uint32_t subAt = w.instance(sub, base, {}, {{kTraitMethod, f, 0, 0, 0, kTraitAttrMetadata}});
  PoolObject* pool = makePool(w);
  addMethod(pool, info, body);
  Traits* b = makeClass(pool, baseAt, "Base", objectTraits);
  Traits* s = makeClass(pool, subAt, "Sub", b);
  s->resolve(toplevel);
  TraitsMetadata* md = s->getTraitsMetadata();
  PoolObject* owner = nullptr;
  EXPECT_EQ(md->slotMetadata(0, &owner), w.metadataPositions[0]);
  EXPECT_EQ(owner, pool);
  EXPECT_EQ(md->slotMetadata(1, nullptr), TraitsMetadata::kNoPosition);
  EXPECT_EQ(md->methodMetadata(0, nullptr), w.metadataPositions[1]);
  EXPECT_EQ(s->getTraitsMetadata(), md);
}

TEST_F(TraitsTest, TheNinthLevelIsFoundThroughTheExtraSupertypes) {
  BlockWriter w;
  PoolObject* pool = makePool(w);
  std::vector<Traits*> chain;
  Traits* base = nullptr;
  for (int i = 0; i < 10; i++) {
    base = Traits::create(pool, base, 32, 0, Traits::kNoPosition, kInstanceTraits);
    chain.push_back(base);
    keep[20 + i] = base;
  }
  Traits* other = Traits::create(pool, chain[8], 32, 0, Traits::kNoPosition, kInstanceTraits);
  keep[30] = other;
  for (int i = 0; i < 10; i++) EXPECT_TRUE(chain[9]->subtypeof(chain[i])) << i;
  EXPECT_EQ(chain[9]->subtypeCache(), chain[8]);
  EXPECT_FALSE(chain[8]->subtypeof(chain[9]));
  EXPECT_FALSE(other->subtypeof(chain[9]));
  EXPECT_FALSE(chain[9]->subtypeof(other));
  EXPECT_TRUE(other->subtypeof(chain[8]));
  EXPECT_TRUE(chain[9]->subtypeof(chain[9]));
}

TEST_F(TraitsTest, BindingsRebuiltAfterACollectionEqualTheFirstBuild) {
  BlockWriter w;
  uint32_t c = w.qname(1, "C"), tInt = w.qname(1, "int"), tStr = w.qname(1, "String"),
           tNum = w.qname(1, "Number");
  uint32_t names[] = {w.qname(1, "a"), w.qname(1, "b"), w.qname(1, "m"), w.qname(1, "g"), w.qname(1, "k")};
  uint32_t info = w.methodInfo({tInt}, tStr), getter = w.methodInfo({}), body = w.body();
  uint32_t at = w.instance(c, 0, {},
                           {{kTraitSlot, names[0], 0, tInt},
                            {kTraitConst, names[1], 0, tNum},
                            {kTraitMethod, names[2], 0, 0, 0},
                            {kTraitGetter, names[3], 0, 0, 1},
                            {kTraitSlot, names[4], 0, tStr}});
  PoolObject* pool = makePool(w);
  addMethod(pool, info, body);
  addMethod(pool, getter, body);
  Traits* t = makeClass(pool, at, "C", objectTraits);
  t->resolve(toplevel);
  using Entry = std::tuple<String*, Namespace*, uintptr_t>;
  auto snapshot = [&] {
    TraitsBindings* tb = t->getTraitsBindings();
    std::set<Entry> entries;
    for (uint32_t i = tb->table()->nextIndex(0); i; i = tb->table()->nextIndex(i)) {
      const MultinameQuad& q = tb->table()->at(i - 1);
      entries.insert({q.name, q.ns, q.value});
    }
    std::vector<uint64_t> slots;
    for (uint32_t i = 0; i < tb->slotCount(); i++)
      slots.push_back((uint64_t(tb->slot(i).offsetAndKind) << 32) ^
                      reinterpret_cast<uintptr_t>(tb->slotType(i)));
    for (uint32_t i = 0; i < tb->methodCount(); i++)
      slots.push_back(reinterpret_cast<uintptr_t>(tb->method(i)));
    return std::make_tuple(entries, slots, tb->slotAreaSize(), tb->methodCount());
  };
  auto first = snapshot();
  ASSERT_EQ(std::get<0>(first).size(), 5u);
  core->bindingsCache()->flush();
  gc->collect(false, false);
  gc->collect(false, false);
  ASSERT_EQ(t->cachedBindings(), nullptr);
  EXPECT_EQ(snapshot(), first);
}

// Caches keyed by the address of a traits (the interpreter's bindings) hold their entries only within one
// binding epoch: a traits that goes away ends the epoch, since a new traits may be given its address.
TEST_F(TraitsTest, ATraitsThatGoesAwayEndsTheBindingEpoch) {
  BlockWriter w;
  uint32_t at = w.instance(w.qname(1, "C"), 0, {}, {{kTraitSlot, w.qname(1, "a"), 0, 0}});
  PoolObject* pool = makePool(w);
  makeClass(pool, at, "C", objectTraits)->resolve(toplevel);
  gc->collect(false, false);
  uint64_t epoch = currentBindingEpoch();
  gc->collect(false, false);
  EXPECT_EQ(currentBindingEpoch(), epoch) << "nothing went away";
  // A second traits of the same record that nothing holds.
  Traits::create(pool, objectTraits, 32, 0, at, kInstanceTraits);
  gc->collect(false, false);
  gc->collect(false, false);
  EXPECT_GT(currentBindingEpoch(), epoch);
}

}  // namespace
}  // namespace korvex::testing
