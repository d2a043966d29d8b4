// The runtime's own resource files (the editing menu's words, "ContentUIText.xml"), compiled into the bundle
// writer from platform/ios/resources: every bundle it writes carries them under "Versions/1.0/Resources".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarro::bundle {

struct RuntimeResource {
  const char* name;  // the file name
  const uint8_t* bytes;
  size_t size;
};

const std::vector<RuntimeResource>& runtimeResources();

}  // namespace tarro::bundle
