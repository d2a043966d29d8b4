// A container host for the ExternalInterface natives (installed by the tests through
// setExternalInterfaceHostForTesting), and fakes of the ProductManager and RemoteNotifierSubscribeOptions
// natives that those classes' script halves call, for their tests: each records what it was given and
// answers what the test set. The host plays a container that lets every caller script it, so it runs no
// permission check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "natives/events/external_interface_host.h"
#include "vm/core/atom.h"

namespace scripts_platform::fakes {

struct ExternalFakes : coreplayer::ExternalInterfaceHost {
  bool available() override { return true; }
  bool activeX() override { return activeXAnswer; }
  std::optional<std::string> objectId() override;
  std::optional<std::string> evaluate(const std::string& script, const PermissionCheck&) override;
  std::optional<std::string> callOut(const std::string& request, const PermissionCheck&) override;
  void callbackAdded(const coreplayer::ScriptExternalCallback& record) override;

  bool activeXAnswer = false;
  std::string objectIdText;
  // How often the support functions were evaluated.
  int32_t initCalls = 0;
  // Every script _evalJS received, and its answer (none: null).
  std::vector<std::string> evaluated;
  std::optional<std::string> evalReply;
  // Every request _callOut received, and its answer (none: null).
  std::vector<std::string> requests;
  std::optional<std::string> callOutReply;
  // The last callback the container was told of; the test roots the wrapper.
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
