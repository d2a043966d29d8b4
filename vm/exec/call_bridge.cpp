// The call bridge of compiled methods: argument-count checks, the per-argument conversion from the
// caller's declared type to the callee's, the declared defaults of omitted parameters, the rest array and
// the arguments vector laid out after the declared words, and the call of the method's adapter (its
// recorded implementation word). The argument area lives on the native stack up to 4000 bytes and on the
// collector's alloca stack beyond, so the collector's stack scans see every atom in it.
#include "vm/exec/call_bridge.h"

#include <bit>
#include <cstdint>

#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/execution_manager_internal.h"
#include "vm/gc/enter_frame.h"

namespace korvex {

namespace {

// The most atoms a rest array or arguments vector may pass.
constexpr uint64_t kBlockLimit = (uint64_t{1} << 29) - 1;

CompiledMethodAdapter adapterOf(MethodEnv* env) {
  return reinterpret_cast<CompiledMethodAdapter>(env->method()->implementationWord(0));
}

bool needsArguments(const MethodInfo* m) {
  return (m->flags() & MethodInfo::kNeedArguments) || (m->extraFlags() & MethodInfo::kFromCompiledRecord);
}

uint64_t bridge(MethodEnv* env, uint32_t argc, const uint64_t* argv) {
  MethodInfo* m = env->method();
  Toplevel* toplevel = env->toplevel();
  AvmCore* core = env->core();
  MethodSignature* s = exec_detail::resolvedSignature(env);
  int32_t declared = s->paramCount();
  int64_t given = int64_t(argc);
  if (given < s->requiredParamCount() || (given > declared && !s->acceptsExtraArgs()))
    m->argumentCountError(toplevel, int32_t(given > INT32_MAX ? INT32_MAX : given));
  bool arguments = needsArguments(m);
  bool rest = !arguments && (m->flags() & MethodInfo::kNeedRest);
  uint64_t surplus = given > declared ? uint64_t(given - declared) : 0;
  // The arguments vector holds the receiver and every argument; a rest array the surplus ones. Surplus
  // arguments of a method that takes neither are dropped.
  uint64_t block = arguments ? uint64_t(argc) + 1 : rest ? surplus : 0;
  if (block > kBlockLimit) QZgc::abortTooLargeAllocation();
  exec_detail::CallArea area(QZgc::gcOf(env), (1 + uint64_t(declared) + block) * 8);
  uint64_t* w = area.words();

  int32_t passed = given < declared ? int32_t(given) : declared;
  for (int32_t i = 0; i <= passed; i++) {
    Traits* t = s->paramType(i);
    w[i] = bridgeArgument(toplevel, t, t, argv[i]);
  }
  for (int32_t i = passed + 1; i <= declared; i++)
    w[i] = bridgeArgument(toplevel, s->paramType(i), nullptr, s->defaultValue(i));

  uint32_t adapterArgc = uint32_t(declared);
  Atom* atoms = w + declared + 1;
  if (arguments) {
    for (int32_t i = 0; i <= int32_t(argc); i++)
      atoms[i] = i <= declared ? boxNativeWord(core, argv[i], s->paramType(i)) : argv[i];
    adapterArgc += argc;
  } else if (rest) {
    for (uint64_t k = 0; k < surplus; k++) atoms[k] = argv[uint64_t(declared) + 1 + k];
    adapterArgc += uint32_t(surplus);
  }
  return adapterOf(env)(env, adapterArgc, w);
}

}  // namespace

uint64_t bridgeArgument(Toplevel* toplevel, Traits* callee, Traits* caller, uint64_t word) {
  int32_t builtin = callee ? int32_t(callee->builtinType()) : -1;
  if (callee == caller && builtin != kBuiltinObject) {
    switch (builtin) {
      case kBuiltinInt:
        return uint64_t(int64_t(int32_t(uint32_t(word))));
      case kBuiltinUint:
      case kBuiltinBoolean:
        return uint64_t(uint32_t(word));
      default:
        return word;
    }
  }
  Atom value = boxNativeWord(toplevel->core(), word, caller);
  if (builtin == -1 || builtin == kBuiltinAny) return value;
  return unboxArgument(toplevel, value, callee);
}

uint64_t invokeCompiledMethod(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  return bridge(env, argc, argv);
}

double invokeCompiledMethodDouble(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  return std::bit_cast<double>(bridge(env, argc, argv));
}

}  // namespace korvex
