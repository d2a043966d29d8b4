// The URL checks on outside text: the first line is the URL, the second the requesting movie's URL. The URL
// is also resolved against the movie's URL by the URL model, as admission and the security contexts see it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/url/url_resolution.h"
#include "player/core/player/url_access.h"

namespace {

class Context : public coreplayer::UrlSecurityContext {
 public:
  Context(int32_t sandbox, std::string url) : sandbox_(sandbox), url_(std::move(url)) {}
  int32_t sandboxType() const override { return sandbox_; }
  std::string url() const override { return url_; }

 private:
  int32_t sandbox_;
  std::string url_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string url = input.substr(0, newline);
  std::string base = newline == std::string::npos ? "http://a.example.org/m.swf" : input.substr(newline + 1);
  url = url.c_str();  // the checks take C strings
  base = base.c_str();
  coreplayer::UrlResolution movieUrl(base.c_str(), nullptr, false);
  coreplayer::UrlResolution resolved(url.c_str(), &movieUrl, true);
  coreplayer::VexilString domain;
  resolved.getDomainName(&domain, false);
  const coreplayer::UrlResolution request = coreplayer::resolveRequestUrl(url, base);
  if (coreplayer::isUsableUrl(request)) coreplayer::connectionPort(request);
  coreplayer::isFileUrl(request);
  coreplayer::isScriptUrl(url.c_str());
  coreplayer::hostOfUrl(url.c_str(), false);
  coreplayer::sameHostAnyUrl(url.c_str(), base.c_str(), true);
  coreplayer::targetLevel(url.c_str());
  std::string file;
  // A file either stays under its root or is refused.
  if (coreplayer::appUrlToFile("/app", url.c_str(), &file) && file != "/app" && file.rfind("/app/", 0) != 0)
    __builtin_trap();
  coreplayer::fileUrlToPath(url, &file);
  coreplayer::UrlAccessHost host;
  for (int32_t sandbox = 0; sandbox <= 5; sandbox++) {
    Context context(sandbox, base);
    coreplayer::checkNavigateUrlScheme(host, url.c_str(), &context, 1 + sandbox % 5, sandbox == 4);
    coreplayer::checkDataAccess(url, &context, sandbox % 3);
  }
  return 0;
}
