// The load of one policy file for the policy-file manager: a GET over the platform stream that follows
// redirects, gathers the body (at most kMaxBytes) and hands the requested URL, the final URL, the outcome,
// the text and the response headers to the manager once the stream ends. A manager that went away first
// hears nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/loader/url_stream_provider.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class CorePlayer;
class PolicyFileManager;

class PolicyFileLoad final : public URLStreamProvider::Callback {
 public:
  // A policy file larger than this is not read: the load fails.
  static constexpr size_t kMaxBytes = size_t{1} << 20;

  // False when no stream could be started (nothing is reported then).
  static bool start(CorePlayer* player, std::weak_ptr<PolicyFileManager> manager, const std::string& url);

  void destroy() override { delete this; }
  bool finalUrl(const char* text) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;

 private:
  PolicyFileLoad(std::weak_ptr<PolicyFileManager> manager, std::string url)
      : manager_(std::move(manager)), url_(std::move(url)) {}
  ~PolicyFileLoad() override = default;
  void finish(bool success);

  std::weak_ptr<PolicyFileManager> manager_;
  std::string url_;
  std::string finalUrl_;
  std::string body_;
  CocoaURLStreamProvider* provider_ = nullptr;
  bool ended_ = false;
};

}  // namespace coreplayer
