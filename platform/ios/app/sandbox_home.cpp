#include "platform/ios/app/sandbox_home.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/host/files/path_component.h"
#include "platform/host/log.h"

namespace ios {

namespace fs = std::filesystem;

std::string defaultDataDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tarro";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/tarro";
}

bool createSandboxHome(const std::string& dataDirectory, const std::string& bundleId,
                       const std::string& bundlePath, SandboxHome* out) {
  if (!host::isSafePathComponent(bundleId)) {
    host::logf(1, "sandbox: the bundle id \"%s\" cannot name a folder\n", bundleId.c_str());
    return false;
  }
  const fs::path home = fs::path(dataDirectory) / bundleId;
  std::error_code error;
  for (const char* folder :
       {"Documents/Logs", "Library/Application Support", "Library/Preferences", "Library/Caches", "tmp"}) {
    fs::create_directories(home / folder, error);
    if (error) {
      host::logf(1, "sandbox: cannot create %s: %s\n", (home / folder).c_str(), error.message().c_str());
      return false;
    }
  }
  const fs::path bundle = fs::absolute(bundlePath, error);
  fs::path name = bundle.lexically_normal();
  if (name.filename().empty()) name = name.parent_path();
  const fs::path linkPath = home / name.filename();
  // The link follows the bundle that runs now; an entry that is not a link is the user's and stays.
  if (fs::is_symlink(fs::symlink_status(linkPath, error))) fs::remove(linkPath, error);
  if (!fs::exists(fs::symlink_status(linkPath, error))) {
    fs::create_directory_symlink(name, linkPath, error);
    if (error) host::logf(1, "sandbox: cannot link the bundle: %s\n", error.message().c_str());
  }
  out->home = home.string();
  out->documents = (home / "Documents").string();
  out->preferencesFile = (home / "Library/Preferences" / (bundleId + ".plist")).string();
  out->caches = (home / "Library/Caches").string();
  out->temporary = (home / "tmp").string();
  return true;
}

std::unique_ptr<host::CTFileManager> sandboxFileManager(const std::string& dataDirectory,
                                                        const std::string& bundleId) {
  if (!host::isSafePathComponent(bundleId)) return std::make_unique<host::CTFileManager>(std::string());
  return std::make_unique<host::CTFileManager>((fs::path(dataDirectory) / bundleId / "Documents").string());
}

}  // namespace ios
