// The RTMPT tunnel: the open sequence, the numbered requests and the reading of their replies in order.
#include "net/rtmp/connection/rtmpt_tunnel.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "net/url/ip_address.h"
#include "platform/host/net/http_post.h"
#include "platform/host/thread_util.h"

namespace coreplayer {

namespace {

class PlatformTunnelRequest : public TunnelHttpRequest {
 public:
  explicit PlatformTunnelRequest(int32_t readTimeoutMs) { post_.setReadTimeout(readTimeoutMs); }
  bool post(const std::string& host, const std::string& path, int32_t port, const uint8_t* body, int32_t n,
            bool secure, const std::string& contentType) override {
    const bool literal6 = host.find(':') != std::string::npos;
    const std::string url = std::string(secure ? "https://" : "http://") +
                            (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + path;
    return post_.post(url, body, size_t(n > 0 ? n : 0), contentType);
  }
  int32_t read(uint8_t* buffer, int32_t n) override { return post_.read(buffer, size_t(n > 0 ? n : 0)); }
  void abort() override { post_.abort(); }
  std::string replyHeader() override { return post_.replyHeader(); }

 private:
  host::net::HttpPost post_;
};

// A session id goes into request paths.
bool isSessionIdByte(uint8_t c) {
  return std::isalnum(c) || c == '.' || c == '_' || c == '-';
}

// The ident address may stand for the host: a unicast address, loopback or link-local only when the
// original host is such an address too.
bool identMayReplace(const IpAddress& ident, const std::string& originalHost) {
  if (ident.isUnspecified()) return false;
  const bool v4 = ident.family == IpAddress::kIPv4;
  // Multicast, and for IPv4 the reserved block with the broadcast address.
  if (v4 ? ident.bytes[0] >= 0xE0 : ident.bytes[0] == 0xFF) return false;
  const bool identLoopback = ident.isLoopback() || (v4 && ident.bytes[0] == 127);
  IpAddress original;
  const bool originalIsAddress = original.parse(originalHost, false);
  const bool originalLoopback =
      originalIsAddress ? original.isLoopback() : strcasecmp(originalHost.c_str(), "localhost") == 0;
  if (identLoopback && !originalLoopback) return false;
  if (ident.isLinkLocal() && !(originalIsAddress && original.isLinkLocal())) return false;
  return true;
}

}  // namespace

std::unique_ptr<TunnelHttpRequest> makeTunnelHttpRequest(int32_t readTimeoutMs) {
  return std::make_unique<PlatformTunnelRequest>(readTimeoutMs);
}

int32_t pipelinedLimitOf(const std::string& header) {
  static constexpr const char kName[] = "X-RTMPT-Max-Pipelined-Requests";
  const size_t length = sizeof kName - 1;
  for (size_t at = 0; at + length <= header.size(); at++) {
    if (strncasecmp(header.c_str() + at, kName, length) != 0) continue;
    size_t p = at + length;
    if (p >= header.size() || header[p] != ':') continue;
    p++;
    while (p < header.size() && (header[p] == ' ' || header[p] == '\t')) p++;
    int64_t value = 0;
    size_t digits = 0;
    while (p < header.size() && std::isdigit(static_cast<unsigned char>(header[p])) && digits < 9) {
      value = value * 10 + (header[p] - '0');
      p++;
      digits++;
    }
    if (digits == 0 || (p < header.size() && header[p] != '\r' && header[p] != '\n')) return 0;
    return int32_t(value);
  }
  return 0;
}

RtmptTunnel::RtmptTunnel(RtmpClock* clock, RequestFactory factory)
    : clock_(clock), factory_(std::move(factory)) {}

RtmptTunnel::~RtmptTunnel() {
  abort();
  host::CriticalSectionLock hold(lock_);
  clearReplies();
  current_.reset();
}

void RtmptTunnel::setContentType(const std::string& type) {
  host::CriticalSectionLock hold(lock_);
  contentType_ = type;
}

std::string RtmptTunnel::contentType() {
  host::CriticalSectionLock hold(lock_);
  return contentType_;
}

bool RtmptTunnel::aborted() {
  return abort_.load(std::memory_order_acquire);
}

void RtmptTunnel::clearReplies() {
  replies_.clear();
}

std::string RtmptTunnel::identAddress(const std::string& host, int32_t port) {
  std::unique_ptr<TunnelHttpRequest> request = factory_(readTimeoutMs_);
  {
    host::CriticalSectionLock hold(lock_);
    openRequest_ = request.get();
  }
  static const uint8_t kZero = 0;
  std::string text;
  bool ended = false;
  if (request->post(host, "/vcs/ident2", port, &kZero, 1, false, contentType())) {
    while (int32_t(text.size()) <= kMaxIdent) {
      uint8_t byte = 0;
      if (request->read(&byte, 1) != 1) break;
      if (byte == '\n') {
        ended = true;
        break;
      }
      text.push_back(char(byte));
    }
  }
  {
    host::CriticalSectionLock hold(lock_);
    openRequest_ = nullptr;
  }
  IpAddress address;
  if (!ended || !address.parse(text, false) || !identMayReplace(address, host)) return "";
  // The canonical text (leading zeros would read as octal elsewhere), without an IPv6 literal's brackets.
  std::string canonical = address.toString().c_str();
  if (canonical.size() > 2 && canonical.front() == '[') canonical = canonical.substr(1, canonical.size() - 2);
  return canonical;
}

std::string RtmptTunnel::openSession(const std::string& host, int32_t port, bool secure, int32_t* pipelined) {
  std::unique_ptr<TunnelHttpRequest> request = factory_(readTimeoutMs_);
  {
    host::CriticalSectionLock hold(lock_);
    openRequest_ = request.get();
  }
  static const uint8_t kZero = 0;
  std::string id;
  bool ok = false;
  if (!aborted() && request->post(host, "/open/1", port, &kZero, 1, secure, contentType())) {
    for (;;) {
      uint8_t byte = 0;
      const int32_t n = request->read(&byte, 1);
      if (n < 0 || aborted()) break;
      if (n == 0) {
        host::sleepMilliseconds(kStepMs);
        continue;
      }
      if (byte == '\n') {
        ok = !id.empty();
        break;
      }
      if (!isSessionIdByte(byte) || int32_t(id.size()) >= kMaxSessionId) break;
      id.push_back(char(byte));
    }
    if (ok && !aborted()) *pipelined = pipelinedLimitOf(request->replyHeader());
  }
  {
    host::CriticalSectionLock hold(lock_);
    openRequest_ = nullptr;
  }
  return ok && !aborted() ? id : "";
}

bool RtmptTunnel::open(const std::string& host, int32_t port, bool secure) {
  close();
  std::string target = host;
  const std::string ident = secure ? "" : identAddress(host, port);
  if (!ident.empty()) target = ident;
  if (aborted()) return false;
  int32_t pipelined = 0;
  std::string id = openSession(target, port, secure, &pipelined);
  if (id.empty() && !ident.empty() && !aborted()) {
    target = host;
    id = openSession(target, port, secure, &pipelined);
  }
  if (id.empty()) return false;
  host::CriticalSectionLock hold(lock_);
  host_ = target;
  port_ = port;
  secure_ = secure;
  session_ = id;
  sequence_ = 0;
  maxPipelined_ = pipelined >= 1 ? pipelined : 1;
  return true;
}

int32_t RtmptTunnel::sendRequest(const char* command, const uint8_t* bytes, int32_t n) {
  const bool closing = std::strcmp(command, "/close") == 0;
  for (;;) {
    if (aborted() && !closing) return -1;
    {
      host::CriticalSectionLock hold(lock_);
      if (int32_t(replies_.size()) <= maxPipelined_) break;
    }
    host::sleepMilliseconds(kStepMs);
  }
  host::CriticalSectionLock turn(busy_);
  std::unique_ptr<TunnelHttpRequest> request = factory_(closing ? kCloseTimeoutMs : readTimeoutMs_);
  std::string path;
  std::string host;
  int32_t port = 0;
  bool secure = false;
  std::string contentType;
  {
    host::CriticalSectionLock hold(lock_);
    if (session_.empty()) return -1;
    path = std::string(command) + "/" + session_ + "/" + std::to_string(sequence_++);
    host = host_;
    port = port_;
    secure = secure_;
    contentType = contentType_;
    inFlight_ = request.get();
    inFlightIsClose_ = closing;
  }
  const bool opened =
      (closing || !aborted()) && request->post(host, path, port, bytes, n, secure, contentType);
  host::CriticalSectionLock hold(lock_);
  inFlight_ = nullptr;
  if (closing) session_.clear();
  if (!opened) return -1;
  auto reply = std::make_unique<Reply>();
  reply->request = std::move(request);
  replies_.push_back(std::move(reply));
  return n;
}

int32_t RtmptTunnel::requestIdle() {
  {
    host::CriticalSectionLock hold(lock_);
    if (!replies_.empty()) return 0;
  }
  static const uint8_t kZero = 0;
  return sendRequest("/idle", &kZero, 1);
}

int32_t RtmptTunnel::read(uint8_t* buffer, int32_t n) {
  while (isOpen()) {
    if (abort_.exchange(false, std::memory_order_acq_rel)) return -1;
    TunnelHttpRequest* request = nullptr;
    bool firstByte = false;
    {
      host::CriticalSectionLock hold(lock_);
      if (!current_ && !replies_.empty()) {
        current_ = std::move(replies_.front());
        replies_.pop_front();
      }
      if (current_) {
        request = current_->request.get();
        firstByte = current_->firstBytePending;
      }
    }
    if (!request) {
      // The clock's milliseconds wrap: the time since the last reply is their difference.
      const uint32_t since = clock_->currentTimeMs() - lastReplyTime_.load(std::memory_order_acquire);
      if (int64_t(since) >= pollInterval_.load(std::memory_order_acquire) && idlePollRequest_)
        idlePollRequest_();
      host::sleepMilliseconds(kStepMs);
      continue;
    }
    if (firstByte) {
      uint8_t interval = 0;
      if (request->read(&interval, 1) != 1 || (interval & 1) == 0) {
        host::yieldThread();
        return -1;
      }
      pollInterval_.store(int64_t(interval >> 1) * 32, std::memory_order_release);
      lastReplyTime_.store(clock_->currentTimeMs(), std::memory_order_release);
      host::CriticalSectionLock hold(lock_);
      if (current_) current_->firstBytePending = false;
      continue;
    }
    const int32_t got = request->read(buffer, n);
    if (got > 0) {
      host::yieldThread();
      return got;
    }
    if (got < 0) {
      // That reply ended (or stayed silent too long): on with the next one.
      host::CriticalSectionLock hold(lock_);
      current_.reset();
      continue;
    }
    host::sleepMilliseconds(kStepMs);
  }
  return 0;
}

void RtmptTunnel::abort() {
  abort_.store(true, std::memory_order_release);
  host::CriticalSectionLock hold(lock_);
  if (openRequest_) openRequest_->abort();
  if (inFlight_ && !inFlightIsClose_) inFlight_->abort();
  if (current_) current_->request->abort();
  for (const auto& reply : replies_) reply->request->abort();
}

void RtmptTunnel::close() {
  if (isOpen()) {
    {
      host::CriticalSectionLock hold(lock_);
      if (inFlight_) inFlight_->abort();
      clearReplies();
    }
    static const uint8_t kZero = 0;
    sendRequest("/close", &kZero, 1);
  } else {
    host::CriticalSectionLock hold(lock_);
    if (openRequest_) openRequest_->abort();
  }
  host::CriticalSectionLock hold(lock_);
  host_.clear();
  port_ = 0;
  secure_ = false;
  sequence_ = 0;
  clearReplies();
  current_.reset();
  maxPipelined_ = 1;
  session_.clear();
}

bool RtmptTunnel::isOpen() {
  host::CriticalSectionLock hold(lock_);
  return !session_.empty();
}

std::string RtmptTunnel::session() {
  host::CriticalSectionLock hold(lock_);
  return session_;
}

std::string RtmptTunnel::host() {
  host::CriticalSectionLock hold(lock_);
  return host_;
}

int64_t RtmptTunnel::sequence() {
  host::CriticalSectionLock hold(lock_);
  return sequence_;
}

int32_t RtmptTunnel::maxPipelined() {
  host::CriticalSectionLock hold(lock_);
  return maxPipelined_;
}

size_t RtmptTunnel::pendingReplies() {
  host::CriticalSectionLock hold(lock_);
  return replies_.size() + (current_ ? 1 : 0);
}

}  // namespace coreplayer
