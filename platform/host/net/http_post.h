// A blocking HTTP POST for a thread without a run loop (the RTMP tunnel's send and receive threads): `post`
// sends the request and waits until the reply's header has come, `read` gives the body as it arrives. It
// takes the URL loading's settings (url_connection.h): peer verification with the trust anchors, the
// system proxy of the environment, the loopback-only setting. One thread at a time uses an object, except
// `abort`, which any thread may call to make a waiting call return.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host::net {

class HttpPost {
 public:
  // A read gives up after this long without a byte (tests shorten it).
  static constexpr int32_t kDefaultReadTimeoutMs = 10000;

  HttpPost();
  ~HttpPost();
  HttpPost(const HttpPost&) = delete;
  HttpPost& operator=(const HttpPost&) = delete;

  // POST HTTP/1.1 to the URL with the body and, when not empty, the "Content-Type"; true once a reply of
  // status 200 has its header. At most one post per object.
  bool post(const std::string& url, const uint8_t* body, size_t length, const std::string& contentType);
  // Body bytes (above 0), or -1 at the end of the reply, on a failure, after the read time-out without a
  // byte, or after abort.
  int read(uint8_t* buffer, size_t size);
  void abort() { aborted_.store(true, std::memory_order_release); }
  // The reply's header lines as they came (status line included).
  const std::string& replyHeader() const { return header_; }
  int32_t status() const { return status_; }
  void setReadTimeout(int32_t ms) { readTimeoutMs_ = ms; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string header_;
  int32_t status_ = 0;
  int32_t readTimeoutMs_ = kDefaultReadTimeoutMs;
  std::atomic<bool> aborted_{false};
};

}  // namespace host::net
