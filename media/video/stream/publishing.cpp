// What a publishing stream sends: each audio, video or data message goes through the publish queue when
// the caller allows it and the queue buffers, else straight onto the stream's flow of its kind. A direct
// publisher plays the server's part for the peers that subscribe to it: each peer is served by a subscriber
// stream of the same connection, which the publisher keeps in its list while the peer plays its name, and
// every message the publisher sends goes to each of them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/stream_controller.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/time_base.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

constexpr uint8_t kKeyFrame = 1;

// "/" in front unless the name has one.
std::string rootedName(const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : "/" + name;
}

std::string nameOrNull(const std::string& name) {
  return name.empty() ? "NULL" : name;
}

}  // namespace

bool NetStreamCore::peerToPeer() const {
  const PeerStreamRecord& record = const_cast<NetStreamCore*>(this)->peer();
  return directPublisher || !record.target.empty() || record.publishingToPeer;
}

bool NetStreamCore::playsFromPeer() const {
  const PeerStreamRecord& record = const_cast<NetStreamCore*>(this)->peer();
  return record.directPeer && !record.target.empty();
}

bool NetStreamCore::servesPeer() const {
  return const_cast<NetStreamCore*>(this)->peer().publishingToPeer;
}

bool NetStreamCore::sendMediaMessage(int32_t kind, uint8_t type, const uint8_t* bytes, uint32_t length,
                                     uint32_t timestamp, bool mayQueue) {
  if (!connection_ || connection_->nullConnection || kind < kAudio || kind > kData || (!bytes && length))
    return false;
  if (directPublisher) {
    // Each subscriber gets its own copy, as it takes it.
    host::CriticalSectionLock hold(subscribersLock);
    for (NetStreamCore* s : subscribers) {
      if (s->peerPaused) continue;
      if (kind == kVideo) {
        if (!s->receiveVideo) continue;
        // A flow still sending what it had is not ready: the subscriber waits for the next key frame.
        if (s->flows[kVideo].queue && s->flows[kVideo].queue->outgoingCount() > 0) {
          s->awaitKeyFrame = true;
          continue;
        }
        if (s->awaitKeyFrame) {
          if (length == 0 || (bytes[0] >> 4) != kKeyFrame) continue;
          s->awaitKeyFrame = false;
        }
      }
      if (kind == kAudio && !s->receiveAudio) continue;
      s->sendMediaMessage(kind, type, bytes, length, timestamp, true);
    }
    return true;
  }
  if (mayQueue && kind != kData && publishQueue.hasBufferTime()) {
    std::unique_ptr<RtmpMessage> tag = RtmpMessage::create(length);
    if (!tag) return false;
    tag->setType(type);
    tag->setTimestamp(timestamp);
    tag->setStreamId(streamId_);
    if (length) tag->append(bytes, length);
    tag->setLengthField(length);
    publishQueue.push(std::move(tag));
    return true;
  }
  return flows[kind].queue && flows[kind].queue->send(type, bytes, length, timestamp);
}

void NetStreamCore::sendData(const ScriptAtom* values, int32_t count) {
  if (!connection_ || connection_->nullConnection || count < 1) return;
  std::unique_ptr<LegacyAmf0Serializer> writer = connection_->valueWriter();
  if (!writer) return;
  for (int32_t i = 0; i < count; i++) writer->writeValue(values[i], false);
  const uint32_t n = uint32_t(writer->stream.position);
  const auto time = uint32_t(clock.now(now()));
  if (connection_->ownerEncoding() < 3) {
    sendMediaMessage(kData, rtmp::kDataAmf0, writer->stream.data, n, time, false);
    return;
  }
  std::vector<uint8_t> bytes(n + 1, 0);
  if (n) std::memcpy(bytes.data() + 1, writer->stream.data, n);
  sendMediaMessage(kData, rtmp::kDataAmf3, bytes.data(), n + 1, time, false);
}

// ---- the peer-to-peer identity

void NetStreamCore::setPeerIdentity(const std::string& peerId) {
  if (!connection_ || !connection_->peerToPeer()) return;
  if (peerId.empty() || peerId == "connectToQMS" || peerId == "LocalPublisher") return;
  if (peerId == "directConnections") {
    directPublisher = true;
    setStreamId(1);
    return;
  }
  peerIdentity = peerId;
  peer().setTarget(peerId);
  setStreamId(connection_->takePeerStreamId());
  // Groups join through the group layer, which this connection does not have yet.
  if (peer().isGroupTarget())
    connection_->postStatus("NetStream.Connect.Failed", "error", nullptr, nullptr, false);
}

// ---- statuses to a peer

void NetStreamCore::sendPeerStatus(const char* level, const char* code, const std::string& description) {
  if (!player_ || !player_->legacyBridge()) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  ScriptObject* info = bridge.createScriptObject();
  bridge.attachClassByName(info, "Object", false);
  info->setSlot(bridge.cstringToNameAtom("level", 10), bridge.cstringToNameAtom(level, 10), 0);
  info->setSlot(bridge.cstringToNameAtom("code", 10), bridge.cstringToNameAtom(code, 10), 0);
  if (!description.empty())
    info->setSlot(bridge.cstringToNameAtom("description", 10),
                  bridge.cstringToNameAtom(description.c_str(), 10), 0);
  sendOwnCommand("onStatus", {objectAtom(info)});
}

bool NetStreamCore::askPeerConnect(NetStreamCore& subscriber) {
  if (!scriptHandle || !subscriber.scriptHandle) return true;
  ScriptAtom result = kUndefinedValue;
  const ScriptAtom argument = objectAtom(subscriber.scriptHandle);
  const bool ran = callClientHandler("onPeerConnect", &argument, 1, &result);
  const ScriptAtom answer = plainAtom(result);
  return !(ran && atomKind(answer) == kKindBoolean && !atomBool(answer));
}

std::vector<NetStreamCore*> NetStreamCore::connectionStreams() {
  std::vector<NetStreamCore*> out;
  if (!connection_) return out;
  for (NetStreamChannel* c : connection_->streams().snapshot())
    if (auto* s = dynamic_cast<NetStreamCore*>(c)) out.push_back(s);
  return out;
}

// ---- subscribers

void NetStreamCore::propagateSettings(uint32_t mask) {
  host::CriticalSectionLock hold(subscribersLock);
  for (NetStreamCore* s : subscribers) {
    if ((mask & 1) && !(s->reliableSetByScript & 1)) s->peer().audioReliable = audioReliable;
    if ((mask & 2) && !(s->reliableSetByScript & 2)) s->peer().videoReliable = videoReliable != 0;
    if ((mask & 4) && !(s->reliableSetByScript & 4)) s->peer().dataReliable = dataReliable != 0;
  }
}

void NetStreamCore::leavePublisher() {
  NetStreamCore* publisher = publisherOf;
  if (!publisher) return;
  host::CriticalSectionLock hold(publisher->subscribersLock);
  auto& list = publisher->subscribers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  publisherOf = nullptr;
  subscriberStart = publisher->clock.now(publisher->now()) / 1000.0;
}

void NetStreamCore::startSubscription() {
  if (!connection_) return;
  std::unique_ptr<LegacyAmf0Serializer> writer = connection_->valueWriter();
  if (writer && player_ && player_->legacyBridge()) {
    writer->writeValue(player_->legacyBridge()->cstringToNameAtom("|RtmpSampleAccess", 10), false);
    writer->writeValue(boolAtom(audioSampleAccess), false);
    writer->writeValue(boolAtom(videoSampleAccess), false);
    const uint32_t n = uint32_t(writer->stream.position);
    const auto time = uint32_t(clock.now(now()));
    if (connection_->ownerEncoding() < 3) {
      sendMediaMessage(kData, rtmp::kDataAmf0, writer->stream.data, n, time, true);
    } else {
      std::vector<uint8_t> bytes(n + 1, 0);
      if (n) std::memcpy(bytes.data() + 1, writer->stream.data, n);
      sendMediaMessage(kData, rtmp::kDataAmf3, bytes.data(), n + 1, time, true);
    }
  }
  const uint8_t begin[6] = {
      0, 0, uint8_t(streamId_ >> 24), uint8_t(streamId_ >> 16), uint8_t(streamId_ >> 8), uint8_t(streamId_)};
  sendMediaMessage(kData, rtmp::kUserControl, begin, sizeof begin, 0, true);
}

void NetStreamCore::subscriberPlay(const std::vector<ScriptAtom>& values) {
  LegacyBridge& bridge = *player_->legacyBridge();
  const size_t n = values.size();
  const auto number = [&](size_t i) {
    return isNumberValue(values[i]) ? bridge.toNumber(values[i], false) : 0.5;
  };
  bool valid = n >= 4 && n <= 7;
  // Live only: a start of -1 or -2, and a length of -1 after a valid start.
  if (valid && n > 4) valid = number(4) == -1 || number(4) == -2;
  if (valid && n > 5) valid = number(5) == -1;
  if (!valid) {
    sendPeerStatus("error", "NetConnection.Call.BadValue", {});
    return;
  }
  const ScriptAtom name = plainAtom(values[3]);
  if (atomKind(name) == kKindBoolean && !atomBool(name)) {
    NetStreamCore* publisher = publisherOf;
    const std::string description =
        "Stopped playing " + nameOrNull(publisher ? publisher->publishedName : std::string());
    subscribedName.clear();
    leavePublisher();
    raiseStatus("NetStream.Play.Stop", "status", description);
    if (publisher) publisher->raiseStatus("NetStream.Play.Stop", "status", description);
    return;
  }
  if (!atomString(name)) return;
  const std::string wanted = rootedName(textValue(bridge, name));
  subscribedName = wanted;
  for (NetStreamCore* publisher : connectionStreams()) {
    if (!publisher->directPublisher) continue;
    timeOffset = subscriberStart = publisher->clock.now(publisher->now()) / 1000.0;
    if (publisher->publishedName != wanted) continue;
    if (!publisher->askPeerConnect(*this)) {
      sendPeerStatus("error", "NetStream.Play.Failed", {});
      continue;
    }
    leavePublisher();
    {
      host::CriticalSectionLock hold(publisher->subscribersLock);
      publisher->subscribers.push_back(this);
      publisherOf = publisher;
    }
    publisher->propagateSettings(7);
    startSubscription();
    sendPeerStatus("status", "NetStream.Play.Reset", "Playing and resetting " + wanted);
    publisher->raiseStatus("NetStream.Play.Reset", "status", "Playing and resetting " + wanted);
    sendPeerStatus("status", "NetStream.Play.Start", "Started playing " + wanted);
    publisher->raiseStatus("NetStream.Play.Start", "status", "Started playing " + wanted);
    return;
  }
}

bool NetStreamCore::runSubscriberCommand(const std::string& name, const std::vector<ScriptAtom>& values) {
  const ScriptAtom value = values.size() > 3 ? plainAtom(values[3]) : kUndefinedValue;
  const bool isBool = atomKind(value) == kKindBoolean;
  if (name == "receiveAudio") {
    if (!isBool) return true;
    const bool was = receiveAudio;
    receiveAudio = atomBool(value);
    // An empty audio message tells the peer's player that the sound stops.
    if (was && !receiveAudio) sendMediaMessage(kAudio, rtmp::kAudio, nullptr, 0, now(), true);
    return true;
  }
  if (name == "receiveVideo") {
    if (isBool) receiveVideo = atomBool(value);
    return true;
  }
  if (name == "closeStream") {
    subscribedName.clear();
    leavePublisher();
    return true;
  }
  if (name == "pause" || name == "pauseRaw") {
    if (isBool)
      peerPaused = atomBool(value);
    else if (atomKind(value) == kKindUndefined)
      peerPaused = !peerPaused;
    const std::string shown = nameOrNull(subscribedName);
    if (peerPaused) {
      sendPeerStatus("status", "NetStream.Pause.Notify", "Pausing " + shown);
    } else {
      sendPeerStatus("status", "NetStream.Unpause.Notify", "Unpausing " + shown);
      sendPeerStatus("status", "NetStream.Play.Start", "Started playing " + shown);
    }
    return true;
  }
  if (name == "play") {
    subscriberPlay(values);
    return true;
  }
  return false;
}

// ---- publishing to direct connections

void NetStreamCore::unpublishDirect(const std::string& description) {
  std::vector<NetStreamCore*> left;
  {
    host::CriticalSectionLock hold(subscribersLock);
    left.swap(subscribers);
    for (NetStreamCore* s : left) {
      s->publisherOf = nullptr;
      s->subscriberStart = clock.now(now()) / 1000.0;
    }
  }
  for (NetStreamCore* s : left) s->sendPeerStatus("status", "NetStream.Play.UnpublishNotify", description);
  publishedName.clear();
}

bool NetStreamCore::publishToPeers(const ScriptAtom* values, int32_t count) {
  LegacyBridge& bridge = *player_->legacyBridge();
  const ScriptAtom name = count > 0 ? plainAtom(values[0]) : kUndefinedValue;
  const bool unpublish = atomKind(name) == kKindBoolean && !atomBool(name);
  if (peer().isGroupTarget()) {
    // Without the group layer no group takes the name.
    if (unpublish) {
      const std::string description = nameOrNull(publishedName) + " is now unpublished.";
      publishedName.clear();
      raiseStatus("NetStream.Unpublish.Success", "status", description);
    } else {
      raiseStatus("NetStream.Publish.BadName", "error", {});
    }
    return true;
  }
  if (unpublish) {
    const std::string description = nameOrNull(publishedName) + " is now unpublished.";
    unpublishDirect(description);
    raiseStatus("NetStream.Unpublish.Success", "status", description);
    return true;
  }
  const std::string text = atomString(name) ? textValue(bridge, name) : std::string();
  if (text.empty()) {
    raiseStatus("NetStream.Publish.BadName", "error", {});
    return true;
  }
  const std::string published = rootedName(text);
  // Another direct publisher of the name gives way.
  for (NetStreamCore* other : connectionStreams()) {
    if (other == this || !other->directPublisher || other->publishedName != published) continue;
    other->closeDirectPublisher();
    if (connection_ && connection_->streams().contains(other)) other->close(0);
  }
  if (!publishedName.empty()) {
    const std::string description = publishedName + " is now unpublished.";
    raiseStatus("NetStream.Unpublish.Success", "status", description);
    unpublishDirect(description);
  }
  publishedName = published;
  for (NetStreamCore* s : connectionStreams()) {
    if (!s->servesPeer() || s->subscribedName != published) continue;
    if (!askPeerConnect(*s)) {
      s->sendPeerStatus("error", "NetStream.Play.Failed", {});
      continue;
    }
    bool joined = false;
    {
      host::CriticalSectionLock hold(subscribersLock);
      if (!s->publisherOf) {
        s->timeOffset += clock.now(now()) / 1000.0 - s->subscriberStart;
        subscribers.push_back(s);
        s->publisherOf = this;
        joined = true;
      }
    }
    if (!joined) continue;
    propagateSettings(7);
    s->startSubscription();
    s->sendPeerStatus("status", "NetStream.Play.PublishNotify", published + " is now published.");
  }
  raiseStatus("NetStream.Publish.Start", "status", published + " is now published.");
  return true;
}

void NetStreamCore::closeDirectPublisher() {
  if (!publishedName.empty()) {
    const std::string description = publishedName + " is now unpublished.";
    unpublishDirect(description);
    raiseStatus("NetStream.Unpublish.Success", "status", description);
  }
  // The subscribers move to the unconnected ones.
  host::CriticalSectionLock hold(subscribersLock);
  for (NetStreamCore* s : subscribers) {
    s->publisherOf = nullptr;
    s->subscriberStart = clock.now(now()) / 1000.0;
  }
  subscribers.clear();
}

int32_t NetStreamCore::subscriberCount() {
  host::CriticalSectionLock hold(subscribersLock);
  return directPublisher ? int32_t(subscribers.size()) : 0;
}

std::vector<NetStreamCore*> NetStreamCore::subscriberList() {
  host::CriticalSectionLock hold(subscribersLock);
  return subscribers;
}

void NetStreamCore::leavePeerRelations() {
  leavePublisher();
  host::CriticalSectionLock hold(subscribersLock);
  for (NetStreamCore* s : subscribers) s->publisherOf = nullptr;
  subscribers.clear();
}

// ---- the camera

bool NetStreamCore::connectionUp() const {
  return connection_ && !connection_->nullConnection && connection_->connected();
}

bool NetStreamCore::peerAccepts() const {
  host::CriticalSectionLock hold(const_cast<NetStreamCore*>(this)->subscribersLock);
  return std::any_of(subscribers.begin(), subscribers.end(),
                     [](const NetStreamCore* s) { return s->receiveVideo && !s->peerPaused; });
}

void NetStreamCore::startPublishTime() {
  publishEpoch.store(int64_t(uint32_t(host::getElapsedMilliseconds())));
}

uint32_t NetStreamCore::publishTime(uint32_t captureMs) const {
  const int64_t epoch = publishEpoch.load();
  if (epoch < 0) return captureMs;
  const auto since = int32_t(captureMs - uint32_t(epoch));
  return since > 0 ? uint32_t(since) : 0;
}

void NetStreamCore::queueMessage(std::unique_ptr<RtmpMessage> message) {
  if (!message) return;
  sendMediaMessage(kVideo, message->type(), message->payload(), message->length(), message->timestamp(),
                   true);
}

void NetStreamCore::detachCamera() {
  if (CameraInstance* camera = cameraSource) camera->detachStream(this);
  cameraSource = nullptr;
  cameraSnapshot = false;
  cameraDetachState = 0;
}

void NetStreamCore::attachCamera(ScriptAtom value, std::optional<int32_t> snapshotMs) {
  CameraInstance* wanted = player_ && player_->cameras ? player_->cameras->findCamera(value) : nullptr;
  if (wanted && wanted == cameraSource) return;
  detachCamera();
  if (!wanted) return;
  // The script class passes -1 for "no snapshot"; a legacy stream's second argument always asks for one.
  if (snapshotMs && !(scriptClassStream && *snapshotMs == -1)) {
    cameraSnapshot = true;
    cameraSnapshotMs = *snapshotMs;
  }
  cameraDetachState = cameraSnapshot ? 1 : 0;
  cameraDetachOffset = cameraSnapshot ? cameraSnapshotMs : 0;
  // The new camera's pictures start with a key frame.
  cameraEncoder.reset();
  cameraSource = wanted;
  wanted->attachStream(this, reinterpret_cast<void**>(&cameraSource));
}

}  // namespace coreplayer
