// The test program's extensions, linked into its StaticExtensionSymbolTable as an application links its
// own: "probe" records every call the runtime makes into it and offers functions that exercise the call
// rules; "bare" has no entry points at all.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/services/extensions/vre.h"

namespace extension_testing {

struct ProbeRecord {
  int initializerCalls = 0;
  int contextInitializerCalls = 0;
  std::vector<std::string> contextTypes;
  std::vector<VREContext> finalized;
  // The last "echo": its argc and whether argv was null.
  uint32_t lastArgc = 0;
  bool lastArgvNull = false;
  // A handle saved by "save" for a later call's "stale".
  VREObject saved = 0;
  // What "post" and "postMany" answered.
  std::atomic<int> postResults{-1};
  // The status code and level "post" sends (and the thread count and events per thread of "postMany").
  std::string code = "Probe.Code";
  std::string level = "status";
  int threads = 4;
  int perThread = 1000;
};

extern ProbeRecord gProbe;
// Resets the record (between tests).
void resetProbe();

}  // namespace extension_testing
