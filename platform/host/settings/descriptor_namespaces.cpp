// The descriptor namespace table. From 2.7 on every namespace adds 2 to the API version; there is none
// between 4.0 and 13.0.
#include "platform/host/settings/descriptor_namespaces.h"

namespace host {

const std::vector<DescriptorNamespace>& descriptorNamespaces() {
  static const std::vector<DescriptorNamespace> table = [] {
    std::vector<DescriptorNamespace> t = {
        {"1.0", 1},   {"1.1", 1}, {"1.5", 3}, {"1.5.1", 4}, {"1.5.2", 6},
        {"1.5.3", 6}, {"2.0", 8}, {"2.5", 9}, {"2.6", 11},  {"2.7", 13},
    };
    static const char* const later[] = {
        "3.0",  "3.1",  "3.2",  "3.3",  "3.4",  "3.5",  "3.6",  "3.7",
        "3.8",  "3.9",  "4.0",  "13.0", "14.0", "15.0", "16.0", "17.0",
        "18.0", "19.0", "20.0", "21.0", "22.0", "23.0", "24.0", "25.0",
        "26.0", "27.0", "28.0", "29.0", "30.0", "31.0", "32.0", kRuntimeDescriptorVersion,
    };
    int api = 13;
    for (const char* version : later) t.push_back({version, api += 2});
    return t;
  }();
  return table;
}

std::string descriptorNamespaceURI(const std::string& version) {
  return kDescriptorNamespaceBase + version;
}

int descriptorApiVersion(const std::string& uri) {
  for (const DescriptorNamespace& ns : descriptorNamespaces()) {
    if (uri == descriptorNamespaceURI(ns.version)) return ns.apiVersion;
  }
  return 1;
}

}  // namespace host
