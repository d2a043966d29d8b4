// SocketRequest: the least form of the request behind a script socket's connection. It keeps the
// connection's state (0 closed or failed, 1 connecting by host name, 2 connecting to an address,
// 3 connected), the owning player and the connect-finished mark, and hands state reports and received bytes
// to its owner through two narrow calls; the socket objects that turn them into events override them, or
// hear them as the request's client. The platform's connection implements the operations (connect, send,
// close, the endpoints), so that code above the platform drives it without knowing it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

class CorePlayer;

class SocketRequest {
 public:
  enum State : int32_t { kClosed = 0, kConnectingByName = 1, kConnectingToAddress = 2, kConnected = 3 };

  // Who hears the request's reports when no subclass takes them (a script socket's stream). Player thread.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void stateChanged(int32_t state, int32_t error) = 0;
    virtual void dataArrived(bool error, const uint8_t* bytes, size_t length) = 0;
    // The poll step's flush of the queued output, before it reads.
    virtual void flushPendingOutput() {}
  };

  explicit SocketRequest(coreplayer::CorePlayer* owner, int32_t state = kClosed)
      : owner_(owner), state_(state) {}
  virtual ~SocketRequest() = default;
  SocketRequest(const SocketRequest&) = delete;
  SocketRequest& operator=(const SocketRequest&) = delete;

  coreplayer::CorePlayer* owner() const { return owner_; }
  // The owning player is going while the request lives on (a script socket still open when the runtime
  // ends is finalised after its player): nothing may reach the player afterwards.
  void ownerGone() { owner_ = nullptr; }
  int32_t state() const { return state_; }
  // The state becomes `state`; the owner hears it (with an error code, 0 for none).
  void reportState(int32_t state, int32_t error = 0) {
    state_ = state;
    stateChanged(state, error);
  }
  // Received bytes, or a read error without bytes.
  void reportData(bool error, const uint8_t* bytes, size_t length) { dataArrived(error, bytes, length); }
  // Writes what the owner queued while the connection could not take it.
  virtual void flushPendingOutput() {
    if (client_) client_->flushPendingOutput();
  }
  // Null: nobody hears the reports any more.
  void setClient(Client* client) { client_ = client; }

  // The platform connection's operations; a request without one refuses them. A connect is refused unless
  // the request is closed; `address` is the numeric text of the peer address to connect to (the host and
  // port are kept for display).
  virtual bool connectByName(const std::string& host, int port) { return false; }
  virtual bool connectToNumericAddress(const std::string& address, const std::string& host, int port) {
    return false;
  }
  // Bytes the system took now (0 when it has no room), or -1 on an error.
  virtual int sendBytes(const void* data, size_t length) { return -1; }
  virtual void closeSocket() {}
  // The local or peer address of the connected socket as numeric text, and its port.
  virtual bool endpoint(bool peer, std::string* address, int* port) const { return false; }
  // The file version of the content that connected (0: the owning player's own), which sizes the reads.
  int32_t contentVersion = 0;
  // The outcome code of a secure connection's handshake (2: no connection, or not a secure connection).
  virtual int32_t connectionResult() const { return 2; }

  bool connectFinished() const { return connectFinished_.load(std::memory_order_acquire); }
  void setConnectFinished(bool finished) { connectFinished_.store(finished, std::memory_order_release); }

 protected:
  virtual void stateChanged(int32_t state, int32_t error) {
    if (client_) client_->stateChanged(state, error);
  }
  virtual void dataArrived(bool error, const uint8_t* bytes, size_t length) {
    if (client_) client_->dataArrived(error, bytes, length);
  }

 private:
  coreplayer::CorePlayer* owner_;
  int32_t state_;
  std::atomic<bool> connectFinished_{false};
  Client* client_ = nullptr;
};

}  // namespace coreplayer
