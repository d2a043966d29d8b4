// The native extensions an application lists: each extension id names a folder under the bundle's
// "META-INF/TARRO/extensions", whose "META-INF/NEX/extension.xml" describes the extension's platform entries.
// The platform's own entry ("iPhone-ARM") wins; otherwise the last "default" entry serves; an extension
// with neither, without a folder or without a readable descriptor is skipped. Ids become folder names, so
// an id that could name another folder (empty, holding "/" or "..", beginning with ".") is refused with one
// log line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/extension_descriptor.h"

namespace ios {

// The extension platform name of this system.
const char* platformNameString();

// "<bundle>/META-INF/TARRO/extensions".
std::string extensionsRoot(const std::string& bundlePath);

struct ExtensionInfo {
  std::string extensionId;
  std::string nativeLibName;
  std::string initializerName;
  std::optional<std::string> finalizerName;
  std::string platformName;
  bool isAppDeployed = false;
};

// The descriptors of the listed extensions by id; nothing for an empty list.
std::optional<std::map<std::string, coreplayer::CTExtensionDescriptor>> readExtensionDescriptors(
    const std::string& root, const std::vector<std::string>& ids);

// The chosen platform entry of each listed extension, in list order; nothing for an empty list.
std::optional<std::vector<ExtensionInfo>> selectExtensionPlatforms(const std::string& root,
                                                                   const std::vector<std::string>& ids);

}  // namespace ios
