// What the execution manager's files share and nobody else calls: the argument-count check, the
// signature of a running method, and the argument area that lives on the native stack up to 4000 bytes and
// on the collector's alloca stack beyond.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/native_tables.h"
#include "vm/gc/gc.h"

namespace korvex {
class ScriptObject;
}

namespace korvex::exec_detail {

// The two forms of a native entry word (the declared return type says which one a word holds).
inline NativeNumberThunk asNumberThunk(NativeThunk word) {
  return std::bit_cast<NativeNumberThunk>(word);
}
inline NativeThunk asWordThunk(NativeNumberThunk number) {
  return std::bit_cast<NativeThunk>(number);
}

inline ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

constexpr uint64_t kStackAreaLimit = 4000;

// The method's signature, resolved in the environment's toplevel when it was not yet.
MethodSignature* resolvedSignature(MethodEnv* env);
// ArgumentError 1063 unless required <= argc and (argc <= declared or surplus arguments are allowed).
void checkArgumentCount(MethodEnv* env, MethodSignature* signature, int32_t argc);
// Stores the declared defaults of the slot, constant and class traits of the method's declaring traits into
// the receiver (what every initialiser does before its body: interpreted, native or compiled).
void initSlotDefaults(MethodEnv* env, Atom receiver);
bool returnsNumber(MethodSignature* signature);

// An area of 8-byte words for one call. Sizes are checked against 32 bits (the too-large abort).
class CallArea {
 public:
  CallArea(QZgc::GC* gc, uint64_t bytes);
  ~CallArea();
  CallArea(const CallArea&) = delete;
  CallArea& operator=(const CallArea&) = delete;
  uint64_t* words() const { return words_; }
  bool onAllocaStack() const { return mark_.gc != nullptr; }

 private:
  alignas(16) uint64_t local_[kStackAreaLimit / 8];
  uint64_t* words_;
  QZgc::AllocaMark mark_{nullptr, nullptr};
};

}  // namespace korvex::exec_detail
