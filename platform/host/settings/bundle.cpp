// Bundles over the property-list reader; the main bundle is a process-wide value guarded by a mutex.
#include "platform/host/settings/bundle.h"

#include <memory>
#include <mutex>
#include <vector>

namespace host {
namespace {

std::mutex gMainMutex;
std::unique_ptr<Bundle> gMain;

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

Bundle Bundle::load(const std::string& directory, PlistStatus* status) {
  Bundle bundle;
  bundle.path_ = withoutTrailingSlashes(directory.empty() ? "." : directory);
  PlistValue info;
  PlistStatus result = readPropertyListFile(bundle.path_ + "/Info.plist", &info);
  if (result == PlistStatus::kOk && !info.isDict()) result = PlistStatus::kMalformed;
  if (result == PlistStatus::kOk) bundle.info_ = std::move(info);
  if (status) *status = result;
  return bundle;
}

Bundle Bundle::withInfo(const std::string& directory, PlistValue info) {
  Bundle bundle;
  bundle.path_ = withoutTrailingSlashes(directory.empty() ? "." : directory);
  if (info.isDict()) bundle.info_ = std::move(info);
  return bundle;
}

const Bundle& Bundle::main() {
  std::lock_guard<std::mutex> guard(gMainMutex);
  if (!gMain) gMain = std::make_unique<Bundle>(load("."));
  return *gMain;
}

void Bundle::setMain(Bundle bundle) {
  std::lock_guard<std::mutex> guard(gMainMutex);
  // The previous bundle is kept alive: settings read from it may still be referenced.
  static std::vector<std::unique_ptr<Bundle>> retired;
  if (gMain) retired.push_back(std::move(gMain));
  gMain = std::make_unique<Bundle>(std::move(bundle));
}

std::string Bundle::folderName() const {
  size_t slash = path_.find_last_of('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string Bundle::executableName() const {
  if (const PlistValue* name = infoValue("CFBundleExecutable")) {
    if (const std::string* text = name->asString(); text && !text->empty()) return *text;
  }
  std::string folder = folderName();
  size_t dot = folder.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? folder : folder.substr(0, dot);
}

std::string Bundle::resourcePath(const std::string& relative) const {
  return path_ + "/" + relative;
}

}  // namespace host
