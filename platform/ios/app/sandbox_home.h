// The application's sandbox home: <data>/<bundle id>/ with the folders an application finds on the device
// (Documents/Logs, Library/Application Support, Library/Preferences with the user defaults file,
// Library/Caches, tmp) and a link "<bundle folder name>" to the bundle, so that paths formed from the home
// directory and the bundle's name reach the bundle as they do there. The launch makes it the current
// directory; the player's file manager is made for it from the bundle id.
#pragma once

#include <memory>
#include <string>

#include "platform/host/files/file_manager.h"

namespace ios {

struct SandboxHome {
  std::string home;  // <data>/<bundle id>
  std::string documents;
  std::string preferencesFile;  // Library/Preferences/<bundle id>.plist
  std::string caches;
  std::string temporary;
};

// $XDG_DATA_HOME/tarro, else ~/.local/share/tarro.
std::string defaultDataDirectory();

// Creates (or reuses) the home of `bundleId` under `dataDirectory` and links the bundle into it (an existing
// entry of that name that is not a link is left alone); false, with one log line, when the id is not a safe
// folder name or a folder cannot be made.
bool createSandboxHome(const std::string& dataDirectory, const std::string& bundleId,
                       const std::string& bundlePath, SandboxHome* out);

// The file manager of the application: its documents directory is the home's Documents.
std::unique_ptr<host::CTFileManager> sandboxFileManager(const std::string& dataDirectory,
                                                        const std::string& bundleId);

}  // namespace ios
