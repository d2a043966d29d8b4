// `GroupHandle`: one user of a joined group (a script's NetGroup, or a NetStream that plays or publishes a
// multicast stream in it). Several handles share one `Group`; each has the capabilities of its own specifier.
// Through it the owner posts, routes, replicates, adds peers and publishes or plays one multicast stream; the
// group's events reach the owner through the handle's delegate while the handle is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class CallbackTimer;
class CryptoProfile;
class Group;
class GroupHandle;
class GroupMesh;
class MulticastStream;
class UInt256;

// The owner's side; every operation may be left as it is.
class GroupHandleDelegate {
 public:
  virtual ~GroupHandleDelegate() = default;
  virtual void onNeighborConnect(GroupHandle* handle, void* context, const std::string& address,
                                 const std::string& peerId) {}
  virtual void onNeighborDisconnect(GroupHandle* handle, void* context, const std::string& address,
                                    const std::string& peerId) {}
  virtual void onLocalCoverageNotify(GroupHandle* handle, void* context) {}
  virtual void onMulticastPublishNotify(GroupHandle* handle, void* context, const std::string& name) {}
  virtual void onMulticastUnpublishNotify(GroupHandle* handle, void* context, const std::string& name) {}
  virtual void onMulticastMessage(GroupHandle* handle, void* context, const uint8_t* data, uint32_t length,
                                  uint64_t firstSequence, uint32_t fragments) {}
  virtual void onMulticastReset(GroupHandle* handle, void* context, MulticastStream* stream) {}
  virtual void onPostingNotify(GroupHandle* handle, void* context, const uint8_t* data, uint32_t length) {}
  virtual void onSendToNotify(GroupHandle* handle, void* context, const std::string& from, bool fromLocal,
                              const uint8_t* data, uint32_t length) {}
  virtual void onFetchSendNotify(GroupHandle* handle, void* context, uint64_t index) {}
  virtual void onFetchFailed(GroupHandle* handle, void* context, uint64_t index) {}
  virtual void onReplicationRequest(GroupHandle* handle, void* context, uint64_t index, int32_t requestId) {}
  virtual void onFetchResult(GroupHandle* handle, void* context, uint64_t index, const uint8_t* data,
                             uint32_t length) {}
};

// The numbers of a handle's current stream, in the order of the script's multicast info.
struct MulticastInfo {
  double sendDataBytesPerSecond = 0;
  double sendControlBytesPerSecond = 0;
  double receiveDataBytesPerSecond = 0;
  double receiveControlBytesPerSecond = 0;
  uint64_t bytesPushedToPeers = 0;
  uint64_t fragmentsPushedToPeers = 0;
  uint64_t bytesRequestedByPeers = 0;
  uint64_t fragmentsRequestedByPeers = 0;
  uint64_t bytesPushedFromPeers = 0;
  uint64_t fragmentsPushedFromPeers = 0;
  uint64_t bytesRequestedFromPeers = 0;
  uint64_t fragmentsRequestedFromPeers = 0;
  double sendControlBytesPerSecondToServer = 0;
  double receiveDataBytesPerSecondFromServer = 0;
  uint64_t bytesReceivedFromServer = 0;
  uint64_t fragmentsReceivedFromServer = 0;
  double receiveDataBytesPerSecondFromIPMulticast = 0;
  uint64_t bytesReceivedFromIPMulticast = 0;
  uint64_t fragmentsReceivedFromIPMulticast = 0;
};

class GroupHandle : public RefObject {
 public:
  static constexpr uint8_t kOpen = 0x01;
  static constexpr uint8_t kReady = 0x02;
  static constexpr uint8_t kRestarted = 0x04;
  static constexpr uint8_t kMayPublish = 0x08;
  static constexpr uint8_t kMayPost = 0x10;
  static constexpr uint8_t kRouting = 0x20;
  static constexpr uint8_t kReplication = 0x40;
  // A played stream that sends nothing for its window duration and this long goes back to waiting.
  static constexpr uint32_t kPlayIdleMarginMs = 5000;
  // A published stream's heartbeat period (empty fragments skipped by players) and idle limit.
  static constexpr uint32_t kPublishHeartbeatMs = 60000;
  static constexpr uint32_t kPublishIdleLimitMs = 300000;

  // `group` is retained; `capabilities` are the flags above (without open and ready).
  GroupHandle(Group* group, uint8_t capabilities, GroupHandleDelegate* delegate, void* context);
  ~GroupHandle() override;

  bool isOpen() const { return flags_ & kOpen; }
  bool isReady() const { return flags_ & kReady; }
  uint8_t flags() const { return flags_; }
  Group* group() const { return group_; }
  GroupMesh* mesh() const;
  std::string coverageFromText() const;
  std::string coverageToText() const;
  void close();

  bool post(const uint8_t* data, uint32_t length, bool localOnly);
  // 1 delivered here, 0 sent on, −1 no route, −2 refused (no routing, closed, or a text that does not parse).
  int sendToNearest(const uint8_t* data, uint32_t length, const char* destination, const char* low,
                    const char* high);
  int sendToNeighbor(const uint8_t* data, uint32_t length, int32_t mode);
  bool changeHaveObjects(uint64_t first, uint64_t last, bool add);
  bool changeWantObjects(uint64_t first, uint64_t last, bool add);
  bool writeRequestedObject(int32_t requestId, const uint8_t* data, uint32_t length);
  bool denyRequestedObject(int32_t requestId);
  bool addMember(const char* peerIdText, bool pin);
  bool peerIdToGroupAddress(const char* peerIdText, std::string* out) const;
  // Hexadecimal digits, first the high half of the first byte; missing digits are zero bits, digits after
  // the 64th are ignored.
  static bool parseGroupAddress(const char* text, UInt256* out);
  static std::string groupAddressText(const UInt256& address);

  // Each setter also passes the value on to the current stream.
  void setPushNeighborLimit(uint32_t v);
  uint32_t pushNeighborLimit() const { return pushNeighborLimit_; }
  void setWindowDuration(uint32_t v);
  uint32_t windowDuration() const { return windowDuration_; }
  void setRelayMarginDuration(uint32_t v);
  uint32_t relayMarginDuration() const { return relayMarginDuration_; }
  void setAvailabilityUpdatePeriod(uint32_t v);
  uint32_t availabilityUpdatePeriod() const { return availabilityUpdatePeriod_; }
  void setFetchPeriod(uint32_t v);
  uint32_t fetchPeriod() const { return fetchPeriod_; }
  void setAvailabilitySendToAll(bool v);
  bool availabilitySendToAll() const { return availabilitySendToAll_; }

  bool publish(const char* name);
  void stopPublishing();
  bool write(const uint8_t* data, uint32_t length);
  bool play(const char* name);
  bool readMulticastInfo(MulticastInfo* info) const;
  MulticastStream* publishedStream() const { return published_; }
  MulticastStream* playedStream() const { return played_; }
  const std::vector<uint8_t>& wantedStreamName() const { return wanted_; }
  bool isWaiting() const { return waiting_; }

  // The group's side.
  void becomeReady();
  void adoptStream(MulticastStream* stream);
  void onStreamData(MulticastStream* stream, const uint8_t* data, uint32_t length, uint64_t firstSequence,
                    uint32_t fragments);
  void onStreamGone(MulticastStream* stream);
  void notifyNeighborConnect(const std::string& address, const std::string& peerId);
  void notifyPublish(const std::string& name);
  GroupHandleDelegate* delegate() const { return isOpen() ? delegate_ : nullptr; }
  void* context() const { return context_; }

 private:
  static void onPlayIdle(CallbackTimer* timer, uint32_t now, RefObject* handle);
  static void onReadyTimer(CallbackTimer* timer, uint32_t now, RefObject* handle);
  MulticastStream* currentStream() const;
  void applyParameters(MulticastStream* stream) const;
  void dropPlayed();
  void cancelTimer(CallbackTimer** slot);

  Group* group_;
  void* context_;
  GroupHandleDelegate* delegate_;
  // Both retained.
  MulticastStream* published_ = nullptr;
  MulticastStream* played_ = nullptr;
  std::vector<uint8_t> wanted_;
  bool waiting_ = false;
  CallbackTimer* playIdleTimer_ = nullptr;
  CallbackTimer* readyTimer_ = nullptr;
  uint32_t pushNeighborLimit_ = 4;
  uint32_t windowDuration_ = 8000;
  uint32_t relayMarginDuration_ = 2000;
  uint32_t availabilityUpdatePeriod_ = 100;
  uint32_t fetchPeriod_ = 2500;
  bool availabilitySendToAll_ = false;
  uint8_t flags_;
};

}  // namespace rtmfp
