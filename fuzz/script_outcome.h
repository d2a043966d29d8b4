// What a script call under fuzzing ended in: outcome answers 0 when nothing was thrown, 1 for a thrown Error,
// 2 for any other thrown value (a fuzzer's invariant usually allows only the first two); thrownErrorId
// answers 0 when nothing was thrown, the errorID of a thrown Error, and -1 for any other thrown value.
#pragma once

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"

namespace tarro::fuzzing {

// 0 when work throws nothing, else what onThrow answers for the thrown value.
template <class Work, class OnThrow>
int caught(korvex::AvmCore* core, Work&& work, OnThrow&& onThrow) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    work();
    frame.endTry();
    return 0;
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    return onThrow(t.exception->value());
  }
}

template <class Work>
int outcome(korvex::AvmCore* core, korvex::Toplevel* toplevel, Work&& work) {
  return caught(core, work, [&](korvex::Atom value) {
    return toplevel->builtinClass(korvex::kErrorClassIndex)->isType(value) ? 1 : 2;
  });
}

template <class Work>
int thrownErrorId(korvex::AvmCore* core, korvex::Toplevel* toplevel, Work&& work) {
  return caught(core, work, [&](korvex::Atom value) {
    if (!toplevel->builtinClass(korvex::kErrorClassIndex)->isType(value)) return -1;
    korvex::Multiname errorID(core->findPublicNamespace(), core->internStringLatin1("errorID"));
    return korvex::AvmCore::toInt32(toplevel->getProperty(value, errorID, korvex::toVTable(toplevel, value)));
  });
}

}  // namespace tarro::fuzzing
