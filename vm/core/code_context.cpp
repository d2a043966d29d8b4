// A code context that carries only its content's compatibility flags (see the header).
#include "vm/core/code_context.h"

#include <new>

#include "vm/gc/gc.h"

namespace korvex {

CodeContext* CodeContext::create(QZgc::GC* gc, const CompatibilityFlags& compatibility) {
  void* mem = gc->alloc(sizeof(CodeContext), QZgc::kZero | QZgc::kFinalize);
  return new (mem) CodeContext(compatibility);
}

}  // namespace korvex
