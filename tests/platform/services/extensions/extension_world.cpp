#include "tests/platform/services/extensions/extension_world.h"

#include "platform/services/extensions/extensions_glue.h"

#include <vector>

#include "scripts_platform/scripts_platform_ids.h"

namespace extension_testing {

ExtensionContextObject* ExtensionWorld::newContext(size_t slot) {
  korvex::ClassClosure* cls = platformClass(scripts_platform_ids::kClass_ExtensionContext);
  auto* context =
      static_cast<ExtensionContextObject*>(korvex::createNativeInstance<ExtensionContextObject>(cls));
  keep[slot] = context;
  return context;
}

VREObject ExtensionWorld::newString(const char* s) {
  VREObject out = 0;
  EXPECT_EQ(VRENewObjectFromUTF8(uint32_t(strlen(s)), reinterpret_cast<const uint8_t*>(s), &out), VRE_OK);
  return out;
}

VREObject ExtensionWorld::newObject(const char* className, std::initializer_list<VREObject> args) {
  std::vector<VREObject> argv(args);
  VREObject out = 0;
  if (VRENewObject(reinterpret_cast<const uint8_t*>(className), uint32_t(argv.size()), argv.data(), &out,
                   nullptr) != VRE_OK)
    return 0;
  return out;
}

std::string ExtensionWorld::utf8(VREObject handle) {
  uint32_t length = 0;
  const uint8_t* bytes = nullptr;
  if (VREGetObjectAsUTF8(handle, &length, &bytes) != VRE_OK) return "";
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace extension_testing
