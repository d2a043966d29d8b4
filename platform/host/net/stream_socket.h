// A client stream socket (TCP over POSIX sockets) with the state of a platform stream: open, at its end
// (the peer closed), in error or closed. Connecting waits up to a time-out; afterwards every operation is
// non-blocking. A connected socket can be turned into a TLS one (tls_session.h) before any byte passes. One
// thread may read while another writes (the status is atomic); open, startTls and close stay with one owner.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host::net {

class TlsSession;

class StreamSocket {
 public:
  enum class Status { kNotOpen, kOpen, kAtEnd, kError, kClosed };

  StreamSocket();
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Resolves the host and connects to the first address that answers within `timeoutMs`.
  bool open(const std::string& host, int port, int timeoutMs, std::string* error);
  // Takes over a connected descriptor (an accepted connection): made non-blocking and closed with the
  // socket. False, and the descriptor closed, when it is not a valid one.
  bool adopt(int descriptor);
  // The TLS handshake with the peer, which must verify for `host` (tls_session.h); a failure's outcome code
  // (`TlsOutcome`) in *outcome when given.
  bool startTls(const std::string& host, int timeoutMs, std::string* error, int32_t* outcome = nullptr);

  Status status() const { return status_.load(std::memory_order_acquire); }
  // The connected socket's descriptor, for a run loop to watch; -1 when there is none.
  int descriptor() const { return fd_; }
  bool secure() const { return tls_ != nullptr; }
  // Whether a read may give bytes now. Finding the peer gone sets kAtEnd (a failure kError).
  bool hasBytesAvailable();
  // Bytes read (up to size), 0 when none can be read now, -1 at the end or on an error (the status says).
  int read(void* buffer, size_t size);
  bool canAcceptBytes();
  // Wait up to timeoutMs (negative: without a time-out) for the socket to become readable (bytes, the
  // peer's end or an error) or writable; false on time-out or when it is not open.
  bool waitReadable(int timeoutMs);
  bool waitWritable(int timeoutMs);
  // Shuts both directions down but keeps the descriptor until close, so that a thread waiting on it wakes
  // and no new socket can take its number meanwhile.
  void shutdownStream();
  // Bytes written, 0 when there is no room now, -1 on an error.
  int write(const void* buffer, size_t size);
  void close();

 private:
  int fd_ = -1;
  std::unique_ptr<TlsSession> tls_;
  std::atomic<Status> status_{Status::kNotOpen};
};

}  // namespace host::net
