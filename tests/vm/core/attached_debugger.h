// A debugger attached to a core for the scope of the object, for tests of code that behaves differently
// with a debugger (full error messages, stack traces, invocation counts). It never stops, traces at the
// given console level and records the exceptions it is offered.
#pragma once

#include <memory>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/debugger.h"

namespace korvex::testing {

class AttachedDebugger : public Debugger {
 public:
  struct Offer {
    Exception* exception;
    bool willBeCaught;
  };

  explicit AttachedDebugger(AvmCore* core, int32_t consoleTraceLevel = 0)
      : Debugger(core, consoleTraceLevel) {
    core->setDebugger(this);
  }
  ~AttachedDebugger() override {
    if (core()->debugger() == this) core()->setDebugger(nullptr);
  }

  bool reportException(Exception* exception, bool willBeCaught) override {
    offers.push_back({exception, willBeCaught});
    return answer;
  }

  std::vector<Offer> offers;
  bool answer = true;  // what reportException answers

 protected:
  void enterDebugger() override {}
  bool pauseRequested() override { return false; }
};

}  // namespace korvex::testing
