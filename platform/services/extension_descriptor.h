// CTExtensionDescriptor: a native extension's descriptor (its "META-INF/NEX/extension.xml"): the namespace
// of its root, its id and version, and the platform entries, each with the platform name, the native
// library, the initializer and finalizer names and whether the extension is deployed with the application.
// Elements count by their local name wherever they occur: "platforms" starts a new list, "platform" a new
// entry named by its "name" attribute, "applicationDeployment" and "deviceDeployment" set the current
// entry's flag, and the text of "id", "versionNumber", "nativeLibrary", "initializer" and "finalizer"
// replaces what an earlier element of that name gave. The file comes with the bundle, so it is outside
// input: its size is capped, it must be well-formed as far as the player's XmlTokenizer sees it, and it may
// carry no document type (no DTD, no entity declarations; only the five predefined entities are known).
// Loading the extension itself belongs to the extension loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace coreplayer {

// One <platform> entry of an extension descriptor.
struct CTExtensionPlatform {
  std::string platformName;
  std::string nativeLibrary;
  std::string initializerName;
  std::optional<std::string> finalizerName;
  // The entry holds <applicationDeployment> (the library ships inside the application); <deviceDeployment>
  // or neither leaves it false. The last of them in the entry decides.
  bool extIsAppDeployed = false;
};

class CTExtensionDescriptor {
 public:
  // Larger descriptor files are refused unread.
  static constexpr size_t kMaxFileBytes = 1 << 20;
  // Deeper element nesting is refused (the walk keeps one name per level).
  static constexpr size_t kMaxDepth = 64;

  // Reads and parses the file; false (the descriptor stays empty) for a missing, oversized or malformed one.
  bool initWithContentsOfFile(const std::string& path);
  // Parses the text of a descriptor; false for a malformed one.
  bool initWithText(const char* bytes, size_t length);

  const std::vector<CTExtensionPlatform>& platformInfoArray() const { return platforms_; }
  // The URI the root "extension" element's prefix (or the default namespace) is bound to; empty for none.
  const std::string& namespaceURI() const { return namespaceUri_; }
  const std::string& extensionId() const { return extensionId_; }
  const std::string& versionNumber() const { return versionNumber_; }

 private:
  friend class DescriptorReader;
  void clear();
  std::vector<CTExtensionPlatform> platforms_;
  std::string namespaceUri_;
  std::string extensionId_;
  std::string versionNumber_;
};

}  // namespace coreplayer
