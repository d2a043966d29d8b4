// A debugger that never stops: only its presence matters (with one attached, the core writes out the texts
// of its error messages).
#pragma once

#include "vm/core/debugger.h"

namespace tarro::support {

class SilentDebugger : public korvex::Debugger {
 public:
  explicit SilentDebugger(korvex::AvmCore* core) : Debugger(core, 0) {}
  void enterDebugger() override {}
  bool pauseRequested() override { return false; }
  bool reportException(korvex::Exception*, bool) override { return false; }
};

}  // namespace tarro::support
