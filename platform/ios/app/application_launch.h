// The one entry of the application shell for the main program: runs the application of a bundle as the
// device would. In order: the bundle becomes the main bundle; the sandbox home of its bundle id is made
// under the data directory (Documents/Logs, Library/..., tmp and a link to the bundle), becomes the current
// directory and holds the user defaults file; the process arguments become [<bundle>/<executable>,
// arguments...]; then `host::ui::ApplicationMain` makes the shared `CTApplication` and its delegate
// `CTAppController` (with the window and the root stage controller connected, as the application's
// interface file would), sends the launch and calls `run` with the main run loop, which drives the
// application (the headless or the window driver's loop) until the run ends and answers the exit code.
// Whatever ends the run, the runtime's shutdown hook runs once before the answer is returned.
#pragma once

#include <string>
#include <vector>

#include "platform/host/ui/application.h"
#include "platform/host/ui/application_main.h"

namespace ios {

struct ApplicationLaunch {
  std::string bundlePath;
  // The sandbox data directory; empty: $XDG_DATA_HOME/tarro (else ~/.local/share/tarro).
  std::string dataDirectory;
  // The application's own arguments (everything after the bundle path), unchanged.
  std::vector<std::string> arguments;
  // The launch options (a remote notification's payload, an opened URL); none by default.
  host::ui::LaunchOptions options;
  // Runs the main run loop until the run ends; answers the process's exit code. Empty: runs the loop until
  // it is stopped and answers 0.
  host::ui::RunFunction run;
};

// Answers `run`'s exit code, or 2 (with one log line) when the bundle directory is missing or the sandbox
// home cannot be made.
int runApplication(const ApplicationLaunch& launch);

}  // namespace ios
