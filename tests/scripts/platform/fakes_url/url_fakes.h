// Fakes of the natives that the URL classes' compiled members call: the request object's stores (its
// url, method, header list, user agent and idle timeout, with the refusals of the real natives), the
// stream (loaded, connected, a body to hand out, closed), the calling code's sandbox type, the runtime's
// default user agent with its credentials table (the multi-byte escapes of vexil.utils are the real
// natives). Every script value they keep is held in `pinned`, which a test roots.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct RequestState {
  korvex::Atom url = 0;  // 0: never set
  korvex::Atom method = 0;
  korvex::Atom headers = 0;
  korvex::Atom userAgent = 0;
  double idleTimeout = 0;
  int setMethodCalls = 0;
};

struct StreamState {
  bool connected = false;
  std::string body;  // what readBytes hands out
  std::vector<const void*> loads;
};

struct UrlFakes {
  std::string sandboxType = "application";
  std::string defaultUserAgent = "TestRuntime/1.0";
  std::unordered_map<const void*, RequestState> requests;
  std::unordered_map<const void*, StreamState> streams;
  korvex::Atom credentials = 0;  // the table initLoginCredentials answered
  // Every value kept above, for the test's root.
  static constexpr int kPins = 512;
  void* pinned[kPins] = {};
  int pins = 0;
};

UrlFakes& urlFakes();
// Forgets every request and stream (the sandbox becomes "application" again). Call inside the player's
// entry, with nothing pinned in use.
void resetUrlFakes();

}  // namespace scripts_platform::fakes
