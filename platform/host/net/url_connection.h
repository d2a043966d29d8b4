// The platform's URL loading: a `URLConnection` sends one `URLRequest` (HTTP or HTTPS) and tells its
// delegate, in order and on the run loop that started it, of the response, the body, the end or the
// failure. Redirects and authentication challenges are not followed here: a 3xx response with a Location,
// or a 401 with a challenge, ends that transfer and asks the delegate, which answers the request to send
// (or none) or a credential (or none). So the loader's own redirect and challenge rules decide.
//
// One worker thread serves every connection of the process. Peer verification is always on (the system
// roots plus the trust-anchors setting of tls_session.h); a server that does not verify fails with one of
// the certificate codes below. Cookies are kept in memory for the process and used only by requests that
// handle cookies. Nothing is cached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {
class RunLoop;
}

namespace host::net {

// The platform's URL error numbers.
enum URLError : int32_t {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorUserCancelledAuthentication = -1012,
  kURLErrorUserAuthenticationRequired = -1013,
  kURLErrorSecureConnectionFailed = -1200,
  kURLErrorServerCertificateHasBadDate = -1201,
  kURLErrorServerCertificateUntrusted = -1202,
  kURLErrorServerCertificateHasUnknownRoot = -1203,
  kURLErrorServerCertificateNotYetValid = -1204,
};

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct URLRequest {
  std::string url;
  std::string method = "GET";
  HeaderFields headers;
  std::optional<std::vector<uint8_t>> body;
  bool handlesCookies = false;
  // Seconds without a received byte after which the transfer fails with kURLErrorTimedOut; 0: none.
  double timeoutSeconds = 0;

  // Replaces every value of the header (names compare without regard to case).
  void setHeader(const std::string& name, const std::string& value);
  void addHeader(const std::string& name, const std::string& value);
  // The first value of the header, if any.
  const std::string* header(const std::string& name) const;
};

struct URLResponse {
  int32_t status = 0;
  std::string url;  // absolute
  HeaderFields headerFields;
  // The announced body length; -1 when none was announced.
  int64_t expectedLength = -1;
  const std::string* header(const std::string& name) const;
};

struct URLChallenge {
  std::string host;  // of the URL that was challenged
  int32_t port = 0;
  std::string scheme;  // "Basic", "Digest", ... as the server wrote it
  std::string realm;
  // How many credentials this connection already gave for this host, port and realm.
  int32_t previousFailureCount = 0;
  // Always false: server trust is never offered as a challenge (trust is the platform's own).
  bool serverTrust = false;
  URLResponse failureResponse;
};

struct URLCredential {
  std::string user;
  std::string password;
};

class URLConnection;

// Every call comes on the run loop that started the connection, never inside `start` itself, and none after
// `cancel`.
class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;
  virtual void didReceiveResponse(URLConnection& connection, const URLResponse& response) = 0;
  virtual void didReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) = 0;
  virtual void didFinish(URLConnection& connection) = 0;
  virtual void didFail(URLConnection& connection, int32_t code) = 0;
  // A redirect (at most kMaxRedirects per connection; one more fails with kURLErrorHTTPTooManyRedirects):
  // `proposed` is the request the platform would send (a POST turned into a body-less GET for
  // 301, 302 and 303). The answer is sent; none makes `redirect` the final response (it is delivered, then
  // the connection finishes), unless the delegate cancelled the connection meanwhile.
  virtual std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& proposed,
                                                    const URLResponse& redirect) = 0;
  // None cancels the challenge: the connection fails with kURLErrorUserCancelledAuthentication.
  virtual std::optional<URLCredential> didReceiveChallenge(URLConnection& connection,
                                                           const URLChallenge& challenge) = 0;
};

// One line of a response's header block, as the connection reads them: a status line ("HTTP/...") starts
// a new response with its status, "name: value" adds a field (white space trimmed, lines without a name
// ignored); true for the blank line that ends the block.
bool readHeaderLine(const char* text, size_t length, URLResponse* response);
// A Location against the URL that answered; empty when the result is not a URL that can be sent.
std::string resolveLocation(const std::string& base, const std::string& location);
// The host and port (the scheme's default when none is written) of a URL; left as they are when it does
// not parse.
void hostAndPort(const std::string& url, std::string* host, int32_t* port);

// Host settings of the URL loading (any thread; later transfers use them).
// Only loopback addresses are reached: every other address is refused with kURLErrorCannotConnectToHost.
void setLoopbackOnly(bool on);
bool loopbackOnly();

// The accept policy of the in-memory cookie storage (any thread). Its readers decide what it means for
// them: the runtime's own HTTP client sends and keeps no cookie under kCookieAcceptNever.
enum CookieAcceptPolicy : int32_t { kCookieAcceptAlways = 0, kCookieAcceptNever = 1 };
void setCookieAcceptPolicy(CookieAcceptPolicy policy);
CookieAcceptPolicy cookieAcceptPolicy();

// An answerer that stands for the network in tests: while one is installed (any thread; none removes it),
// every transfer goes to it in place of the worker and nothing is sent. Its answer reaches the delegate on
// the connection's run loop, on a later turn: a response of `status` for the request's URL with an empty
// body ("Content-Length: 0") and the end, or, when `failure` is not 0, that failure code.
struct StandInAnswer {
  int32_t status = 200;
  int32_t failure = 0;
};
void setStandIn(std::function<StandInAnswer(const URLRequest&)> answerer);

class URLConnection {
 public:
  static constexpr int32_t kMaxRedirects = 16;

  // Starts at once unless `start` is false (a connection that only stands for one, for the fuzz target's
  // delegate calls); the delegate (not owned) must outlive the connection or its cancel.
  URLConnection(URLRequest request, URLConnectionDelegate* delegate, bool start = true);
  // Cancels.
  ~URLConnection();
  URLConnection(const URLConnection&) = delete;
  URLConnection& operator=(const URLConnection&) = delete;

  // On the starting thread: nothing more reaches the delegate.
  void cancel();
  const URLRequest& currentRequest() const { return request_; }

  struct State;

 private:
  friend struct ConnectionAccess;
  void startTransfer(std::optional<URLCredential> credential);

  URLRequest request_;
  std::string originHost_;
  int32_t originPort_ = 0;
  bool started_ = false;
  int32_t redirects_ = 0;
  std::shared_ptr<State> state_;
};

}  // namespace host::net
