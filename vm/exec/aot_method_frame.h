// MethodFrame: the record every compiled method and every interpreted activation links into the core's
// method-frame chain while it runs. It says which environment (or, for native code running script
// callbacks, which code context) the newest script code belongs to, and carries the default XML namespace
// a method set. The record lives on the native stack; linking and unlinking are the constructor's and the
// destructor's, so a C++ exception that unwinds the frame leaves the chain as it was before the method.
#pragma once

#include <cstdint>

#include "vm/core/avm_core.h"

namespace korvex {

class CodeContext;
class MethodEnv;
class Namespace;

class MethodFrame {
 public:
  // Tag bits of the environment word.
  static constexpr uintptr_t kCodeContextTag = 1;  // the word holds a code context, no environment
  static constexpr uintptr_t kDxnsTag = 2;         // dxns() holds the namespace the method set
  static constexpr uintptr_t kTagMask = 3;

  // Links a frame of env as the core's newest.
  MethodFrame(AvmCore* core, MethodEnv* env)
      : link_(core->currentMethodFrame), envWord_(reinterpret_cast<uintptr_t>(env)), core_(core) {
    core->currentMethodFrame = this;
  }
  // Links a frame that stands for a code context (native code calling back into scripts).
  MethodFrame(AvmCore* core, CodeContext* context)
      : link_(core->currentMethodFrame),
        envWord_(reinterpret_cast<uintptr_t>(context) | kCodeContextTag),
        core_(core) {
    core->currentMethodFrame = this;
  }
  ~MethodFrame() { core_->currentMethodFrame = link_; }
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;

  MethodFrame* link() const { return link_; }
  uintptr_t envWord() const { return envWord_; }
  AvmCore* core() const { return core_; }
  // Null for a code-context frame.
  MethodEnv* env() const {
    return envWord_ & kCodeContextTag ? nullptr : reinterpret_cast<MethodEnv*>(envWord_ & ~kTagMask);
  }
  CodeContext* codeContext() const {
    return envWord_ & kCodeContextTag ? reinterpret_cast<CodeContext*>(envWord_ & ~kTagMask) : nullptr;
  }
  // The namespace the method set with its dxns operations, null when it set none.
  Namespace* dxns() const { return envWord_ & kDxnsTag ? dxns_ : nullptr; }
  void setDxns(Namespace* ns) {
    dxns_ = ns;
    envWord_ |= kDxnsTag;
  }

 private:
  // The first three words are the record the chain's readers know: link, environment word, namespace.
  MethodFrame* link_;
  uintptr_t envWord_;
  Namespace* dxns_ = nullptr;  // kept alive by the method's scope chain or its constant pool
  AvmCore* core_;
};

}  // namespace korvex
