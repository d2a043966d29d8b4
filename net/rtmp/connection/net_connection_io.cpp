// The transport's data path: the receiver's input window, the routing of complete messages to the command
// queue, the streams and the early messages, the user control events, and the output buffer the sender
// writes into.
#include "net/rtmp/connection/net_connection_io.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "net/discovery/proxy_discovery.h"
#include "net/rtmp/connection/connect_url.h"
#include "net/rtmp/rtmp_message_queue.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/clock.h"
#include "platform/host/net/proxy_settings.h"
#include "platform/host/net/tls_session.h"

namespace coreplayer {

namespace {

host::TMutex& attemptObserverLock() {
  static host::TMutex lock;
  return lock;
}

std::function<void(const ConnectAttempt&)>& attemptObserver() {
  static std::function<void(const ConnectAttempt&)> observer;
  return observer;
}

bool isBufferedType(uint8_t type) {
  switch (type) {
    case rtmp::kAudio:
    case rtmp::kVideo:
    case rtmp::kDataAmf3:
    case rtmp::kDataAmf0:
    case rtmp::kLocalOnly40:
    case rtmp::kLocalOnly41:
    case 50:
      return true;
    default:
      return false;
  }
}

// An AVC sequence end written as 5 bytes with the packet type of a NALU: the stream treats it as the end.
void markAvcEnd(RtmpMessage& message) {
  if (message.channelClass() == NetStreamChannel::kVideo && message.length() == 5 && message.codecId() == 7) {
    message.payload()[1] = 2;
  }
}

int32_t messageClass(uint8_t type) {
  if (type == rtmp::kAudio || type == rtmp::kLocalOnly40) return 1;
  if (type == rtmp::kVideo || type == rtmp::kLocalOnly41) return 2;
  return 0;
}

}  // namespace

int32_t proxyTypeCode(const char* text) {
  if (!text) return kProxyNone;
  if (strcasecmp(text, "HTTP") == 0) return kProxyHttp;
  if (strcasecmp(text, "CONNECT") == 0) return kProxyConnect;
  if (strcasecmp(text, "best") == 0) return kProxyBest;
  if (strcasecmp(text, "CONNECTOnly") == 0) return kProxyConnectOnly;
  return kProxyNone;
}

int32_t tlsResultOfOutcome(int32_t outcome) {
  switch (outcome) {
    case host::net::kTlsOk:
      return kTlsResultSuccess;
    case host::net::kTlsNotAvailable:
      return kTlsResultNotAvailable;
    case host::net::kTlsNoConnection:
      return kTlsResultNone;
    case host::net::kTlsHandshakeFailed:
      return kTlsResultHandshakeFailed;
    case host::net::kTlsCertificateExpired:
      return kTlsResultExpired;
    case host::net::kTlsPrincipalMismatch:
      return kTlsResultPrincipalMismatch;
    case host::net::kTlsUntrustedSigners:
      return kTlsResultUntrustedSigner;
    case host::net::kTlsCertificateRevoked:
      return kTlsResultRevoked;
    case host::net::kTlsCertificateInvalid:
    case host::net::kTlsInvalidChain:
    case host::net::kTlsCertificateNotYetValid:
      return kTlsResultInvalid;
    default:
      return kTlsResultApiError;
  }
}

const char* tlsStatusCode(int32_t code) {
  switch (code) {
    case kTlsResultApiError:
      return "NetConnection.Connect.CertificateAPIError";
    case kTlsResultExpired:
      return "NetConnection.Connect.CertificateExpired";
    case kTlsResultInvalid:
      return "NetConnection.Connect.CertificateInvalid";
    case kTlsResultPrincipalMismatch:
      return "NetConnection.Connect.CertificatePrincipalMismatch";
    case kTlsResultRevoked:
      return "NetConnection.Connect.CertificateRevoked";
    case kTlsResultUntrustedSigner:
      return "NetConnection.Connect.CertificateUntrustedSigner";
    case kTlsResultHandshakeFailed:
      return "NetConnection.Connect.SSLHandshakeFailed";
    case kTlsResultNotAvailable:
      return "NetConnection.Connect.SSLNotAvailable";
    default:
      return nullptr;
  }
}

NetConnectionIO::NetConnectionIO(RtmpClock* clock, host::ThreadList* threads)
    : clock_(clock),
      threads_(threads),
      receiver_(clock),
      sender_(clock),
      tunnel_(clock, [](int32_t readTimeoutMs) { return makeTunnelHttpRequest(readTimeoutMs); }) {
  tunnel_.setIdlePollRequest([this] {
    idlePollRequested_.store(true, std::memory_order_release);
    wakeCondition_.signal();
  });
  lastSendTime_ = clock_->currentTimeMs();
  receiver_.setReader([this](uint8_t* buffer, int32_t n, bool* more) { return readInput(buffer, n, more); });
  receiver_.setEventCallback([this](RtmpEvent& event) { onProtocolEvent(event); });
  sender_.setWriter([this](const uint8_t* bytes, int32_t n) { return writeOutput(bytes, n); });
}

NetConnectionIO::~NetConnectionIO() {
  // Only reapRetired destroys a started object, and only once both threads have ended; an object that never
  // started has no thread. The stops cover a caller that broke that rule rather than leave a thread on a
  // freed object.
  shutdown(true);
  connectThread_.stop(kStopTimeoutMs);
  receiveThread_.stop(kStopTimeoutMs);
  host::CriticalSectionLock outer(outerLock_);
  host::CriticalSectionLock hold(stateLock_);
  earlyMessages_.clear();
}

void NetConnectionIO::attach(RtmpMessageQueue* commandQueue, NetStreamList* streams) {
  host::CriticalSectionLock hold(outerLock_);
  commandQueue_ = commandQueue;
  streams_ = streams;
}

void NetConnectionIO::detach() {
  host::CriticalSectionLock hold(outerLock_);
  commandQueue_ = nullptr;
  streams_ = nullptr;
  statusSink_ = nullptr;
}

int32_t NetConnectionIO::readInput(uint8_t* buffer, int32_t n, bool* more) {
  int32_t count = 0;
  if (n > 0 && inputPos_ < inputLen_) {
    count = std::min(inputLen_ - inputPos_, n);
    std::memcpy(buffer, input_ + inputPos_, size_t(count));
    inputPos_ += count;
  }
  *more = inputPos_ < inputLen_;
  return count;
}

int32_t NetConnectionIO::writeOutput(const uint8_t* bytes, int32_t n) {
  const int32_t count = std::max(0, std::min(outputCapacity_ - outputLen_, n));
  if (count > 0) std::memcpy(outputBuffer_ + outputLen_, bytes, size_t(count));
  outputLen_ += count;
  return count;
}

void NetConnectionIO::dispatchReceived(const uint8_t* bytes, int32_t n) {
  input_ = bytes;
  inputPos_ = 0;
  inputLen_ = std::clamp(n, 0, kInputSize);
  dispatchIncoming(nullptr, nullptr);
  input_ = nullptr;
  inputPos_ = inputLen_ = 0;
}

void NetConnectionIO::dispatchInjected(std::unique_ptr<RtmpMessage> message, NetStreamChannel* target) {
  if (message) dispatchIncoming(std::move(message), target);
}

void NetConnectionIO::dispatchIncoming(std::unique_ptr<RtmpMessage> injected, NetStreamChannel* target) {
  if (injected) {
    if (injected->type() >= rtmp::kSetChunkSize && injected->type() <= rtmp::kSetPeerBandwidth) {
      receiver_.handleControl(std::move(injected));
    } else {
      route(std::move(injected), target);
    }
  } else {
    bool more = true;
    while (more && !receiver_.stopped()) {
      std::unique_ptr<RtmpMessage> message = receiver_.receiveStep(&more);
      if (message) route(std::move(message), target);
    }
  }
  receiver_.maybeAcknowledge(1);
}

void NetConnectionIO::route(std::unique_ptr<RtmpMessage> message, NetStreamChannel* target) {
  countMessage(kReceived, *message);
  if (message->streamId() == 0) {
    if (commandQueue_) commandQueue_->pushIncoming(std::move(message));
    return;
  }
  if (!streams_) return;
  host::CriticalSectionLock hold(streams_->lock);
  // A stream named by its flow is still one of the connection's (it unlinks itself before it goes).
  if (target &&
      std::find(streams_->streams().begin(), streams_->streams().end(), target) == streams_->streams().end())
    return;
  NetStreamChannel* stream = target ? target : streams_->findById(message->streamId(), false);
  if (!stream) {
    // Audio for a stream that is not there yet is stale by the time it could play.
    if (message->channelClass() != NetStreamChannel::kAudio) keepEarly(std::move(message));
    return;
  }
  deliverToStream(*stream, std::move(message));
}

void NetConnectionIO::deliverToStream(NetStreamChannel& stream, std::unique_ptr<RtmpMessage> message) {
  stream.countMessage(message->length(), message->type());
  const uint8_t type = message->type();
  if (stream.bufferedDelivery() && isBufferedType(type)) {
    markAvcEnd(*message);
    // An audio message this short with sound format 0 is the server's silence marker, not a frame.
    if (message->channelClass() == NetStreamChannel::kAudio && message->length() >= 1 &&
        message->length() <= 9 && message->payload()[0] == 0x0F) {
      return;
    }
    stream.receiveBuffered(std::move(message), true);
    return;
  }
  switch (type) {
    case rtmp::kDataAmf3:
    case rtmp::kDataAmf0:
    case 50:
      stream.receiveDataDirect(std::move(message));
      return;
    case rtmp::kAudio:
    case rtmp::kLocalOnly40:
      stream.receiveAudioDirect(std::move(message));
      return;
    case rtmp::kVideo:
    case rtmp::kLocalOnly41:
      markAvcEnd(*message);
      stream.receiveVideoDirect(std::move(message));
      return;
    default: {
      RtmpMessageQueue& queue = stream.queue(message->channelClass());
      queue.pushIncoming(std::move(message));
      return;
    }
  }
}

void NetConnectionIO::keepEarly(std::unique_ptr<RtmpMessage> message) {
  host::CriticalSectionLock hold(stateLock_);
  while (earlyMessages_.size() >= kMaxEarlyMessages) earlyMessages_.takeFirst();
  earlyMessages_.append(std::move(message));
}

std::unique_ptr<RtmpMessage> NetConnectionIO::takeEarlyMessage(uint32_t streamId) {
  host::CriticalSectionLock hold(stateLock_);
  return earlyMessages_.takeFirstWhere([streamId](const RtmpMessage& m) { return m.streamId() == streamId; });
}

int32_t NetConnectionIO::earlyMessageCount() {
  host::CriticalSectionLock hold(stateLock_);
  return earlyMessages_.size();
}

uint64_t NetConnectionIO::queuedIncomingBytes() {
  host::CriticalSectionLock outer(outerLock_);
  uint64_t total = 0;
  {
    host::CriticalSectionLock hold(stateLock_);
    total = earlyMessages_.bytes();
  }
  if (commandQueue_) total += commandQueue_->incomingBytes();
  if (streams_) {
    host::CriticalSectionLock hold(streams_->lock);
    for (NetStreamChannel* stream : streams_->streams()) {
      for (int32_t c = 0; c < NetStreamChannel::kChannelClasses; c++)
        total += stream->queue(c).incomingBytes();
    }
  }
  return total;
}

void NetConnectionIO::onProtocolEvent(RtmpEvent& event) {
  if (event.number == rtmp::kEventUserControl) {
    if (event.message) userControl(*event.message);
    return;
  }
  if (sender_.handleEvent(event)) {
    wakeCondition_.signal();
  } else {
    shutdown(true);
  }
}

void NetConnectionIO::userControl(const RtmpMessage& message) {
  const uint32_t length = message.length();
  if (length < 2) return;
  const uint8_t* p = message.payload();
  const auto kind = int16_t(uint16_t(p[0] << 8 | p[1]));
  if (kind < 0 || kind > rtmp::kTruncatePending) return;
  if (kind == rtmp::kPingRequest) {
    if (length < 6) return;
    uint8_t answer[6] = {0, uint8_t(rtmp::kPingResponse), p[2], p[3], p[4], p[5]};
    sender_.queueUserControl(answer, sizeof answer);
    wakeCondition_.signal();
    return;
  }
  switch (kind) {
    case rtmp::kStreamBegin:
    case rtmp::kStreamEof:
    case rtmp::kStreamDry:
    case rtmp::kStreamIsRecorded:
    case rtmp::kBufferEmpty:
    case rtmp::kBufferReady:
    case rtmp::kTruncate:
    case rtmp::kTruncateAppendEnd:
    case rtmp::kTruncatePending:
      break;
    default:
      return;
  }
  if (length < 6 || !streams_) return;
  const uint32_t streamId = rtmp::loadU32(p + 2);
  const bool hasTime = length >= 10;
  const auto time = hasTime ? int32_t(rtmp::loadU32(p + 6)) : 0;
  host::CriticalSectionLock hold(streams_->lock);
  NetStreamChannel* stream = streams_->findById(streamId, true);
  if (!stream) return;
  switch (kind) {
    case rtmp::kStreamBegin:
      stream->onStreamBegin(true);
      break;
    case rtmp::kStreamEof:
    case rtmp::kStreamDry:
      stream->markEndOfStream();
      break;
    case rtmp::kStreamIsRecorded:
      stream->onStreamBegin(false);
      stream->markRecordedStream();
      break;
    case rtmp::kBufferEmpty:
    case rtmp::kBufferReady:
      stream->onBufferEvent(kind);
      break;
    case rtmp::kTruncate:
      if (!hasTime) break;
      stream->truncate(time, false);
      stream->clearTruncationMark();
      break;
    case rtmp::kTruncateAppendEnd:
      if (!hasTime || !appendEndTruncation_.load(std::memory_order_acquire)) break;
      stream->truncate(time, true);
      stream->setLastTruncationTime(time);
      stream->clearTruncationMark();
      break;
    case rtmp::kTruncatePending:
      if (!hasTime) break;
      stream->truncate(time, false);
      stream->setPendingTime(-1);
      break;
  }
}

void NetConnectionIO::shutdown(bool markClosed) {
  if (peerSession_) peerSession_->close();
  {
    host::CriticalSectionLock hold(stateLock_);
    if (markClosed) closed_.store(true, std::memory_order_release);
    if (socketUp_) socket_.shutdownStream();
  }
  // A tunnel's waiting calls return; the receive thread then ends the session.
  if (markClosed) tunnel_.abort();
  wakeCondition_.signal();
  drainCondition_.signal();
}

bool NetConnectionIO::startConnect(const char* host, int32_t port, int32_t protocolIndex,
                                   const ConnectOptions& options) {
  // An rtmfp connect needs its peer-to-peer session made first.
  const bool connects = protocolIndex == kProtocolRtmp || protocolIndex == kProtocolRtmpt ||
                        protocolIndex == kProtocolRtmps || (protocolIndex == kProtocolRtmfp && peerSession_);
  if (!connects || host == nullptr || !isOpen()) {
    shutdown(true);
    return false;
  }
  options_ = options;
  auto* request = new ConnectRequest{this, host, port, protocolIndex};
  if (!connectThread_.start(&NetConnectionIO::connectEntry, request, 0, kThreadName, threads_)) {
    delete request;
    shutdown(true);
    return false;
  }
  wakeCondition_.signal();
  return true;
}

void NetConnectionIO::setStatusSink(std::function<void(const char*)> sink) {
  host::CriticalSectionLock hold(outerLock_);
  statusSink_ = std::move(sink);
}

void NetConnectionIO::postPending(const char* code) {
  if (!code) return;
  host::CriticalSectionLock hold(outerLock_);
  if (statusSink_) statusSink_(code);
}

void NetConnectionIO::setAttemptObserver(std::function<void(const ConnectAttempt&)> observer) {
  host::CriticalSectionLock hold(attemptObserverLock());
  attemptObserver() = std::move(observer);
}

const char* NetConnectionIO::protocolName() const {
  if (peerSession_ && peerSession_->state() == RtmfpConnection::kRunning) return "rtmfp";
  switch (transportKind()) {
    case kTransportTunnel:
      return "rtmpt";
    case kTransportSecureTunnel:
      return "rtmps";
    default:
      return "rtmp";
  }
}

const char* NetConnectionIO::proxyTypeName() const {
  switch (transportKind()) {
    case kTransportTunnel:
      return "HTTP";
    case kTransportSecureTunnel:
      return "HTTPS";
    case kTransportProxiedSocket:
      return "CONNECT";
    default:
      return "none";
  }
}

void NetConnectionIO::connectEntry(void* argument) {
  std::unique_ptr<ConnectRequest> request(static_cast<ConnectRequest*>(argument));
  request->io->connectThread(*request);
}

void NetConnectionIO::receiveEntry(void* io) {
  static_cast<NetConnectionIO*>(io)->receiveLoop();
}

bool NetConnectionIO::isStopping() const {
  return !isOpen() || connectThread_.isStopRequested();
}

void NetConnectionIO::connectThread(const ConnectRequest& request) {
  const int32_t port = request.port >= 0 ? request.port : defaultConnectPort(request.protocolIndex);
  std::string host = request.host;
  for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  bool reached = false;
  if (request.protocolIndex == kProtocolRtmfp) {
    // The peer-to-peer session ran its loop inside the attempt and has ended.
    connectTransport(host, port, kProtocolRtmfp, false, false);
    closed_.store(true, std::memory_order_release);
    wakeCondition_.signal();
    return;
  }
  // For a host other than the local one, with a zone and while the policy allows it, the local network is
  // asked for an edge first. Any host there may answer, so a discovered edge never carries TLS: a secure
  // connection makes only its ordinary attempts.
  bool edgeFound = false;
  DiscoveryNetwork* network = discoveryNetwork();
  if (network && request.protocolIndex != kProtocolRtmps && shouldDiscoverProxy(host, options_.vpadZone)) {
    ProxyDiscovery discovery(network, [] { return int32_t(host::monotonicNanos() / 1000000); });
    discovery.discover(options_.vpadPort, options_.vpadUri, options_.vpadZone, options_.vpadWait);
    if (const ProxyInfo* edge = discovery.choose()) {
      edgeFound = true;
      const int32_t edgePort = edge->port == ProxyInfo::kNoPort ? port : int32_t(edge->port);
      reached = connectTransport(edge->proxy.c_str(), edgePort, request.protocolIndex, false, false);
      if (reached) {
        host::CriticalSectionLock hold(stateLock_);
        discoveredEdge_ = std::make_unique<ProxyInfo>(*edge);
      }
    }
  }
  const bool local = host == "localhost" || host == "127.0.0.1" || host == "::1";
  // Without an edge, a vpad-only connection ends here; every other makes the ordinary attempts.
  if (!reached && (edgeFound || local || options_.vpadZone == -1 || !options_.vpadOnly)) {
    reached = connectWithFallbacks(host, port, request.port, request.protocolIndex);
    if (!reached && request.port == -1 && request.protocolIndex == kProtocolRtmp)
      reached = connectTransport(host, connectPorts().http, kProtocolRtmpt, false, false);
  }
  {
    host::CriticalSectionLock hold(stateLock_);
    if (reached && isOpen()) {
      socketUp_ = true;
    } else {
      closed_.store(true, std::memory_order_release);
    }
  }
  if (!socketUp_) {
    socket_.close();
    wakeCondition_.signal();
    return;
  }
  if (!receiveThread_.start(&NetConnectionIO::receiveEntry, this, 0, kThreadName, threads_)) {
    shutdown(true);
    return;
  }
  sendLoop();
}

std::unique_ptr<ProxyInfo> NetConnectionIO::discoveredEdge() {
  host::CriticalSectionLock hold(stateLock_);
  return discoveredEdge_ ? std::make_unique<ProxyInfo>(*discoveredEdge_) : nullptr;
}

bool NetConnectionIO::connectWithFallbacks(const std::string& host, int32_t port, int32_t requestedPort,
                                           int32_t protocol) {
  const int32_t d = isOpen() ? options_.proxyType : kProxyNone;
  const bool viaConnect = d == kProxyConnect || d == kProxyBest;
  const bool secureSocket = (viaConnect || d == kProxyConnectOnly) && protocol == kProtocolRtmps;
  if (protocol == kProtocolRtmpt && viaConnect && connectTransport(host, port, kProtocolRtmp, false, true))
    return true;
  if (d == kProxyConnectOnly) return connectTransport(host, port, protocol, secureSocket, true);
  bool reached = connectTransport(host, port, protocol, secureSocket, false);
  if (!reached && protocol != kProtocolRtmpt && viaConnect)
    reached = connectTransport(host, port, protocol, secureSocket, true);
  if (!reached && d == kProxyBest && protocol == kProtocolRtmps)
    reached = connectTransport(host, port, kProtocolRtmps, false, false);
  if (reached || requestedPort != -1 || protocol != kProtocolRtmp) return reached;
  const ConnectPorts& ports = connectPorts();
  return connectTransport(host, ports.rtmps, kProtocolRtmp, false, false) ||
         connectTransport(host, ports.http, kProtocolRtmp, false, false);
}

bool NetConnectionIO::connectTransport(const std::string& host, int32_t port, int32_t protocol,
                                       bool secureSocket, bool viaProxy) {
  if (!isOpen()) return false;
  {
    host::CriticalSectionLock hold(attemptObserverLock());
    if (attemptObserver()) attemptObserver()(ConnectAttempt{host, port, protocol, secureSocket, viaProxy});
  }
  kind_.store(kTransportSocket, std::memory_order_release);
  usingTls_.store(false, std::memory_order_release);
  std::string error;
  switch (protocol) {
    case kProtocolRtmp:
      outputCapacity_ = kOutputCapacity;
      if (viaProxy) return connectThroughProxy(host, port, false);
      return socket_.open(host, port, connectTimeoutMs_, &error);
    case kProtocolRtmps:
    case kProtocolRtmpt:
      if (protocol == kProtocolRtmps && secureSocket) {
        outputCapacity_ = kOutputCapacity;
        return connectTls(host, port, viaProxy);
      }
      outputCapacity_ = 2 * kOutputCapacity;
      kind_.store(protocol == kProtocolRtmps ? kTransportSecureTunnel : kTransportTunnel,
                  std::memory_order_release);
      if (openTunnel(host, port, protocol == kProtocolRtmps)) return true;
      kind_.store(kTransportSocket, std::memory_order_release);
      return false;
    case kProtocolRtmfp: {
      outputCapacity_ = kOutputCapacity;
      if (!peerSession_) return false;
      {
        host::CriticalSectionLock hold(stateLock_);
        if (!peerSession_->connect(host, port, options_.vpadUri)) return false;
      }
      // The loop runs on this thread until the session closed; the transport's own threads never start.
      const int result = peerSession_->run();
      if (result < 0) return false;
      closed_.store(true, std::memory_order_release);
      return true;
    }
    default:
      return false;
  }
}

RtmfpConnection* NetConnectionIO::ensurePeerSession(RtmfpConnectionClient* client,
                                                    RtmfpConnection::Settings settings) {
  if (!peerSession_) peerSession_ = std::make_unique<RtmfpConnection>(client, std::move(settings));
  return peerSession_.get();
}

bool NetConnectionIO::peerSendStep() {
  void* flowContext = nullptr;
  std::unique_ptr<RtmpMessage> message = sender_.takeWholeMessage(&flowContext);
  if (!message || !peerSession_) return false;
  peerSession_->sendMessage(*message, static_cast<NetStreamChannel*>(flowContext));
  countMessage(kSent, *message);
  return true;
}

bool NetConnectionIO::connectTls(const std::string& host, int32_t port, bool viaProxy) {
  std::string error;
  // A server that cannot be reached posts nothing: no tunnel through the proxy (8), no connection (0).
  const bool reached =
      viaProxy ? connectThroughProxy(host, port, true) : socket_.open(host, port, connectTimeoutMs_, &error);
  int32_t code = viaProxy ? kTlsResultNoTunnel : kTlsResultNone;
  if (reached) {
    int32_t outcome = host::net::kTlsNoConnection;
    code = socket_.startTls(host, connectTimeoutMs_, &error, &outcome) ? kTlsResultSuccess
                                                                       : tlsResultOfOutcome(outcome);
  }
  if (code == kTlsResultSuccess) {
    usingTls_.store(true, std::memory_order_release);
    return true;
  }
  socket_.close();
  kind_.store(kTransportSocket, std::memory_order_release);
  postPending(tlsStatusCode(code));
  return false;
}

bool NetConnectionIO::openTunnel(const std::string& host, int32_t port, bool secure) {
  tunnel_.setContentType(options_.contentType);
  tunnel_.setReadTimeout(tunnelReadTimeoutMs_);
  return tunnel_.open(host, port, secure);
}

bool NetConnectionIO::connectThroughProxy(const std::string& host, int32_t port, bool secure) {
  std::string proxyHost;
  int32_t proxyPort = 0;
  std::string error;
  if (!host::net::ProxySettings::proxyFor(host, port, secure, &proxyHost, &proxyPort)) return false;
  // The host goes into the request line: a space or a control character would add to the request.
  if (host.empty()) return false;
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  if (!socket_.open(proxyHost, proxyPort, connectTimeoutMs_, &error)) return false;
  const bool literal6 = host.find(':') != std::string::npos && host[0] != '[';
  const std::string target = (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  const std::string line =
      "CONNECT " + target + (options_.contentVersion < 17 ? " HTTP/1.1 \r\n\r\n" : " HTTP/1.1\r\n\r\n");
  size_t sent = 0;
  while (sent < line.size()) {
    const int n = socket_.write(line.data() + sent, line.size() - sent);
    if (n < 0 || (n == 0 && !socket_.waitWritable(connectTimeoutMs_))) {
      socket_.close();
      return false;
    }
    sent += size_t(n);
  }
  // The reply's header, up to its blank line: one byte at a time, so that nothing after it (the server's
  // first bytes) is taken from the RTMP receiver.
  // The wait comes in short steps, so that a shutdown meanwhile ends it.
  constexpr int32_t kReplyWaitStepMs = 50;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
  std::string reply;
  while (reply.size() < kMaxProxyReplyHeader &&
         (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0)) {
    char byte = 0;
    const int n = socket_.read(&byte, 1);
    if (n < 0 || !isOpen()) break;
    if (n == 1) {
      reply.push_back(byte);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      socket_.waitReadable(kReplyWaitStepMs);
    }
  }
  const bool complete = reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "\r\n\r\n") == 0;
  const std::string code = reply.size() > 11 ? reply.substr(9, 3) : "";
  if (complete && code == "200") {
    kind_.store(kTransportProxiedSocket, std::memory_order_release);
    return true;
  }
  if (code == "401" || code == "407") postPending("NetConnection.Connect.ProxyAuthFailed");
  socket_.close();
  return false;
}

void NetConnectionIO::receiveLoop() {
  while (isOpen() && !receiveThread_.isStopRequested()) {
    if (queuedIncomingBytes() > kMaxQueuedIncomingBytes) {
      drainCondition_.wait(20);
      continue;
    }
    int n = 0;
    if (tunnelled()) {
      // Waits for the next reply's bytes; 0 or -1 end the connection.
      n = tunnel_.read(inputBuffer_, sizeof inputBuffer_);
      if (n <= 0) break;
    } else {
      // The wait ends with bytes, the peer's end, an error or the shutdown of the socket, which is how
      // shutdown and every stop reach this thread.
      if (!socket_.waitReadable(-1)) break;
      n = socket_.read(inputBuffer_, sizeof inputBuffer_);
      if (n < 0) break;
      if (n == 0) continue;
    }
    host::CriticalSectionLock hold(outerLock_);
    if (!commandQueue_ && !streams_) break;
    dispatchReceived(inputBuffer_, n);
    if (receiver_.stopped()) break;
  }
  {
    host::CriticalSectionLock hold(stateLock_);
    closed_.store(true, std::memory_order_release);
  }
  wakeCondition_.signal();
  if (tunnelled()) tunnel_.close();
}

void NetConnectionIO::sendLoop() {
  // Bytes the send step may write per turn, from the sender's bandwidth and the smoothed send interval.
  constexpr int64_t kMinimumBudget = 65;
  while (isOpen() && !connectThread_.isStopRequested()) {
    const uint32_t now = clock_->currentTimeMs();
    const uint32_t elapsed = now - lastSendTime_;
    const uint64_t rate = sender_.bandwidth();
    if (elapsed > 1 && elapsed < 80 && elapsed + avgSendInterval_ >= 12) {
      avgSendInterval_ = (elapsed + avgSendInterval_) / 2;
    }
    const int64_t budget = int64_t(std::max(rate * avgSendInterval_ / 1000, rate * elapsed / 1000));
    if (budget >= kMinimumBudget && outputLen_ < outputCapacity_) {
      for (;;) {
        bool progress = false;
        std::unique_ptr<RtmpMessage> done = sender_.sendStep(&progress);
        if (done) countMessage(kSent, *done);
        if (!progress || outputLen_ > budget || outputLen_ >= outputCapacity_) break;
      }
    }
    if (tunnelled() && idlePollRequested_.exchange(false, std::memory_order_acq_rel) && outputLen_ == 0 &&
        tunnel_.requestIdle() < 0) {
      shutdown(true);
      break;
    }
    if (outputLen_ > 0) {
      const int64_t flushed = outputLen_;
      lastSendTime_ = now;
      if (!flushOutput()) {
        shutdown(true);
        break;
      }
      if (budget <= flushed) wakeCondition_.wait(25);
      continue;
    }
    wakeCondition_.wait(budget < kMinimumBudget ? 25 : host::PlatformCondition::kWaitForever);
  }
  sender_.clearQueues();
}

bool NetConnectionIO::flushOutput() {
  if (tunnelled()) {
    // One request carries the whole buffer.
    if (!isOpen() || tunnel_.sendRequest("/send", outputBuffer_, outputLen_) < 0) return false;
    outputLen_ = 0;
    return true;
  }
  int32_t written = 0;
  while (written < outputLen_) {
    if (!isOpen()) return false;
    const int n = socket_.write(outputBuffer_ + written, size_t(outputLen_ - written));
    if (n < 0) return false;
    if (n == 0) {
      socket_.waitWritable(int32_t(kStopTimeoutMs) / 4);
      continue;
    }
    written += n;
  }
  outputLen_ = 0;
  return true;
}

void NetConnectionIO::retire(std::unique_ptr<NetConnectionIO> io, RetiredList& list) {
  io->shutdown(true);
  list.push_back(std::move(io));
}

void NetConnectionIO::reapRetired(RetiredList& list, bool final) {
  do {
    for (auto it = list.begin(); it != list.end();) {
      NetConnectionIO& io = **it;
      if (!io.threadsFinished()) {
        io.shutdown(true);
        if (final) {
          io.connectThread_.stop(kStopTimeoutMs);
          io.receiveThread_.stop(kStopTimeoutMs);
        }
      }
      if (io.threadsFinished()) {
        // A thread that ended by itself is joined by the stop.
        io.connectThread_.stop(0);
        io.receiveThread_.stop(0);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  } while (final && !list.empty());
}

void NetConnectionIO::countMessage(Direction direction, const RtmpMessage& message) {
  std::atomic<uint64_t>* slot = statistics_[messageClass(message.type())][direction];
  slot[0].fetch_add(1, std::memory_order_relaxed);
  slot[1].fetch_add(message.length(), std::memory_order_relaxed);
}

NetConnectionIO::Counter NetConnectionIO::statistics(int32_t messageClass, Direction direction) const {
  const std::atomic<uint64_t>* slot = statistics_[messageClass][direction];
  return {slot[0].load(std::memory_order_relaxed), slot[1].load(std::memory_order_relaxed)};
}

}  // namespace coreplayer
