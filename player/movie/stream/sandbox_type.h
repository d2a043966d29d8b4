// The security sandboxes a movie's content runs in, as the security service numbers them.
#pragma once

#include <cstdint>

namespace coreplayer {

enum SandboxType : int32_t {
  kSandboxRemote = 0,
  kSandboxLocalWithFile = 1,
  kSandboxLocalWithNetwork = 2,
  kSandboxLocalTrusted = 3,
  kSandboxRuntime = 4,
  kSandboxApplication = 5,
};

}  // namespace coreplayer
