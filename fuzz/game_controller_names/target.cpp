// Arbitrary vendor-name bytes (invalid UTF-8 included, cut at the first NUL as the controller source hands
// them over) through the device name and id rule: the result is printable ASCII without "/", one character
// per decoded character, and the id ends in "_<n>".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/services/gameinput/game_input_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string vendor(reinterpret_cast<const char*>(data), size);
  const std::string name = coreplayer::gameInputDeviceName(vendor.c_str());
  if (name.size() > vendor.size() && !(vendor.empty() && name.empty())) std::abort();
  for (char c : name)
    if (c < 32 || c > 126 || c == '/') std::abort();
  const std::string id = coreplayer::nextGameInputDeviceId(name);
  const size_t underscore = id.rfind('_');
  if (underscore != name.size() || id.compare(0, name.size(), name) != 0 || underscore + 1 >= id.size())
    std::abort();
  for (size_t i = underscore + 1; i < id.size(); i++)
    if (id[i] < '0' || id[i] > '9') std::abort();
  return 0;
}
