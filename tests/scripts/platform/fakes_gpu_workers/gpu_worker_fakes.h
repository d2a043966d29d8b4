// Fakes of the Context3D natives that the script half of that class calls, for the tests of the texture
// dispatch: each records what it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scripts_platform::fakes {

struct GpuWorkerFakes {
  // The Context3D natives called, in order: "setTextureInternal(0,null)", "setRenderToTextureInternal(1)"...
  std::vector<std::string> calls;
};

GpuWorkerFakes& gpuWorkerFakes();
void resetGpuWorkerFakes();

}  // namespace scripts_platform::fakes
