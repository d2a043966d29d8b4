// The table-driven creation of a script's classes, run by the generated initialisers of a library over the
// builtin one: the classes of a script in their order with the observer told of each, an interface without
// any lookup, a base from the same script as the very class object that script defined, a throwing static
// initialiser that leaves none of its script's classes and a rerun that makes new ones, a base whose script
// is still running (TypeError 1009, the rest of that script never runs), an undefined name (1065), cores
// with their own caches and class objects, and a generated clone body.
#include "vm/exec/shared_bodies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptinit/scriptinit_ids.h"
#include "scriptinit/scriptinit_natives.h"
#include "tests/scripts/core/builtin_world.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/library_initializer.h"
#include "vm/exec/pool_env.h"

namespace {

namespace si = scriptinit_ids;
using korvex::Atom;

bool gThrowerThrows = false;
bool gLoopLooksUpLater = false;

}  // namespace

void scriptinit::compiled::Thrower_classInit(korvex::ClassClosure*, korvex::MethodEnv* env) {
  if (gThrowerThrows) env->toplevel()->throwTypeError(korvex::kConstructOfNonFunctionError);
}

void scriptinit::compiled::Loop_classInit(korvex::ClassClosure*, korvex::MethodEnv* env) {
  if (!gLoopLooksUpLater) return;
  korvex::Multiname later;
  env->method()->pool()->parseMultinameAt(si::kName_Later, later);
  korvex::findDefinition(env, later);
}

namespace scripts_core::testing {
namespace {

// The library loaded under a core's toplevel as a native library is: its block parsed in a domain over
// the builtin one, its scripts prepared in a pool environment of their own.
struct LoadedLibrary {
  korvex::PoolEnv* poolEnv = nullptr;
  korvex::MethodEnv* entry = nullptr;

  void load(korvex::AvmCore* core, korvex::Toplevel* toplevel) {
    korvex::Domain* domain = korvex::Domain::create(core, core->builtinDomain());
    korvex::DomainDefinitions definitions(domain);
    korvex::LibraryInitializer init(core, nullptr, &scriptinit::record, si::kMethodCount, si::kClassCount);
    init.bindClassTable(scriptinit::classManifest);
    init.bindMethodTable(scriptinit::nativeMethods);
    korvex::PoolObject* pool = init.parseLibrary(&definitions);
    korvex::DomainEnv* domainEnv =
        korvex::DomainEnv::create(core, domain, korvex::builtinDomainEnv(toplevel));
    domainEnv->setToplevel(toplevel);
    poolEnv = korvex::PoolEnv::create(pool, nullptr, domainEnv);
    entry = korvex::prepareScripts(core, toplevel, poolEnv);
  }
  korvex::BindingCache* cache() const { return poolEnv->bindingCache(); }
  uint32_t filledEntries() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < cache()->count(); i++) n += cache()->get(i) != nullptr;
    return n;
  }
};

class ScriptClassesTest : public BuiltinWorld {
 protected:
  void SetUp() override {
    gThrowerThrows = gLoopLooksUpLater = false;
    BuiltinWorld::SetUp();
    library.load(core.get(), toplevel);
    keep[2] = library.poolEnv;
    keep[3] = library.entry;
    korvex::setScriptClassObserver(core.get(), &observe, this);
  }
  static void observe(void* context, korvex::ClassClosure* created) {
    auto* self = static_cast<ScriptClassesTest*>(context);
    self->created.push_back(self->text(created->ivtable()->traits()->name()->toAtom()));
    self->objects.push_back(created);
    self->keep[8 + self->objects.size() % 8] = created;
  }

  // The class a name of the library binds to, its script run first when it has not.
  korvex::ClassClosure* defined(const char* name) {
    korvex::Multiname m = qname(name, packageNs("scriptinit"));
    korvex::ScriptObject* global = korvex::findDefinition(library.entry, m);
    Atom value = toplevel->getProperty(global->toAtom(), m, global->vtable());
    return korvex::isObject(value) && !korvex::isNull(value) ? object(value)->asClassClosure() : nullptr;
  }

  LoadedLibrary library;
  std::vector<std::string> created;
  // The created class objects (the last eight kept alive).
  std::vector<korvex::ClassClosure*> objects;
};

TEST_F(ScriptClassesTest, AScriptCreatesItsClassesInOrderOnTheLookupOfAnyOfThem) {
  korvex::ClassClosure* third = defined("Third");
  EXPECT_EQ(created, (std::vector<std::string>{"First", "Second", "Third"}));
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[2], third);
  EXPECT_EQ(defined("First"), objects[0]);
  EXPECT_EQ(created.size(), 3u);  // the script ran once
  // Second's base is the very First its script defined, not one looked up apart.
  EXPECT_EQ(objects[1]->ivtable()->base(), objects[0]->ivtable());
  EXPECT_EQ(third->ivtable()->base(), cls(ids::kClass_Object)->ivtable());
}

TEST_F(ScriptClassesTest, AnInterfaceIsCreatedWithoutAnyLookup) {
  ASSERT_NE(defined("IShape"), nullptr);
  EXPECT_EQ(created, (std::vector<std::string>{"IShape"}));
  EXPECT_EQ(library.filledEntries(), 0u);
  // A class of Object alone looks Object up, and the cache keeps the builtin script's global object.
  defined("Steady");
  EXPECT_EQ(library.filledEntries(), 1u);
}

TEST_F(ScriptClassesTest, AThrowingStaticInitialiserLeavesNoneOfItsScriptsClassesAndTheNextLookupRerunsIt) {
  gThrowerThrows = true;
  EXPECT_EQ(errorOf([&] { defined("Steady"); }), korvex::kConstructOfNonFunctionError);
  EXPECT_EQ(created, std::vector<std::string>{"Steady"});  // Thrower never finished its creation
  gThrowerThrows = false;
  korvex::ClassClosure* steady = defined("Steady");
  EXPECT_EQ(created, (std::vector<std::string>{"Steady", "Steady", "Thrower"}));
  EXPECT_EQ(steady, objects[1]);
  EXPECT_NE(steady, objects[0]);
  EXPECT_EQ(defined("Thrower"), objects[2]);
}

TEST_F(ScriptClassesTest, ABaseWhoseScriptIsStillRunningIsANullReference) {
  gLoopLooksUpLater = true;
  // Loop's static initialiser looks Later up while Loop is not defined yet: Later's script stops at its
  // base, before Later and After exist.
  EXPECT_EQ(errorOf([&] { defined("Loop"); }), korvex::kConvertNullToObjectError);
  EXPECT_EQ(created, std::vector<std::string>{});
  // Both scripts failed: the next lookup runs them again, and the cached global object of Loop's failed
  // run is not taken for the new one.
  gLoopLooksUpLater = false;
  ASSERT_NE(defined("Later"), nullptr);
  EXPECT_EQ(created, (std::vector<std::string>{"Loop", "Later", "After"}));
  EXPECT_EQ(objects[1]->ivtable()->base(), defined("Loop")->ivtable());
}

TEST_F(ScriptClassesTest, AnUndefinedNameOfTheChainIsReferenceError1065) {
  const korvex::SharedOperand ops[] = {{korvex::SharedOperandKind::kClass, uint32_t(si::kClass_Third)},
                                       {korvex::SharedOperandKind::kInt, 0},
                                       {korvex::SharedOperandKind::kInt, si::kName_Third},
                                       {korvex::SharedOperandKind::kInt, 1},
                                       {korvex::SharedOperandKind::kInt, si::kName_Third_note}};
  korvex::SharedBody body{korvex::SharedRoutine::kScriptInit, 5, ops};
  korvex::ScriptObject* global =
      korvex::findDefinition(library.entry, qname("IShape", packageNs("scriptinit")));
  korvex::MethodFrame frame(core.get(), library.entry);
  EXPECT_EQ(errorOf([&] { korvex::createScriptClasses(&frame, library.entry, global, body); }), 1065);
  EXPECT_EQ(created, std::vector<std::string>{"IShape"});
  // A record that does not fit the routine is a corrupt block.
  korvex::SharedBody cut{korvex::SharedRoutine::kScriptInit, 4, ops};
  EXPECT_EQ(errorOf([&] { korvex::createScriptClasses(&frame, library.entry, global, cut); }),
            korvex::kCorruptABCError);
}

// The generated shared bodies of a class's members: the constructor's stores, then a copy constructed by
// the class's index with the fields' values.
TEST_F(ScriptClassesTest, ACloneConstructsTheClassByItsIndexWithTheFieldsValues) {
  korvex::ClassClosure* pair = defined("Pair");
  Atom original = construct(pair, {integer(3), str("x")});
  keep[4] = object(original);
  EXPECT_EQ(get(original, "first"), integer(3));
  EXPECT_EQ(text(get(original, "second")), "x");
  Atom copy = call(original, "copy");
  ASSERT_TRUE(pair->isType(copy));
  EXPECT_NE(copy, original);
  EXPECT_EQ(get(copy, "first"), integer(3));
  EXPECT_EQ(text(get(copy, "second")), "x");
  // The constructor's own argument checks hold: more than two is ArgumentError 1063.
  EXPECT_EQ(errorOf([&] { construct(pair, {integer(1), str("y"), integer(2)}); }), 1063);
}

TEST_F(ScriptClassesTest, EachCoreHasItsOwnCacheAndClassObjects) {
  LibraryCore other(gc.get(), 0);
  std::string failure;
  try {
    other.setStackLimit(korvex::AvmCore::threadStackLimit(64 * 1024));
    other.setupBuiltins(scripts_core::builtinLibrary(), 0);
    other.toplevel = other.initToplevel(nullptr);
    keep[5] = other.toplevel;
    LoadedLibrary second;
    second.load(&other, other.toplevel);
    keep[6] = second.poolEnv;
    keep[7] = second.entry;

    korvex::ClassClosure* first = defined("First");
    EXPECT_EQ(second.filledEntries(), 0u);
    // The other core's own names.
    korvex::Multiname m(other.internNamespace(other.newPublicNamespace(other.internStringLatin1("scriptinit"),
                                                                       korvex::kPublicNamespace)),
                        other.internStringLatin1("First"));
    korvex::ScriptObject* global = korvex::findDefinition(second.entry, m);
    Atom otherFirst = other.toplevel->getProperty(global->toAtom(), m, global->vtable());
    EXPECT_NE(otherFirst, first->toAtom());
    EXPECT_NE(second.filledEntries(), 0u);
    // Object's entry (the first class's chain) holds each core's own builtin global object.
    uint32_t objectName = scriptinit::scriptClasses[0].operands[4].value;
    ASSERT_NE(second.cache()->get(objectName), nullptr);
    EXPECT_NE(second.cache()->get(objectName), library.cache()->get(objectName));
    // The observer is the first core's only.
    EXPECT_EQ(created, (std::vector<std::string>{"First", "Second", "Third"}));
  } catch (const korvex::ScriptThrow& t) {
    failure = text(t.exception->value());
  }
  EXPECT_EQ(failure, "");
  keep[5] = keep[6] = keep[7] = nullptr;  // the other core goes first
}

}  // namespace
}  // namespace scripts_core::testing
