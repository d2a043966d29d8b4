// Fuzzes the stage web view's URL rules on outside text: every text gets a kind of the table and either a
// loadable URL, which is printable ASCII and a URL as it stands, or a refusal; the escaping of a text that
// is no URL never fails, and a URL given again comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ios/view/web_view_urls.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ios::WebViewUrlKind kind = ios::webViewUrlKind(text);
  check((kind >= ios::kUrlHttp && kind <= ios::kUrlAppStorage) || kind == ios::kUrlUnknown);
  for (std::string_view extra : {std::string_view("%#"), std::string_view("#")})
    ios::escapeUrlText(text, extra);
  ios::replacePercentEscapes(text);
  if (const auto url = ios::makeWebViewUrl(text)) {
    for (char c : *url) check(c > 0x20 && c < 0x7f);
    check(ios::isUrlText(*url));
    check(ios::makeWebViewUrl(*url) == url);
  }
  return 0;
}
