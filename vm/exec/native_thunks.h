// The argument-unpacking thunks of native methods and the adapters of compiled methods, as templates
// instantiated per method by the generated tables. Both follow the one calling convention: argv[0] the
// receiver, argv[1..argc] the declared parameters already in native form (int and uint in the low 32 bits,
// Number as the double's bits, Boolean nonzero for true, strings and objects as pointers, untyped values
// as atoms). An omitted optional parameter takes its declared default; a rest parameter arrives as the
// address and count of the arguments after the declared ones. Results: void as undefined, int
// sign-extended, uint zero-extended, Number as a double (thunks) or its bits (adapters).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vm/core/atom.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

// The declared default of an optional parameter, as the generator writes it into the thunk.
struct NativeDefault {
  enum Kind : uint8_t { kNone, kInt, kUint, kNumber, kBoolean, kString, kUndefined, kNull };
  Kind kind = kNone;
  uint64_t bits = 0;

  static constexpr NativeDefault integer(int32_t v) { return {kInt, uint64_t(uint32_t(v))}; }
  static constexpr NativeDefault unsignedInteger(uint32_t v) { return {kUint, v}; }
  static constexpr NativeDefault number(double d) { return {kNumber, std::bit_cast<uint64_t>(d)}; }
  static constexpr NativeDefault boolean(bool b) { return {kBoolean, b ? 1u : 0u}; }
  // A string literal: the index of its string in the method's pool.
  static constexpr NativeDefault string(uint32_t poolIndex) { return {kString, poolIndex}; }
  static constexpr NativeDefault undefined() { return {kUndefined, kUndefinedAtom}; }
  static constexpr NativeDefault null() { return {kNull, 0}; }
};

namespace thunk_detail {

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

template <typename T>
T fromWord(uint64_t w) {
  if constexpr (std::is_same_v<T, double>)
    return std::bit_cast<double>(w);
  else if constexpr (std::is_same_v<T, bool>)
    return w != 0;
  else if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<uintptr_t>(w));
  else
    return static_cast<T>(w);
}

// An untyped parameter (an atom) takes the default as a script value; typed ones in their native form.
inline Atom atomDefault(MethodEnv* env, const NativeDefault& d) {
  switch (d.kind) {
    case NativeDefault::kInt:
      return intToAtom(static_cast<int32_t>(static_cast<uint32_t>(d.bits)));
    case NativeDefault::kUint:
      return uintToAtom(static_cast<uint32_t>(d.bits));
    case NativeDefault::kNumber:
      return env->core()->doubleToAtom(std::bit_cast<double>(d.bits));
    case NativeDefault::kBoolean:
      return d.bits ? kTrueAtom : kFalseAtom;
    case NativeDefault::kString:
      return env->method()->pool()->getString(uint32_t(d.bits))->toAtom();
    case NativeDefault::kNull:
      return kNullObjectAtom;
    default:
      return kUndefinedAtom;
  }
}

template <typename T>
T fromDefault(MethodEnv* env, const NativeDefault& d) {
  if constexpr (std::is_same_v<T, Atom>) {
    return atomDefault(env, d);
  } else if constexpr (std::is_pointer_v<T>) {
    if (d.kind == NativeDefault::kString)
      return reinterpret_cast<T>(env->method()->pool()->getString(uint32_t(d.bits)));
    return nullptr;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return static_cast<int32_t>(static_cast<uint32_t>(d.bits));
  } else {
    return fromWord<T>(d.bits);
  }
}

template <typename R>
uint64_t toWord(R r) {
  if constexpr (std::is_same_v<R, double>)
    return std::bit_cast<uint64_t>(r);
  else if constexpr (std::is_same_v<R, bool>)
    return r ? 1 : 0;
  else if constexpr (std::is_pointer_v<R>)
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r));
  else if constexpr (std::is_signed_v<R>)
    return static_cast<uint64_t>(static_cast<int64_t>(r));
  else
    return static_cast<uint64_t>(r);
}

template <auto Fn, bool Rest, bool WithEnv, NativeDefault... Defaults>
struct Call {
  using Sig = Signature<decltype(Fn)>;
  using Result = typename Sig::Result;
  static constexpr size_t kDeclared = Sig::kCount - 1 - (Rest ? 2 : 0) - (WithEnv ? 1 : 0);
  static constexpr size_t kOptional = sizeof...(Defaults);
  static_assert(kOptional <= kDeclared, "more defaults than declared parameters");
  static constexpr NativeDefault kDefaults[kOptional + 1] = {Defaults..., NativeDefault{}};

  template <size_t K>
  static auto arg(MethodEnv* env, uint32_t argc, uint64_t* argv) {
    using A = std::tuple_element_t<K + 1, typename Sig::Args>;
    if (K + 1 <= argc) return fromWord<A>(argv[K + 1]);
    if constexpr (K + kOptional >= kDeclared)
      return fromDefault<A>(env, kDefaults[K + kOptional - kDeclared]);
    else
      return fromWord<A>(0);  // a required parameter: callers check the count first
  }

  template <size_t... K>
  static Result invoke(MethodEnv* env, uint32_t argc, uint64_t* argv, std::index_sequence<K...>) {
    using Self = std::tuple_element_t<0, typename Sig::Args>;
    Self self = fromWord<Self>(argv[0]);
    if constexpr (Rest) {
      Atom* rest = argc > kDeclared ? reinterpret_cast<Atom*>(argv + kDeclared + 1) : nullptr;
      uint32_t restCount = argc > kDeclared ? argc - uint32_t(kDeclared) : 0;
      if constexpr (WithEnv)
        return Fn(self, arg<K>(env, argc, argv)..., rest, restCount, env);
      else
        return Fn(self, arg<K>(env, argc, argv)..., rest, restCount);
    } else if constexpr (WithEnv) {
      return Fn(self, arg<K>(env, argc, argv)..., env);
    } else {
      return Fn(self, arg<K>(env, argc, argv)...);
    }
  }

  static uint64_t word(MethodEnv* env, uint32_t argc, uint64_t* argv) {
    if constexpr (std::is_void_v<Result>) {
      invoke(env, argc, argv, std::make_index_sequence<kDeclared>());
      return kUndefinedAtom;
    } else {
      return toWord(invoke(env, argc, argv, std::make_index_sequence<kDeclared>()));
    }
  }
};

}  // namespace thunk_detail

// The thunk of a native method: Fn(receiver, parameters..., [rest, restCount]). Methods declared to
// return Number get the double form (NativeThunkWord::number), all others the word form.
template <auto Fn, bool Rest = false, NativeDefault... Defaults>
auto nativeThunk(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  using C = thunk_detail::Call<Fn, Rest, false, Defaults...>;
  if constexpr (std::is_same_v<typename C::Result, double>)
    return C::invoke(env, argc, argv, std::make_index_sequence<C::kDeclared>());
  else
    return C::word(env, argc, argv);
}

// The adapter of a compiled method: Fn(receiver, parameters..., [rest, restCount], env), the result as
// one word (a Number as its bits).
template <auto Fn, bool Rest = false, NativeDefault... Defaults>
uint64_t compiledAdapter(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  return thunk_detail::Call<Fn, Rest, true, Defaults...>::word(env, argc, argv);
}

}  // namespace korvex
