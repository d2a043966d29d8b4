// The builtin library's script initialisers on a booted core: every class bound in its script's slot with
// its base and scope, each script's other definitions in its own global object, the constants of the entry
// script and of the classes (bound again through the initialising write, so only their initialiser may
// store them), the names of the vexil.errors prototypes, and the builtin method flag on every method the
// library's classes and scripts run.
#include <cmath>
#include <string>
#include <vector>

#include "scripts/core/script_init.h"
#include "tests/scripts/core/builtin_world.h"
#include "vm/core/method_info.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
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
  // The script whose global object o is, -1 for none.
  int32_t scriptOf(Atom o) {
    korvex::PoolObject* pool = core->builtinPool();
    for (uint32_t n = 0; n < pool->scriptCount(); n++)
      if (korvex::isObject(o) && object(o)->traits() == pool->getScriptTraits(n)) return int32_t(n);
    return -1;
  }
};

// Script number -> the classes its initialiser creates.
const std::vector<std::vector<int32_t>> kScriptClasses = {
    {},
    {},
    {16},
    {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31},
    {33},
    {34},
    {35, 36},
    {37, 38, 39},
    {40},
    {41},
    {42},
    {43},
    {44},
    {45},
    {46},
    {47},
    {48, 49},
    {50},
    {51, 52, 53, 54},
    {55},
    {56},
    {0, 1, 2, 15, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
};

TEST_F(ScriptInitTest, EveryClassIsCreatedByItsScriptOverItsBases) {
  ASSERT_EQ(kScriptClasses.size(), core->builtinPool()->scriptCount());
  // The initialisers create the classes in the order of the generated table.
  std::vector<std::vector<int32_t>> created(kScriptClasses.size());
  for (const ids::ScriptClassEntry* e = ids::kScriptClasses; e->script >= 0; e++)
    created[size_t(e->script)].push_back(e->classIndex);
  EXPECT_EQ(created, kScriptClasses);
  for (size_t script = 0; script < kScriptClasses.size(); script++) {
    for (int32_t i : kScriptClasses[script]) {
      SCOPED_TRACE("class " + std::to_string(i) + " of script " + std::to_string(script));
      korvex::ClassClosure* c = classAt(uint32_t(i));
      ASSERT_NE(c, nullptr);
      // The class's scope: its script's global object, then the class objects from Object down to its base
      // (interfaces and Object: the global object alone).
      korvex::ScopeChain* scope = c->vtable()->init()->scope();
      std::vector<korvex::Traits*> bases;
      for (korvex::Traits* b = c->ivtable()->traits()->base(); b; b = b->base())
        bases.insert(bases.begin(), b);
      ASSERT_EQ(scope->size(), int32_t(bases.size()) + 1);
      EXPECT_EQ(scriptOf(scope->getScope(0)), int32_t(script));
      for (size_t k = 0; k < bases.size(); k++) {
        korvex::ClassClosure* outer = object(scope->getScope(int32_t(k) + 1))->asClassClosure();
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->ivtable()->traits(), bases[k]);
      }
    }
  }
}

TEST_F(ScriptInitTest, EachScriptDefinesItsOtherGlobals) {
  struct Case {
    int32_t script;
    const char* package;
    const char* name;
  } cases[] = {
      {0, "vexil.net", "registerClassAlias"},
      {0, "vexil.net", "getClassByAlias"},
      {10, "vexil.utils", "vexil_proxy"},
      {16, "avm2.intrinsics.memory", "mfence"},
      {16, "avm2.intrinsics.memory", "casi32"},
      {21, "", "AS3"},
      {21, "", "isNaN"},
      {21, "", "NaN"},
      {21, "korvex", "describeType"},
      {21, "korvex", "VEXIL10_FLAGS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvex::Namespace* ns = packageNs(c.package);
    EXPECT_EQ(scriptOf(korvex::findDefinition(entryEnv(), qname(c.name, ns))->toAtom()), c.script);
    EXPECT_NE(global(c.name, ns), korvex::kUndefinedAtom);
  }
  // Script 10 binds the proxy namespace before Proxy, whose members live in it.
  Atom proxy = global("vexil_proxy", packageNs("vexil.utils"));
  ASSERT_TRUE(korvex::isNamespace(proxy));
  EXPECT_EQ(text(proxy), "http://tarro.org/2006/actionscript/vexil/proxy");
}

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

// Class initialisers store their constants and bind each once more through the initialising write.
TEST_F(ScriptInitTest, ClassConstantsAreBoundAgainOnlyByTheirInitialisers) {
  struct Case {
    uint32_t classIndex;
    const char* name;
    const char* value;
  } cases[] = {
      {ids::kClass_Object, "length", "1"},
      {ids::kClass_Class, "length", "1"},
      {ids::kClass_Function, "length", "1"},
      {ids::kClass_Math, "PI", "3.141592653589793"},
      {ids::kClass_Math, "SQRT1_2", "0.7071067811865476"},
      {ids::kClass_Number, "MAX_VALUE", "1.79769313486231e+308"},
      {ids::kClass_Number, "NEGATIVE_INFINITY", "-Infinity"},
      {ids::kClass_Number, "E", "2.718281828459045"},
      {ids::kClass_int_, "MIN_VALUE", "-2147483648"},
      {ids::kClass_uint, "MAX_VALUE", "4294967295"},
      {ids::kClass_Boolean, "length", "1"},
      {ids::kClass_Namespace, "length", "2"},
      {ids::kClass_Error, "length", "1"},
      {ids::kClass_TypeError, "length", "1"},
      {ids::kClass_ObjectEncoding, "AMF0", "0"},
      {ids::kClass_ObjectEncoding, "DEFAULT", "3"},
      {ids::kClass_CompressionAlgorithm, "LZMA", "lzma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Atom klass = cls(c.classIndex)->toAtom();
    EXPECT_EQ(text(get(klass, c.name)), c.value);
    EXPECT_EQ(errorOf([&] { set(klass, c.name, integer(7)); }), 1074);
    EXPECT_EQ(text(get(klass, c.name)), c.value);
  }
  // Binding them again from any method but the class's own initialiser is refused the same way.
  for (uint32_t i : {ids::kClass_Object, ids::kClass_Math, ids::kClass_Number, ids::kClass_ObjectEncoding}) {
    EXPECT_EQ(errorOf([&] {
                korvex::MethodFrame frame(core.get(), entryEnv());
                rebindClassConstants(&frame, cls(i), int32_t(i));
              }),
              1074)
        << i;
  }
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
