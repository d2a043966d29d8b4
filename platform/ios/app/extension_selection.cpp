#include "platform/ios/app/extension_selection.h"

#include <sys/stat.h>

#include "platform/host/files/path_component.h"
#include "platform/host/log.h"
#include "platform/ios/app/sandbox_home.h"

namespace ios {

namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

const char* platformNameString() {
  return "iPhone-ARM";
}

std::string extensionsRoot(const std::string& bundlePath) {
  return bundlePath + "/META-INF/TARRO/extensions";
}

std::optional<std::map<std::string, coreplayer::CTExtensionDescriptor>> readExtensionDescriptors(
    const std::string& root, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::nullopt;
  std::map<std::string, coreplayer::CTExtensionDescriptor> descriptors;
  for (const std::string& id : ids) {
    if (!host::isSafePathComponent(id)) {
      host::logf(1, "extensions: the id \"%s\" cannot name an extension folder; skipped\n", id.c_str());
      continue;
    }
    const std::string folder = root + "/" + id;
    if (!isDirectory(folder)) continue;
    const std::string file = folder + "/META-INF/NEX/extension.xml";
    if (!isFile(file)) continue;
    coreplayer::CTExtensionDescriptor descriptor;
    if (descriptor.initWithContentsOfFile(file)) descriptors[id] = std::move(descriptor);
  }
  return descriptors;
}

std::optional<std::vector<ExtensionInfo>> selectExtensionPlatforms(const std::string& root,
                                                                   const std::vector<std::string>& ids) {
  auto descriptors = readExtensionDescriptors(root, ids);
  if (!descriptors) return std::nullopt;
  const std::string platform = platformNameString();
  std::vector<ExtensionInfo> chosen;
  for (const std::string& id : ids) {
    auto it = descriptors->find(id);
    if (it == descriptors->end()) continue;
    const coreplayer::CTExtensionPlatform* entry = nullptr;
    for (const coreplayer::CTExtensionPlatform& p : it->second.platformInfoArray()) {
      if (p.platformName == platform) {
        entry = &p;
        break;
      }
      if (p.platformName == "default") entry = &p;
    }
    if (!entry) continue;
    chosen.push_back({id, entry->nativeLibrary, entry->initializerName, entry->finalizerName,
                      entry->platformName, entry->extIsAppDeployed});
  }
  return chosen;
}

}  // namespace ios
