// The two calling forms and the conversions between them: coercion of atoms to declared types, unboxing of
// atoms into native-form words and boxing back, the atom entry of native and compiled methods
// (invokeNative), native-form calls of environments (bytecode methods box into their atom entry), and the
// generic apply and call of an environment.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/debugger.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/execution_manager_internal.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/enter_frame.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace exec_detail {

MethodSignature* resolvedSignature(MethodEnv* env) {
  MethodInfo* m = env->method();
  if (!(m->flags() & MethodInfo::kSignatureResolved)) m->resolveSignature(env->toplevel());
  return m->getMethodSignature();
}

void checkArgumentCount(MethodEnv* env, MethodSignature* s, int32_t argc) {
  if (argc < s->requiredParamCount() || (argc > s->paramCount() && !s->acceptsExtraArgs()))
    env->method()->argumentCountError(env->toplevel(), argc);
}

bool returnsNumber(MethodSignature* s) {
  Traits* r = s->returnType();
  return r && r->builtinType() == kBuiltinNumber;
}

CallArea::CallArea(QZgc::GC* gc, uint64_t bytes) {
  if (bytes > std::numeric_limits<uint32_t>::max()) QZgc::abortTooLargeAllocation();
  if (bytes <= kStackAreaLimit) {
    words_ = local_;
  } else {
    words_ = static_cast<uint64_t*>(gc->allocaPush(size_t(bytes), mark_));
  }
}

CallArea::~CallArea() {
  if (mark_.gc) mark_.gc->allocaPopTo(mark_.top);
}

}  // namespace exec_detail

using namespace exec_detail;

namespace {

// -1 for no declared type.
int32_t builtinOf(const Traits* t) {
  return t ? int32_t(t->builtinType()) : -1;
}

// TypeError 1034. An object is named by its type: converting it to text would run script code on the
// error path.
[[noreturn]] void coercionFailed(Toplevel* toplevel, Atom value, Traits* type) {
  AvmCore* core = toplevel->core();
  String* valueText = isObject(value) && !isNull(value) ? objectOf(value)->traits()->formattedName()
                                                        : core->atomToString(value);
  toplevel->throwTypeError(kCheckTypeFailedError, valueText, Traits::formatName(core, type));
}

uint64_t pointerOf(Atom a) {
  return a & ~Atom{7};
}

// Truncation toward zero, saturated to the range of T.
template <typename T>
T saturate(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(d);
}

// The atom of a native result of the declared return type.
Atom boxResult(AvmCore* core, uint64_t word, Traits* type) {
  switch (builtinOf(type)) {
    case -1:
    case kBuiltinAny:
    case kBuiltinObject:
    case kBuiltinVoid:
      return word;
    default:
      return boxNativeWord(core, word, type);
  }
}

// The method's entries. Under eager verification a method the pool walk did not reach has none yet: it is
// verified now.
void verifyIfUnbound(MethodEnv* env) {
  MethodInfo* m = env->method();
  if (m->atomEntry() && (m->nativeEntry() || !(m->extraFlags() & MethodInfo::kNativeArgs))) return;
  if (auto* manager = static_cast<ExecutionManager*>(env->core()->execution))
    manager->verifyMethod(m, env->toplevel(), env->scope() ? env->scope()->poolEnv() : nullptr);
}

[[gnu::noinline]] void ensureEntriesAnyWay(MethodEnv* env) {
  verifyIfUnbound(env);
  MethodInfo* m = env->method();
  if (!m->atomEntry()) env->toplevel()->throwError(kNotImplementedError, m->getMethodName());
}

// (Most methods called have both entries: checked inline.)
inline void ensureEntries(MethodEnv* env) {
  MethodInfo* m = env->method();
  if (m->atomEntry() && m->nativeEntry()) return;
  ensureEntriesAnyWay(env);
}

AtomEntry atomEntryOf(MethodEnv* env) {
  resolvedSignature(env);
  ensureEntries(env);
  return env->method()->atomEntry();
}

// Calls the method's native entry with the finished area and boxes what it answers (inlined into its one
// caller, whose frame it shares).
[[gnu::always_inline]] inline Atom callAndBox(MethodEnv* env, MethodSignature* s, uint32_t argc,
                                              uint64_t* area) {
  ensureEntries(env);
  NativeThunk entry = env->method()->nativeEntry();
  if (!entry) env->toplevel()->throwError(kNotImplementedError, env->method()->getMethodName());
  AvmCore* core = env->core();
  if (returnsNumber(s)) return core->doubleToAtom(asNumberThunk(entry)(env, argc, area));
  return boxResult(core, entry(env, argc, area), s->returnType());
}

// Unboxes receiver and arguments of a native-form call: argument(i) for i = 1 .. argc; surplus values
// pass as atoms.
template <typename Argument>
Atom invokeNativeWith(MethodEnv* env, MethodSignature* s, Atom receiver, int32_t argc, Argument argument) {
  Toplevel* toplevel = env->toplevel();
  // Compiled and native methods run no interpreter loop that checks the stack: their entry does, so a script
  // recursing through them (an array joining itself) meets the limit as a script error.
  toplevel->core()->stackCheck(toplevel);
  int32_t declared = s->paramCount();
  uint64_t surplus = argc > declared ? uint64_t(argc - declared) : 0;
  CallArea area(QZgc::gcOf(env), uint64_t(s->argumentAreaSize()) + 8 * surplus);
  uint64_t* w = area.words();
  w[0] = unboxReceiver(receiver, s->paramType(0));
  int32_t typed = argc < declared ? argc : declared;
  for (int32_t i = 1; i <= typed; i++) w[i] = unboxArgument(toplevel, argument(i), s->paramType(i));
  for (int32_t i = declared + 1; i <= argc; i++) w[i] = argument(i);
  return callAndBox(env, s, uint32_t(argc), w);
}

// The native entry an environment of a method without one uses: the native-form arguments are boxed by
// their declared types and the atom entry runs; the result goes back to its native form.
Atom boxedAtomCall(MethodEnv* env, uint32_t argc, const uint64_t* argv, MethodSignature* s) {
  AvmCore* core = env->core();
  CallArea area(QZgc::gcOf(env), (uint64_t(argc) + 1) * 8);
  Atom* atoms = area.words();
  int32_t declared = s->paramCount();
  atoms[0] = boxNativeWord(core, argv[0], s->paramType(0));
  for (uint32_t i = 1; i <= argc; i++)
    atoms[i] = int32_t(i) <= declared ? boxNativeWord(core, argv[i], s->paramType(int32_t(i))) : argv[i];
  return atomEntryOf(env)(env, int32_t(argc), atoms);
}

uint64_t boxingEntry(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  MethodSignature* s = resolvedSignature(env);
  Atom result = boxedAtomCall(env, argc, argv, s);
  Traits* r = s->returnType();
  switch (builtinOf(r)) {
    case -1:
    case kBuiltinAny:
    case kBuiltinObject:
    case kBuiltinVoid:
      return result;
    default:
      return unboxArgument(env->toplevel(), result, r);
  }
}

double boxingEntryNumber(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  MethodSignature* s = resolvedSignature(env);
  return AvmCore::toNumber(boxedAtomCall(env, argc, argv, s));
}

// What an environment adopts: the method's current native entry, or the boxing entry when it has none.
NativeThunk adoptNativeEntry(MethodEnv* env) {
  MethodSignature* s = resolvedSignature(env);
  // A native the eager walk did not reach gets its thunk now rather than the slower boxing entry.
  if (env->method()->extraFlags() & MethodInfo::kNativeArgs) verifyIfUnbound(env);
  NativeThunk e = env->method()->nativeEntry();
  if (!e) e = returnsNumber(s) ? asWordThunk(&boxingEntryNumber) : &boxingEntry;
  env->nativeEntry = e;
  return e;
}

// n + 1 atoms (receiver first) through the atom entry, or unboxed through the native entry for methods
// that take native-form arguments. argument(i) gives argument i (1 .. n).
template <typename Argument>
Atom callWithArguments(MethodEnv* env, Atom thisArg, uint64_t n, Argument argument) {
  if (n >= (uint64_t{1} << 31)) QZgc::abortTooLargeAllocation();
  MethodInfo* m = env->method();
  int32_t argc = int32_t(n);
  // No arguments: the atom entry, whatever form the method takes (its entry checks the count).
  if (argc != 0 && (m->extraFlags() & MethodInfo::kNativeArgs)) {
    MethodSignature* s = resolvedSignature(env);
    checkArgumentCount(env, s, argc);
    return invokeNativeWith(env, s, thisArg, argc, argument);
  }
  CallArea area(QZgc::gcOf(env), (n + 1) * 8);
  Atom* atoms = area.words();
  atoms[0] = thisArg;
  for (int32_t i = 1; i <= argc; i++) atoms[i] = argument(i);
  return atomEntryOf(env)(env, argc, atoms);
}

}  // namespace

// ---- conversions

Atom coerceAtomToType(Toplevel* toplevel, Atom value, Traits* type) {
  AvmCore* core = toplevel->core();
  switch (builtinOf(type)) {
    case -1:
    case kBuiltinAny:
      return value;
    case kBuiltinBoolean:
      return AvmCore::booleanAtom(value);
    case kBuiltinInt:
      return intToAtom(AvmCore::toInt32(value));
    case kBuiltinNumber:
      return core->numberAtom(value);
    case kBuiltinObject:
      return value == kUndefinedAtom ? kNullObjectAtom : value;
    case kBuiltinString:
      return isNullOrUndefined(value) ? kNullStringAtom : core->atomToString(value)->toAtom();
    case kBuiltinUint:
      return uintToAtom(AvmCore::toUint32(value));
    case kBuiltinVoid:
      if (isNullOrUndefined(value)) return kUndefinedAtom;
      break;
    default:
      if (isNullOrUndefined(value)) return kNullObjectAtom;
      break;
  }
  if (AvmCore::istype(value, type)) return value;
  coercionFailed(toplevel, value, type);
}

Atom coerceArgumentForInterp(Toplevel* toplevel, Atom value, Traits* type) {
  switch (builtinOf(type)) {
    case -1:
    case kBuiltinAny:
      return value;
    case kBuiltinBoolean:
      return isBoolean(value) ? value : AvmCore::booleanAtom(value);
    case kBuiltinInt:
      return isInteger(value) ? value : intToAtom(AvmCore::toInt32(value));
    case kBuiltinNumber:
      return isNumber(value) ? value : toplevel->core()->numberAtom(value);
    case kBuiltinObject:
      return value == kUndefinedAtom ? kNullObjectAtom : value;
    case kBuiltinUint:
      return isInteger(value) && atomInteger(value) >= 0 ? value : uintToAtom(AvmCore::toUint32(value));
    default:
      return AvmCore::istype(value, type) ? value : coerceAtomToType(toplevel, value, type);
  }
}

uint64_t unboxReceiver(Atom value, Traits* type) {
  switch (builtinOf(type)) {
    case -1:
    case kBuiltinAny:
    case kBuiltinObject:
    case kBuiltinVoid:
      return value;
    case kBuiltinBoolean:
      return value == kTrueAtom ? 1 : 0;
    case kBuiltinInt:
      if (isInteger(value)) return uint64_t(int64_t(int32_t(atomInteger(value))));
      return uint64_t(int64_t(saturate<int32_t>(isDouble(value) ? atomDouble(value) : 0)));
    case kBuiltinUint:
      if (isInteger(value)) return uint64_t(uint32_t(atomInteger(value)));
      return uint64_t(saturate<uint32_t>(isDouble(value) ? atomDouble(value) : 0));
    case kBuiltinNumber:
      return std::bit_cast<uint64_t>(AvmCore::toNumber(value));
    default:
      return pointerOf(value);
  }
}

uint64_t unboxArgument(Toplevel* toplevel, Atom value, Traits* type) {
  int32_t builtin = builtinOf(type);
  switch (builtin) {
    case -1:
    case kBuiltinAny:
      return value;
    case kBuiltinBoolean:
      return AvmCore::toBoolean(value) ? 1 : 0;
    case kBuiltinInt:
      return uint64_t(int64_t(AvmCore::toInt32(value)));
    case kBuiltinUint:
      return uint64_t(AvmCore::toUint32(value));
    case kBuiltinNumber:
      return std::bit_cast<uint64_t>(AvmCore::toNumber(value));
    case kBuiltinObject:
      return value == kUndefinedAtom ? kNullObjectAtom : value;
    case kBuiltinString:
      if (isNullOrUndefined(value)) return 0;
      return reinterpret_cast<uintptr_t>(toplevel->core()->atomToString(value));
    case kBuiltinNamespace:
      if (isNullOrUndefined(value)) return 0;
      if (isNamespace(value)) return pointerOf(value);
      coercionFailed(toplevel, value, type);
    case kBuiltinNull:
    case kBuiltinVoid:
      return 0;
    case kBuiltinArray:
    case kBuiltinClass:
    case kBuiltinDate:
    case kBuiltinError:
    case kBuiltinFunction:
    case kBuiltinRegExp:
    case kBuiltinVectorObject:
    case kBuiltinNone:
      if (isNullOrUndefined(value)) return 0;
      if (isObject(value) && objectOf(value)->traits()->subtypeof(type)) return pointerOf(value);
      coercionFailed(toplevel, value, type);
    default:
      if (builtin > kBuiltinNone) return value;
      // The final builtin types: exactly the type.
      if (isNullOrUndefined(value)) return 0;
      if (isObject(value) && objectOf(value)->traits() == type) return pointerOf(value);
      coercionFailed(toplevel, value, type);
  }
}

Atom boxNativeWord(AvmCore* core, uint64_t word, Traits* type) {
  switch (builtinOf(type)) {
    case -1:
    case kBuiltinAny:
    case kBuiltinObject:
      return (word & 7) == 0 ? (word | QZgc::kAtomObject) : word;
    case kBuiltinBoolean:
      return word ? kTrueAtom : kFalseAtom;
    case kBuiltinInt:
      return intToAtom(int32_t(uint32_t(word)));
    case kBuiltinUint:
      return uintToAtom(uint32_t(word));
    case kBuiltinNumber:
      return core->doubleToAtom(std::bit_cast<double>(word));
    case kBuiltinNamespace:
      return word ? (word | QZgc::kAtomNamespace) : kNullNamespaceAtom;
    case kBuiltinString:
      return word ? (word | QZgc::kAtomString) : kNullStringAtom;
    case kBuiltinVoid:
      return kUndefinedAtom;
    default:
      return word | QZgc::kAtomObject;
  }
}

// ---- entries

Atom invokeNative(MethodEnv* env, int32_t argc, Atom* argv) {
  MethodSignature* s = resolvedSignature(env);
  checkArgumentCount(env, s, argc);
  if (env->method()->isInitializer()) initSlotDefaults(env, argv[0]);
  return invokeNativeWith(env, s, argv[0], argc, [argv](int32_t i) { return argv[i]; });
}

// (Flattened: the conversions of the receiver, the arguments and the result are inlined into the one entry
// that interpreted calls of natives take.)
[[gnu::flatten]] Atom invokeNativeInPlace(MethodEnv* env, MethodSignature* s, int32_t argc, Atom* argv) {
  // The caller gives at least the parameters: of checkArgumentCount's tests only the surplus one can fail.
  const int32_t declared = s->paramCount();
  MethodInfo* m = env->method();
  Toplevel* toplevel = env->toplevel();
  if (argc > declared && !s->acceptsExtraArgs()) m->argumentCountError(toplevel, argc);
  if (m->isInitializer()) initSlotDefaults(env, argv[0]);
  toplevel->core()->stackCheck(toplevel);
  // The area of argc + 1 words is the argument area: its declared part takes the native forms in place.
  argv[0] = unboxReceiver(argv[0], s->paramType(0));
  for (int32_t i = 1; i <= declared; i++) argv[i] = unboxArgument(toplevel, argv[i], s->paramType(i));
  return callAndBox(env, s, uint32_t(argc), argv);
}

namespace {

// The debugger's bookkeeping around one native call: the call-stack node, a due sample and the method's
// invocation count in its pool environment.
template <typename R>
R debugEnter(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  AvmCore* core = env->core();
  MethodInfo* m = env->method();
  R result;
  {
    CallStackNode node(core, env, m);
    if (core->sampleDue()) core->takeDueSample();
    if (PoolEnv* pool = env->scope() ? env->scope()->poolEnv() : nullptr)
      pool->countInvocation(m->methodId());
    if (Debugger* debugger = core->debugger()) debugger->debugMethod(env);
    auto thunk = reinterpret_cast<R (*)(MethodEnv*, uint32_t, uint64_t*)>(m->body());
    result = thunk(env, argc, argv);
  }
  if (Debugger* debugger = core->debugger()) debugger->methodReturned();
  return result;
}

}  // namespace

uint64_t debugNativeEnter(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  return debugEnter<uint64_t>(env, argc, argv);
}

double debugNativeEnterNumber(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  return debugEnter<double>(env, argc, argv);
}

uint64_t methodEnvFirstCall(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  NativeThunk e = adoptNativeEntry(env);
  // A caller of the word form gets a Number result as the double's bits.
  if (returnsNumber(env->method()->getMethodSignature()))
    return std::bit_cast<uint64_t>(asNumberThunk(e)(env, argc, argv));
  return e(env, argc, argv);
}

uint64_t callNativeEntry(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  NativeThunk e = env->nativeEntry;
  if (!e || e == &methodEnvFirstCall) e = adoptNativeEntry(env);
  return e(env, argc, argv);
}

double callNativeEntryNumber(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  NativeThunk e = env->nativeEntry;
  if (!e || e == &methodEnvFirstCall) e = adoptNativeEntry(env);
  return asNumberThunk(e)(env, argc, argv);
}

// ---- apply and call

Atom ExecutionManager::applyArray(MethodEnv* env, Atom thisArg, ScriptObject* array) {
  uint64_t n = 0;
  if (array) {
    Atom length = env->toplevel()->getPublicProperty(array, core_->constant(ConstantString::length));
    n = AvmCore::toUint32(length);
  }
  return callWithArguments(env, thisArg, n,
                           [array](int32_t i) { return array->getUintProperty(uint32_t(i - 1)); });
}

Atom ExecutionManager::callArguments(MethodEnv* env, Atom thisArg, int32_t argc, const Atom* args) {
  return callWithArguments(env, thisArg, argc > 0 ? uint64_t(argc) : 0,
                           [args](int32_t i) { return args[i - 1]; });
}

}  // namespace korvex
