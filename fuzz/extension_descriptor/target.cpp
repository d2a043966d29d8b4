// Fuzzes the extension descriptor reader with arbitrary file text: a failed read leaves the descriptor
// empty, a read is deterministic (the same text read by a second descriptor gives the same entries), and an
// empty finalizer element gives no finalizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/services/extension_descriptor.h"

namespace {

bool same(const coreplayer::CTExtensionDescriptor& a, const coreplayer::CTExtensionDescriptor& b) {
  if (a.extensionId() != b.extensionId() || a.versionNumber() != b.versionNumber() ||
      a.namespaceURI() != b.namespaceURI() || a.platformInfoArray().size() != b.platformInfoArray().size())
    return false;
  for (size_t i = 0; i < a.platformInfoArray().size(); i++) {
    const auto& p = a.platformInfoArray()[i];
    const auto& q = b.platformInfoArray()[i];
    if (p.platformName != q.platformName || p.nativeLibrary != q.nativeLibrary ||
        p.initializerName != q.initializerName || p.finalizerName != q.finalizerName ||
        p.extIsAppDeployed != q.extIsAppDeployed)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  coreplayer::CTExtensionDescriptor descriptor;
  const char* text = reinterpret_cast<const char*>(data);
  if (!descriptor.initWithText(text, size)) {
    if (!descriptor.platformInfoArray().empty() || !descriptor.extensionId().empty()) std::abort();
    return 0;
  }
  coreplayer::CTExtensionDescriptor again;
  if (!again.initWithText(text, size) || !same(descriptor, again)) std::abort();
  for (const coreplayer::CTExtensionPlatform& p : descriptor.platformInfoArray())
    if (p.finalizerName && p.finalizerName->empty()) std::abort();
  return 0;
}
