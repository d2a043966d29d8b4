// HttpConnection: the small HTTP client the runtime drives itself (the upload job's streamed multipart body,
// a blocking POST exchange). Two modes:
// - blocking: `openPost` sends a POST and waits for the reply's header, `read` gives the body, giving up
//   after the read time-out without a byte (the stream is then closed);
// - streamed: `setTarget`, `prepareStreamedRequest`, `appendBody` up to the declared length, then
//   `startStreamedRequest`; the reply arrives on the run loop of the starting thread (`getStatus`,
//   `responseHeaders`, `location`, `responseBody`, `finished`).
// One thread at a time drives a connection; `close` may come from another and ends a waiting read.
// Every reply byte is untrusted: the header block is read line by line by the platform, the kept body is
// bounded by kMaxResponseBody, and no text that is not plain ASCII (or that holds CR or LF) reaches a
// request line or header.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/net/url_connection.h"

namespace host {
class PlatformCondition;
}
namespace host::net {
class HttpPost;
}

namespace coreplayer {

class HttpConnection : private host::net::URLConnectionDelegate {
 public:
  static constexpr int32_t kDefaultReadTimeoutMs = 10000;
  // The streamed reply's body kept beyond this is dropped.
  static constexpr size_t kMaxResponseBody = size_t(1) << 20;
  // A declared body length above this is refused.
  static constexpr uint64_t kMaxDeclaredLength = 0xFFFFFFFEu;

  // With `gated`, a gate serialises the blocking operations and `close` between threads.
  explicit HttpConnection(bool gated = false);
  ~HttpConnection() override;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Ends the exchange (a file reference's teardown closes its upload this way).
  virtual void close();

  // Blocking mode. True once the reply's header came.
  bool openPost(const std::string& host, const std::string& path, int32_t port, const uint8_t* body,
                size_t bodyLength, bool secure, const std::string& contentType);
  // The reply's header block as the platform kept it, read line by line: the status, headers and Location
  // of its final response (a status line starts a new response; an interim 1xx one ends at its blank line
  // and the reading goes on).
  void readReplyHeader(const std::string& header);
  // Body bytes (above 0), or -1 at the end, on a failure, after `close` or after the read time-out.
  int32_t read(uint8_t* buffer, int32_t size);
  void setReadTimeout(int32_t ms) { readTimeoutMs_ = ms; }

  // Streamed mode.
  bool setTarget(const std::string& host, int32_t port, bool secure);
  void setHandleCookies(bool on) { handleCookies_ = on; }
  void setUserAgent(const std::string& userAgent) { userAgent_ = userAgent; }
  const std::string& userAgent() const { return userAgent_; }
  // `headerText`: its first line is the content type, each further "name: value" line a header.
  bool prepareStreamedRequest(const std::string& path, const std::string& headerText, uint64_t declaredLength,
                              const std::string& method);
  // False (nothing copied) when the bytes would pass the declared length.
  bool appendBody(const uint8_t* bytes, size_t length);
  // 0 started, 1 failed.
  int32_t startStreamedRequest();
  // The request's bytes the server took: the whole body once its reply came, else 0.
  uint64_t bytesWritten() const;
  // Whether the streamed reply ended (finished or failed).
  bool finished() const { return finished_; }
  // Whether the ended request is worth sending again: the connection was lost before any reply came (the
  // server closed it unanswered). `startStreamedRequest` sends the same request again.
  bool retryable() const { return finished_ && status_ < 0 && !responded_ && lostConnection_; }

  // 0 before a reply, -1 after a failure.
  int32_t getStatus() const { return status_; }
  const std::string& responseHeaders() const { return responseHeaders_; }
  const std::string& location() const { return location_; }
  const std::string& responseBody() const { return responseBody_; }
  // The request the streamed mode sends (its URL, method, headers, body).
  const host::net::URLRequest& streamedRequest() const { return request_; }

 private:
  void takeResponse(const host::net::URLResponse& response);
  void didReceiveResponse(host::net::URLConnection&, const host::net::URLResponse& response) override;
  void didReceiveData(host::net::URLConnection&, const uint8_t* bytes, size_t length) override;
  void didFinish(host::net::URLConnection&) override;
  void didFail(host::net::URLConnection&, int32_t code) override;
  std::optional<host::net::URLRequest> willSendRequest(host::net::URLConnection&,
                                                       const host::net::URLRequest&,
                                                       const host::net::URLResponse& redirect) override;
  std::optional<host::net::URLCredential> didReceiveChallenge(host::net::URLConnection&,
                                                              const host::net::URLChallenge&) override;
  std::string urlFor(const std::string& host, int32_t port, bool secure, const std::string& path) const;
  void enterGate();
  void leaveGate();

  int32_t status_ = 0;
  host::net::URLRequest request_;
  std::unique_ptr<host::net::URLConnection> stream_;
  // Replaced and destroyed under postMutex_ (and the gate); `close` aborts it under postMutex_ alone.
  std::unique_ptr<host::net::HttpPost> post_;
  std::mutex postMutex_;
  std::string host_;
  std::string userAgent_;
  std::string responseHeaders_;
  std::string location_;
  std::string responseBody_;
  int32_t port_ = 0;
  bool secure_ = false;
  std::vector<uint8_t> body_;
  uint64_t declaredLength_ = 0;
  bool prepared_ = false;
  bool opened_ = false;
  bool handleCookies_ = true;
  std::atomic<bool> closing_{false};
  bool finished_ = false;
  bool responded_ = false;
  bool lostConnection_ = false;
  int32_t readTimeoutMs_ = kDefaultReadTimeoutMs;
  std::unique_ptr<host::PlatformCondition> gate_;
};

}  // namespace coreplayer
