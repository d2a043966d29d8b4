// NetConnectionIO: the transport half of one RTMP connection. It owns the RTMP engine's receiver and sender,
// routes every complete incoming message (to the connection's command queue, to the stream it belongs to,
// or, for a stream id no stream carries yet, to the early messages that the stream adopts once it has its
// id), answers the server's ping requests and hands the stream-level user control events to their streams.
//
// Threads: `startConnect` starts the connect thread, which reaches the server in the order of attempts of
// the connection's protocol and proxy type (`connectWithFallbacks`: a socket, a TLS socket, a socket through
// an HTTP proxy's CONNECT, the tunnel), starts the receive thread and then becomes the send thread. The
// receive thread waits on the socket and routes what it reads; the send thread sleeps on `wakeCondition`
// until a producer signals it or its pacing allows more, and waits for the socket to take bytes rather than
// retrying at once. `closed` is the one end state; `shutdown` sets it and shuts the socket down, which wakes
// the receive thread. A closed object is retired to its player's list and destroyed by `reapRetired` once
// both threads have ended.
//
// Lifetime: the connection's queues hold chunk streams that the sender owns, so this object (and with it the
// sender) outlives the connection's queues: the connection lets go (detach) and only then is this object
// destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/p2p/connection/rtmfp_connection.h"
#include "net/rtmp/connection/net_stream_list.h"
#include "net/rtmp/connection/rtmpt_tunnel.h"
#include "net/rtmp/rtmp_message_list.h"
#include "net/rtmp/rtmp_receiver.h"
#include "net/rtmp/rtmp_sender.h"
#include "platform/host/net/http_post.h"
#include "platform/host/net/stream_socket.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/net/proxy_info.h"

namespace coreplayer {

class NetConnectionIO;
class RtmpMessageQueue;

// The connection's "proxyType" text as a number (ASCII case ignored): "HTTP" 1, "CONNECT" 2, "best" 3,
// "CONNECTOnly" 4, any other text (or none) 0.
enum ProxyTypeCode : int32_t {
  kProxyNone = 0,
  kProxyHttp = 1,
  kProxyConnect = 2,
  kProxyBest = 3,
  kProxyConnectOnly = 4,
};
int32_t proxyTypeCode(const char* text);

// How the transport reaches its server: a direct socket (plain or TLS), the tunnel over HTTP or HTTPS, or a
// socket through an HTTP proxy's CONNECT.
enum TransportKind : int32_t {
  kTransportSocket = 0,
  kTransportTunnel = 1,
  kTransportSecureTunnel = 2,
  kTransportProxiedSocket = 3,
};

// The TLS result codes of an rtmps attempt: 10 success; 1 a failure of the TLS layer, 2 an expired
// certificate, 3 an invalid one (not yet valid, a broken chain), 4 a host mismatch, 5 a revoked certificate,
// 6 an untrusted signer (self-signed, unknown issuer), 7 a failed handshake, 8 no proxy tunnel, 9 no TLS.
enum TlsResultCode : int32_t {
  kTlsResultNone = 0,
  kTlsResultApiError = 1,
  kTlsResultExpired = 2,
  kTlsResultInvalid = 3,
  kTlsResultPrincipalMismatch = 4,
  kTlsResultRevoked = 5,
  kTlsResultUntrustedSigner = 6,
  kTlsResultHandshakeFailed = 7,
  kTlsResultNoTunnel = 8,
  kTlsResultNotAvailable = 9,
  kTlsResultSuccess = 10,
};
// The platform TLS session's outcome (host::net::TlsOutcome) as a result code.
int32_t tlsResultOfOutcome(int32_t outcome);
// The status code a TLS result posts; null for 0, 8, 10 and unknown codes.
const char* tlsStatusCode(int32_t code);

// The options of a connect, from the connection's script object.
struct ConnectOptions {
  std::string contentType = "application/x-vcs";
  int32_t proxyType = kProxyNone;
  bool combinePackets = false;  // kept; the platform socket takes no such setting
  int32_t vpadPort = 67;
  std::string vpadUri;
  int32_t vpadZone = -1;
  bool vpadOnly = false;
  int32_t vpadWait = 100;
  // The content version of the movie: below 17 the CONNECT line has a blank before its end.
  int32_t contentVersion = 0;
};

// One attempt of the order, as the connector makes it.
struct ConnectAttempt {
  std::string host;
  int32_t port = 0;
  int32_t protocolIndex = 0;
  bool secureSocket = false;
  bool viaProxy = false;
};

// What the connect thread is handed (and frees).
struct ConnectRequest {
  NetConnectionIO* io = nullptr;
  std::string host;
  int32_t port = -1;  // -1: the protocol's default
  int32_t protocolIndex = 0;
};

class NetConnectionIO {
 public:
  // What the core player keeps of the objects whose connection let go, until their threads have ended.
  using RetiredList = std::vector<std::unique_ptr<NetConnectionIO>>;
  // The name of both threads in the player's list.
  static constexpr const char* kThreadName = "NetConnection";
  // A stop of a retired object's threads waits this long at player shutdown.
  static constexpr uint32_t kStopTimeoutMs = 1000;
  // How long a socket connect may take (the player's setting; tests shorten it).
  static constexpr int32_t kDefaultConnectTimeoutMs = 10000;
  // One read of the receive thread.
  static constexpr int32_t kInputSize = 4096;
  // What a socket flush takes at most (a tunnel takes twice as much).
  static constexpr int32_t kOutputCapacity = 4096;
  static constexpr int32_t kOutputBufferSize = 8192;
  // The most of an HTTP proxy's reply header that a CONNECT reads.
  static constexpr size_t kMaxProxyReplyHeader = 8192;
  // Early messages beyond this many drop the oldest: a server may announce any stream id, and nothing but
  // a stream taking that id would ever release them.
  static constexpr int32_t kMaxEarlyMessages = 256;
  // The receive thread reads no more while the connection's incoming messages hold more than this (its own
  // queue, its streams' queues and the early messages): the service takes only so many per pass, and TCP
  // holds the rest meanwhile.
  static constexpr uint64_t kMaxQueuedIncomingBytes = 16ull << 20;

  enum Direction : int32_t { kReceived = 0, kSent = 1 };
  // Message statistics: audio, video, everything else, by direction.
  struct Counter {
    uint64_t messages = 0;
    uint64_t bytes = 0;
  };

  // The clock and the thread list outlive this object; the list may be null.
  explicit NetConnectionIO(RtmpClock* clock, host::ThreadList* threads = nullptr);
  ~NetConnectionIO();
  NetConnectionIO(const NetConnectionIO&) = delete;
  NetConnectionIO& operator=(const NetConnectionIO&) = delete;

  // The connection's command queue and its stream list, borrowed until detach.
  void attach(RtmpMessageQueue* commandQueue, NetStreamList* streams);
  void detach();
  // User control event 44 truncates only for a server whose connect result announced it (capability bit
  // 5) on a connection that is not a null connection.
  void allowAppendEndTruncation(bool allow) { appendEndTruncation_.store(allow, std::memory_order_release); }

  // Bytes the transport read: the receiver takes what it can and every message they complete is routed
  // (the receive thread's step). The bytes are borrowed for the call; at most kInputSize.
  void dispatchReceived(const uint8_t* bytes, int32_t n);
  // Routes one message from elsewhere (the peer-to-peer transport): a protocol control message (types 1 to
  // 6) goes to the receiver; any other to the given stream, or the one carrying its stream id.
  void dispatchInjected(std::unique_ptr<RtmpMessage> message, NetStreamChannel* target);
  // The receiver's event callback.
  void onProtocolEvent(RtmpEvent& event);

  // The first early message with the stream id, unlinked (the queue of a stream that got its id asks).
  std::unique_ptr<RtmpMessage> takeEarlyMessage(uint32_t streamId);
  int32_t earlyMessageCount();
  // The payload bytes waiting in the connection's incoming queues and the early messages.
  uint64_t queuedIncomingBytes();

  // The sender's write function: copies what fits into the output buffer.
  int32_t writeOutput(const uint8_t* bytes, int32_t n);

  // Starts the connect thread towards the host (main thread) with the options; false for a protocol index
  // that never connects a socket or a thread that cannot start, and the transport is closed.
  bool startConnect(const char* host, int32_t port, int32_t protocolIndex, const ConnectOptions& options);
  bool startConnect(const char* host, int32_t port, int32_t protocolIndex) {
    return startConnect(host, port, protocolIndex, ConnectOptions());
  }
  void setConnectTimeout(int32_t ms) { connectTimeoutMs_ = ms; }
  // Where the connect thread leaves the status codes of failed attempts (a TLS failure, a refused proxy
  // authentication); cleared by detach. Set before startConnect.
  void setStatusSink(std::function<void(const char* code)> sink);
  // Every attempt of every connection is shown to the observer before it is made (tests record the order);
  // null for none.
  static void setAttemptObserver(std::function<void(const ConnectAttempt&)> observer);
  // How long a tunnel reply may stay silent before it is given up (tests shorten it); set before
  // startConnect.
  void setTunnelReadTimeout(int32_t ms) { tunnelReadTimeoutMs_ = ms; }
  RtmptTunnel& tunnel() { return tunnel_; }

  TransportKind transportKind() const { return kind_.load(std::memory_order_acquire); }
  bool usingTls() const { return usingTls_.load(std::memory_order_acquire); }
  // "rtmpt" for the tunnel over HTTP, "rtmps" over HTTPS, "rtmp" for a socket (a TLS one too).
  const char* protocolName() const;
  // "HTTP" for the tunnel, "HTTPS" for the secure tunnel, "CONNECT" for a socket through a proxy, else
  // "none".
  const char* proxyTypeName() const;

  // Ends the connection's transport: with markClosed its threads leave their loops when they see it; the
  // socket is shut down either way, which wakes the receive thread.
  void shutdown(bool markClosed);
  bool isOpen() const { return !closed_.load(std::memory_order_acquire); }
  // A copy of the edge the local network's discovery gave and the connection reached; null when none.
  std::unique_ptr<ProxyInfo> discoveredEdge();
  bool threadsFinished() const { return !receiveThread_.isRunning() && !connectThread_.isRunning(); }
  // The connection let go: shut down and kept in the player's list until reaped.
  static void retire(std::unique_ptr<NetConnectionIO> io, RetiredList& list);
  // Destroys every retired object whose threads have ended. With final (player shutdown) the threads are
  // stopped, each with kStopTimeoutMs, and the list is emptied.
  static void reapRetired(RetiredList& list, bool final);

  void countMessage(Direction direction, const RtmpMessage& message);
  Counter statistics(int32_t messageClass, Direction direction) const;

  // The peer-to-peer session of an rtmfp connection, made before its connect (main thread) and owned here;
  // null for the other protocols.
  RtmfpConnection* ensurePeerSession(RtmfpConnectionClient* client, RtmfpConnection::Settings settings);
  RtmfpConnection* peerSession() const { return peerSession_.get(); }
  // One send step for the peer-to-peer session (its network thread): the next whole message of the sender
  // goes onto its flow; false when there was none.
  bool peerSendStep();

  RtmpSender& sender() { return sender_; }
  RtmpReceiver& receiver() { return receiver_; }
  // Signalled by every producer of outgoing data; the send loop sleeps on it.
  host::PlatformCondition& wakeCondition() { return wakeCondition_; }
  // The bytes waiting in the output buffer.
  const uint8_t* output() const { return outputBuffer_; }
  int32_t outputLength() const { return outputLen_; }

 private:
  static void connectEntry(void* request);
  static void receiveEntry(void* io);
  void connectThread(const ConnectRequest& request);
  // The attempts of the order for the protocol (port: the effective one; requestedPort: -1 when the URL
  // named none); whether one reached the server.
  bool connectWithFallbacks(const std::string& host, int32_t port, int32_t requestedPort, int32_t protocol);
  // One attempt (the one connector every attempt goes through).
  bool connectTransport(const std::string& host, int32_t port, int32_t protocol, bool secureSocket,
                        bool viaProxy);
  // The socket through the system proxy's CONNECT to host:port; kind 3 on success.
  bool connectThroughProxy(const std::string& host, int32_t port, bool secure);
  // A TLS socket, direct or through the proxy; a failure's status code is posted.
  bool connectTls(const std::string& host, int32_t port, bool viaProxy);
  // The tunnel of kinds 1 and 2.
  bool openTunnel(const std::string& host, int32_t port, bool secure);
  void postPending(const char* code);
  void receiveLoop();
  void sendLoop();
  // Writes the output buffer out whole; false when the socket failed.
  bool flushOutput();
  bool isStopping() const;
  bool tunnelled() const {
    const TransportKind kind = transportKind();
    return kind == kTransportTunnel || kind == kTransportSecureTunnel;
  }
  int32_t readInput(uint8_t* buffer, int32_t n, bool* more);
  // Receives and routes messages while the input lasts (injected: routes that one only).
  void dispatchIncoming(std::unique_ptr<RtmpMessage> injected, NetStreamChannel* target);
  void route(std::unique_ptr<RtmpMessage> message, NetStreamChannel* target);
  void deliverToStream(NetStreamChannel& stream, std::unique_ptr<RtmpMessage> message);
  void keepEarly(std::unique_ptr<RtmpMessage> message);
  void userControl(const RtmpMessage& message);

  RtmpClock* clock_;
  host::ThreadList* threads_;
  RtmpReceiver receiver_;
  RtmpSender sender_;
  host::PlatformCondition wakeCondition_;
  // The receive thread's wait while the incoming queues are full; shutdown signals it.
  host::PlatformCondition drainCondition_;
  // Guards closed_ (for the writers) and earlyMessages_.
  host::TMutex stateLock_;
  std::atomic<bool> closed_{false};
  // The connect thread opened the socket (under stateLock_, only while not closed): from then on shutdown
  // may shut it down.
  bool socketUp_ = false;
  std::atomic<bool> appendEndTruncation_{false};
  RtmpMessageList earlyMessages_;
  // Held by the receive thread around each dispatch and by the connection while it lets go of its parts.
  host::TMutex outerLock_;
  host::net::StreamSocket socket_;
  int32_t connectTimeoutMs_ = kDefaultConnectTimeoutMs;
  ConnectOptions options_;
  // The edge the discovery found and the connection reached (under stateLock_).
  std::unique_ptr<ProxyInfo> discoveredEdge_;
  std::atomic<TransportKind> kind_{kTransportSocket};
  std::atomic<bool> usingTls_{false};
  // Guarded by outerLock_.
  std::function<void(const char*)> statusSink_;
  int32_t tunnelReadTimeoutMs_ = host::net::HttpPost::kDefaultReadTimeoutMs;
  RtmptTunnel tunnel_;
  // The tunnel's reader found a poll due; the send loop takes it.
  std::atomic<bool> idlePollRequested_{false};
  std::unique_ptr<RtmfpConnection> peerSession_;
  host::TSafeThread connectThread_;
  host::TSafeThread receiveThread_;
  // The connection's parts, cleared by detach.
  RtmpMessageQueue* commandQueue_ = nullptr;
  NetStreamList* streams_ = nullptr;

  uint8_t inputBuffer_[kInputSize] = {};
  const uint8_t* input_ = nullptr;
  int32_t inputPos_ = 0;
  int32_t inputLen_ = 0;
  uint8_t outputBuffer_[kOutputBufferSize] = {};
  int32_t outputLen_ = 0;
  int32_t outputCapacity_ = kOutputCapacity;
  uint32_t lastSendTime_ = 0;
  uint32_t avgSendInterval_ = 40;

  std::atomic<uint64_t> statistics_[3][2][2] = {};
};

}  // namespace coreplayer
