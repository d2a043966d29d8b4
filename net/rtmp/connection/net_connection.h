// NetConnection: the player side of one connection that a legacy NetConnection object opened: an RTMP
// connection over NetConnectionIO, or a null connection (connect(null), which only reports success). The
// legacy dispatcher of class 2100 (`legacyNetConnectionNative`) drives it: construction, connect, close,
// call and the read-only queries. The connection is bound to its script object (native data and a release
// hook, so the object's death unbinds it) and owned by the player's NetConnectionList.
//
// The connect command goes to the server as the connection's urgent message (sent with "vpad" false, as no
// edge is ever discovered), whichever attempt reaches the server; calls go out on the command queue. Status
// events reach the script object's "onStatus"; an error event no handler took reaches the legacy "System"
// object's.
#pragma once

#include <atomic>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/rtmp/big_endian_stream.h"
#include "net/rtmp/connection/net_connection_io.h"
#include "net/rtmp/connection/net_stream_list.h"
#include "net/rtmp/connection/status_fifo.h"
#include "net/rtmp/rtmp_clock.h"
#include "net/rtmp/rtmp_message_queue.h"
#include "net/rtmp/shared_object_connection.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/player_parts.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class ActionScriptStack;
class CorePlayer;
class LegacyAmf0Serializer;
class LegacyBridge;
class NetConnection;
class NetConnectionList;
class RemotingBatch;

// The script side of a connection whose legacy object is the twin of a script object (the script class's
// natives implement it): the owner's object encoding and value codec, its status events, its client's
// methods and its responders. Main thread only.
class NetConnectionScriptOwner {
 public:
  // The script object itself; the connection holds it (counted) while it is bound.
  virtual korvex::ScriptObject* ownerObject() = 0;
  virtual uint32_t objectEncoding() = 0;
  // The time a remoting reply may stay silent, in milliseconds (0: the platform's own).
  virtual double httpIdleTimeoutMs() = 0;
  // A "netStatus" event: the legacy info given, or one made of the texts (description and details when not
  // null). True when a listener prevented it.
  virtual bool postStatus(const char* code, const char* level, const char* description, const char* details,
                          const ScriptAtom* info) = 0;
  // Calls the client's method of that name (the object itself without a client) with the legacy
  // arguments; whether it ran, its legacy result in *result (may be null).
  virtual bool callClientMethod(const char* name, const ScriptAtom* args, int32_t argc,
                                ScriptAtom* result) = 0;
  // Whether the client (the object itself without one) has a property of that name.
  virtual bool clientHas(const char* name) = 0;
  // The value handed to the script Responder that a legacy responder value stands for (its result function
  // for a result, else its status function): false when the value stands for no Responder; else true, with
  // *ran telling whether the function ran (a null one does not, and one that threw answers false).
  virtual bool deliverToResponder(ScriptObject* responder, bool isResult, ScriptAtom value, bool* ran) = 0;
  // The owner's value codec: a writer (in AMF0 whatever the encoding when amf0Only is set), and a reader
  // over bytes that outlive it.
  virtual std::unique_ptr<LegacyAmf0Serializer> valueWriter(bool strictArrays, bool amf0Only) = 0;
  virtual std::unique_ptr<LegacyAmf0Serializer> valueReader(const uint8_t* bytes, int32_t length) = 0;
  // The connection lets go of the owner (its close or destruction).
  virtual void connectionDetached(NetConnection* connection) = 0;
  // Peer-to-peer: a new script NetStream of the owner for a peer subscriber (the peer id "LocalPublisher"),
  // its legacy object; null when it could not be made. `peerStreamAccepted` appends it to the owner's
  // unconnected peer streams.
  virtual ScriptObject* constructSubscriberStream() { return nullptr; }
  virtual void peerStreamAccepted(ScriptObject* stream) {}
  // The owner's "maxPeerConnections" (8 when unset).
  virtual uint32_t maxPeerConnections() { return 8; }

 protected:
  // Owners are destroyed as what they are (script objects), never through this interface.
  ~NetConnectionScriptOwner() = default;
};

// The legacy object kind of a NetConnection script object.
inline constexpr uint8_t kObjectNetConnection = 15;

// A native group made on the connection (a NetGroup's): the connection lists it, hands it the status records
// queued for it, names it as the "group" value of its own statuses and destroys it when it closes. Main
// thread only.
class NetConnectionGroup {
 public:
  // A record of a group kind (0 to 2, 4, 5, 7 to 9) for this group.
  virtual void dispatchGroupStatus(const StatusRecord& record) = 0;
  // The legacy value that a status's "group" names (the script NetGroup as the legacy engine sees it); none
  // (undefined) when the group has no script object.
  virtual ScriptAtom groupValue() = 0;
  // The connection closes: the group leaves and is destroyed (it unlinks itself).
  virtual void destroyForConnection() = 0;
  // Given by the connection when the group is added; the value id of the records that name it.
  int32_t groupId = 0;

 protected:
  ~NetConnectionGroup() = default;
};

// A call that passed a responder, until its answer comes.
struct PendingCall {
  ScriptObject* responder = nullptr;  // kept by the connection's root
  int32_t transactionId = 0;
};

// The NetStatus of a legacy object: its "onStatus" gets an info object of the code, level, description and
// details (when given), or the given info object; an error no handler took goes to the legacy System
// object's, or, with `errorsTo`, an error the handler did not take by answering true goes to that
// connection's status (whose answer is then the result). With wantReturn, whether the handler answered
// true; otherwise false.
bool postLegacyStatus(CorePlayer* player, ScriptObject* self, const char* code, const char* level,
                      const char* description, ScriptObject* info, bool wantReturn,
                      const char* details = nullptr, NetConnection* errorsTo = nullptr);

// Calls the legacy object's own method of the name with the arguments (nothing when it has none); whether it
// ran, its result in *result.
bool callLegacyMethod(LegacyBridge& bridge, ScriptObject* self, const std::string& name,
                      const ScriptAtom* args, int32_t argc, ScriptAtom* result);

class NetConnection : public QZgc::GCRoot, public RtmpQueueOwner, public SharedObjectConnection {
 public:
  NetConnection(NetConnectionList& list, ScriptObject* legacyObject);
  ~NetConnection() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The connection bound to the script object, null when there is none.
  static NetConnection* of(ScriptObject* object);

  // ---- the queue owner
  Urgent takeUrgent(std::unique_ptr<RtmpMessage>* message) override;
  // The send loop, and the peer-to-peer session of an rtmfp connection.
  void wakeSender() override {
    if (!io_) return;
    io_->wakeCondition().signal();
    if (RtmfpConnection* peer = io_->peerSession()) peer->wakeForOutput();
  }
  std::unique_ptr<RtmpMessage> takeEarlyMessage(uint32_t streamId) override {
    return io_ ? io_->takeEarlyMessage(streamId) : nullptr;
  }
  // Peer-to-peer: a queue waits for its flow; its messages carry their stream to the flows.
  bool flowHolds(RtmpMessageQueue& queue, bool outgoingWaiting) override;
  void* flowContext(RtmpMessageQueue& queue) override { return queue.stream(); }
  // Peer-to-peer: the stream's flows close (its close and teardown); nothing on another transport.
  void closePeerStreamFlows(NetStreamChannel* stream);
  // The connection runs over the peer-to-peer transport.
  bool peerToPeer() const { return io_ && io_->peerSession(); }
  // The id of the next stream addressed to a peer (1 is the direct publisher's).
  uint32_t takePeerStreamId() { return nextPeerStreamId_++; }
  // ---- the shared objects attached to the connection: messages on the command queue (stream 0), in the
  // plain connection's encoding 0
  std::string uri() const override { return connectUri; }
  uint32_t objectEncoding() const override { return 0; }
  bool sendMessage(uint8_t type, const uint8_t* body, int32_t length, uint32_t time) override;
  // Up to `limit` shared-object messages (types 19 and 16) with a payload go to the shared objects.
  void serviceSharedObjects(int32_t limit);
  // The attached shared objects are detached (close and destruction).
  void detachSharedObjects();

  // Stores the prepared connect command and wakes the send loop.
  void setUrgentMessage(std::unique_ptr<RtmpMessage> message);
  // The connect answer came: the slot is emptied and the queues may send.
  void clearUrgent();

  // Builds the info object (code, level, description and details when given) or takes the given one, and
  // passes it to the script object's "onStatus"; an error no handler took goes to the legacy System
  // object's. A connection bound to a script owner posts the owner's "netStatus" event instead. With
  // wantReturn, whether the handler answered true (the event was prevented); otherwise false.
  bool postStatus(const char* code, const char* level, const char* description, ScriptObject* info,
                  bool wantReturn, const char* details = nullptr);
  // Sets "isConnected" and, unless a status is being dispatched, posts Connect.Success or Connect.Failed.
  void reportConnected(bool ok);
  // "isConnected" false and, unless a status is being dispatched, Connect.Closed; the script object is let
  // go.
  void reportClosed();
  bool connected();
  // The script's close: nothing while a status is being dispatched.
  void close();

  // The call of a method on the server (dispatcher method 2): over RTMP, or into the open remoting batch.
  void call(const NativeCallInfo& call);
  // A call that wants an answer: the responder waits for the reply of the id answered (the call
  // counter before its advance).
  int32_t registerCall(ScriptObject* responder);
  // The written values as a command message of the owner's encoding (type 20, or 17 after a zero byte for
  // encoding 3) on the queue given, the command queue by default.
  void sendCommand(const BigEndianStream& written, RtmpMessageQueue* queue = nullptr);
  // The values of a command message (type 20, or 17 after its zero byte), up to 64, kept reachable on the
  // action stack until the record goes; none for a malformed message.
  struct CommandValues {
    explicit CommandValues(ActionScriptStack& s);
    ~CommandValues();
    CommandValues(const CommandValues&) = delete;
    CommandValues& operator=(const CommandValues&) = delete;
    ActionScriptStack& stack;
    size_t depth;
    std::vector<ScriptAtom> values;
  };
  void readCommand(const RtmpMessage& message, CommandValues* out);
  // The reply to a call that wanted one ("_result" and the value, or "_error" and NetConnection.Call.Failed),
  // on the queue given, the command queue by default.
  void answerCall(int32_t transactionId, bool ran, ScriptAtom value, RtmpMessageQueue* queue = nullptr);
  // Hands a "_result" or "_error" value to a responder: a script Responder through the owner, else the
  // legacy responder's "onResult" or "onStatus"; whether one ran.
  bool deliverToResponder(ScriptObject* responder, bool isResult, ScriptAtom value);
  // A header of every later remoting packet (dispatcher method 3: name, must-understand, value); without a
  // value (or with undefined or null) the header of that name goes.
  void addHeader(const NativeCallInfo& call);

  // ---- remoting (a connection to an HTTP gateway)
  // The open batch (the head of the list), made on first use; null for another kind of connection.
  RemotingBatch* openBatch();
  // The frame pass: the open batch is posted when it holds calls, and a new one takes its place.
  void flushRemoting();
  // Posted batches stay in the list until their reply was processed; unlinks and destroys one.
  void destroyBatch(RemotingBatch* batch);
  bool ownsBatch(const RemotingBatch* batch) const;
  std::vector<RemotingBatch*> batchSnapshot() const;
  const std::vector<std::unique_ptr<RemotingBatch>>& batches() const { return batches_; }
  // The responder registered under the number (a transaction id or a remoting response number), or null;
  // takeResponder also removes it.
  ScriptObject* findResponder(int32_t number) const;
  ScriptObject* takeResponder(int32_t number);
  // A writer and a reader of the connection's values (the owner's codec, else plain AMF0).
  std::unique_ptr<LegacyAmf0Serializer> valueWriter(bool strictArrays = false, bool amf0Only = false);
  std::unique_ptr<LegacyAmf0Serializer> valueReader(const uint8_t* bytes, int32_t length);
  // The reply version a remoting batch accepts: 3 for an owner of encoding 3 or more, else 0.
  uint16_t maxResponseVersion() const;
  // The owner's "httpIdleTimeout" in milliseconds (0: none).
  double idleTimeoutMs() const { return scriptOwner_ ? scriptOwner_->httpIdleTimeoutMs() : 0; }

  // Executes up to `limit` of the commands the server sent (responses, status messages and calls of client
  // methods); a malformed message is dropped and ends the turn.
  void executeCommands(int32_t limit);
  // The streams' turn before the connection's commands: a pending detachment is removed, then up to `limit`
  // command messages of each stream go to the stream (while the script object lives).
  void serviceStreamCommands(int32_t limit);
  // Up to `limit` data messages of each stream go to the stream.
  void serviceStreamData(int32_t limit);
  // After the service: each stream marked for closing is closed, each stream's frame update runs.
  void serviceStreamFrames();
  // A null connection's streams do their local loading work.
  void serviceLocalStreams();
  // A status text from another thread, posted by the service with level "status".
  void postPendingStatus(const char* code);
  // The status FIFO's records, dispatched in order (the service's first step): connection records to the
  // script object, stream records (kinds 3, 6, 12) to a stream of the connection whose script object lives,
  // group records (kinds 0 to 2, 4, 5, 7 to 9 and those above 12) to their group while the connection lists
  // it; peer records are dropped.
  void drainStatusFifo();
  void servePendingStatus();
  // The peer-to-peer session's flags, served after the status FIFO: the server's flow was lost (a connection
  // not yet connected fails, a connected one is shut down), and the peer information is due.
  void servePeerFlags();
  // The peers waiting to subscribe: each is refused once maxPeerConnections (8 by default) subscribers are
  // served, else offered to a new "LocalPublisher" stream of the script owner, which accepts it.
  void servePeerSubscribers();
  // The peer-to-peer session of an rtmfp connection, made when missing.
  RtmfpConnection* ensurePeerConnection();
  StatusFifo& statusFifo() { return statusFifo_; }
  NetStreamList& streams() { return streams_; }
  // The connection's groups, newest first, under their lock: added (given its id), removed (its queued
  // records lose it), looked up.
  void addGroup(NetConnectionGroup* group);
  void removeGroup(NetConnectionGroup* group);
  bool hasGroup(const NetConnectionGroup* group);
  NetConnectionGroup* findGroup(int32_t id);
  // Posts the status now with "group" set to the group's value (nothing once the connection is unbound).
  void postGroupStatus(const char* code, const char* level, NetConnectionGroup* group);

  // ---- the streams' hooks into the transport (a connection without one takes nothing)
  // A stream's outgoing flow (its queue, or another source such as the publish queue's) joins the sender's
  // scheduler with the priority as its weight and the flow index as its source class; the registered chunk
  // stream, or null.
  virtual RtmpChunkStream* registerFlow(RtmpMessageQueue* queue, RtmpMessageSource* source, int32_t priority,
                                        int32_t index);
  // The registered flow leaves the scheduler at the sender's next pick.
  virtual void unregisterFlow(RtmpChunkStream* flow);
  // A user control message (type 4) goes out on the control chunk stream and the sender is woken.
  virtual void sendUserControl(const uint8_t* bytes, uint32_t n);

  ScriptObject* legacyObject() const { return legacyObject_; }
  CorePlayer* player() const { return player_; }
  NetConnectionIO* io() const { return io_.get(); }
  RtmpMessageQueue& commandQueue() { return *commandQueue_; }
  const std::vector<PendingCall>& pendingCalls() const { return pendingCalls_; }
  int32_t nextTransactionId = 1;
  int32_t protocolIndex = 0;
  bool nullConnection = false;
  bool remoting = false;
  bool inStatusDispatch = false;
  int32_t capabilities = 0;
  std::string connectUri;  // the URL as the script gave it
  std::string gatewayUrl;  // a remoting connection's normalised URL

  // The object encoding of the script object whose twin the connection's legacy object is (set for such a
  // connection); a plain legacy connection has none and speaks encoding 0.
  void setScriptOwnerEncoding(uint32_t encoding) {
    hasScriptOwner_ = true;
    ownerEncoding_ = encoding;
  }
  bool hasScriptOwner() const { return hasScriptOwner_; }
  uint32_t ownerEncoding() const;
  // Binds the connection to its script owner (the script class's connect); the owner's encoding applies
  // from now on. The owner is told when the connection lets it go.
  void bindScriptOwner(NetConnectionScriptOwner* owner);
  // The owner lets go first (its destruction): the connection keeps the encoding it had.
  void forgetScriptOwner();
  NetConnectionScriptOwner* scriptOwner() const { return scriptOwner_; }

  // The connect command (dispatcher method 0): name, transaction 1, the command object, the arguments.
  std::unique_ptr<RtmpMessage> buildConnectCommand(const std::string& url, const std::string& app,
                                                   const ScriptAtom* args, int32_t argc, bool vpad);
  // The script object is let go (its death, or a report that unbinds it).
  void unbind();
  // The I/O ended: Connect.Closed for a connection that was connected, else Connect.Failed.
  void reportEnd();
  // The end of a connection with capability bit 5 was reported (it stays while it has streams).
  bool ioDropped = false;

 private:
  static void released(ScriptObject* object, uintptr_t nativeData);
  // The stream or group a record names as its value exists (always, for a record naming none).
  bool namedValueExists(const StatusRecord& r);
  // Every group is destroyed, one at a time taken off the list (close and destruction).
  void destroyGroups();
  // A kind 10 record that names a group: the status with "group" set to the group's value.
  void postGroupValueStatus(const StatusRecord& r);
  // One command; false when it was malformed and dropped.
  bool executeCommand(const RtmpMessage& message);
  // Calls the script object's method with the arguments; whether it ran, its result in *result.
  bool callClientMethod(const std::string& name, const ScriptAtom* args, int32_t argc, ScriptAtom* result);
  void releaseScriptOwner();

  // What the peer-to-peer session asks of this connection, from its network thread or the main thread.
  class PeerClient : public RtmfpConnectionClient {
   public:
    explicit PeerClient(NetConnection* owner) : owner_(owner) {}
    void postStatus(const char* code, const char* level) override;
    bool sendStep() override;
    void deliver(std::unique_ptr<RtmpMessage> message, void* flowContext) override;
    void serverFlowLost() override { owner_->serverFlowLost_.store(true); }
    void peerInfoDue() override { owner_->setPeerInfoPending_.store(true); }
    void peerSubscriber(uint64_t, rtmfp::ReceiveFlow*) override {
      owner_->peerSubscribersPending_.store(true);
    }
    void queueCommand(std::vector<uint8_t> values) override;
    uint32_t connectionBaseTime() override { return 0; }
    void multicastReset(NetStreamChannel* stream) override;
    // A record for the group the status names (checked against the connection's groups when drained).
    void groupStatus(GroupStatus status) override;

   private:
    NetConnection* owner_;
  };

  NetConnectionList& list_;
  CorePlayer* player_;
  ScriptObject* legacyObject_;
  std::unique_ptr<NetConnectionIO> io_;
  NetStreamList streams_;
  std::unique_ptr<RtmpMessageQueue> commandQueue_;
  StatusFifo statusFifo_;
  std::vector<PendingCall> pendingCalls_;
  host::TMutex urgentLock_;
  std::unique_ptr<RtmpMessage> urgent_;
  // The connect command was taken: the connection's queues wait until its answer clears the slot.
  bool urgentHeld_ = false;
  bool hasScriptOwner_ = false;
  uint32_t ownerEncoding_ = 0;
  NetConnectionScriptOwner* scriptOwner_ = nullptr;
  QZgc::RCMember<korvex::ScriptObject> ownerObject_;
  std::vector<std::unique_ptr<RemotingBatch>> batches_;
  PeerClient peerClient_{this};
  std::atomic<bool> serverFlowLost_{false};
  std::atomic<bool> peerSubscribersPending_{false};
  uint32_t nextPeerStreamId_ = 2;
  std::atomic<bool> setPeerInfoPending_{false};
  host::TMutex pendingLock_;
  std::vector<std::string> pendingStatusCodes_;
  host::TMutex groupsLock_;
  std::vector<NetConnectionGroup*> groups_;
  int32_t nextGroupId_ = 1;
};

// Appends a kind 10 record (a connection status) to the connection's FIFO; any thread. With a group, the
// status names it as its "group" value (dropped when the group is gone by then).
void postConnectionStatus(NetConnection* connection, const char* code, const char* level,
                          const NetConnectionGroup* group = nullptr);

// The player's connections, newest first, made by the first connect. The player's network part forwards
// its NetConnection work here.
class NetConnectionList : public NetConnectionLayer, public RtmpClock {
 public:
  explicit NetConnectionList(CorePlayer* player) : player_(player) {}
  ~NetConnectionList() override;
  static NetConnectionList* of(CorePlayer* player);

  bool empty() override { return connections_.empty(); }
  // The frame pass: each remoting connection posts its open batch.
  void flushRemoting() override;
  // The service pass: per connection, the status FIFO, up to 16 commands and the pending status texts;
  // then the connections whose I/O ended report their end and go.
  void service() override;
  // While the service runs, the connections' script objects are kept by their roots.
  bool servicing() const { return servicing_; }
  void pollTransport() override { NetConnectionIO::reapRetired(retired_, false); }
  // Every connection's streams are told to close and its transport is shut down; each connection is
  // destroyed once its transport's threads ended (polled every kCloseAllPollMs, at most kCloseAllWaitMs per
  // connection), then the rest; the retired transports are stopped.
  void closeAll() override;
  // Every connection with an open socket posts "NetConnection.Connect.NetworkChange" and, as this
  // platform vouches for no local address and its network detector for none, is shut down (the service
  // then reports its end).
  void networkChanged() override;
  // Each stream of each connection, in the connections' order.
  void suspendStreams() override;
  void unsuspendStreams() override;
  uint32_t currentTimeMs() override;

  CorePlayer* player() const { return player_; }
  NetConnection* add(std::unique_ptr<NetConnection> connection);
  bool contains(const NetConnection* connection) const;
  // Unlinks and destroys the connection; its transport is retired.
  void destroy(NetConnection* connection);
  void retire(std::unique_ptr<NetConnectionIO> io) { NetConnectionIO::retire(std::move(io), retired_); }
  const std::vector<std::unique_ptr<NetConnection>>& connections() const { return connections_; }
  size_t retiredCount() const { return retired_.size(); }

 private:
  CorePlayer* player_;
  std::vector<std::unique_ptr<NetConnection>> connections_;
  NetConnectionIO::RetiredList retired_;
  bool servicing_ = false;
};

// closeAll's poll.
inline constexpr uint32_t kCloseAllPollMs = 20;
inline constexpr uint64_t kCloseAllWaitMs = 3000;

// Messages of each kind a connection takes from its queues per service pass.
inline constexpr int32_t kServicePerPass = 16;

// The legacy dispatcher of class 2100.
void legacyNetConnectionNative(NativeCallInfo& call);

// The connect of a script object's twin (dispatcher method 300): the dispatcher's connect on `twin` with the
// arguments (the command first), under the security context given; a connection it makes is bound to
// `owner`. The dispatcher's answer: true, false, or undefined when the twin's connection is dispatching a
// status event.
ScriptAtom connectScriptOwned(CorePlayer* player, QZgc::GCObject* securityContext, ScriptObject* twin,
                              NetConnectionScriptOwner* owner, const ScriptAtom* args, int32_t argc);

}  // namespace coreplayer
