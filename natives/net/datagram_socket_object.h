// The native half of DatagramSocket: `DatagramSocketObject` (the event dispatcher) delegates to its
// `DatagramSocketImpl`, which keeps the socket's flags and owns, from the first bind on, a
// `UdpSocketRequest`: a request of the player whose platform datagram transport (made by the player's
// component factory) sends on the player thread, and whose receive thread posts every datagram to the player
// thread, where it becomes a "data" event. A datagram too large to send is reported later the same way, as
// an "ioError".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/event_dispatcher_object.h"
#include "net/platform/datagram_transport.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/player/async_messages.h"

namespace korvex {
class ByteArrayObject;
}

namespace coreplayer {

class DatagramSocketImpl;
class DatagramSocketObject;

// The datagram's crossing to the player thread: its bytes (exactly its length) and both endpoints.
struct Datagram {
  std::vector<uint8_t> bytes;
  std::string srcAddress;
  int32_t srcPort = 0;
  std::string dstAddress;
  int32_t dstPort = 0;
};

class UdpSocketRequest final : public NetworkASync {
 public:
  static constexpr int32_t kReceiveBufferBytes = 65536;
  static constexpr int32_t kReceiveWaitMs = 100;
  static constexpr uint32_t kStopWaitMs = 2000;

  UdpSocketRequest(CorePlayer* player, DatagramSocketImpl* owner,
                   std::unique_ptr<DatagramTransport> transport);
  ~UdpSocketRequest() override;

  DatagramTransport* transport() const { return transport_.get(); }
  // Starts the receive thread unless it runs; false when it could not start.
  bool startReceiving();
  // Stops the receive thread (waiting at most kStopWaitMs), closes the transport and forgets the owner.
  void stop();
  // The platform tells the request to stop (its player closes): the owner lets go.
  void onCancel() override;

  // Player thread: a posted datagram or error reaches the owner's object as its event.
  void deliver(Datagram& datagram);
  void deliverError(int32_t errorId);
  // Any thread: posts an error for later delivery.
  void postError(int32_t errorId);

 private:
  static void threadEntry(void* self);
  void receiveLoop();

  DatagramSocketImpl* owner_;
  std::unique_ptr<DatagramTransport> transport_;
  host::TSafeThread thread_;
};

class DatagramSocketImpl {
 public:
  explicit DatagramSocketImpl(DatagramSocketObject* owner) : owner_(owner) {}
  ~DatagramSocketImpl();
  DatagramSocketImpl(const DatagramSocketImpl&) = delete;
  DatagramSocketImpl& operator=(const DatagramSocketImpl&) = delete;

  DatagramSocketObject* owner() const { return owner_; }
  // Each throws the script error of its failure.
  void bind(int32_t localPort, const std::string& localAddress);
  void connect(const std::string& remoteAddress, int32_t remotePort);
  void receive();
  void close();
  void send(korvex::ByteArrayObject* bytes, uint32_t offset, uint32_t length, const std::string* address,
            int32_t port);
  bool connected() const { return connected_; }
  bool bound() const { return bound_; }
  // Null / 0 without a request; "" / 0 when the socket has no such address.
  korvex::String* address(bool peer) const;
  int32_t port(bool peer) const;

  // Cancels the request, stops its thread and closes the socket; a "close" event when it is armed (not for
  // a close the script asked for), unless the core shuts down. Also when the request is told to stop.
  void release();
  // The request went away on its own (its player closes).
  void requestEnded();

 private:
  [[noreturn]] void throwError(int32_t classIndex, int32_t id) const;
  // The implicit bind to port 0 on the wildcard of the family.
  void bindWildcard(DatagramTransport::Family family);
  // The player's platform transport (null without one).
  std::unique_ptr<DatagramTransport> makeTransport() const;
  // The family of the first numeric address of the text (kNone: none).
  DatagramTransport::Family familyOf(const std::string& address, int32_t port) const;

  DatagramSocketObject* owner_;
  UdpSocketRequest* request_ = nullptr;  // deleted by the player's request registry once cancelled
  bool connected_ = false;
  bool bound_ = false;
  bool closed_ = false;
  bool closeEventArmed_ = true;
};

class DatagramSocketObject final : public EventDispatcherObject {
 public:
  static constexpr int32_t kInvalidSocket = 2002;         // IOError
  static constexpr int32_t kInvalidPort = 2003;           // RangeError
  static constexpr int32_t kInvalidParameter = 2004;      // ArgumentError
  static constexpr int32_t kOutOfBounds = 2006;           // RangeError
  static constexpr int32_t kSocketError = 2031;           // IOError
  static constexpr int32_t kApplicationOnly = 3205;       // SecurityError
  static constexpr int32_t kMessageTooLong = 3224;        // the ioError event's text
  static constexpr int32_t kConnectedDestination = 3225;  // IllegalOperationError

  DatagramSocketObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate), impl(std::make_unique<DatagramSocketImpl>(this)) {}
  ~DatagramSocketObject() override;

  // The events of the implementation (player thread).
  void dispatchData(Datagram& datagram);
  void dispatchError(int32_t errorId);
  void dispatchClose();

  std::unique_ptr<DatagramSocketImpl> impl;
};

// Construction: the implementation, then SecurityError 3205 unless the constructing code is application or
// runtime content.
korvex::ScriptObject* createDatagramSocketObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
