// The natives of AVM1Movie's bridge to the older script world. This platform runs no content of that world,
// so no interoperation is available: `_interopAvailable` answers false (the script half then refuses
// `call` and `addCallback`), and the two bridge entries do nothing.
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

bool AVM1Movie_private_get__interopAvailable(coreplayer::AVM1MovieObject*) {
  return false;
}

void AVM1Movie_private__callAS2(coreplayer::AVM1MovieObject*, korvex::String*, korvex::ByteArrayObject*) {}

void AVM1Movie_private__setCallAS3(coreplayer::AVM1MovieObject*, korvex::FunctionObject*) {}

}  // namespace scripts_platform::natives
