// `MulticastStream`: a stream spread through a group without a server. The publisher cuts each message into
// numbered fragments of at most 1024 bytes; every member keeps the fragments of a sliding time window, tells
// its neighbours which it holds (availability), pushes new ones to neighbours that subscribed to their
// residue, fetches missing ones from neighbours that hold them, and a subscriber delivers the messages in
// order. `MulticastNeighborState` is the stream's relation with one neighbour, `MulticastFragment` one
// fragment of the window. The owner hears of fragments, messages and the end through the mesh's delegate.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "net/p2p/rtmfp/range_set.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class CallbackTimer;
class GroupMesh;
class GroupNeighbor;
class MulticastNeighborState;
class MulticastPublisher;
class MulticastStream;
class MulticastSubscriber;
class ReceiveFlow;
class SendFlow;

namespace multicast {
// Fragment flags.
constexpr uint8_t kFirst = 0x20;
constexpr uint8_t kCountFollows = 0x10;
constexpr uint8_t kEndOfStream = 0x01;
constexpr uint8_t kNoData = 0x02;
// Control messages.
constexpr uint8_t kParameters = 0x21;
constexpr uint8_t kAvailability = 0x22;
constexpr uint8_t kPushSubscription = 0x23;
constexpr uint8_t kLowMark = 0x2a;
constexpr uint8_t kFetch = 0x2b;
constexpr uint32_t kMaxFragment = 1024;
constexpr uint32_t kMaxBitmapNumbers = 8192;
constexpr uint32_t kMaxWindowRecords = 32768;
}  // namespace multicast

class MulticastFragment : public RefObject {
 public:
  ~MulticastFragment() override;
  uint64_t sequence = 0;
  uint8_t flags = 0;
  uint64_t remaining = 0;
  bool hasData = false;
  std::vector<uint8_t> data;
  // Not retained: a closing state removes itself.
  std::set<MulticastNeighborState*> holders;
  std::set<MulticastNeighborState*> requestedFrom;
  uint32_t firstHeard = 0;
  MulticastNeighborState* fetchingFrom = nullptr;
  CallbackTimer* fetchTimer = nullptr;
  bool gaveUp = false;
  // Asked of the server (its answer awaited while `fetchTimer` runs without `fetchingFrom`); the server
  // said it does not have it.
  bool askedServer = false;
  bool serverLacks = false;
};

class MulticastNeighborState : public RefObject {
 public:
  MulticastNeighborState(MulticastStream* stream, GroupNeighbor* neighbor);
  ~MulticastNeighborState() override;
  void close();
  bool attachControlFlow(ReceiveFlow* flow);
  bool attachDataFlow(ReceiveFlow* flow);
  void onControlMessage(const uint8_t* bytes, uint32_t length);
  void onDataMessage(const uint8_t* bytes, uint32_t length);
  void onFlowClosed(const void* flow);
  // Opens the control flow (with the stream's parameter record) when it is not open.
  bool openControlFlow();
  bool sendControl(const uint8_t* bytes, uint32_t length, int32_t firstSendLimit);
  bool sendFragment(const MulticastFragment* fragment);
  bool sendAvailability();
  bool pushable(uint64_t sequence) const;
  uint32_t srtt() const;

  MulticastStream* stream;
  GroupNeighbor* neighbor;
  SendFlow* controlSend = nullptr;
  ReceiveFlow* controlReceive = nullptr;
  SendFlow* dataSend = nullptr;
  ReceiveFlow* dataReceive = nullptr;
  // The peer's push subscription: bit r asks for fragments whose number mod the bit count is r.
  std::vector<bool> peerPush;
  uint8_t subscription = 0;
  uint64_t lowMark = 0;
  RangeSet availability;
  uint64_t announcedCount = 0;
  bool closed = false;
};

class MulticastStream : public RefObject {
 public:
  MulticastStream(GroupMesh* mesh, bool publisher);
  ~MulticastStream() override;
  virtual MulticastPublisher* asPublisher() { return nullptr; }
  virtual MulticastSubscriber* asSubscriber() { return nullptr; }

  // The parameter record from the stream's settings; false (and unchanged) without a stream ID.
  bool buildParameters();
  const std::vector<uint8_t>& parameters() const { return parameters_; }
  const std::vector<uint8_t>& streamId() const { return streamId_; }

  void setWindowDuration(uint32_t ms) { windowDuration_ = ms < 40 ? 40 : ms; }
  uint32_t windowDuration() const { return windowDuration_; }
  void setRelayMarginDuration(uint32_t ms) { relayMarginDuration_ = ms; }
  uint32_t relayMarginDuration() const { return relayMarginDuration_; }
  void setIdleLimit(uint32_t ms) { idleLimit_ = ms; }
  uint32_t idleLimit() const { return idleLimit_; }
  void setAvailabilityUpdatePeriod(uint32_t ms) { availabilityUpdatePeriod_ = ms; }
  uint32_t availabilityUpdatePeriod() const { return availabilityUpdatePeriod_; }
  void setFetchPeriod(uint32_t ms) { fetchPeriod_ = ms; }
  uint32_t fetchPeriod() const { return fetchPeriod_; }
  void setPushNeighborLimit(uint32_t n) { pushNeighborLimit_ = n; }
  uint32_t pushNeighborLimit() const { return pushNeighborLimit_; }
  void setAvailabilitySendToAll(bool on) { availabilitySendToAll_ = on; }
  bool availabilitySendToAll() const { return availabilitySendToAll_; }
  // Server fetch: with a nonzero value, a fragment that no neighbour can be asked for is asked of the
  // server (through the mesh's delegate), once, and awaited for that many ms; 0 turns it off.
  void setServerFetch(uint32_t ms) { serverFetch_ = ms; }
  uint32_t serverFetch() const { return serverFetch_; }
  // A sequence number learned elsewhere (a gap in a server's feed): its record is made and fetched in
  // time like one a neighbour announced.
  void noteAvailable(uint64_t sequence);
  // The server does not have the fragment: it is not asked again, and an answer awaited from it is not.
  void noteServerLacks(uint64_t sequence);

  // The mesh's side.
  void attachStates();
  void onNeighborJoined(GroupNeighbor* neighbor);
  void onNeighborGone(GroupNeighbor* neighbor);
  MulticastNeighborState* stateFor(GroupNeighbor* neighbor, bool create);
  void start();
  void close();
  bool isClosed() const { return closing_; }
  void removeState(MulticastNeighborState* state);

  // A fragment message from a state (null: arrived elsewhere, as by IP multicast).
  bool onFragmentMessage(MulticastNeighborState* from, const uint8_t* bytes, uint32_t length);
  void injectFragment(const uint8_t* bytes, uint32_t length) { onFragmentMessage(nullptr, bytes, length); }
  void onAvailability(MulticastNeighborState* state, const RangeSet& set);
  // The availability message of the held numbers above `lowMark`; empty when nothing is held there.
  std::vector<uint8_t> availabilityMessage(uint64_t lowMark) const;
  const MulticastFragment* fragment(uint64_t sequence) const;
  const RangeSet& held() const { return held_; }
  uint64_t deliveryPoint() const { return deliveryPoint_; }
  uint64_t highestKnown() const { return highestKnown_; }
  uint64_t fragmentsReceived() const { return fragmentsReceived_; }
  uint64_t duplicates() const { return duplicates_; }
  bool isActive() const { return active_; }
  const std::vector<MulticastNeighborState*>& allStates() const { return allStates_; }
  // The throughputs of the neighbours' flows, summed: data sent, control sent, data received, control
  // received (bytes per second).
  void statistics(double rates[4]) const;
  GroupMesh* mesh() const { return mesh_; }

  uint64_t bytesPushedToPeers = 0;
  uint64_t fragmentsPushedToPeers = 0;
  uint64_t bytesRequestedByPeers = 0;
  uint64_t fragmentsRequestedByPeers = 0;
  uint64_t bytesPushedFromPeers = 0;
  uint64_t fragmentsPushedFromPeers = 0;
  uint64_t bytesRequestedFromPeers = 0;
  uint64_t fragmentsRequestedFromPeers = 0;

 protected:
  friend class MulticastNeighborState;
  virtual void onFragmentStored(MulticastFragment* fragment) {}
  // The record of a sequence number at or after the delivery point, made when asked; null below it.
  MulticastFragment* record(uint64_t sequence, bool create);
  bool storeFragment(MulticastNeighborState* from, uint64_t sequence, uint8_t flags, uint64_t remaining,
                     const uint8_t* data, uint32_t length);
  void push(const MulticastFragment* fragment);
  void startTimer(CallbackTimer** slot, uint32_t delay,
                  void (*callback)(CallbackTimer*, uint32_t, RefObject*));
  static void stopTimer(CallbackTimer** slot);
  static void onWindowTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  static void onRelayTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  static void onFetchTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  static void onAvailabilityTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  static void onSubscriptionTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  static void onIdleTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  static void onFragmentFetchTimer(CallbackTimer*, uint32_t now, RefObject* fragment);
  static void onServerFetchTimer(CallbackTimer*, uint32_t now, RefObject* fragment);
  bool askServer(MulticastFragment* fragment);
  // Tries the fragment again when its server answer is still awaited.
  void stopWaitingForServer(MulticastFragment* fragment, uint32_t now);
  void tryFetch(MulticastFragment* fragment, uint32_t now);
  void clearFetch(MulticastFragment* fragment);
  void moveToBack(std::deque<MulticastNeighborState*>* list, MulticastNeighborState* state);
  void moveToFront(std::deque<MulticastNeighborState*>* list, MulticastNeighborState* state);
  // Moves the delivery point up to `target`, delivering complete messages on the way.
  virtual void advanceDeliveryTo(uint64_t target);
  void dropBelow(uint64_t sequence);
  void end(bool idle);

  GroupMesh* mesh_;
  std::vector<uint8_t> streamId_;
  std::vector<uint8_t> parameters_;
  std::vector<uint8_t> authorisation_;
  bool hasAuthorisation_ = false;
  // Retained.
  std::map<GroupNeighbor*, MulticastNeighborState*> states_;
  std::vector<MulticastNeighborState*> allStates_;
  std::deque<MulticastNeighborState*> pushList_;
  std::deque<MulticastNeighborState*> fetchList_;
  std::deque<MulticastNeighborState*> availabilityList_;
  // The window: fragments by sequence number (retained).
  std::map<uint64_t, MulticastFragment*> window_;
  RangeSet held_;
  uint64_t windowStart_ = 0;
  uint64_t deliveryPoint_ = 1;
  uint64_t highestKnown_ = 0;
  uint64_t fragmentsReceived_ = 0;
  uint64_t duplicates_ = 0;
  bool active_ = false;
  bool closing_ = false;
  bool statesAttached_ = false;
  bool ended_ = false;
  bool publisher_;
  bool availabilityChanged_ = false;
  bool started_ = false;
  uint32_t residue_ = 0;
  uint32_t lastFragmentTime_ = 0;
  CallbackTimer* idleTimer_ = nullptr;
  CallbackTimer* windowTimer_ = nullptr;
  CallbackTimer* relayTimer_ = nullptr;
  CallbackTimer* fetchTimer_ = nullptr;
  CallbackTimer* availabilityTimer_ = nullptr;
  CallbackTimer* subscriptionTimer_ = nullptr;
  CallbackTimer* heartbeatTimer_ = nullptr;  // a publisher's
  uint32_t windowDuration_ = 8000;
  uint32_t relayMarginDuration_ = 2000;
  uint32_t idleLimit_ = 120000;
  uint32_t availabilityUpdatePeriod_ = 100;
  uint32_t fetchPeriod_ = 2500;
  uint32_t pushNeighborLimit_ = 0;
  bool availabilitySendToAll_ = false;
  uint32_t serverFetch_ = 0;
};

class MulticastPublisher : public MulticastStream {
 public:
  explicit MulticastPublisher(GroupMesh* mesh);
  MulticastPublisher* asPublisher() override { return this; }
  bool setStreamId(const std::vector<uint8_t>& id);
  void addAuthorisation(const std::vector<uint8_t>& token);
  // Cuts the message into fragments and stores each; false when not active.
  bool publish(const uint8_t* bytes, uint32_t length);
  // Stops the heartbeat; an active stream sends its end and becomes inactive.
  void unpublish();
  uint64_t nextSequence() const { return nextSequence_; }
  // With a period, each period without a published message stores an empty fragment (flags 0x22 with the
  // skip flag, else 0x20); 0 turns the heartbeat off.
  void setHeartbeat(uint32_t periodMs, bool skip);

 private:
  static void onHeartbeatTimer(CallbackTimer*, uint32_t now, RefObject* stream);
  uint64_t nextSequence_ = 1;
  uint32_t heartbeatPeriod_ = 0;
  bool heartbeatSkip_ = true;
  uint32_t lastPublish_ = 0;
};

class MulticastSubscriber : public MulticastStream {
 public:
  // Delivery modes.
  static constexpr int32_t kInOrder = 0;
  static constexpr int32_t kAsSoonAsComplete = 1;

  explicit MulticastSubscriber(GroupMesh* mesh) : MulticastStream(mesh, false) {}
  MulticastSubscriber* asSubscriber() override { return this; }
  // The record a member announced the stream with: stored as received; false when malformed or without a
  // stream ID.
  bool parseParameters(const uint8_t* bytes, uint32_t length);
  // Only while awaiting activation.
  bool activate(int32_t deliveryMode);
  uint64_t deliveredFragments() const { return deliveredFragments_; }

 protected:
  void onFragmentStored(MulticastFragment* fragment) override;
  void advanceDeliveryTo(uint64_t target) override;

 private:
  // The last sequence number of the complete message starting at `first`, or false.
  bool completeMessage(uint64_t first, uint64_t* last) const;
  void deliver(uint64_t first, uint64_t last);
  void deliverFromPoint();

  int32_t deliveryMode_ = kInOrder;
  bool awaitingActivation_ = true;
  uint64_t deliveredFragments_ = 0;
  // Messages already delivered in mode 1, by first sequence number.
  std::set<uint64_t> deliveredEarly_;
};

}  // namespace rtmfp
