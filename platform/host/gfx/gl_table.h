// Inside the platform layer only: the writable GL function table behind `gl()`, which the call recorder
// swaps.
#pragma once

#include "platform/host/gfx/gl_api.h"

namespace host::gfx {

GLFunctions& glTable();

}  // namespace host::gfx
