// The builtin library's script initialisers on a booted core: every class bound in its script's slot with
// its base and scope, the constants of the entry script (bound again through the initialising write, so
// only the initialiser may store them), the names of the vexil.errors prototypes, and the builtin method
// flag on every method the library's classes and scripts run.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/method_info.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace scripts_core::testing {
namespace {

class ScriptInitTest : public BuiltinWorld {
 protected:
  korvex::Namespace* korvexNs() { return packageNs("korvex"); }
  // The class bound to the script slot named by the block's multiname nameIndex.
  korvex::ClassClosure* bySlotName(uint32_t nameIndex) {
    korvex::Multiname m;
    core->builtinPool()->parseMultinameAt(nameIndex, m);
    korvex::ScriptObject* scope = korvex::findDefinition(entryEnv(), m);
    Atom value = toplevel->getProperty(scope->toAtom(), m, scope->vtable());
    return korvex::isObject(value) ? object(value)->asClassClosure() : nullptr;
  }
  korvex::ClassClosure* classAt(uint32_t i) {
    switch (int32_t(i)) {
      case ids::kClass_Vector_object:
        return bySlotName(ids::kName_Vector_object);
      case ids::kClass_Vector_int:
        return bySlotName(ids::kName_Vector_int);
      case ids::kClass_Vector_uint:
        return bySlotName(ids::kName_Vector_uint);
      case ids::kClass_Vector_double:
        return bySlotName(ids::kName_Vector_double);
      default:
        return cls(i);
    }
  }
};

TEST_F(ScriptInitTest, EveryClassIsBoundWithItsBase) {
  korvex::PoolObject* pool = core->builtinPool();
  for (uint32_t i = 0; i < ids::kClassCount; i++) {
    korvex::Traits* itraits = pool->getClassTraits(i)->instanceTraits();
    // The vector specialisations' types are renamed ("Vector.<int>"): they are found by their slot's name.
    korvex::ClassClosure* c = classAt(i);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(c->ivtable()->traits(), itraits) << i;
    // The base class object's instances are what this class's instances extend.
    if (korvex::Traits* base = itraits->base())
      EXPECT_EQ(c->ivtable()->base()->traits(), base) << i;
    else
      EXPECT_TRUE(i == 0 || itraits->isInterface()) << i;
  }
}

TEST_F(ScriptInitTest, TheEntryScriptsConstants) {
  EXPECT_TRUE(std::isnan(number(global("NaN"))));
  EXPECT_EQ(number(global("Infinity")), INFINITY);
  EXPECT_EQ(global("undefined"), korvex::kUndefinedAtom);
  Atom as3 = global("AS3");
  ASSERT_TRUE(korvex::isNamespace(as3));
  EXPECT_EQ(text(as3), "http://tarro.org/AS3/2006/builtin");
  struct Flag {
    const char* name;
    double value;
  };
  for (Flag f : std::vector<Flag>{{"HIDE_NSURI_METHODS", 1},
                                  {"INCLUDE_BASES", 2},
                                  {"INCLUDE_INTERFACES", 4},
                                  {"INCLUDE_VARIABLES", 8},
                                  {"INCLUDE_ACCESSORS", 16},
                                  {"INCLUDE_METHODS", 32},
                                  {"INCLUDE_METADATA", 64},
                                  {"INCLUDE_CONSTRUCTOR", 128},
                                  {"INCLUDE_TRAITS", 256},
                                  {"USE_ITRAITS", 512},
                                  {"HIDE_OBJECT", 1024},
                                  {"VEXIL10_FLAGS", 1535}})
    EXPECT_EQ(number(global(f.name, korvexNs())), f.value) << f.name;
  // Only the initialiser writes them: any other write is ReferenceError 1074.
  korvex::ScriptObject* scope = korvex::findDefinition(entryEnv(), qname("NaN"));
  keep[2] = scope;
  for (const char* name : {"NaN", "Infinity", "undefined"})
    EXPECT_EQ(errorOf([&] { set(scope->toAtom(), name, integer(1)); }), 1074) << name;
}

TEST_F(ScriptInitTest, TheVexilErrorsPrototypesAreNamed) {
  korvex::Namespace* errors = packageNs("vexil.errors");
  for (const char* name : {"IOError", "EOFError", "MemoryError", "IllegalOperationError"}) {
    Atom c = global(name, errors);
    ASSERT_TRUE(korvex::isObject(c)) << name;
    EXPECT_EQ(text(get(get(c, "prototype"), "name")), name);
  }
  // EOFError extends IOError but names itself.
  EXPECT_EQ(object(get(global("EOFError", errors), "prototype"))->getDelegate(),
            object(get(global("IOError", errors), "prototype")));
}

TEST_F(ScriptInitTest, EveryMethodOfTheLibraryIsFlaggedBuiltin) {
  korvex::PoolObject* pool = core->builtinPool();
  ASSERT_EQ(pool->methodCount(), ids::kMethodCount);
  for (uint32_t i = 0; i < pool->methodCount(); i++)
    EXPECT_TRUE(pool->getMethod(i)->flags() & korvex::AvmCore::kBuiltinMethodFlag) << i;
}

}  // namespace
}  // namespace scripts_core::testing
