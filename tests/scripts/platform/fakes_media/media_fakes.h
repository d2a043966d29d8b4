// Fakes of the sound natives that the sound classes' compiled members call: Sound's _load records what it
// is passed, SoundTransform's five gains are stored per object as given (no clamping), and the platform
// has no audio device manager. The file-promise wrapper's natives log their calls.
#pragma once

#include <string>
#include <vector>

namespace scripts_platform::fakes {

struct SoundLoad {
  const void* request;  // the request object, null for none
  bool checkPolicyFile;
  double bufferTime;
};

// The file-promise wrapper's natives called so far, in order: "closures" (all five given), "event <type>",
// "progress <loaded>/<total>", "ioError <id>", "securityError <id>", "httpStatus <status>".
std::vector<std::string>& filePromiseCalls();

// Every _load so far, in order.
std::vector<SoundLoad>& soundLoads();
// Forgets the loads and every transform's gains. Call inside the player's entry.
void resetMediaFakes();

}  // namespace scripts_platform::fakes
