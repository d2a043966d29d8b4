// What a script call under fuzzing ended in: 0 when nothing was thrown, 1 for a thrown Error, 2 for any other
// thrown value (a fuzzer's invariant usually allows only the first two).
#pragma once

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"

namespace tarro::fuzzing {

template <class Work>
int outcome(korvex::AvmCore* core, korvex::Toplevel* toplevel, Work&& work) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    work();
    frame.endTry();
    return 0;
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    korvex::ClassClosure* error = toplevel->builtinClass(korvex::kErrorClassIndex);
    return error->isType(t.exception->value()) ? 1 : 2;
  }
}

}  // namespace tarro::fuzzing
