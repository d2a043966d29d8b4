// Fuzzes cross-domain policy documents: the first byte picks the file's kind (URL over http, https or ftp,
// or a socket file served from a low or a high port) and the requester's secure flag, the rest (up to a
// NUL) is the document. Every text parses without faults; an invalid document keeps no rules; the rules
// it keeps answer matching, and the early socket test and the meta-policy header take the text too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/security/policy_file.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* kUrls[] = {"http://a.example/crossdomain.xml", "https://a.example/sub/p.xml",
                                "ftp://a.example/crossdomain.xml", "xmlsocket://a.example:843",
                                "xmlsocket://127.0.0.1:5000"};
  const uint8_t mode = data[0];
  const size_t which = (mode & 7) % 5;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  PolicyFile file(nullptr, nullptr, kUrls[which]);
  if (which >= 3) {
    file.isSocket = true;
    file.port = which == 3 ? 843 : 5000;
  }
  const bool valid = file.parse(text.c_str());
  if (!valid) check(file.accessRules().empty() && file.headerRules().empty());
  const bool insecure = (mode & 8) != 0;
  for (const PolicyRule& rule : file.accessRules()) {
    check(!rule.domain.empty());
    for (const PolicyPortRange& range : rule.portRanges)
      check(range.all || (range.low >= 1 && range.low <= range.high && range.high <= 65535));
    file.matches(PolicyFile::kAccessRules, rule.domain, insecure, {}, file.isSocket ? 8080 : 0);
  }
  for (const PolicyRule& rule : file.headerRules())
    file.matches(PolicyFile::kHeaderRules, rule.domain, insecure, rule.headerPatterns, 0);
  file.matches(PolicyFile::kAccessRules, "b.example", insecure, {}, 0);
  looksLikePolicyFile(text.c_str());
  file.applyMetaPolicyHeader(text);
  file.covers(text);
  policyScopeDirectory(text);
  masterPolicyURL(text);
  return 0;
}
