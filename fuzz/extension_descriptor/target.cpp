// Fuzzes the extension descriptor reader with arbitrary file text: it either fails or gives platform
// entries that each have a name and carry a library exactly when they carry an initializer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/services/extension_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  coreplayer::CTExtensionDescriptor descriptor;
  if (!descriptor.initWithText(reinterpret_cast<const char*>(data), size)) {
    if (!descriptor.platformInfoArray().empty()) std::abort();
    return 0;
  }
  for (const coreplayer::CTExtensionPlatform& p : descriptor.platformInfoArray()) {
    if (p.platformName.empty()) std::abort();
    if (p.nativeLibrary.empty() != p.initializerName.empty()) std::abort();
  }
  return 0;
}
