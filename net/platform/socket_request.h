// SocketRequest: the least form of the request behind a script socket's connection. It keeps the
// connection's state (0 closed or failed, 1 connecting by host name, 2 connecting to an address,
// 3 connected), the owning player and the connect-finished mark, and hands state reports and received bytes
// to its owner through two narrow calls; the socket objects that turn them into events override them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace coreplayer {

class CorePlayer;

class SocketRequest {
 public:
  enum State : int32_t { kClosed = 0, kConnectingByName = 1, kConnectingToAddress = 2, kConnected = 3 };

  explicit SocketRequest(coreplayer::CorePlayer* owner, int32_t state = kClosed)
      : owner_(owner), state_(state) {}
  virtual ~SocketRequest() = default;
  SocketRequest(const SocketRequest&) = delete;
  SocketRequest& operator=(const SocketRequest&) = delete;

  coreplayer::CorePlayer* owner() const { return owner_; }
  int32_t state() const { return state_; }
  // The state becomes `state`; the owner hears it (with an error code, 0 for none).
  void reportState(int32_t state, int32_t error = 0) {
    state_ = state;
    stateChanged(state, error);
  }
  // Received bytes, or a read error without bytes.
  void reportData(bool error, const uint8_t* bytes, size_t length) { dataArrived(error, bytes, length); }
  // Writes what the owner queued while the connection could not take it.
  virtual void flushPendingOutput() {}

  bool connectFinished() const { return connectFinished_.load(std::memory_order_acquire); }
  void setConnectFinished(bool finished) { connectFinished_.store(finished, std::memory_order_release); }

 protected:
  virtual void stateChanged(int32_t state, int32_t error) {}
  virtual void dataArrived(bool error, const uint8_t* bytes, size_t length) {}

 private:
  coreplayer::CorePlayer* owner_;
  int32_t state_;
  std::atomic<bool> connectFinished_{false};
};

}  // namespace coreplayer
