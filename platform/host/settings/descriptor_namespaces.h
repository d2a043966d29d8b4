// The namespaces of the packaged application descriptor, one per descriptor version, and the API version
// each selects. Every namespace is kDescriptorNamespaceBase followed by the version; the last is the
// runtime's own version.
#pragma once

#include <string>
#include <vector>

namespace host {

inline constexpr const char kDescriptorNamespaceBase[] = "http://ns.quarnel.com/tarro/application/";
// The runtime's version as the descriptor names it (its first two numbers).
inline constexpr const char kRuntimeDescriptorVersion[] = "33.1";

struct DescriptorNamespace {
  const char* version;
  int apiVersion;
};

// All 42, oldest first.
const std::vector<DescriptorNamespace>& descriptorNamespaces();
// kDescriptorNamespaceBase + version.
std::string descriptorNamespaceURI(const std::string& version);
// The API version of a namespace URI, compared whole and exactly; 1 for a URI that is not in the table.
int descriptorApiVersion(const std::string& uri);

}  // namespace host
