// The bytecode interpreter, one behaviour at a time: each case assembles a small script with the project's
// assembler, runs its initialiser through interpBytecode on a world without the builtin classes (errors
// arrive as their text) and reads the value it returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vm/exec/loader_fixture.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/interpreter.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/gc.h"

namespace korvex::testing {
namespace {

// Assembled blocks by program text. Programs are assembled with tools/abcgen (the source tree's, run from
// its root), all of one batch in a single run of the assembler.
std::map<std::string, std::vector<uint8_t>>& assembled() {
  static std::map<std::string, std::vector<uint8_t>> blocks;
  return blocks;
}

void assembleAll(const std::vector<std::string>& programs) {
  std::vector<std::string> missing;
  for (const std::string& p : programs)
    if (!assembled().count(p)) missing.push_back(p);
  if (missing.empty()) return;
  static int serial = 0;
  std::string base = "/tmp/interp_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + "_";
  std::string files;
  for (size_t i = 0; i < missing.size(); i++) {
    std::ofstream(base + std::to_string(i) + ".abcasm") << missing[i];
    files += " " + base + std::to_string(i) + ".abcasm";
  }
  std::string command = std::string("cd ") + TARRO_TEST_DATA +
                        "/../../.. && python3 -c 'import sys\nfrom tools.abcgen.asm import assemble_file\n"
                        "for p in sys.argv[1:]: open(p[:-3], \"wb\").write(assemble_file(p).data)'" +
                        files + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string messages;
  char chunk[256];
  while (pipe && fgets(chunk, sizeof chunk, pipe)) messages += chunk;
  int status = pipe ? pclose(pipe) : -1;
  if (status != 0) ADD_FAILURE() << "assembler failed: " << messages;
  for (size_t i = 0; i < missing.size(); i++) {
    std::string name = base + std::to_string(i);
    std::ifstream in(name + ".abc", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) assembled()[missing[i]] = bytes;
    std::remove((name + ".abcasm").c_str());
    std::remove((name + ".abc").c_str());
  }
}

// The entry every bytecode method of a test block starts with: verified on its first call, then interpreted.
Atom verifyThenInterpret(MethodEnv* env, int32_t argc, Atom* argv) {
  MethodInfo* m = env->method();
  m->resolveSignature(env->toplevel());
  verifyBytecodeMethod(m, m->getMethodSignature(), env->toplevel(), env->scope()->poolEnv(), nullptr);
  m->setAtomEntry(interpBytecode);
  return interpBytecode(env, argc, argv);
}

class InterpreterTest : public LoaderTest {
 protected:
  // Loads the program and runs its last script's initialiser with a fresh global object; every bytecode
  // method of the block enters the interpreter directly.
  Atom run(const std::string& program) {
    assembleAll({program});
    auto found = assembled().find(program);
    if (found == assembled().end()) return kUndefinedAtom;
    const std::vector<uint8_t>& block = found->second;
    Domain* domain = Domain::create(core.get(), nullptr);
    keep[24] = domain;
    DomainDefinitions definitions(domain);
    blocks.push_back(std::make_unique<std::vector<uint8_t>>(block));
    ScriptBuffer* buffer = ScriptBuffer::create(gc.get(), blocks.back()->data(), blocks.back()->size());
    LibraryInitializer plain(core.get(), nullptr, nullptr, 0, 0);
    PoolObject* pool = decodeAbc(core.get(), buffer, toplevel, &definitions, &plain, 0);
    keep[25] = pool;
    DomainEnv* domainEnv = DomainEnv::create(core.get(), domain, nullptr);
    domainEnv->setToplevel(toplevel);
    keep[26] = domainEnv;
    PoolEnv* poolEnv = PoolEnv::create(pool, nullptr, domainEnv);
    keep[27] = poolEnv;
    for (uint32_t i = 0; i < pool->methodCount(); i++) {
      MethodInfo* m = pool->getMethod(i);
      if (!m->isNative()) m->setAtomEntry(verifyThenInterpret);
    }
    Traits* script = pool->getScriptTraits(pool->scriptCount() - 1);
    ScopeDescription* description =
        ScopeDescription::create(gc.get(), script, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    script->resolve(toplevel);
    VTable* vtable = VTable::create(script, nullptr, toplevel);
    keep[28] = vtable;
    ScopeChain* scope = ScopeChain::createForScript(gc.get(), description, vtable, poolEnv);
    vtable->resolveSignatures(scope);
    ScriptObject* global = ScriptObject::create(vtable, nullptr);
    keep[29] = global;
    MethodEnv* env = vtable->init();
    Atom argv[1] = {global->toAtom()};
    return env->coerceEnter(0, argv);
  }

  // The script error id the program throws (its text read back), or -1.
  int32_t errorIn(const std::string& program) {
    return errorOf([&] { run(program); });
  }

  double number(Atom a) { return AvmCore::toNumber(a); }
};

TEST_F(InterpreterTest, ConstantsAndConversionsFollowTheirEdgeRules) {
  struct Case {
    const char* code;
    Atom expected;
  } cases[] = {
      {"pushshort 65535", intToAtom(-1)},
      {"pushshort 32767", intToAtom(32767)},
      {"pushbyte -128", intToAtom(-128)},
      {"pushdouble 4294967301\n convert_i", intToAtom(5)},  // 2^32 + 5
      {"pushint 4\n pushint 1\n lshift\n pushint 1\n subtract\n convert_i", intToAtom(7)},
      {"pushbyte -1\n convert_u", uintToAtom(4294967295u)},
      {"pushbyte -1\n coerce_u", uintToAtom(4294967295u)},
      {"pushbyte -4\n pushbyte 2\n modulo", intToAtom(0)},
      {"pushbyte -7\n pushbyte 2\n modulo", intToAtom(-1)},
      {"pushbyte 7\n pushbyte 2\n subtract", intToAtom(5)},
      {"pushbyte 1\n pushbyte 33\n lshift", intToAtom(2)},
      {"pushbyte -1\n pushbyte 28\n urshift", uintToAtom(15)},
      {"pushbyte -16\n pushbyte 2\n rshift", intToAtom(-4)},
      {"pushbyte 255\n sxi8", intToAtom(-1)},
      {"pushshort 65535\n convert_u\n sxi16", intToAtom(-1)},
      {"pushbyte 3\n sxi1", intToAtom(-1)},
      {"pushint 2147483647\n increment_i", intToAtom(INT32_MIN)},
      {"pushint 2147483647\n pushint 2\n multiply_i", intToAtom(-2)},
      {"pushbyte 0\n convert_b", kFalseAtom},
      {"pushbyte 2\n not", kFalseAtom},
      {"pushundefined\n coerce_s", kNullStringAtom},
      {"pushundefined\n coerce_o", kNullObjectAtom},
      {"pushbyte 6\n pushbyte 3\n bitxor\n bitnot", intToAtom(~5)},
  };
  auto program = [](const Case& c) { return std::string(".script\n ") + c.code + "\n returnvalue\n.end\n"; };
  std::vector<std::string> all;
  for (const Case& c : cases) all.push_back(program(c));
  assembleAll(all);
  for (const Case& c : cases) EXPECT_EQ(run(program(c)), c.expected) << c.code;
}

TEST_F(InterpreterTest, NegatingZeroGivesNegativeZeroAndIntSumsWiden) {
  Atom z = run(".script\n pushbyte 0\n negate\n returnvalue\n.end\n");
  ASSERT_TRUE(isDouble(z));
  EXPECT_TRUE(std::signbit(atomDouble(z)));
  EXPECT_EQ(1 / atomDouble(z), -INFINITY);
  EXPECT_EQ(run(".script\n pushint 2147483647\n pushint 1\n add\n returnvalue\n.end\n"),
            integerAtom(int64_t(2147483648)));
  EXPECT_EQ(number(run(".script\n pushdouble 1.5\n pushdouble 2.25\n add\n returnvalue\n.end\n")), 3.75);
  EXPECT_EQ(number(run(".script\n pushdouble 7.5\n pushdouble 2\n modulo\n returnvalue\n.end\n")), 1.5);
}

// Each comparison branch against (a, b); NaN and undefined branch for the negated forms only.
TEST_F(InterpreterTest, ConditionalBranchesTreatNaNAsNotTrue) {
  struct Case {
    const char* branch;
    const char* a;
    const char* b;
    bool taken;
  } cases[] = {
      {"iflt", "pushbyte 1", "pushbyte 2", true},
      {"iflt", "pushnan", "pushbyte 2", false},
      {"ifnlt", "pushnan", "pushbyte 2", true},
      {"ifnlt", "pushbyte 1", "pushnan", true},
      {"ifnlt", "pushbyte 1", "pushbyte 2", false},
      {"ifle", "pushbyte 2", "pushbyte 2", true},
      {"ifnle", "pushnan", "pushnan", true},
      {"ifgt", "pushdouble 2.5", "pushdouble 1.5", true},
      {"ifngt", "pushdouble 2.5", "pushdouble 1.5", false},
      {"ifge", "pushbyte 1", "pushbyte 2", false},
      {"ifnge", "pushundefined", "pushbyte 2", true},
      {"ifeq", "pushbyte 2", "pushdouble 2", true},
      {"ifne", "pushnull", "pushundefined", false},
      {"ifstricteq", "pushnull", "pushundefined", false},
      {"ifstrictne", "pushstring \"a\"", "pushstring \"a\"", false},
  };
  auto program = [](const Case& c) {
    return std::string(".script\n ") + c.a + "\n " + c.b + "\n " + c.branch +
           " Lyes\n pushfalse\n returnvalue\nLyes:\n pushtrue\n returnvalue\n.end\n";
  };
  std::vector<std::string> all;
  for (const Case& c : cases) all.push_back(program(c));
  assembleAll(all);
  for (const Case& c : cases)
    EXPECT_EQ(run(program(c)), booleanAtom(c.taken)) << c.branch << " " << c.a << ", " << c.b;
}

TEST_F(InterpreterTest, LoopsAndSwitchesRunToTheirEnd) {
  // sum of 0..99 with a backward branch.
  const char* loop = R"(.script
    pushbyte 0
    setlocal1
    pushbyte 0
    setlocal2
    jump Lcheck
Lbody:
    label
    getlocal1
    getlocal2
    add
    setlocal1
    inclocal_i 2
Lcheck:
    getlocal2
    pushbyte 100
    iflt Lbody
    getlocal1
    returnvalue
.end
)";
  EXPECT_EQ(run(loop), intToAtom(4950));
  auto sw = [&](const char* index) {
    return run(std::string(".script\n ") + index + R"(
    lookupswitch Ldefault, [L0, L1]
L0:
    pushstring "zero"
    returnvalue
L1:
    pushstring "one"
    returnvalue
Ldefault:
    pushstring "other"
    returnvalue
.end
)");
  };
  EXPECT_EQ(utf8(reinterpret_cast<String*>(atomPointer(sw("pushbyte 1")))), "one");
  EXPECT_EQ(utf8(reinterpret_cast<String*>(atomPointer(sw("pushdouble 0.5")))), "zero");
  EXPECT_EQ(utf8(reinterpret_cast<String*>(atomPointer(sw("pushbyte 2")))), "other");
  EXPECT_EQ(utf8(reinterpret_cast<String*>(atomPointer(sw("pushbyte -1")))), "other");
}

}  // namespace
}  // namespace korvex::testing
