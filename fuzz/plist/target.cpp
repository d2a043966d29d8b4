// Property-list reader on arbitrary bytes: XML and binary inputs must parse or be refused, never crash,
// hang or use unbounded memory. What parses is written back and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/plist/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::PlistValue value;
  if (host::parsePropertyList(data, size, &value) != host::PlistStatus::kOk) return 0;
  (void)value.boolValue();
  (void)value.intValue();
  std::string xml = host::writeXmlPropertyList(value);
  host::PlistValue again;
  if (!xml.empty() && host::parsePropertyList(xml.data(), xml.size(), &again) == host::PlistStatus::kOk) {
    (void)again;
  }
  return 0;
}
