// HttpConnection over the platform's blocking POST and its URL loading.
#include "net/platform/http_connection.h"

#include <strings.h>

#include "net/loader/platform_request.h"
#include "platform/host/net/http_post.h"
#include "platform/host/threads/condition.h"

namespace coreplayer {

namespace {

// Text that may stand in a request line or header: printable ASCII and tabs.
bool isHeaderSafe(const std::string& text) {
  for (const unsigned char c : text) {
    if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

HttpConnection::HttpConnection(bool gated) : userAgent_(defaultUserAgent()) {
  if (gated) {
    gate_ = std::make_unique<host::PlatformCondition>();
    gate_->signal();
  }
}

HttpConnection::~HttpConnection() {
  close();
}

void HttpConnection::enterGate() {
  if (gate_) gate_->wait(host::PlatformCondition::kWaitForever);
}

void HttpConnection::leaveGate() {
  if (gate_) gate_->signal();
}

std::string HttpConnection::urlFor(const std::string& host, int32_t port, bool secure,
                                   const std::string& path) const {
  const bool literal6 = host.find(':') != std::string::npos && host.front() != '[';
  return std::string(secure ? "https://" : "http://") + (literal6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port) + path;
}

void HttpConnection::close() {
  if (closing_) return;
  closing_ = true;
  {
    // A read waiting on another thread returns.
    std::lock_guard<std::mutex> lock(postMutex_);
    if (post_) post_->abort();
  }
  opened_ = false;
  enterGate();
  leaveGate();
  if (stream_) stream_->cancel();
  stream_.reset();
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    post_.reset();
  }
  request_ = {};
  body_.clear();
  body_.shrink_to_fit();
  declaredLength_ = 0;
  prepared_ = false;
  responseBody_.clear();
  closing_ = false;
}

void HttpConnection::takeResponse(const host::net::URLResponse& response) {
  status_ = response.status;
  responseHeaders_.clear();
  location_.clear();
  for (const auto& [name, value] : response.headerFields) {
    responseHeaders_ += name + ": " + value + "\r\n";
    if (location_.empty() && strcasecmp(name.c_str(), "Location") == 0) location_ = value;
  }
}

void HttpConnection::readReplyHeader(const std::string& header) {
  host::net::URLResponse response;
  for (size_t at = 0; at < header.size();) {
    size_t end = header.find('\n', at);
    end = end == std::string::npos ? header.size() : end + 1;
    const bool blank = host::net::readHeaderLine(header.data() + at, end - at, &response);
    at = end;
    if (blank && (response.status < 100 || response.status > 199)) break;
  }
  takeResponse(response);
}

bool HttpConnection::openPost(const std::string& host, const std::string& path, int32_t port,
                              const uint8_t* body, size_t bodyLength, bool secure,
                              const std::string& contentType) {
  if (closing_) return false;
  responseHeaders_.clear();
  if (host.empty() || !isHeaderSafe(host) || !isHeaderSafe(path) || !isHeaderSafe(contentType)) return false;
  enterGate();
  {
    auto post = std::make_unique<host::net::HttpPost>();
    post->setReadTimeout(readTimeoutMs_);
    std::lock_guard<std::mutex> lock(postMutex_);
    post_ = std::move(post);
  }
  post_->post(urlFor(host, port, secure, path), body, bodyLength, contentType);
  opened_ = post_->status() > 0;
  if (opened_) readReplyHeader(post_->replyHeader());
  leaveGate();
  if (!opened_ && !closing_) close();
  return opened_ && !closing_;
}

int32_t HttpConnection::read(uint8_t* buffer, int32_t size) {
  if (closing_ || size <= 0) return -1;
  enterGate();
  opened_ = false;
  int32_t count = post_ ? post_->read(buffer, size_t(size)) : -1;
  // A time-out, the end or a failure: the stream is done.
  if (count <= 0) {
    std::lock_guard<std::mutex> lock(postMutex_);
    post_.reset();
    count = -1;
  }
  leaveGate();
  return count;
}

bool HttpConnection::setTarget(const std::string& host, int32_t port, bool secure) {
  host_ = host;
  port_ = port;
  secure_ = secure;
  body_.clear();
  declaredLength_ = 0;
  responseBody_.clear();
  status_ = 0;
  return true;
}

bool HttpConnection::prepareStreamedRequest(const std::string& path, const std::string& headerText,
                                            uint64_t declaredLength, const std::string& method) {
  prepared_ = false;
  if (declaredLength > kMaxDeclaredLength || host_.empty()) return false;
  if (!isHeaderSafe(host_) || !isHeaderSafe(path) || !isHeaderSafe(method) || !isHeaderSafe(userAgent_) ||
      method.empty() || method.find(' ') != std::string::npos)
    return false;
  host::net::URLRequest request;
  request.url = urlFor(host_, port_, secure_, path);
  request.method = method;
  // The shared storage's cookies, unless its policy accepts none.
  request.handlesCookies = handleCookies_ && host::net::cookieAcceptPolicy() != host::net::kCookieAcceptNever;
  request.setHeader("Connection", "Close");
  request.setHeader("User-Agent", userAgent_);
  request.setHeader(kVersionHeader, versionHeaderValue(RuntimeVersion::current()));
  request.setHeader("Accept-Types", "text/*");
  // Lines end at CR or LF; the first is the content type, the others "name: value".
  bool first = true;
  for (size_t at = 0; at <= headerText.size();) {
    size_t end = headerText.find_first_of("\r\n", at);
    if (end == std::string::npos) end = headerText.size();
    const std::string line = headerText.substr(at, end - at);
    if (!isHeaderSafe(line)) return false;
    if (first) {
      if (!line.empty()) request.setHeader("Content-Type", line);
      first = false;
    } else if (const size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      request.setHeader(line.substr(0, colon), value);
    }
    if (end == headerText.size()) break;
    at = end + 1;
  }
  request.setHeader("Content-Length", std::to_string(declaredLength));
  body_.clear();
  body_.reserve(size_t(declaredLength));
  declaredLength_ = declaredLength;
  request_ = std::move(request);
  prepared_ = true;
  return true;
}

bool HttpConnection::appendBody(const uint8_t* bytes, size_t length) {
  if (length == 0) return true;
  if (!bytes || length > declaredLength_ - body_.size()) return false;
  body_.insert(body_.end(), bytes, bytes + length);
  return true;
}

int32_t HttpConnection::startStreamedRequest() {
  // The body must be whole: a shorter one would leave the server waiting for the declared length.
  if (!prepared_ || body_.size() != declaredLength_) {
    close();
    return 1;
  }
  status_ = 0;
  finished_ = false;
  responded_ = false;
  lostConnection_ = false;
  responseBody_.clear();
  request_.body = body_;
  stream_.reset();
  stream_ = std::make_unique<host::net::URLConnection>(request_,
                                                       static_cast<host::net::URLConnectionDelegate*>(this));
  return 0;
}

uint64_t HttpConnection::bytesWritten() const {
  return stream_ && status_ > 0 ? request_.body->size() : 0;
}

void HttpConnection::didReceiveResponse(host::net::URLConnection&, const host::net::URLResponse& response) {
  responded_ = true;
  takeResponse(response);
}

void HttpConnection::didReceiveData(host::net::URLConnection&, const uint8_t* bytes, size_t length) {
  const size_t room = kMaxResponseBody - responseBody_.size();
  responseBody_.append(reinterpret_cast<const char*>(bytes), length < room ? length : room);
}

void HttpConnection::didFinish(host::net::URLConnection&) {
  finished_ = true;
}

void HttpConnection::didFail(host::net::URLConnection&, int32_t code) {
  lostConnection_ = code == host::net::kURLErrorNetworkConnectionLost;
  status_ = -1;
  finished_ = true;
}

std::optional<host::net::URLRequest> HttpConnection::willSendRequest(host::net::URLConnection&,
                                                                     const host::net::URLRequest&,
                                                                     const host::net::URLResponse&) {
  // A redirect is the final reply: its status and Location are the caller's.
  return std::nullopt;
}

std::optional<host::net::URLCredential> HttpConnection::didReceiveChallenge(host::net::URLConnection&,
                                                                            const host::net::URLChallenge&) {
  return std::nullopt;
}

}  // namespace coreplayer
