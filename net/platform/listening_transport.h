// ListeningTransport: the platform's listening TCP socket as a script server socket drives it, behind one
// narrow face so that code above the platform never sees the system's sockets. The bind takes numeric
// addresses only; the listen and the blocking accept run on the server socket's accept thread, the rest on
// the player thread. An accepted descriptor becomes a script socket's connection through `adopt`.
#pragma once

#include <memory>
#include <string>

#include "net/platform/socket_request.h"

namespace coreplayer {

class ListeningTransport {
 public:
  enum Result : int32_t {
    kOk = 0,
    kNoAddress,  // the text resolves to no numeric address (ArgumentError 2004)
    kFailed,     // the system refused the bind (IOError 2002)
  };

  virtual ~ListeningTransport() = default;

  // Binds to the first address of the text (an IPv6 one as IPv6 only); once only.
  virtual Result bind(const std::string& host, int port) = 0;
  // Accept thread: listens with the backlog (128 for 0 or less).
  virtual bool listen(int backlog) = 0;
  // Accept thread: blocks until a connection comes and answers its descriptor, or -1 when the accept failed
  // (`exhausted`: for want of descriptors, which waiting may cure) or the socket was closed.
  virtual int accept(bool* exhausted) = 0;
  // Closes the socket; a pending accept returns (any thread).
  virtual void close() = 0;
  // The numeric text and port of the bound address; false when there is none.
  virtual bool endpoint(std::string* address, int* port) const = 0;
  // Player thread: the connected platform connection of an accepted descriptor, for a script socket.
  virtual std::unique_ptr<SocketRequest> adopt(CorePlayer* player, int fd) = 0;
};

}  // namespace coreplayer
