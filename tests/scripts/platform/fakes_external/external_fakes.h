// Fakes of the ExternalInterface host natives (all but `available`, which the tests turn on through the
// host switch) and of the ProductManager and RemoteNotifierSubscribeOptions natives that those classes'
// script halves call, for their tests: each records what it was given and answers what the test set. The
// quoting natives quote as a host script literal needs (backslash and double quote escaped); the
// property-name native lists an object's enumerable dynamic properties that are not functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct ExternalFakes {
  bool activeX = false;
  std::string objectId;
  int32_t initCalls = 0;
  // Every script _evalJS received, and its answer (none: null).
  std::vector<std::string> evaluated;
  std::optional<std::string> evalReply;
  // Every request _callOut received, and its answer (none: null).
  std::vector<std::string> requests;
  std::optional<std::string> callOutReply;
  // What the last _addCallback received; the test roots the wrapper.
  std::string callbackName;
  korvex::Atom wrapper = 0;
  bool wasNull = false;
  int32_t callbackCount = 0;
  // The locations doDownload received ("(null)" for null); it answers false.
  std::vector<std::string> downloads;
  // How often the notification styles were set, and whether the last value was null.
  int32_t stylesSet = 0;
  bool stylesNull = false;
};

ExternalFakes& externalFakes();
void resetExternalFakes();

}  // namespace scripts_platform::fakes
