// The native half of Socket (and of SecureSocket, which extends it): `SocketObject`, an event dispatcher
// that keeps what survives reconnects (byte order, object encoding, the host, the connecting code's
// context), and `SocketStream`, one per connection attempt: the byte stream the typed reads and writes work
// on, the access check of the socket policy files before anything connects, and the turning of the
// platform connection's reports into the object's events. The platform connection is a
// `coreplayer::SocketRequest` made by the factory the shell installed on the player's security services;
// its reports arrive on the player thread from the player's network tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "natives/events/event_dispatcher_object.h"
#include "net/platform/socket_request.h"
#include "player/core/util/buffered_socket_output.h"
#include "player/core/util/chunked_byte_queue.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/data_stream.h"

namespace coreplayer {

class CorePlayer;
class NetContext;
class ScriptPlayer;
class SecurityCheckRequest;
class SecurityContext;
class SocketObject;

class SocketStream final : public korvex::DataInput, public korvex::DataOutput, public SocketRequest::Client {
 public:
  // The owner may be null (a stream read on its own); its byte order and object encoding are copied. A
  // secure stream asks the access check for a "tlssocket://" target, which only a TLS policy file grants.
  SocketStream(SocketObject* owner, std::unique_ptr<SocketRequest> request, korvex::StreamToplevel* streams,
               bool secure = false);
  // Closes and lets go of the platform connection (retired, as it may be inside its own poll).
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // ---- the byte stream
  korvex::StreamToplevel* toplevel() const override { return streams_; }
  uint32_t available() const override;
  // EOFError 2030 unless count bytes are queued; nothing is consumed then.
  void read(void* buffer, uint32_t count) override;
  // Queued until the connection is up (also while the access check runs), sent by the poll's flush;
  // nothing once the connection is closed.
  void write(const void* buffer, uint32_t count) override;
  // The platform socket's flush of the queue (the script's flush: no "outputProgress").
  void flushFromScript();
  uint32_t bytesPending() const;
  int32_t platformState() const { return request_ ? request_->state() : SocketRequest::kClosed; }
  SocketRequest* request() const { return request_.get(); }

  // ---- the attempt
  // Asks the access check for host:port (addressState 0 first, 1 on a retry); with the administrator's
  // socket allow-list in force and the host not on it, a securityError and the connection is detached.
  void connect(const std::string& host, int32_t port, int32_t addressState);
  void onPolicyResult(SecurityCheckRequest* request, bool allowed);
  // The failure mark, and whether the script asked for it while the connection was alive.
  bool failed = false;
  bool failurePolled = false;
  int32_t attemptKind = 0;
  std::string lastAddress;

  // ---- the connection's reports (player thread)
  void stateChanged(int32_t state, int32_t error) override;
  void dataArrived(bool error, const uint8_t* bytes, size_t length) override;
  void flushPendingOutput() override;

  bool secure() const { return secure_; }
  // The owner forgets this stream (its detach); no report reaches the owner afterwards.
  void forgetOwner() { owner_ = nullptr; }
  SocketObject* owner() const { return owner_; }
  // Stops the platform connection as a close the script asked for: no event follows.
  void closeRequested();
  // A connection that came up connected (one a server socket accepted): writes go out from now on.
  void markConnected();

 private:
  class Output final : public BufferedSocketOutput {
   public:
    explicit Output(SocketStream* stream) : BufferedSocketOutput(kOpening), stream_(stream) {}
    bool fromPoll = false;

   protected:
    void onConnectResult(bool, int32_t) override {}
    void onCloseNotice(int32_t, int32_t) override {}
    void reportProgress(uint64_t queued, uint64_t total) override;
    int64_t sendToSocket(const uint8_t* data, uint32_t n) override;
    void closeConnection() override {}
    void cancelAndRelease() override {}

   private:
    SocketStream* stream_;
  };

  SocketObject* owner_;
  // What an access check's late answer finds: null once the stream is gone.
  std::shared_ptr<SocketStream*> alive_ = std::make_shared<SocketStream*>(this);
  std::unique_ptr<SocketRequest> request_;
  korvex::StreamToplevel* streams_;
  ChunkedByteQueue receive_;
  Output output_;
  bool closeWasRequested_ = false;
  std::string host_;
  int32_t port_ = 0;
  bool secure_;
};

class SocketObject : public EventDispatcherObject {
 public:
  // Error ids.
  static constexpr int32_t kInvalidSocket = 2002;    // IOError "Operation attempted on invalid socket."
  static constexpr int32_t kInvalidPort = 2003;      // SecurityError
  static constexpr int32_t kLocalWithFile = 2010;    // SecurityError
  static constexpr int32_t kSocketError = 2031;      // ioError "Socket Error."
  static constexpr int32_t kCannotLoadData = 2048;   // SecurityError text
  static constexpr int32_t kNetworkingNone = 2146;   // SecurityError
  static constexpr int32_t kApplicationOnly = 3205;  // SecurityError

  SocketObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~SocketObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The natives' steps (socket_natives.cpp).
  virtual void internalConnect(korvex::String* host, int32_t port);
  virtual void connectTo(const std::string& host, int32_t port, int32_t addressState);
  virtual void onConnect();
  virtual void onData(uint32_t count);
  virtual void onClose();
  virtual void onOutputProgress(uint64_t pending, uint64_t total);
  virtual void onError();
  // The platform connection's outcome code, heard before the connect result's event (a secure socket
  // keeps it for its certificate status).
  virtual void connectResultArrived(int32_t code) {}
  // Whether an event may still be dispatched: never once the player's script core is gone.
  bool playerAlive() const { return playerLink.get() != nullptr; }

  // The connection, IOError 2002 without one.
  SocketStream* openConnection();
  // Copies the failure mark, forgets the connection and stops its platform socket.
  void detach();
  // Takes a connection that is already up (accepted by a server socket): no access check, no "connect".
  void adoptConnection(std::unique_ptr<SocketRequest> request);
  CorePlayer* player() const;
  SecurityContext* context() const;
  int32_t contentVersion() const;
  // The player's network context, where let-go connections wait to be destroyed (null without one).
  NetContext* netContext() const;

  std::unique_ptr<SocketStream> connection;
  int32_t objectCallDepth = 0;
  bool failedWhileDetached = false;
  std::string host;  // of the last connect: the ioError's URL
  QZgc::GCMember<QZgc::GCObject> securityContext;
  ScriptPlayer* connectingMovie = nullptr;  // not traced: only compared and asked for its version
  uint32_t endian = korvex::DataIOBase::kBigEndian;
  uint32_t objectEncoding = 3;
  // The liveness token of the player's script core, taken at construction.
  QZgc::GCWeak<void> playerLink;

 protected:
  // Detaches the current connection and starts a new attempt, over TLS when `secure`.
  void startAttempt(const std::string& host, int32_t port, int32_t addressState, bool secure);

 private:
  // Stops the script half's connect timer (its `_timeoutTimer`), when it made one.
  void stopTimeoutTimer();
};

korvex::ScriptObject* createSocketObjectInstance(korvex::ScriptObject* classObject);

// Asks the access check of `context` (which has a table) for a socket to host:port, an "xmlsocket://" target
// or for a TLS socket a "tlssocket://" one; `answer` hears the result once, maybe at once.
void submitSocketCheck(SecurityContext* context, const std::string& host, int32_t port, int32_t addressState,
                       bool tls, std::function<void(SecurityCheckRequest* request, bool allowed)> answer);
// Starts the connection an allowed check leads to: to the numeric address the check found (attemptKind its
// address state), else by name (attemptKind 3). False when it was not started or the address is the one
// that failed before (lastAddress, which then becomes the check's).
bool connectAllowed(SocketRequest& request, const SecurityCheckRequest* check, const std::string& host,
                    int32_t port, int32_t* attemptKind, std::string* lastAddress);

// The administrator's socket allow-list: with "DisableSockets" only the hosts of "EnableSocketsTo" entries
// (compared without case) may be connected to.
bool socketHostAllowed(CorePlayer* player, const std::string& host);

}  // namespace coreplayer
