// Fakes of the worker, message-channel and Context3D natives that the script halves of those classes call,
// for the tests of the forwards and of the texture dispatch: each records what it was given. The listener
// natives keep the (type, capture) registrations as the dispatcher keeps them: a removal matches type,
// listener and capture flag.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct GpuWorkerFakes {
  // Shared properties by key, as the worker natives received them (a test roots the values it keeps).
  std::map<std::string, korvex::Atom> shared;
  int32_t stateReads = 0;
  // (type, listener, capture) registrations of the workers and channels.
  std::set<std::tuple<std::string, korvex::Atom, bool>> listeners;
  // The Context3D natives called, in order: "setTextureInternal(0,null)", "setRenderToTextureInternal(1)"...
  std::vector<std::string> calls;
};

GpuWorkerFakes& gpuWorkerFakes();
void resetGpuWorkerFakes();

}  // namespace scripts_platform::fakes
