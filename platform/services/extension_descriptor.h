// CTExtensionDescriptor: what the shell reads of a native extension's descriptor (its
// "META-INF/NEX/extension.xml"): the platform entries, each with the platform name, the native library, the
// initializer and finalizer names and whether the extension is deployed with the application. The file comes
// with the bundle, so it is outside input: its size is capped, it must be well-formed as far as the player's
// XmlTokenizer sees it, and any malformed platform entry fails the whole read. Loading the extension itself
// belongs to the extension loader.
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
  // or neither leaves it false.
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

 private:
  std::vector<CTExtensionPlatform> platforms_;
};

}  // namespace coreplayer
