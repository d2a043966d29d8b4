// RtmptTunnel: an RTMP connection carried over HTTP (or HTTPS) POSTs. `open` asks the server for a session
// ("/open/1", after "/vcs/ident2" over plain HTTP, whose address may move the session to another host);
// every flush of the connection's output is a numbered "/send/<session>/<sequence>", a poll an "/idle", the
// end a "/close". Each reply starts with an interval byte (odd; the poll interval is (byte >> 1) × 32 ms)
// and carries the server's bytes, which `read` gives back in request order as one stream. At most
// `maxPipelined` + 1 requests are outstanding ("X-RTMPT-Max-Pipelined-Requests" of the open reply).
//
// Threads: the send thread issues "/send" and "/idle", the receive thread reads; a lock lets one thread
// issue a request at a time. `abort` (any thread) makes every waiting call return -1 or false; `close`
// ends the session once the receive side has stopped.
//
// Untrusted input: the session id becomes part of request paths, so only letters, digits, '.', '_' and
// '-' are accepted (1 to 31 of them); the ident address moves the session only when it is a unicast
// address, and a loopback or link-local one only when the original host is of that kind too.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "net/rtmp/rtmp_clock.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

// One POST of the tunnel.
class TunnelHttpRequest {
 public:
  virtual ~TunnelHttpRequest() = default;
  // POST to scheme (HTTPS when secure) "://" host ":" port path, with the body and the content type when
  // not empty; true once the reply's header came.
  virtual bool post(const std::string& host, const std::string& path, int32_t port, const uint8_t* body,
                    int32_t n, bool secure, const std::string& contentType) = 0;
  // Reply body bytes (above 0), -1 at the end, on a failure or after the read time-out.
  virtual int32_t read(uint8_t* buffer, int32_t n) = 0;
  // Any thread: a waiting post or read returns.
  virtual void abort() = 0;
  virtual std::string replyHeader() = 0;
};

// The platform's blocking POST (host::net::HttpPost); a read gives up after readTimeoutMs without a byte.
std::unique_ptr<TunnelHttpRequest> makeTunnelHttpRequest(int32_t readTimeoutMs);

class RtmptTunnel {
 public:
  // Makes a request whose reads give up after the time-out.
  using RequestFactory = std::function<std::unique_ptr<TunnelHttpRequest>(int32_t readTimeoutMs)>;
  static constexpr const char* kDefaultContentType = "application/x-vcs";
  static constexpr int32_t kStepMs = 20;
  static constexpr int32_t kMaxSessionId = 31;
  static constexpr int32_t kMaxIdent = 39;
  // The "/close" of a session ends whatever abort says, within this time.
  static constexpr int32_t kCloseTimeoutMs = 1000;

  // The clock outlives the tunnel; the factory makes every request (tests and the fuzz target script them).
  RtmptTunnel(RtmpClock* clock, RequestFactory factory);
  ~RtmptTunnel();
  RtmptTunnel(const RtmptTunnel&) = delete;
  RtmptTunnel& operator=(const RtmptTunnel&) = delete;

  // Empty: no "Content-Type" header.
  void setContentType(const std::string& type);
  // Called (on the receive thread) when a poll is due and no reply is pending.
  void setIdlePollRequest(std::function<void()> request) { idlePollRequest_ = std::move(request); }
  // How long a reply may stay silent (the platform request's 10 s unless shortened).
  void setReadTimeout(int32_t ms) { readTimeoutMs_ = ms; }

  bool open(const std::string& host, int32_t port, bool secure);
  // Issues command + "/" + session + "/" + sequence with the body; n, or -1.
  int32_t sendRequest(const char* command, const uint8_t* bytes, int32_t n);
  // "/idle" when no reply is pending; 0 otherwise.
  int32_t requestIdle();
  // Server bytes (above 0), 0 when no session is open (or it closed), -1 on abort or a bad interval byte.
  int32_t read(uint8_t* buffer, int32_t n);
  void abort();
  void close();

  bool isOpen();
  std::string session();
  std::string host();
  int64_t sequence();
  int32_t maxPipelined();
  int64_t pollInterval() const { return pollInterval_.load(std::memory_order_acquire); }
  size_t pendingReplies();

 private:
  struct Reply {
    std::unique_ptr<TunnelHttpRequest> request;
    bool firstBytePending = true;
  };
  // The open sequence against one host; the session id, or empty.
  std::string openSession(const std::string& host, int32_t port, bool secure, int32_t* pipelined);
  std::string identAddress(const std::string& host, int32_t port);
  bool aborted();
  void clearReplies();
  std::string contentType();

  RtmpClock* clock_;
  RequestFactory factory_;
  std::function<void()> idlePollRequest_;
  // Guards every field below that more than one thread touches, and the requests' lifetimes.
  host::TMutex lock_;
  // Held while a numbered request is issued.
  host::TMutex busy_;
  std::string host_;
  int32_t port_ = 0;
  bool secure_ = false;
  int64_t sequence_ = 0;
  std::atomic<bool> abort_{false};
  std::deque<std::unique_ptr<Reply>> replies_;
  std::unique_ptr<Reply> current_;
  std::string session_;
  std::atomic<int64_t> pollInterval_{0};
  std::atomic<uint32_t> lastReplyTime_{0};
  // The requests another thread may have to abort.
  TunnelHttpRequest* openRequest_ = nullptr;
  TunnelHttpRequest* inFlight_ = nullptr;
  bool inFlightIsClose_ = false;
  int32_t readTimeoutMs_ = 10000;
  std::string contentType_ = kDefaultContentType;
  int32_t maxPipelined_ = 1;
};

// The limit an open reply's header names ("X-RTMPT-Max-Pipelined-Requests", any letter case): the decimal
// value after the colon and its blanks, up to the line end; 0 when there is none or it is not a number.
int32_t pipelinedLimitOf(const std::string& header);

}  // namespace coreplayer
