// Fakes of the natives behind the package functions and FSCommand (the host command, the sampler's callback,
// samples and invocation counts), for the tests of their script layers: each records what it was given and
// answers what the test set. The alias lookup and the memory figures are the real natives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct SystemFakes {
  // The (command, arguments) pairs FSCommand._fscommand received.
  // What _setSamplerCallback received, in order (a test roots the array); at most eight are kept.
  korvex::Atom callbacks[8] = {};
  int32_t callbackCount = 0;
  // The class _getSamples received and what it answers.
  korvex::Atom samplesClass = 0;
  // The kinds _getInvocationCount received; it answers 10 + the kind.
  std::vector<uint32_t> invocationKinds;
  // Every call of the faked natives, IME's included.
  int32_t nativeCalls = 0;
};

SystemFakes& systemFakes();
void resetSystemFakes();

}  // namespace scripts_platform::fakes
