// Interpreted and compiled twins agree: each function of the test library has a bytecode body, run by the
// interpreter after verification, and a compiled twin written here as the compiler writes one (typed C++
// over the compiled-code support interface). Both run over the same inputs and must give the same value
// (same kind, same text) or raise the same error.
#include <cmath>
#include <limits>
#include <string>

#include "difflib/difflib_ids.h"
#include "difflib/difflib_natives.h"
#include "tests/scripts/core/builtin_world.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/method_info.h"
#include "vm/core/traits.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/library_initializer.h"
#include "vm/exec/verifier.h"

using korvex::Atom;
using korvex::ClassClosure;
using korvex::MethodEnv;
using korvex::MethodFrame;

// ---- the compiled twins

namespace difflib::compiled {
namespace {

korvex::Multiname publicName(korvex::AvmCore* core, const char* name) {
  return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(name));
}

}  // namespace

int32_t Pairs_static_fibC(ClassClosure* self, int32_t n, MethodEnv* env) {
  if (n < 2) return n;
  // add_i wraps modulo 2^32.
  return int32_t(uint32_t(Pairs_static_fibC(self, n - 1, env)) +
                 uint32_t(Pairs_static_fibC(self, n - 2, env)));
}

double Pairs_static_squaresC(ClassClosure*, int32_t n, MethodEnv*) {
  double sum = 0;
  for (int32_t i = 0; i < n; i++) sum += double(i) * double(i);
  return sum;
}

korvex::String* Pairs_static_digitsC(ClassClosure*, int32_t n, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::String* comma = core->internStringLatin1(",");
  korvex::String* text = core->internStringLatin1("");
  for (int32_t i = 0; i < n; i++) {
    text = korvex::aotConcatStrings(&frame, text, korvex::aotToString(&frame, korvex::AvmCore::intToAtom(i)));
    text = korvex::aotConcatStrings(&frame, text, comma);
  }
  return text;
}

Atom Pairs_static_addC(ClassClosure*, Atom a, Atom b, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::aotAdd(env->core(), a, b);
}

korvex::String* Pairs_static_compareC(ClassClosure*, Atom a, Atom b, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  std::string letters;
  letters += korvex::aotLessEquals(nullptr, a, b) ? 't' : 'f';
  letters += korvex::aotEquals(&frame, a, b) ? 't' : 'f';
  letters += korvex::aotStrictEquals(nullptr, a, b) ? 't' : 'f';
  return env->core()->internStringLatin1(letters.c_str());
}

Atom Pairs_static_propsC(ClassClosure*, int32_t n, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::Multiname x = publicName(core, "x");
  Atom init[2] = {core->internStringLatin1("x")->toAtom(), korvex::AvmCore::intToAtom(0)};
  Atom object = korvex::aotNewObject(&frame, 2, init)->toAtom();
  for (int32_t i = 0; i < n; i++) {
    Atom sum =
        korvex::aotAdd(core, korvex::aotGetProperty(&frame, &x, object), korvex::AvmCore::intToAtom(i));
    korvex::aotSetProperty(&frame, &x, object, sum);
  }
  return korvex::aotGetProperty(&frame, &x, object);
}

int32_t Pairs_static_readErrorC(ClassClosure*, Atom v, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::Multiname x = publicName(core, "x");
  korvex::ExceptionFrame handler(core, korvex::ExceptionFrame::kSearchScriptHandlers);
  try {
    korvex::aotGetProperty(&frame, &x, v);
    handler.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    handler.beginCatch();
    korvex::Multiname errorID = publicName(core, "errorID");
    return korvex::aotAtomToInt(nullptr, korvex::aotGetProperty(&frame, &errorID, thrown.exception->value()));
  }
  return -1;
}

}  // namespace difflib::compiled

// ---- the test

namespace scripts_core::testing {
namespace {

class DifferentialTest : public BuiltinWorld {
 protected:
  void SetUp() override {
    BuiltinWorld::SetUp();
    korvex::AvmCore* c = core.get();
    korvex::Domain* domain = korvex::Domain::create(c, c->builtinDomain());
    korvex::DomainEnv* domainEnv = korvex::DomainEnv::create(c, domain, korvex::builtinDomainEnv(toplevel));
    domainEnv->setToplevel(toplevel);
    keep[2] = domainEnv;
    korvex::LibraryInitializer init(c, nullptr, &difflib::record, difflib_ids::kMethodCount,
                                    difflib_ids::kClassCount);
    init.bindClassTable(difflib::classManifest);
    init.bindMethodTable(difflib::nativeMethods);
    korvex::ScriptBuffer* block =
        korvex::ScriptBuffer::create(gc.get(), difflib::abcData, difflib::kAbcLength);
    MethodEnv* entry =
        korvex::prepareScriptBlock(c, block, toplevel, domainEnv, nullptr, c->defaultApiVersion(), &init);
    keep[3] = entry;
    // The entry script's global object, then its initialiser (it creates Pairs).
    korvex::VTable* vtable = entry->vtable();
    if (!vtable->isResolved()) vtable->resolveSignatures(entry->scope());
    korvex::ScriptObject* global =
        korvex::ScriptObject::create(vtable, toplevel->objectClass()->prototypePtr());
    entry->setExtraObject(global);
    Atom argv[1] = {global->toAtom()};
    entry->coerceEnter(0, argv);
    pairs = get(global->toAtom(), "Pairs", packageNs("difftest"));
    ASSERT_TRUE(korvex::isObject(pairs));
    keep[4] = object(pairs);
  }

  // "kind:text" of a value, or "error N" of what the call raised.
  std::string outcome(const char* function, std::initializer_list<Atom> args) {
    std::string result;
    int32_t id = errorOf([&] {
      Atom value = call(pairs, function, args);
      result = std::string(korvex::isNumber(value) ? "number" : text(core->typeOf(value)->toAtom())) + ":" +
               text(value);
    });
    return id == -1 ? result : "error " + std::to_string(id);
  }
  void expectTwins(const char* stem, std::initializer_list<Atom> args, const std::string& label) {
    std::string interpreted = outcome((std::string(stem) + "I").c_str(), args);
    std::string compiled = outcome((std::string(stem) + "C").c_str(), args);
    EXPECT_EQ(interpreted, compiled) << stem << " over " << label;
  }

  Atom pairs = 0;
};

TEST_F(DifferentialTest, IntegerAndNumberArithmeticAgree) {
  for (int32_t n : {0, 1, 2, 10, 20}) expectTwins("fib", {integer(n)}, std::to_string(n));
  EXPECT_EQ(outcome("fibI", {integer(20)}), "number:6765");
  for (int32_t n : {0, 1, 100, 100000}) expectTwins("squares", {integer(n)}, std::to_string(n));
  // Arguments are converted to int on the way in, by the same rules for both.
  expectTwins("fib", {num(7.9)}, "7.9");
  expectTwins("fib", {str("12")}, "\"12\"");
  expectTwins("squares", {num(std::nan(""))}, "NaN");
}

TEST_F(DifferentialTest, StringBuildingAgrees) {
  for (int32_t n : {0, 1, 12, 500}) expectTwins("digits", {integer(n)}, std::to_string(n));
  EXPECT_EQ(outcome("digitsC", {integer(3)}), "string:0,1,2,");
}

TEST_F(DifferentialTest, GenericAddAndComparisonsAgreeOverMixedValues) {
  double inf = std::numeric_limits<double>::infinity();
  std::vector<std::pair<std::string, Atom>> values = {
      {"0", integer(0)},
      {"1", integer(1)},
      {"-1", integer(-1)},
      {"2^31-1", integer(0x7fffffff)},
      {"1.5", num(1.5)},
      {"-0", num(-0.0)},
      {"NaN", num(std::nan(""))},
      {"Infinity", num(inf)},
      {"\"\"", str("")},
      {"\"2\"", str("2")},
      {"\"abc\"", str("abc")},
      {"true", korvex::kTrueAtom},
      {"false", korvex::kFalseAtom},
      {"null", korvex::kNullObjectAtom},
      {"undefined", korvex::kUndefinedAtom},
  };
  for (auto& [la, a] : values)
    for (auto& [lb, b] : values) {
      expectTwins("add", {a, b}, la + ", " + lb);
      expectTwins("compare", {a, b}, la + ", " + lb);
    }
}

TEST_F(DifferentialTest, PropertyLoopsAndCaughtErrorsAgree) {
  for (int32_t n : {0, 1, 1000}) expectTwins("props", {integer(n)}, std::to_string(n));
  EXPECT_EQ(outcome("propsC", {integer(4)}), "number:6");
  // Reading a property of null and undefined raises 1009 and 1010; of a string, nothing.
  expectTwins("readError", {korvex::kNullObjectAtom}, "null");
  expectTwins("readError", {korvex::kUndefinedAtom}, "undefined");
  expectTwins("readError", {str("s")}, "\"s\"");
  EXPECT_EQ(outcome("readErrorI", {korvex::kNullObjectAtom}), "number:1009");
  EXPECT_EQ(outcome("readErrorC", {korvex::kUndefinedAtom}), "number:1010");
}

// Reports the methods of the calls the verifier bound early, in order.
class BoundCallRecorder final : public korvex::VerifyWriter {
 public:
  explicit BoundCallRecorder(korvex::VerifyWriter* next) : VerifyWriter(next) {}
  void writeMethodCall(korvex::BlockState* state, int32_t pc, uint8_t opcode, korvex::MethodInfo* method,
                       uint32_t dispatchIndex, uint32_t argc, korvex::Traits* returnType) override {
    korvex::StringUtf8Buffer name(method->getMethodName());
    names.emplace_back(name.c_str(), size_t(name.length()));
    VerifyWriter::writeMethodCall(state, pc, opcode, method, dispatchIndex, argc, returnType);
  }
  std::vector<std::string> names;
};

TEST_F(DifferentialTest, MathAndStringCallsBindToTheirTwinsOnlyWhenTheArgumentsFit) {
  korvex::ScriptObject* pairsClass = object(pairs);
  korvex::Traits* classTraits = pairsClass->vtable()->traits();
  korvex::TraitsBindings* tb = classTraits->getTraitsBindings(toplevel);
  korvex::Binding b = tb->findBinding(core->internStringLatin1("twins"));
  ASSERT_EQ(korvex::bindingKind(b), korvex::kBindMethod);
  korvex::MethodInfo* twins = tb->method(korvex::bindingId(b));
  twins->resolveSignature(toplevel);
  korvex::NullVerifyWriter end;
  BoundCallRecorder recorder(&end);
  korvex::Verifier verifier(twins, twins->getMethodSignature(), toplevel, nullptr);
  verifier.verify(&recorder);
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"Math/_max", "Math/max", "Math/min", "String/_substr",
                                                      "String/substr"}));
  // And the twins answer what the public methods answer.
  EXPECT_EQ(text(call(pairs, "twins", {integer(1), integer(3), num(2.5), str("hello")})), "3,3,NaN,ell,llo");
  EXPECT_EQ(text(call(pairs, "twins", {integer(-4), integer(-9), num(0), str("")})), "-4,0,-4,,");
}

}  // namespace
}  // namespace scripts_core::testing
