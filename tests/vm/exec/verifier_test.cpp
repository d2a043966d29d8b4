// The verifier over the assembled fixtures of verify/cases.abcasm: which methods verify, which fail and with
// which error, the blocks and the handler table a verification leaves, the type lattice of the state merge.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/scope_chain.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/verifier.h"

namespace korvex::testing {
namespace {

std::string console;
void captureConsole(const char* text) {
  console += text;
}

std::vector<uint8_t> readBlock(const std::string& name) {
  std::ifstream in(std::string(VERIFY_FIXTURES) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VerifierTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    console.clear();
    setConsoleOutputHook(captureConsole);
    std::vector<uint8_t> block = readBlock("cases.abc");
    ASSERT_FALSE(block.empty());
    pool = decode(block);
    std::vector<Traits*> types;
    for (uint32_t i = 0; i < pool->classCount(); i++)
      types.push_back(pool->getClassTraits(i)->instanceTraits());
    assignBuiltinTypes(core.get(), types.data(), uint32_t(types.size()));
    createSingletonTraits(core.get(), pool, toplevel);
    // The first script's methods run in its global scope; the second script's traits have no scope yet.
    Traits* global = pool->getScriptTraits(0);
    global->setDeclaringScope(
        ScopeDescription::create(gc.get(), global, nullptr, nullptr, nullptr, 0, global, nullptr));
  }
  void TearDown() override {
    setConsoleOutputHook(nullptr);
    LoaderTest::TearDown();
  }

  // A method trait of either script, by name.
  MethodInfo* method(const char* name) {
    for (uint32_t i = 0; i < pool->scriptCount(); i++) {
      pool->getScriptTraits(i)->resolve(toplevel);
      TraitsBindings* tb = pool->getScriptTraits(i)->getTraitsBindings(toplevel);
      Binding b = tb->findBinding(core->internStringLatin1(name), core->publicNamespace());
      if (bindingKind(b) == kBindMethod) return tb->method(bindingId(b));
    }
    ADD_FAILURE() << "no method " << name;
    return nullptr;
  }
  Traits* type(const char* name) {
    String* n = core->internStringLatin1(name);
    for (uint32_t i = 0; i < pool->classCount(); i++)
      if (pool->getClassTraits(i)->instanceTraits()->name() == n)
        return pool->getClassTraits(i)->instanceTraits();
    return nullptr;
  }

  // The error id the verification of m throws, or -1 when it verifies.
  int32_t verify(MethodInfo* m, int32_t* blocks = nullptr) {
    return errorOf([&] {
      m->resolveSignature(toplevel);
      Verifier verifier(m, m->getMethodSignature(), toplevel, nullptr);
      NullVerifyWriter none;
      verifier.verify(&none);
      if (blocks) *blocks = verifier.blockStateCount();
    });
  }

  PoolObject* pool = nullptr;
};

struct Case {
  const char* method;
  int32_t error;  // -1: verifies
};

TEST_F(VerifierTest, MethodsVerifyOrFailWithTheirError) {
  const Case cases[] = {
      {"lone_returnvoid", -1},
      {"ends_in_pushnull", 1020},
      {"empty_code", 1020},
      {"backward_jump_without_label", 1021},
      {"backward_jump_to_label", -1},
      {"forward_branch_requeues", -1},
      {"branch_into_an_instruction", 1021},
      {"handler_from_after_to", 1054},
      {"handler_target_at_code_length", 1054},
      {"handler_without_stack_room", 1023},
      {"handler_with_catch_scope", -1},
      {"lookupswitch_on_int", -1},
      {"lookupswitch_on_number", 1058},
      {"getlocal_past_locals", 1025},
      {"frame_figures_past_int32", 1107},
      {"hasnext2_same_register", 1124},
      {"hasnext2_untyped_index", 1058},
      {"with_scope_meets_plain_scope", 1068},
      {"stack_depths_differ", 1030},
      {"stack_underflow", 1024},
      {"illegal_opcode", 1011},
      {"truncated_instruction", 1012},
      {"pushshort_wide_operand", -1},
      {"getlocal_wide_operand", 1107},
      {"pushstring_index_zero", 1032},
      {"newcatch_without_handlers", 1113},
      {"scope_underflow", 1018},
      {"getscopeobject_past_depth", 1019},
      {"callmethod_refused", 1051},
      {"finds_names_outward", -1},
      {"unscoped", 1101},
  };
  for (const Case& c : cases) {
    MethodInfo* m = method(c.method);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(verify(m), c.error) << c.method;
  }
}

TEST_F(VerifierTest, FindPropertyNeedsSomeScope) {
  // The second script's initializer: its own type has no scope and it pushed none.
  EXPECT_EQ(verify(pool->getScriptTraits(1)->init()), 1013);
}

TEST_F(VerifierTest, LoneReturnvoidRecordsNoBlocks) {
  int32_t blocks = -1;
  EXPECT_EQ(verify(method("lone_returnvoid"), &blocks), -1);
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(verify(method("backward_jump_to_label"), &blocks), -1);
  EXPECT_EQ(blocks, 1);
}

TEST_F(VerifierTest, ForwardBranchIntoAWalkedBlockQueuesItAgain) {
  core->options().verboseFlags = kVerboseVerify;
  EXPECT_EQ(verify(method("forward_branch_requeues")), -1);
  // jump (4 bytes), label, pushtrue, iftrue (4), returnvoid: the walked block starts at 11.
  EXPECT_NE(console.find("RE-QUEUE B11:"), std::string::npos) << console;
  EXPECT_NE(console.find("MERGE CURRENT 12:"), std::string::npos) << console;
}

TEST_F(VerifierTest, AFailureRerunsTheVerificationWithItsTrace) {
  EXPECT_EQ(verify(method("ends_in_pushnull")), 1020);
  EXPECT_NE(console.find("typecheck "), std::string::npos);
  console.clear();
  EXPECT_EQ(verify(method("lone_returnvoid")), -1);
  EXPECT_EQ(console, "");
}

// The rerun's trace of a method of 60,000 locals, which writes every local's type after each of its 41
// instructions (about 24 MB), stops once it has written 1 MiB.
TEST_F(VerifierTest, TheTraceOfAFailureStopsAtItsBudget) {
  EXPECT_EQ(verify(method("many_locals_fall_off_the_end")), 1020);
  EXPECT_NE(console.find("typecheck "), std::string::npos);
  EXPECT_LE(console.size(), (size_t{1} << 20) + 64);
  EXPECT_NE(console.find("verify trace cut: it passed 1 MiB\n"), std::string::npos);
}

TEST_F(VerifierTest, QuietVerificationTracesOnlyTheVerifyPass) {
  core->options().verboseFlags = kVerboseVerify;
  core->options().quietVerify = 1;
  EXPECT_EQ(verify(method("forward_branch_requeues")), -1);
  EXPECT_NE(console.find("typecheck "), std::string::npos) << console;
  EXPECT_NE(console.find("\nverify "), std::string::npos) << console;
  // The type-check pass's merges and re-queues are not written.
  EXPECT_EQ(console.find("RE-QUEUE"), std::string::npos) << console;
  EXPECT_EQ(console.find("MERGE"), std::string::npos) << console;
}

TEST_F(VerifierTest, HandlerTableKeepsTypesScopesAndOffsets) {
  MethodInfo* m = method("handler_with_catch_scope");
  ASSERT_EQ(verify(m), -1);
  ExceptionHandlerTable* table = m->exceptions();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count(), 1);
  const ExceptionHandlerTable::Entry& e = table->entry(0);
  EXPECT_EQ(e.type, type("Error"));
  ASSERT_NE(e.scope, nullptr);
  EXPECT_EQ(e.scope->posKind(), kCatchTraits);
  // getlocal0, pushscope, findpropstrict (2), pop, popscope | returnvoid | handler.
  EXPECT_EQ(e.from, 0);
  EXPECT_EQ(e.to, 6);
  EXPECT_EQ(e.target, 7);
  // A second verification keeps the table.
  ASSERT_EQ(verify(m), -1);
  EXPECT_EQ(m->exceptions(), table);
}

TEST_F(VerifierTest, TypeMergeFindsTheNearestCommonBase) {
  Traits* array = type("Array");
  Traits* myArray = type("MyArray");
  Traits* string = type("String");
  Traits* intT = type("int");
  Traits* nullT = core->builtinTraits(kBuiltinNull);
  ASSERT_TRUE(array && myArray && string && intT && nullT);
  struct {
    Traits* target;
    Traits* incoming;
    Traits* merged;
  } cases[] = {
      {array, array, array},   {myArray, array, array},   {array, myArray, array},   {string, intT, nullptr},
      {intT, string, nullptr}, {nullT, myArray, myArray}, {myArray, nullT, myArray}, {nullT, intT, nullptr},
      {intT, nullT, nullptr},  {nullptr, array, nullptr}, {array, nullptr, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(Verifier::mergeTypes(core.get(), c.target, c.incoming), c.merged);
}

TEST_F(VerifierTest, StateMergeJoinsTypesAndNotNullAndRefusesUnbalancedFrames) {
  MethodInfo* m = method("lone_returnvoid");
  m->resolveSignature(toplevel);
  Verifier verifier(m, m->getMethodSignature(), toplevel, nullptr);
  BlockState target(m, 4, 2, 2), current(m, 4, 2, 2);
  target.value(1) = FrameValue{type("MyArray"), true, false};
  current.value(1) = FrameValue{type("Array"), false, false};
  EXPECT_TRUE(verifier.mergeState(target, current));
  EXPECT_EQ(target.value(1).traits, type("Array"));
  EXPECT_FALSE(target.value(1).notNull);
  EXPECT_FALSE(verifier.mergeState(target, current));
  current.stackDepth = 1;
  EXPECT_EQ(errorOf([&] { verifier.mergeState(target, current); }), 1030);
  current.stackDepth = 0;
  current.scopeDepth = 1;
  EXPECT_EQ(errorOf([&] { verifier.mergeState(target, current); }), 1031);
}

TEST_F(VerifierTest, StateTextMarksKnownNotNullReferences) {
  MethodInfo* m = method("lone_returnvoid");
  m->resolveSignature(toplevel);
  Verifier verifier(m, m->getMethodSignature(), toplevel, nullptr);
  BlockState s(m, 4, 2, 3);
  s.value(0) = FrameValue{type("int"), true, false};
  s.value(1) = FrameValue{type("String"), true, false};
  s.scopeDepth = 1;
  s.value(2) = FrameValue{type("Array"), false, false};
  s.stackDepth = 1;
  s.backwardTarget = true;
  EXPECT_EQ(verifier.stateText(s), "[int String~] {Array} (*) B");
}

TEST_F(VerifierTest, EntryPointVerifiesThroughTheNullWriter) {
  MethodInfo* lone = method("lone_returnvoid");
  MethodInfo* bad = method("ends_in_pushnull");
  lone->resolveSignature(toplevel);
  bad->resolveSignature(toplevel);
  EXPECT_EQ(
      errorOf([&] { verifyBytecodeMethod(lone, lone->getMethodSignature(), toplevel, nullptr, nullptr); }),
      -1);
  EXPECT_EQ(
      errorOf([&] { verifyBytecodeMethod(bad, bad->getMethodSignature(), toplevel, nullptr, nullptr); }),
      1020);
}

// The first script's initializer creates Shape and Sub, binding their scopes; before that their methods have
// no known scope, after it they verify (Sub's initializer calls Shape's with too few arguments).
TEST_F(VerifierTest, ClassMethodsVerifyOnceTheClassIsCreated) {
  Traits* shape = type("Shape");
  ASSERT_NE(shape, nullptr);
  shape->resolve(toplevel);
  TraitsBindings* tb = shape->getTraitsBindings(toplevel);
  MethodInfo* area =
      tb->method(bindingId(tb->findBinding(core->internStringLatin1("area"), core->publicNamespace())));
  MethodInfo* twice =
      tb->method(bindingId(tb->findBinding(core->internStringLatin1("twice"), core->publicNamespace())));
  EXPECT_EQ(verify(area), 1101);
  EXPECT_EQ(verify(pool->getScriptTraits(0)->init()), -1) << console;
  ASSERT_NE(shape->declaringScope(), nullptr);
  EXPECT_EQ(shape->declaringScope()->traits(), shape);
  EXPECT_EQ(verify(shape->init()), -1) << console;
  EXPECT_EQ(verify(area), -1) << console;
  EXPECT_EQ(verify(twice), -1) << console;
  EXPECT_EQ(verify(type("Sub")->init()), 1063);
  // A second run of the initializer finds the same descriptions.
  EXPECT_EQ(verify(pool->getScriptTraits(0)->init()), -1);
}

// Every byte: one that is not an opcode is refused as illegal; every opcode has a rule, so whatever else its
// operands of 2 lead to, it is never refused as illegal.
TEST_F(LoaderTest, EveryOpcodeHasARuleAndEveryOtherByteIsIllegal) {
  setConsoleOutputHook(captureConsole);
  int valid = 0;
  for (int op = 0; op < 256; op++) {
    AbcBuilder b;
    b.publicNs();
    uint32_t m = b.method();
    b.addScript(m);
    std::vector<uint8_t> code = {uint8_t(op), 2, 2, 2, 2, 2, 2, 2, 2, 0x47};
    b.addBody(m, code);
    PoolObject* pool = decode(b);
    MethodInfo* init = pool->getScriptTraits(0)->init();
    int32_t error = errorOf([&] {
      init->resolveSignature(toplevel);
      verifyBytecodeMethod(init, init->getMethodSignature(), toplevel, nullptr, nullptr);
    });
    if (isValidOpcode(uint8_t(op))) {
      valid++;
      EXPECT_NE(error, 1011) << kOpcodeTable[op].name;
    } else {
      EXPECT_EQ(error, 1011) << op;
    }
  }
  EXPECT_EQ(valid, kValidOpcodeCount);
  setConsoleOutputHook(nullptr);
}

// Under eager verification the chain also queues what the code creates: both classes with their instance
// types, for the manager to verify next.
TEST_F(VerifierTest, EagerVerificationQueuesCreatedClasses) {
  ExecutionManager* manager = ExecutionManager::create(core.get());
  keep[30] = manager;
  MethodInfo* init = pool->getScriptTraits(0)->init();
  init->resolveSignature(toplevel);
  EXPECT_EQ(
      errorOf([&] { verifyBytecodeMethod(init, init->getMethodSignature(), toplevel, nullptr, manager); }),
      -1);
  EXPECT_EQ(manager->queuedTraitsCount(), 4u);
  EXPECT_EQ(manager->queuedMethodCount(), 0u);
}

}  // namespace
}  // namespace korvex::testing
