// Fakes of the stream natives that URLLoader's compiled members call: the stream (loaded, connected, a
// body to hand out, closed). The request natives are the real ones. They keep no script value (a stream's
// loads are its requests' addresses, compared only).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct StreamState {
  bool connected = false;
  std::string body;  // what readBytes hands out
  std::vector<const void*> loads;
};

struct UrlFakes {
  std::unordered_map<const void*, StreamState> streams;
};

UrlFakes& urlFakes();
// Forgets every stream.
void resetUrlFakes();

}  // namespace scripts_platform::fakes
