// The XMLSocket of the first script engine: a message socket whose messages are texts ended by one zero
// byte, over the same platform connection as a script Socket (a `SocketRequest` made by the factory the
// shell installed on the security services, polled by the player's network tick). Its methods are the
// legacy native class 600 (connect, send, close), and what it hears is told to the legacy object's
// "onConnect", "onData" and "onClose" by name.
//
// The legacy object's kind says what is attached: 40 while the connect waits for the socket policy check,
// 1 once the connection was started, 0 nothing. In both 40 and 1 its native data is the `LegacyXmlSocket`,
// which the object owns; the object's release hook lets it go when the object is destroyed.
//
// A connect that fails is told to "onConnect" only when the connect's own time-out has passed (the object's
// "timeout" property, 250 to 600000 ms, 20000 without one); a success at once. The player keeps one record
// per connecting object (`XmlSocketConnectList`, the player's `xmlSocketConnects` part) and sweeps it in
// its network idle work.
//
// Received bytes are collected until a zero byte ends the message. A message that grows beyond
// `XmlSocketFramer::kMessageLimit` (16 MB) without one closes the connection, as a peer that broke it would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/platform/socket_request.h"
#include "player/core/player/player_parts.h"
#include "player/core/util/buffered_socket_output.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class CorePlayer;
class SecurityCheckRequest;
class SecurityContext;

inline constexpr int32_t kLegacyXmlSocketClass = 400;

// The framing of received bytes: each zero byte ends the message collected so far.
class XmlSocketFramer {
 public:
  // The most bytes a message may collect before its zero byte.
  static constexpr size_t kMessageLimit = size_t{16} << 20;

  // Appends bytes; `deliver(message)` hears each message completed by a zero byte (without it) and answers
  // whether to go on. False when a message outgrew the limit (the bytes after the last delivered message
  // are dropped) or when deliver asked to stop.
  template <class Deliver>
  bool feed(const uint8_t* bytes, size_t length, Deliver&& deliver);
  const std::string& pending() const { return message_; }
  void clear() { message_.clear(); }

 private:
  std::string message_;
};

// The text of a received message as UTF-8 for content of `contentVersion`: up to version 5 the bytes as
// they are; from version 6 a message of two bytes or more that begins FE FF (or FF FE) is UTF-16 big (or
// little) endian after those two bytes, else with `useCodePage` it is read in the system code page, else
// the bytes as they are. An odd last byte of UTF-16 text is dropped.
std::string decodeXmlSocketMessage(const std::string& message, int32_t contentVersion, bool useCodePage);

class LegacyXmlSocket final : public SocketRequest::Client {
 public:
  // Attaches itself to owner (kind 40, native data, the release hook).
  LegacyXmlSocket(CorePlayer* player, ScriptObject* owner, std::unique_ptr<SocketRequest> request);
  // Stops the platform connection (retired to the network context, as it may be inside its own poll).
  ~LegacyXmlSocket() override;
  LegacyXmlSocket(const LegacyXmlSocket&) = delete;
  LegacyXmlSocket& operator=(const LegacyXmlSocket&) = delete;

  // The socket attached to a legacy object (kind 1 or 40), else null.
  static LegacyXmlSocket* of(ScriptObject* object);
  // Clears the object's native part (kind 0) and destroys the attached socket without an event.
  static void detach(ScriptObject* object);

  // The policy-gated connect: asks the access check for host:port (addressState 0 first, 1 after a
  // remembered address failed; previousAddress is the address that failed then). A refusal, which may come
  // at once, lets this socket go and waits for the deadline.
  void connect(const std::string& host, int32_t port, int32_t addressState,
               const std::string& previousAddress);
  // The legacy send: every text, one zero byte, then the flush (only a connected socket sends now).
  void send(const std::vector<std::string>& texts);

  // ---- the connection's reports (player thread)
  void stateChanged(int32_t state, int32_t error) override;
  void dataArrived(bool error, const uint8_t* bytes, size_t length) override;
  void flushPendingOutput() override;

  int32_t platformState() const { return request_ ? request_->state() : SocketRequest::kClosed; }

 private:
  class Output final : public BufferedSocketOutput {
   public:
    explicit Output(LegacyXmlSocket* socket) : BufferedSocketOutput(kOpening), socket_(socket) {}

   protected:
    void onConnectResult(bool, int32_t) override {}
    void onCloseNotice(int32_t, int32_t) override {}
    int64_t sendToSocket(const uint8_t* data, uint32_t n) override;
    void closeConnection() override {}
    void cancelAndRelease() override {}

   private:
    LegacyXmlSocket* socket_;
  };

  void onPolicyResult(SecurityCheckRequest* check, bool allowed);
  // Lets go of the platform connection without an event.
  void stopConnection();
  // The player's teardown: the connection goes, and nothing reaches the player any more.
  void playerGone();
  friend class XmlSocketConnectList;
  // The message is told to "onData"; false when this socket went during the call.
  bool deliver(const std::string& message);
  // The peer closed or broke the connection: "onClose"; the socket stays attached.
  void closedByPeer();
  static void released(ScriptObject* object, uintptr_t nativeData);

  CorePlayer* player_;
  ScriptObject* owner_;  // cleared with the detach; the object owns this socket
  std::unique_ptr<SocketRequest> request_;
  Output output_;
  XmlSocketFramer framer_;
  // What an access check's late answer and a call-out's return find: null once the socket is gone.
  std::shared_ptr<LegacyXmlSocket*> alive_ = std::make_shared<LegacyXmlSocket*>(this);
  int32_t attemptKind_ = 0;
  // The script's own send is running: reports it causes are dropped.
  int32_t scriptCalls_ = 0;
  // The address connected to, or before that the one an earlier attempt of the same connect failed with.
  std::string address_;
  std::string host_;
  int32_t port_ = 0;
};

// The player's connects waiting for their deadlines, oldest first. A collector root: the handles of the
// connecting objects stay valid while their records live.
class XmlSocketConnectList final : public XmlSocketConnects, public QZgc::GCRoot {
 public:
  explicit XmlSocketConnectList(CorePlayer* player);
  ~XmlSocketConnectList() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The player's list, made on first use (null without a player).
  static XmlSocketConnectList* of(CorePlayer* player);

  // The object's record, appended with deadline now + timeout when it has none (an existing one keeps
  // its deadline).
  void add(ScriptObject* object, int32_t timeoutMs);
  // A connect result: a success (or a failure whose deadline has passed) calls "onConnect" and removes the
  // record; an earlier failure only marks it.
  void report(ScriptObject* object, bool success);
  // Past deadlines: what is attached is cut loose and "onConnect"(false) is called.
  void sweep() override;
  bool empty() const override { return records_.empty(); }
  size_t pendingConnects() const { return records_.size(); }

 private:
  struct Record {
    int32_t deadline;
    bool failureSeen = false;
    bool expired = false;
    ScriptObjectHandle* object;
  };
  // Drops records whose object is gone.
  void prune();

  CorePlayer* player_;
  std::vector<Record> records_;
  // The player's sockets (owned by their objects), told when the player goes.
  std::unordered_set<LegacyXmlSocket*> sockets_;
  friend class LegacyXmlSocket;
};

// The "timeout" property's milliseconds as a connect's time-out: 250 to 600000 (an unsigned comparison, so
// a negative value gives 600000).
int32_t clampXmlSocketTimeout(int32_t value);

// The dispatcher of class 600.
void legacyXmlSocketNative(NativeCallInfo& call);

template <class Deliver>
bool XmlSocketFramer::feed(const uint8_t* bytes, size_t length, Deliver&& deliver) {
  while (length > 0) {
    const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, length));
    const size_t run = zero ? size_t(zero - bytes) : length;
    if (message_.size() + run > kMessageLimit) {
      message_.clear();
      return false;
    }
    message_.append(reinterpret_cast<const char*>(bytes), run);
    if (!zero) return true;
    bytes += run + 1;
    length -= run + 1;
    std::string message;
    message.swap(message_);
    if (!deliver(message)) return false;
  }
  return true;
}

}  // namespace coreplayer
