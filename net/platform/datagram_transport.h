// DatagramTransport: the platform's UDP socket as a datagram socket's implementation drives it, behind one
// narrow face so that code above the platform never sees the system's sockets. Addresses are numeric texts
// (IPv4 dotted, IPv6 text form) resolved with the numeric-host rule: a host name resolves to nothing. The
// platform's component factory makes one per script datagram socket; the receive waits run on the
// implementation's receive thread, everything else on the player thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

class DatagramTransport {
 public:
  enum Result : int32_t {
    kOk = 0,
    kNoAddress,       // the text resolves to no address (ArgumentError 2004)
    kFailed,          // the system refused (IOError 2002)
    kFamilyMismatch,  // connect: the bound socket's family differs from the peer's (IOError 2002)
    kTooLong,         // send: larger than the system sends in one datagram (the asynchronous 3224)
  };
  enum Family : int32_t { kNone = 0, kInet = 4, kInet6 = 6 };

  virtual ~DatagramTransport() = default;

  // The family of the first numeric address the text resolves to (kNone: none).
  virtual Family resolve(const std::string& host, int port) = 0;
  // Binds to the first usable address of the text (an IPv6 one as IPv6 only); once only.
  virtual Result bind(const std::string& host, int port) = 0;
  virtual bool isBound() const = 0;
  // Connects the bound socket to the first of the text's addresses that accepts.
  virtual Result connect(const std::string& host, int port) = 0;
  // To the connected peer (`host` empty) or to the first of the text's addresses that takes it.
  virtual Result send(const void* bytes, size_t length, const std::string& host, int port) = 0;
  // The numeric text and port of the socket's own or its peer's address; false when there is none.
  virtual bool endpoint(bool peer, std::string* address, int* port) const = 0;

  // Receive thread: waits up to `timeoutMs` for a datagram (or a wake), then takes one into `buffer`. The
  // count (0 for an empty datagram), or -1 when nothing came; `from`/`fromPort` name its sender.
  virtual int receive(uint8_t* buffer, size_t size, int timeoutMs, std::string* from, int* fromPort) = 0;
  // Ends a receive wait at once (any thread).
  virtual void wake() = 0;
  // Closes the socket; later operations fail.
  virtual void close() = 0;
};

}  // namespace coreplayer
