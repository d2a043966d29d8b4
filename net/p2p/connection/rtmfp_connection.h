// RtmfpConnection: the owner of one rtmfp connection. It hosts the RTMFP endpoint (the library's
// `InstanceHost`, its `InstanceDelegate` and the group layer's socket provider): it owns the UDP sockets,
// runs the endpoint's work, timers and output on one network thread (`run`), carries the connection's RTMP
// messages on flows (one type byte, a 4-byte big-endian timestamp, the payload), reaches peers through a TURN
// relay when one is configured, and lists its addresses for the server's "setPeerInfo".
//
// Threads: `connect` and `run` are called on the connection's worker thread, which alone calls into the
// library. The main thread's operations are marshalled to it (`marshal`: at most kCallTimeoutMs, then the
// caller's default and the late call dropped without touching the caller's slots) or queued as jobs; `close`
// waits at most kCloseTimeoutMs. Wake-ups are single bytes on pipes of the poll set; each pass of the loop
// handles one datagram, one job or one call.
//
// The connection side (the NetConnection client and its transport) is reached through
// `RtmfpConnectionClient`.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/p2p/connection/net_group_operations.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/instance_delegate.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"
#include "net/p2p/rtmfp/turn_client.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/net/datagram_socket.h"
#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"

namespace rtmfp {
class GroupHandle;
class GroupHandleDelegate;
class GroupManager;
class MeshManager;
class ReceiveFlow;
class EndpointDiscriminator;
}  // namespace rtmfp

namespace coreplayer {

class NetStreamChannel;
struct PeerStreamRecord;

// What the glue asks of the connection side.
class RtmfpConnectionClient {
 public:
  virtual ~RtmfpConnectionClient() = default;
  // A status of the connection, for the main thread to post.
  virtual void postStatus(const char* code, const char* level) = 0;
  // One send step of the transport (it hands at most one queued message to `sendMessage`); true when one
  // went.
  virtual bool sendStep() = 0;
  // An incoming message (not consumed by the glue) with the user data of its flow.
  virtual void deliver(std::unique_ptr<RtmpMessage> message, void* flowContext) = 0;
  // The server's control flow closed.
  virtual void serverFlowLost() = 0;
  // The addresses changed: the main thread should send "setPeerInfo" again.
  virtual void peerInfoDue() = 0;
  // A peer asks to subscribe to a stream: its flow waits in the holding order among the pending subscribers
  // (`takePendingSubscriber`) until accepted or refused.
  virtual void peerSubscriber(uint64_t streamId, rtmfp::ReceiveFlow* flow) = 0;
  // Queues a command of these AMF0 values on the connection (type 20, or 17 for an encoding of 3 or more).
  virtual void queueCommand(std::vector<uint8_t> values) = 0;
  // The base the timestamps of stream-less messages count from.
  virtual uint32_t connectionBaseTime() = 0;
  // A group stream starts or restarts: "NetStream.MulticastStream.Reset" is due on it.
  virtual void multicastReset(NetStreamChannel* stream) {}
  // A status of a NetGroup (its `group` the context the group joined with, opaque here), from the network
  // thread.
  virtual void groupStatus(GroupStatus status) {}
};

class RtmfpConnection : public rtmfp::InstanceHost, public rtmfp::InstanceDelegate {
 public:
  enum State : int32_t { kNew = 0, kRunning = 1, kClosing = 2, kClosed = 3 };
  static constexpr uint32_t kCallTimeoutMs = 2000;
  static constexpr uint32_t kCloseTimeoutMs = 3000;
  static constexpr uint32_t kDatagramSize = 5000;
  static constexpr uint32_t kServerKeepaliveMs = 90000;
  static constexpr uint32_t kSessionRetransmitLimitMs = 45000;
  static constexpr uint32_t kSessionKeepaliveMs = 20000;
  static constexpr uint32_t kControlRetransmitLimitMs = 120000;
  static constexpr uint32_t kReceiveBuffer = 16776192;
  static constexpr int64_t kMediaSendBuffer = 131072;
  static constexpr int kMaxAddressesPerFamily = 6;
  static constexpr uint16_t kTurnPort = 3478;
  // The flow context of the control flow and of the flows that answer it.
  static constexpr uintptr_t kControlContextTag = 1;

  struct Settings {
    // The relay named by the administrator's "RTMFPTURNProxy", and its port.
    std::optional<std::string> turnProxy;
    uint16_t turnPort = kTurnPort;
    // Follows "Quarnel Vexil Player; " in the relay's SOFTWARE attribute.
    std::string versionText;
  };

  RtmfpConnection(RtmfpConnectionClient* client, Settings settings);
  ~RtmfpConnection() override;
  RtmfpConnection(const RtmfpConnection&) = delete;
  RtmfpConnection& operator=(const RtmfpConnection&) = delete;

  // Worker thread: opens the sockets and the endpoint; serverless for "rtmfp:" (any case), else the control
  // flow towards host:port with the URL as the server's discriminator. True on a running connection.
  bool connect(const std::string& host, int32_t port, const std::string& url);
  // The network loop until the connection is closed: 0 after an orderly close, −1 after a poll failure.
  int run();
  // Begins closing and waits for the end (at most kCloseTimeoutMs); on the network thread itself it only
  // begins.
  void close();
  // The transport queued a message: service the writable flows.
  void wakeForOutput();
  // Network thread (the transport's send step): frames the message onto its flow (the control flow, or the
  // stream's flow of the message's class, opened on first use); false when there is none.
  bool sendMessage(const RtmpMessage& message, NetStreamChannel* stream = nullptr);
  // The flow of a message class of a stream (opened when missing), or the control flow without a stream;
  // *group is set for a group stream, whose messages never go on a flow of its own.
  rtmfp::SendFlow* flowFor(uint32_t streamId, int32_t messageClass, NetStreamChannel* stream, bool* group);
  // The stream's data flow (opened when missing); false without one (a group stream, a closing stream).
  bool openStreamDataFlow(NetStreamChannel* stream);
  // Network thread (a queue's pull): whether the flow of the queue's class holds its output: it is not
  // writable, or, for a ready stream's data queue with messages waiting, the data flow is still to open (it
  // is opened now). The control queue (no stream) waits for a writable control flow.
  bool flowHolds(NetStreamChannel* stream, int32_t messageClass, bool outgoingWaiting);
  // Marshalled: the stream lets go of its flows (incoming and slots), its tracker and its group handle; the
  // stream's flows keep no pointer to it afterwards. `closeStreamSlotFlow` does the same for one slot.
  void closeStreamFlows(NetStreamChannel* stream);
  void closeStreamSlotFlow(NetStreamChannel* stream, int32_t slot);
  // A peer waiting to subscribe: the stream id its flow names and the flow (opaque to the caller).
  struct PendingSubscriber {
    uint64_t streamId = 0;
    rtmfp::ReceiveFlow* flow = nullptr;
  };
  // Main thread: the first pending subscriber not yet offered (it is marked offered); false when none.
  bool takePendingSubscriber(PendingSubscriber* out);
  // Marshalled: a stream accepts the pending subscriber (it takes the subscriber's stream id, its flow
  // becomes the stream's subscriber flow and delivers to it, the far end's nonces are stored), or without
  // a stream the subscriber is refused (its flow is closed). Either way the record goes. False when the
  // subscriber has gone meanwhile or the call did not run.
  bool acceptPeerSubscriber(NetStreamChannel* stream, const PendingSubscriber& subscriber);
  // Any thread, any state: the stream goes (its teardown, after `closeStreamFlows`); the connection never
  // touches its record again.
  void forgetStream(NetStreamChannel* stream);
  // The peer subscribers accepted and still served.
  int32_t acceptedPeerStreams() const { return acceptedPeerStreams_.load(); }
  // The stream a flow's context names; null for the control flow's and for none.
  static NetStreamChannel* streamOf(void* context);
  // Audio 6, video 4, class 3 → 3, data 5 (7 for the control flow).
  static int32_t flowPriority(int32_t messageClass, uint32_t streamId, bool hasStream);
  // The connection reported success.
  void onConnected();
  // The network changed: restart the relay's allocation and announce again.
  void onNetworkChange();

  State state() const { return state_.load(std::memory_order_acquire); }
  // Running and connected (serverless, or the server answered): groups may join. Any thread.
  bool readyForGroups() const { return state() == kRunning && groupsReady_.load(); }
  bool isServerless() const { return serverless_; }
  // Marshalled reads: the near peer ID (also before connect), the server's peer ID, and the control
  // session's nonces, in lowercase hexadecimal; empty when absent.
  std::string nearId();
  std::string farId();
  std::string nearNonce() { return controlNonce(true); }
  std::string farNonce() { return controlNonce(false); }
  // The addresses of "setPeerInfo", in order: the IPv4 interface addresses (no 127/8, no 169.254/16) with the
  // IPv4 socket's port, the IPv6 ones (no ::1, no fe80::/10) with the IPv6 socket's port, then the relayed
  // address. Marshalled.
  std::vector<std::string> peerInfoAddresses();
  // Main thread: queues the "setPeerInfo" command on the connection.
  void sendSetPeerInfo();

  // Runs `call` on the network thread and waits for it (at most kCallTimeoutMs); false when it was not run
  // (the connection is not running, or the call came too late).
  bool marshal(const std::function<void()>& call);
  // Queues `job` for the network thread without waiting.
  void post(std::function<void()> job);

  // The group layer's sockets: one bound to the group's port and joined to the group (source-specific when
  // a source of the same family is given); the ID, or −1.
  int32_t openSocket(const rtmfp::SocketAddress* group, const rtmfp::SocketAddress* source, uintptr_t tag);
  void closeSocket(int32_t socketId);
  bool sendOnSocket(const uint8_t* data, uint32_t length, const rtmfp::SocketAddress* address);
  int32_t groupSocketCount();

  // Marshalled: a handle on the group of the specifier (see `rtmfp::GroupManager::openHandle`), or null when
  // the connection is not running or the specifier is refused. The delegate hears of the group on the
  // network thread.
  rtmfp::GroupHandle* joinGroup(const std::string& specifier, rtmfp::GroupHandleDelegate* delegate,
                                void* context);
  // Marshalled: closes and releases the handle.
  void leaveGroup(rtmfp::GroupHandle* handle);
  // Network thread.
  rtmfp::GroupManager* groupManager() const { return groups_; }
  // The delegate of a group stream's handle (its context the NetStreamChannel): the played stream's messages
  // reach the stream as its flows' would, and a reset is reported to the client; nothing else.
  rtmfp::GroupHandleDelegate* groupStreamDelegate();
  // The delegate of every NetGroup's handle: each event becomes a `GroupStatus` for the client (the stream
  // notices only while groups are served). It never touches the group its context names.
  rtmfp::GroupHandleDelegate* netGroupDelegate() { return netGroupEvents_.get(); }

  // Network thread.
  rtmfp::RtmfpInstance* instance() const { return instance_; }
  rtmfp::TurnClient* turnClient() const { return turnClient_; }
  rtmfp::SendFlow* controlFlow() const { return controlFlow_; }
  rtmfp::ReceiveFlow* serverReturnFlow() const { return serverReturnFlow_; }
  uint32_t serverKeepaliveMs() const { return serverKeepaliveMs_; }
  uint32_t peerKeepaliveMs() const { return peerKeepaliveMs_; }
  uint64_t datagramsSent() const { return datagramsSent_.load(); }
  // The local ports of the two sockets (0 when closed).
  int ipv4Port() const { return ipv4_.isOpen() ? ipv4_.localPort() : 0; }
  int ipv6Port() const { return ipv6_.isOpen() ? ipv6_.localPort() : 0; }
  // The next poll of the loop fails (tests).
  void failNextPollForTesting() { failNextPoll_.store(true); }

  // InstanceHost.
  uint32_t now() override { return nowMs_; }
  void postWork(int32_t type, rtmfp::RefObject* object, void* context) override;
  void requestTransmit(int32_t interfaceId) override;
  void sendPacket(const uint8_t* bytes, uint32_t length, const rtmfp::SocketAddress* address,
                  int32_t interfaceKind) override;
  void closed() override;

  // InstanceDelegate.
  void onIncomingFlow(rtmfp::ReceiveFlow* flow) override;
  void onFlowMessage(rtmfp::ReceiveFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                     uint64_t sequenceNumber, uint32_t fragmentCount) override;
  void onReceiveFlowClosed(rtmfp::ReceiveFlow* flow, void* context, bool abnormal) override;
  bool onFlowWritable(rtmfp::SendFlow* flow, void* context) override;
  void onSendFlowClosed(rtmfp::SendFlow* flow, void* context, uint64_t code) override;

 private:
  class TurnRelayHost;
  class GroupSockets;
  class GroupStreamDelegate;
  class GroupStatusSink;
  class ReannounceTarget;
  static void onReannounceTimer(rtmfp::CallbackTimer* timer, uint32_t now, rtmfp::RefObject* target);
  struct Job {
    bool libraryWork = false;
    int32_t workType = 0;
    rtmfp::RefObject* workObject = nullptr;
    std::function<void()> callback;
  };
  struct GroupSocket {
    int32_t id = 0;
    uintptr_t tag = 0;
    // Shared with the network loop's poll, which may still wait on a socket that another thread closes.
    std::shared_ptr<host::net::PlatformUDPSocket> socket;
    std::shared_ptr<host::net::DatagramWaitNode> node;
  };

  std::string controlNonce(bool near);
  static void* controlContext() { return reinterpret_cast<void*>(kControlContextTag); }
  void refreshClock();
  bool openSockets();
  void startRelay();
  // The "TC" metadata of the stream as a flow's option.
  bool streamMetadata(uint64_t streamId, rtmfp::ByteBuffer* option);
  // The control flow towards the server: up to six addresses of each family.
  rtmfp::SendFlow* openControlFlow(const std::string& url);
  void beginClosing();
  void finish();
  void runOneJob();
  void runPendingCall();
  void readDatagram(host::net::PlatformUDPSocket& socket, int32_t interfaceId, bool fromRelay);
  void readGroupSocket(size_t index);
  void flushOutput();
  void serviceWritableFlows();
  std::vector<host::net::WaitNode*> pollNodes();
  void releaseFlows();
  void onKeepaliveEvent(const uint8_t* payload);
  // A message framed as on a flow (type byte, 4-byte big-endian timestamp, payload; at least 5 bytes).
  static std::unique_ptr<RtmpMessage> unframe(const uint8_t* bytes, uint32_t length);
  // The 15-byte marker on every open flow of the stream, when it has two or more.
  void sendSyncMarker(NetStreamChannel* stream);
  void closeStreamSlots(PeerStreamRecord& record);
  // Takes a flow out of the connection's incoming list, closes it and drops its reference.
  void dropIncoming(rtmfp::ReceiveFlow* flow);
  // A stream with no flows left stops counting as an accepted subscriber.
  void streamFlowsGone(PeerStreamRecord& record);
  void dropPendingSubscriber(rtmfp::ReceiveFlow* flow);
  // Network thread: the stream's record holds flows of the connection.
  void noteStream(NetStreamChannel* stream);
  // The stream a flow's context names while it has not gone; null otherwise.
  NetStreamChannel* knownStream(void* context);
  void scheduleReannounce();

  RtmfpConnectionClient* client_;
  Settings settings_;
  std::atomic<State> state_{kNew};
  bool serverless_ = false;
  std::string serverHost_;
  int32_t serverPort_ = 0;
  uint32_t nowMs_ = 0;

  rtmfp::CryptoProfile crypto_;
  rtmfp::FlowMetadataCodec codec_;
  rtmfp::RtmfpInstance* instance_ = nullptr;
  std::string nearPeerId_;
  host::TMutex nearIdLock_;

  rtmfp::SendFlow* controlFlow_ = nullptr;
  rtmfp::ReceiveFlow* serverReturnFlow_ = nullptr;
  rtmfp::EndpointDiscriminator* serverEpd_ = nullptr;
  // Every send flow the connection opened, each with one reference.
  std::vector<rtmfp::SendFlow*> openFlows_;
  // The receive flows it accepted, each with one reference.
  std::vector<rtmfp::ReceiveFlow*> incomingFlows_;
  std::atomic<bool> flowsReady_{false};
  std::atomic<bool> groupsReady_{false};
  // The group layer: the endpoint's meshes and the groups joined through this connection.
  rtmfp::MeshManager* meshes_ = nullptr;
  rtmfp::GroupManager* groups_ = nullptr;
  std::unique_ptr<GroupSockets> socketProvider_;
  std::unique_ptr<GroupStreamDelegate> groupStreams_;
  std::unique_ptr<GroupStatusSink> groupStatusSink_;
  std::unique_ptr<NetGroupEvents> netGroupEvents_;
  enum LastClass : int32_t { kLastNone = 0, kLastData = 1, kLastMedia = 2 };
  int32_t lastMessageClass_ = kLastNone;
  bool turnAllocated_ = false;
  uint32_t serverKeepaliveMs_ = kServerKeepaliveMs;
  uint32_t peerKeepaliveMs_ = kSessionKeepaliveMs;
  rtmfp::CallbackTimer* peerInfoTimer_ = nullptr;

  int32_t ipv4InterfaceId_ = -1;
  int32_t ipv6InterfaceId_ = -1;
  int32_t turnInterfaceId_ = -1;
  bool wantOutputIpv4_ = false;
  bool wantOutputIpv6_ = false;
  bool wantOutputTurn_ = false;
  host::net::PlatformUDPSocket ipv4_;
  host::net::PlatformUDPSocket ipv6_;
  std::unique_ptr<TurnRelayHost> turnHost_;
  rtmfp::TurnClient* turnClient_ = nullptr;
  std::atomic<uint64_t> datagramsSent_{0};

  // The poll set's entries, in list order: the close pipe, the two sockets, the relay socket, the job pipe,
  // the output pipe, the call pipe, then the group sockets.
  host::net::WakeupPipe closePipe_;
  host::net::DatagramWaitNode ipv4Node_;
  host::net::DatagramWaitNode ipv6Node_;
  host::net::DatagramWaitNode turnNode_;
  host::net::WakeupPipe jobPipe_;
  host::net::WakeupPipe outputPipe_;
  host::net::WakeupPipe callPipe_;
  std::atomic<bool> failNextPoll_{false};
  std::atomic<std::thread::id> networkThread_{};
  bool pollFailed_ = false;

  host::TMutex jobLock_;
  std::deque<Job> jobs_;

  // The peers waiting to subscribe, in arrival order (their flows are in incomingFlows_), and whether the
  // main thread was offered each.
  struct PendingEntry {
    PendingSubscriber subscriber;
    bool offered = false;
  };
  host::TMutex peerLock_;
  std::vector<PendingEntry> pendingSubscribers_;
  std::atomic<int32_t> acceptedPeerStreams_{0};
  // The streams whose records hold flows (or a tracker) of the connection, until they go.
  host::TMutex streamsLock_;
  std::vector<NetStreamChannel*> knownStreams_;

  host::TMutex groupSocketsLock_;
  std::vector<GroupSocket> groupSockets_;
  // Network thread: the group sockets of the last poll, in its order, kept alive until the next one.
  std::vector<GroupSocket> polledGroupSockets_;
  int32_t nextGroupSocketId_ = 4;

  // The one marshalled call in progress: run under callLock_, so a caller that gave up waits for a call that
  // already began.
  host::TMutex callerLock_;
  host::TMutex callLock_;
  const std::function<void()>* pendingCall_ = nullptr;
  host::PlatformCondition callDone_;
  host::PlatformCondition closeCondition_;
  // The close waited its bound: the next close signal aborts what still closes.
  std::atomic<bool> abortClosing_{false};
};

}  // namespace coreplayer
