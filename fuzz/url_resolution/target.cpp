// Fuzzes the URL model on outside text: the first line is a URL or path, the second a base URL. Every text
// gives a record without faults; canonical IP hosts, canonical address texts and collapsed paths are fixed
// points (setting or collapsing them again changes nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/url/ip_address.h"
#include "net/url/url_resolution.h"
#include "net/url/url_text.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text converters behind local paths run on the fixed allocator, which needs a page heap.
  static bool started = [] {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    return true;
  }();
  (void)started;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string text = input.substr(0, newline).c_str();  // the operations take C strings
  std::string baseText =
      newline == std::string::npos ? "http://a.example/d/m.swf" : input.substr(newline + 1);
  baseText = baseText.c_str();

  UrlResolution base(baseText.c_str(), nullptr, false);
  UrlResolution url(text.c_str(), &base, true);
  check(url.kind >= 0 && url.kind <= 7);
  UrlResolution again(url.url.c_str(), nullptr, false);
  check(VexilString::equals(again.url, url.url));
  UrlResolution::canonicalizeIpHost(&again.url);
  check(VexilString::equals(again.url, url.url));
  resolveRelativeUrl(baseText.c_str(), text.c_str(), false);

  UrlResolution local;
  local.parse(text.c_str(), 1, true);
  local.parse(text.c_str(), 0, false);
  VexilString out;
  url.getDomainName(&out, false);
  url.extractPageDomain(&local);
  UrlResolution::hostToHttpUrl(text.c_str());
  UrlResolution::toLocalPath(text.c_str(), &out, true, true);

  for (bool brackets : {false, true}) {
    IpAddress ip;
    if (ip.parse(text, brackets)) {
      VexilString canonical = ip.toString();
      IpAddress reread;
      check(reread.parse(canonical.c_str(), ip.family == IpAddress::kIPv6));
      check(reread.family == ip.family && std::memcmp(reread.bytes, ip.bytes, sizeof ip.bytes) == 0);
    }
  }

  if (collapseDotDotSegments(text.c_str(), &out)) {
    VexilString twice;
    check(collapseDotDotSegments(out.c_str(), &twice) && VexilString::equals(twice, out));
  }
  decodeDotAndSlashEscapes(text.c_str(), &out);
  hasDotDotSegment(text.c_str(), true);
  hasDotDotSegment(text.c_str(), false);
  stripDefaultPort(text.c_str(), &out);
  hasNonAsciiBeforeQuery(text.c_str());
  toComparisonForm(text.c_str(), &out);
  escapeSpacesAndTrim(text.c_str());
  return 0;
}
