// URL connections over libcurl's multi interface on one worker thread. The worker owns every curl handle;
// the connection's side talks to it only through the command queue (start, cancel) and receives events
// as tasks posted to its run loop. A task checks, on that loop, that the connection still listens before it
// calls the delegate, and the worker posts nothing once `cancel` returned (posting and cancelling share the
// state's mutex), so a cancelled or destroyed connection hears nothing more.
//
// curl follows nothing by itself: the header callback ends a transfer at the end of the headers of a
// redirect (3xx with a Location) or a challenge (401 with WWW-Authenticate), and the connection asks its
// delegate, then starts a new transfer for the answer.
#include "platform/host/net/url_connection.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/host/clock.h"
#include "platform/host/net/http_post.h"
#include "platform/host/net/socket_calls.h"
#include "platform/host/net/tls_session.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/threads/safe_thread.h"

namespace host::net {

namespace {

std::atomic<bool> gLoopbackOnly{false};

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

const std::string* findHeader(const HeaderFields& fields, const std::string& name) {
  for (const auto& [n, v] : fields) {
    if (sameName(n, name)) return &v;
  }
  return nullptr;
}

std::string trim(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  return std::string(begin, end);
}

}  // namespace

void URLRequest::setHeader(const std::string& name, const std::string& value) {
  for (auto it = headers.begin(); it != headers.end();) {
    it = sameName(it->first, name) ? headers.erase(it) : it + 1;
  }
  headers.emplace_back(name, value);
}

void URLRequest::addHeader(const std::string& name, const std::string& value) {
  headers.emplace_back(name, value);
}

const std::string* URLRequest::header(const std::string& name) const {
  return findHeader(headers, name);
}

const std::string* URLResponse::header(const std::string& name) const {
  return findHeader(headerFields, name);
}

std::string resolveLocation(const std::string& base, const std::string& location) {
  std::string out;
  CURLU* parsed = curl_url();
  if (parsed && curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(parsed, CURLUPART_URL, location.c_str(), CURLU_URLENCODE) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text) out = text;
    curl_free(text);
  }
  curl_url_cleanup(parsed);
  return out;
}

bool readHeaderLine(const char* text, size_t length, URLResponse* response) {
  if (length >= 5 && strncmp(text, "HTTP/", 5) == 0) {
    *response = URLResponse{};
    // "HTTP/1.1 200 Reason": the three digits after the first space.
    const char* space = static_cast<const char*>(memchr(text, ' ', length));
    if (space && text + length - space >= 4) {
      int32_t status = 0;
      for (int i = 1; i <= 3 && isdigit(static_cast<unsigned char>(space[i])); ++i)
        status = status * 10 + (space[i] - '0');
      response->status = status;
    }
    return false;
  }
  const std::string line = trim(text, text + length);
  if (line.empty()) return true;
  const size_t colon = line.find(':');
  if (colon != std::string::npos && colon > 0) {
    response->headerFields.emplace_back(trim(line.data(), line.data() + colon),
                                        trim(line.data() + colon + 1, line.data() + line.size()));
  }
  return false;
}

void setLoopbackOnly(bool on) {
  gLoopbackOnly.store(on);
}

bool loopbackOnly() {
  return gLoopbackOnly.load();
}

namespace {
std::atomic<int32_t> gCookieAcceptPolicy{kCookieAcceptAlways};
}  // namespace

void setCookieAcceptPolicy(CookieAcceptPolicy policy) {
  gCookieAcceptPolicy.store(policy);
}

CookieAcceptPolicy cookieAcceptPolicy() {
  return static_cast<CookieAcceptPolicy>(gCookieAcceptPolicy.load());
}

namespace {
std::mutex gStandInMutex;
std::function<StandInAnswer(const URLRequest&)> gStandIn;

std::function<StandInAnswer(const URLRequest&)> standIn() {
  std::lock_guard<std::mutex> hold(gStandInMutex);
  return gStandIn;
}
}  // namespace

void setStandIn(std::function<StandInAnswer(const URLRequest&)> answerer) {
  std::lock_guard<std::mutex> hold(gStandInMutex);
  gStandIn = std::move(answerer);
}

// What the worker and the connection share. `connection` and `delegate` are touched only on the loop's
// thread; `cancelled` is set under `mutex`, which the worker holds while it posts.
struct URLConnection::State {
  std::mutex mutex;
  bool cancelled = false;
  std::atomic<bool> cancelRequested{false};
  // Body bytes posted to the loop and not yet handed to the delegate: above kPauseBytes the transfer
  // pauses until the loop has taken them down to kResumeBytes, so a slow reader never makes the worker
  // buffer a whole body.
  std::atomic<int64_t> bytesInFlight{0};
  static constexpr int64_t kPauseBytes = 8 << 20;
  static constexpr int64_t kResumeBytes = 2 << 20;
  RunLoop* loop = nullptr;
  URLConnection* connection = nullptr;
  URLConnectionDelegate* delegate = nullptr;
  // Credentials given per "host:port realm".
  std::map<std::string, int32_t> credentialsGiven;

  // Worker side: runs `task` on the loop unless the connection was cancelled.
  void post(std::function<void(URLConnection&, URLConnectionDelegate&)> task, std::shared_ptr<State> self) {
    std::lock_guard<std::mutex> hold(mutex);
    if (cancelled) return;
    loop->post([self = std::move(self), task = std::move(task)] {
      if (self->connection && self->delegate) task(*self->connection, *self->delegate);
    });
  }
};

// The decisions of a redirect and of a challenge, on the connection's loop.
struct ConnectionAccess {
  static void redirect(URLConnection& connection, const URLResponse& response, const std::string& next);
  static void challenge(URLConnection& connection, const URLResponse& response);
};

namespace {

// One transfer: a curl easy handle and what its callbacks gather. Owned by the worker.
struct Transfer {
  std::shared_ptr<URLConnection::State> state;
  URLRequest request;
  std::optional<URLCredential> credential;
  bool digestRound = false;  // curl answers a digest challenge itself once; that 401 is not ours
  bool skipBody = false;     // the body of that 401
  bool paused = false;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  URLResponse response;
  enum class End { kNormal, kRedirect, kChallenge } end = End::kNormal;
  std::string redirectUrl;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
  }
};

bool isLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  if (gLoopbackOnly.load() && !isLoopback(&address->addr)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

// The extra trusted roots go into the store curl made from the system roots.
CURLcode addTrustAnchors(CURL*, void* sslContext, void*) {
  const std::string anchors = trustAnchorsFile();
  if (anchors.empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (!store || X509_STORE_load_locations(store, anchors.c_str(), nullptr) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

int32_t certificateError(long verifyResult) {
  switch (tlsOutcomeOfVerifyResult(verifyResult)) {
    case kTlsCertificateExpired:
      return kURLErrorServerCertificateHasBadDate;
    case kTlsCertificateNotYetValid:
      return kURLErrorServerCertificateNotYetValid;
    case kTlsUntrustedSigners:
      return kURLErrorServerCertificateHasUnknownRoot;
    default:
      // Self-signed, a name that does not match (curl's own check leaves the result at 0), and the rest.
      return kURLErrorServerCertificateUntrusted;
  }
}

int32_t errorOf(CURLcode code, CURL* easy) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kURLErrorCannotConnectToHost;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kURLErrorCannotFindHost;
    case CURLE_OPERATION_TIMEDOUT:
      return kURLErrorTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kURLErrorNetworkConnectionLost;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
      return kURLErrorBadURL;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long result = 0;
      curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result);
      return certificateError(result);
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return kURLErrorSecureConnectionFailed;
    default:
      return kURLErrorUnknown;
  }
}

bool isRedirectStatus(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Proxies come from the environment; loopback addresses never go through one.
const char* noProxyList() {
  static const std::string list = [] {
    std::string l = "localhost,127.0.0.0/8,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      if (const char* v = std::getenv(name); v && *v) {
        l += ",";
        l += v;
        break;
      }
    }
    return l;
  }();
  return list.c_str();
}

// The options of every transfer of the platform: HTTP and HTTPS only, no signals, no redirects, peer
// verification with the trust anchors, the loopback-only check, the environment's proxy with its exceptions.
void setSharedOptions(CURL* e) {
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &addTrustAnchors);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(e, CURLOPT_NOPROXY, noProxyList());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

class Worker {
 public:
  static Worker& instance() {
    // Never destroyed: transfers may still run while the process ends.
    static Worker* worker = new Worker;
    return *worker;
  }

  void add(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }
  void wake() { curl_multi_wakeup(multi_); }

 private:
  Worker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    thread_.start(&Worker::entry, this, 0, "url-loading");
  }

  static void entry(void* self) { static_cast<Worker*>(self)->run(); }

  void run() {
    for (;;) {
      takeIncoming();
      dropCancelled();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        finish(message->easy_handle, message->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    }
  }

  void takeIncoming() {
    std::deque<std::unique_ptr<Transfer>> taken;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      taken.swap(incoming_);
    }
    for (auto& t : taken) {
      if (t->state->cancelRequested.load()) continue;
      if (!configure(*t)) {
        post(*t, [](URLConnection& c, URLConnectionDelegate& d) { d.didFail(c, kURLErrorUnknown); });
        continue;
      }
      curl_multi_add_handle(multi_, t->easy);
      running_[t->easy] = std::move(t);
    }
  }

  void dropCancelled() {
    for (auto it = running_.begin(); it != running_.end();) {
      Transfer& t = *it->second;
      if (t.paused && !t.state->cancelRequested.load() &&
          t.state->bytesInFlight.load() < URLConnection::State::kResumeBytes) {
        t.paused = false;
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
      }
      if (it->second->state->cancelRequested.load()) {
        curl_multi_remove_handle(multi_, it->first);
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
  }

  static void post(Transfer& t, std::function<void(URLConnection&, URLConnectionDelegate&)> task) {
    t.state->post(std::move(task), t.state);
  }

  bool configure(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) return false;
    CURL* e = t.easy;
    const URLRequest& r = t.request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    setSharedOptions(e);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (r.timeoutSeconds > 0) {
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(r.timeoutSeconds)));
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.timeoutSeconds * 1000));
    }
    if (r.handlesCookies) {
      curl_easy_setopt(e, CURLOPT_SHARE, share_);
      curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    }
    if (t.credential) {
      curl_easy_setopt(e, CURLOPT_USERNAME, t.credential->user.c_str());
      curl_easy_setopt(e, CURLOPT_PASSWORD, t.credential->password.c_str());
      curl_easy_setopt(e, CURLOPT_HTTPAUTH, t.digestRound ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
    }
    const bool sendsBody = r.body && r.method != "GET" && r.method != "HEAD";
    if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method == "POST" || sendsBody) {
      static const uint8_t kEmpty = 0;
      const std::vector<uint8_t>* body = r.body ? &*r.body : nullptr;
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body && !body->empty() ? body->data() : &kEmpty);
      if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else if (r.method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // No "Expect: 100-continue" round: bodies go out at once.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    // A body goes out with the content type its request names, or none: never curl's form default.
    if ((r.method == "POST" || sendsBody) && !r.header("Content-Type"))
      t.headerList = curl_slist_append(t.headerList, "Content-Type:");
    for (const auto& [name, value] : r.headers) {
      // curl's form of a header with an empty value is "Name;".
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    return true;
  }

  static size_t onHeader(char* text, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.state->cancelRequested.load()) return 0;
    if (length >= 5 && strncmp(text, "HTTP/", 5) == 0) t.skipBody = false;
    if (!readHeaderLine(text, length, &t.response)) return length;
    // The end of one header block.
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;  // an interim response; the real one follows
    t.response.status = static_cast<int32_t>(status);
    char* url = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
    t.response.url = url ? url : t.request.url;
    curl_off_t announced = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    t.response.expectedLength = announced >= 0 ? announced : -1;
    if (isRedirectStatus(t.response.status) && t.response.header("Location")) {
      // The Location against the URL that answered (curl works this out only after a transfer's end).
      t.redirectUrl = resolveLocation(t.response.url, *t.response.header("Location"));
      if (!t.redirectUrl.empty()) {
        t.end = Transfer::End::kRedirect;
        return 0;
      }
    }
    if (t.response.status == 401 && t.response.header("WWW-Authenticate")) {
      if (t.digestRound) {
        t.digestRound = false;  // curl's own answer to the digest challenge follows
        t.skipBody = true;
        return length;
      }
      t.end = Transfer::End::kChallenge;
      return 0;
    }
    post(t, [response = t.response](URLConnection& c, URLConnectionDelegate& d) {
      d.didReceiveResponse(c, response);
    });
    return length;
  }

  static size_t onData(char* bytes, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.state->cancelRequested.load()) return 0;
    if (length == 0) return 0;
    if (t.skipBody) return length;
    URLConnection::State& state = *t.state;
    if (state.bytesInFlight.load() > URLConnection::State::kPauseBytes) {
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again once resumed
    }
    state.bytesInFlight += static_cast<int64_t>(length);
    post(t, [data = std::vector<uint8_t>(bytes, bytes + length), s = t.state](URLConnection& c,
                                                                              URLConnectionDelegate& d) {
      const int64_t left = s->bytesInFlight -= static_cast<int64_t>(data.size());
      if (left < URLConnection::State::kResumeBytes &&
          left + static_cast<int64_t>(data.size()) >= URLConnection::State::kResumeBytes)
        Worker::instance().wake();
      d.didReceiveData(c, data.data(), data.size());
    });
    return length;
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = running_.find(easy);
    if (it == running_.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    running_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    switch (t->end) {
      case Transfer::End::kRedirect:
        post(*t, [response = t->response, next = t->redirectUrl](URLConnection& c, URLConnectionDelegate&) {
          ConnectionAccess::redirect(c, response, next);
        });
        return;
      case Transfer::End::kChallenge:
        post(*t, [response = t->response](URLConnection& c, URLConnectionDelegate&) {
          ConnectionAccess::challenge(c, response);
        });
        return;
      case Transfer::End::kNormal:
        break;
    }
    if (code == CURLE_OK) {
      post(*t, [](URLConnection& c, URLConnectionDelegate& d) { d.didFinish(c); });
    } else {
      const int32_t error = errorOf(code, easy);
      post(*t, [error](URLConnection& c, URLConnectionDelegate& d) { d.didFail(c, error); });
    }
  }

  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  std::map<CURL*, std::unique_ptr<Transfer>> running_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  TSafeThread thread_;
};

}  // namespace

void hostAndPort(const std::string& url, std::string* host, int32_t* port) {
  CURLU* parsed = curl_url();
  if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) *host = text;
    curl_free(text);
    text = nullptr;
    if (curl_url_get(parsed, CURLUPART_PORT, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text)
      *port = atoi(text);
    curl_free(text);
  }
  curl_url_cleanup(parsed);
}

URLConnection::URLConnection(URLRequest request, URLConnectionDelegate* delegate, bool start)
    : request_(std::move(request)), state_(std::make_shared<State>()) {
  state_->loop = &RunLoop::current();
  state_->connection = this;
  state_->delegate = delegate;
  // The host a credential may go to: the one first asked.
  hostAndPort(request_.url, &originHost_, &originPort_);
  if (start) startTransfer(std::nullopt);
}

URLConnection::~URLConnection() {
  cancel();
}

void URLConnection::cancel() {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->cancelled = true;
  }
  state_->connection = nullptr;
  state_->delegate = nullptr;
  if (!state_->cancelRequested.exchange(true) && started_) Worker::instance().wake();
}

void URLConnection::startTransfer(std::optional<URLCredential> credential) {
  started_ = true;
  if (auto answerer = standIn()) {
    const StandInAnswer answer = answerer(request_);
    URLResponse response;
    response.status = answer.status;
    response.url = request_.url;
    response.expectedLength = 0;
    response.headerFields = {{"Content-Length", "0"}};
    state_->post(
        [answer, response](URLConnection& c, URLConnectionDelegate& d) {
          if (answer.failure != 0) {
            d.didFail(c, answer.failure);
            return;
          }
          std::shared_ptr<State> state = c.state_;
          d.didReceiveResponse(c, response);
          if (state->connection) d.didFinish(c);
        },
        state_);
    return;
  }
  auto t = std::make_unique<Transfer>();
  t->state = state_;
  t->request = request_;
  t->credential = std::move(credential);
  Worker::instance().add(std::move(t));
}

namespace {

std::string authParameter(const std::string& header, const char* name) {
  // name="value" or name=value, case-insensitively.
  const size_t n = strlen(name);
  for (size_t i = 0; i + n < header.size(); ++i) {
    if (strncasecmp(header.c_str() + i, name, n) != 0 || header[i + n] != '=') continue;
    if (i > 0 && header[i - 1] != ' ' && header[i - 1] != ',' && header[i - 1] != '\t') continue;
    size_t at = i + n + 1;
    if (at < header.size() && header[at] == '"') {
      const size_t close = header.find('"', at + 1);
      return header.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    }
    const size_t stop = header.find_first_of(", ", at);
    return header.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
  }
  return std::string();
}

}  // namespace

void ConnectionAccess::redirect(URLConnection& connection, const URLResponse& response,
                                const std::string& next) {
  std::shared_ptr<URLConnection::State> state = connection.state_;
  // A server that redirects without end does not keep the connection forever.
  if (++connection.redirects_ > URLConnection::kMaxRedirects) {
    state->delegate->didFail(connection, kURLErrorHTTPTooManyRedirects);
    return;
  }
  URLRequest proposed = connection.request_;
  proposed.url = next;
  const bool becomesGet = (response.status == 303 && proposed.method != "HEAD") ||
                          ((response.status == 301 || response.status == 302) && proposed.method == "POST");
  if (becomesGet) {
    proposed.method = "GET";
    proposed.body.reset();
  }
  std::optional<URLRequest> answer = state->delegate->willSendRequest(connection, proposed, response);
  // The delegate may have cancelled (or destroyed) the connection.
  if (!state->connection) return;
  if (answer) {
    connection.request_ = std::move(*answer);
    connection.startTransfer(std::nullopt);
    return;
  }
  state->delegate->didReceiveResponse(connection, response);
  if (state->connection) state->delegate->didFinish(connection);
}

void ConnectionAccess::challenge(URLConnection& connection, const URLResponse& response) {
  std::shared_ptr<URLConnection::State> state = connection.state_;
  URLChallenge challenge;
  const std::string header = *response.header("WWW-Authenticate");
  challenge.scheme = header.substr(0, header.find(' '));
  challenge.realm = authParameter(header, "realm");
  challenge.failureResponse = response;
  hostAndPort(connection.request_.url, &challenge.host, &challenge.port);
  const std::string key = challenge.host + ":" + std::to_string(challenge.port) + " " + challenge.realm;
  challenge.previousFailureCount = state->credentialsGiven[key];
  std::optional<URLCredential> credential = state->delegate->didReceiveChallenge(connection, challenge);
  if (!state->connection) return;
  // A credential goes only to the host and port the connection was asked for, never to one a redirect
  // led to, and only in a scheme this layer answers.
  const bool basic = strcasecmp(challenge.scheme.c_str(), "Basic") == 0;
  const bool digest = strcasecmp(challenge.scheme.c_str(), "Digest") == 0;
  if (credential && (basic || digest) && challenge.host == connection.originHost_ &&
      challenge.port == connection.originPort_) {
    state->credentialsGiven[key]++;
    connection.started_ = true;
    auto t = std::make_unique<Transfer>();
    t->state = state;
    t->request = connection.request_;
    t->credential = std::move(credential);
    t->digestRound = digest;
    Worker::instance().add(std::move(t));
    return;
  }
  state->delegate->didFail(connection, kURLErrorUserCancelledAuthentication);
}

// ---- HttpPost: one easy transfer on a multi handle of its own, driven by the calling thread.

struct HttpPost::Impl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  std::string header;
  bool headerDone = false;
  std::string body;  // received and not yet read
  size_t bodyRead = 0;
  bool finished = false;
  bool failed = false;

  ~Impl() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }
  static size_t onHeader(char* text, size_t size, size_t count, void* user) {
    auto& impl = *static_cast<Impl*>(user);
    const size_t length = size * count;
    if (length >= 5 && strncmp(text, "HTTP/", 5) == 0) impl.header.clear();
    impl.header.append(text, length);
    if (length <= 2 && (length == 0 || text[0] == '\r' || text[0] == '\n')) {
      long status = 0;
      curl_easy_getinfo(impl.easy, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) impl.headerDone = true;
    }
    return length;
  }
  static size_t onData(char* bytes, size_t size, size_t count, void* user) {
    auto& impl = *static_cast<Impl*>(user);
    if (impl.bodyRead > 0 && impl.bodyRead == impl.body.size()) {
      impl.body.clear();
      impl.bodyRead = 0;
    }
    impl.body.append(bytes, size * count);
    return size * count;
  }
  // One turn of the transfer: runs what can run, then waits up to waitMs for its sockets.
  void step(int waitMs) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      finished = true;
      failed = message->data.result != CURLE_OK;
    }
    if (!finished && waitMs > 0) curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
};

HttpPost::HttpPost() : impl_(std::make_unique<Impl>()) {}
HttpPost::~HttpPost() = default;

bool HttpPost::post(const std::string& url, const uint8_t* body, size_t length,
                    const std::string& contentType) {
  constexpr int kStepMs = 20;
  Impl& impl = *impl_;
  if (impl.easy) return false;
  // curl's TLS writes may meet a closed peer; its global set-up runs once.
  ignoreSigPipe();
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialized) return false;
  impl.easy = curl_easy_init();
  impl.multi = curl_multi_init();
  if (!impl.easy || !impl.multi) return false;
  CURL* e = impl.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  setSharedOptions(e);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, length ? reinterpret_cast<const char*>(body) : "");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(readTimeoutMs_));
  impl.headers = curl_slist_append(impl.headers, "Expect:");
  if (!contentType.empty())
    impl.headers = curl_slist_append(impl.headers, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl.headers);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &impl);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &impl);
  if (curl_multi_add_handle(impl.multi, e) != CURLM_OK) return false;
  const int64_t deadline = realMonotonicNanos() + int64_t(readTimeoutMs_) * kNanosPerMilli;
  while (!impl.headerDone && !impl.finished) {
    if (aborted_.load(std::memory_order_acquire) || realMonotonicNanos() >= deadline) return false;
    impl.step(kStepMs);
  }
  header_ = impl.header;
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  status_ = static_cast<int32_t>(status);
  return impl.headerDone && !impl.failed && status_ == 200;
}

int HttpPost::read(uint8_t* buffer, size_t size) {
  constexpr int kStepMs = 20;
  Impl& impl = *impl_;
  if (!impl.easy || size == 0) return -1;
  int64_t deadline = realMonotonicNanos() + int64_t(readTimeoutMs_) * kNanosPerMilli;
  for (;;) {
    if (aborted_.load(std::memory_order_acquire)) return -1;
    if (impl.bodyRead < impl.body.size()) {
      const size_t n = std::min(size, impl.body.size() - impl.bodyRead);
      std::memcpy(buffer, impl.body.data() + impl.bodyRead, n);
      impl.bodyRead += n;
      return static_cast<int>(n);
    }
    if (impl.finished || realMonotonicNanos() >= deadline) return -1;
    impl.step(kStepMs);
  }
}

}  // namespace host::net
