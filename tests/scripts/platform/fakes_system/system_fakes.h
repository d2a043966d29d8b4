// Fakes of the natives behind FSCommand and NativeApplication's platform questions, for the tests of their
// script layers: each records what it was given and answers what the test set. The alias lookup and the
// memory figures are the real natives.
#pragma once

#include <cstdint>

namespace scripts_platform::fakes {

struct SystemFakes {
  // Every call of the faked natives, IME's included.
  int32_t nativeCalls = 0;
};

SystemFakes& systemFakes();
void resetSystemFakes();

}  // namespace scripts_platform::fakes
