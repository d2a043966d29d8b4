// A stream core in a real player: a null connection made through the NetConnection dispatcher (or a recording
// connection, for what a stream sends on an RTMP connection), the player's millisecond clock set by the test,
// and the stream's status events recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "tests/player/test_player.h"

namespace tarro::testing {

// A stream whose status events are recorded ("code" or "code|description").
class RecordingStreamCore : public coreplayer::NetStreamCore {
 public:
  using NetStreamCore::NetStreamCore;
  bool raiseStatus(const char* code, const char* level, const std::string& description) override {
    std::string entry = code;
    if (!description.empty()) entry += "|" + description;
    if (std::strcmp(level, "status") != 0) entry += " (" + std::string(level) + ")";
    statuses.push_back(entry);
    return false;
  }
  // A status the server's info object gives: "info code".
  bool raiseStatusInfo(coreplayer::ScriptObject* info) override {
    coreplayer::ScriptAtom code = coreplayer::kUndefinedValue;
    coreplayer::LegacyBridge& bridge = *player()->legacyBridge();
    bridge.getPropertyByName(info, "code", &code, 0, nullptr);
    char* text = coreplayer::atomString(code) ? bridge.atomToCString(code) : nullptr;
    statuses.push_back(std::string("info ") + (text ? text : "-"));
    if (text) QZgc::systemFree(text);
    return false;
  }
  std::vector<std::string> takeStatuses() { return std::exchange(statuses, {}); }
  std::vector<std::string> statuses;
};

// A connection that records the flows streams register and the user control messages they send.
class RecordingConnection : public coreplayer::NetConnection {
 public:
  using NetConnection::NetConnection;
  // The streams let go while the recording flows still exist.
  ~RecordingConnection() override {
    for (coreplayer::NetStreamChannel* s : streams().snapshot()) s->dropConnectionStreams();
  }
  struct Flow {
    bool queue = false;
    int32_t priority = 0;
    int32_t index = 0;
  };
  coreplayer::RtmpChunkStream* registerFlow(coreplayer::RtmpMessageQueue* q, coreplayer::RtmpMessageSource*,
                                            int32_t priority, int32_t index) override {
    flows.push_back({q != nullptr, priority, index});
    chunkStreams.push_back(std::make_unique<coreplayer::RtmpChunkStream>());
    return chunkStreams.back().get();
  }
  void unregisterFlow(coreplayer::RtmpChunkStream* flow) override {
    if (flow) unregistered++;
  }
  void sendUserControl(const uint8_t* bytes, uint32_t n) override {
    userControls.emplace_back(bytes, bytes + n);
  }
  void wakeSender() override { wakes++; }
  std::vector<Flow> flows;
  int wakes = 0;
  std::vector<std::unique_ptr<coreplayer::RtmpChunkStream>> chunkStreams;
  int unregistered = 0;
  std::vector<std::vector<uint8_t>> userControls;
};

// A sound mixer that admits the channels `admit` says, and records what it was asked.
class StreamMixer : public coreplayer::SoundMixer {
 public:
  bool startChannel(coreplayer::CSoundChannel* channel, int32_t) override {
    started.push_back(channel);
    return admit;
  }
  void stopChannel(coreplayer::CSoundChannel* channel) override { stopped.push_back(channel); }
  bool admit = false;
  std::vector<coreplayer::CSoundChannel*> started;
  std::vector<coreplayer::CSoundChannel*> stopped;
};

class StreamTest : public ::testing::Test {
 protected:
  // The streams' channels go to a mixer of the test's, which refuses them unless told (no device pulls
  // their audio behind the test's back).
  void SetUp() override {
    p = world.makePlayer();
    p->tickTime = 1000;
    p->globals->soundMixer = &mixer;
  }
  void TearDown() override {
    streams.clear();
    connections.clear();
    list.reset();
    p->closeProtected();
  }
  coreplayer::NetConnectionList& connectionList() {
    if (!list) list = std::make_unique<coreplayer::NetConnectionList>(p);
    return *list;
  }
  // A connection of the given kind: a null connection (connect(null)) or an RTMP one that only records.
  RecordingConnection* connection(bool null) {
    // The connection's script object, kept by a global variable.
    coreplayer::ScriptObject* object = p->legacyBridge()->createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName(("nc" + std::to_string(connections.size())).c_str()),
                                      coreplayer::objectAtom(object), 0);
    connections.push_back(std::make_unique<RecordingConnection>(connectionList(), object));
    RecordingConnection* c = connections.back().get();
    c->nullConnection = null;
    c->connectUri = null ? "null" : "rtmp://127.0.0.1/app";
    return c;
  }
  RecordingStreamCore* stream(bool nullConnection = true) {
    streams.push_back(std::make_unique<RecordingStreamCore>(p, connection(nullConnection), nullptr));
    return streams.back().get();
  }
  void at(int32_t ms) { p->tickTime = ms; }
  // A stream the server started playing (stream begin) with the buffer time.
  RecordingStreamCore* playingStream(uint32_t bufferTime) {
    RecordingStreamCore* s = stream();
    s->applyBufferTime(bufferTime, false);
    s->onStreamBegin(true);
    s->state = coreplayer::NetStreamCore::kPlaying;
    return s;
  }

  StreamMixer mixer;
  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  std::unique_ptr<coreplayer::NetConnectionList> list;
  std::vector<std::unique_ptr<RecordingConnection>> connections;
  std::vector<std::unique_ptr<RecordingStreamCore>> streams;
};

// A tag of the type with the timestamp and payload.
inline std::unique_ptr<coreplayer::RtmpMessage> tag(uint8_t type, uint32_t time,
                                                    std::vector<uint8_t> payload) {
  auto m = coreplayer::RtmpMessage::create(uint32_t(payload.size()));
  m->setType(type);
  m->setTimestamp(time);
  if (!payload.empty()) m->append(payload.data(), uint32_t(payload.size()));
  m->setLengthField(uint32_t(payload.size()));
  return m;
}
// Video: frame type and codec in the first byte (Spark keyframes unless told).
inline std::unique_ptr<coreplayer::RtmpMessage> video(uint32_t time, uint8_t frameType = 1, uint8_t codec = 2,
                                                      std::vector<uint8_t> rest = {0, 0, 0, 0}) {
  std::vector<uint8_t> p{uint8_t(frameType << 4 | codec)};
  p.insert(p.end(), rest.begin(), rest.end());
  return tag(9, time, p);
}
// Audio: the sound format in the high nibble (MP3, 44 kHz, 16-bit stereo unless told).
inline std::unique_ptr<coreplayer::RtmpMessage> audio(uint32_t time, uint8_t format = 2,
                                                      std::vector<uint8_t> rest = {0, 0, 0}) {
  std::vector<uint8_t> p{uint8_t(format << 4 | 0x0F)};
  p.insert(p.end(), rest.begin(), rest.end());
  return tag(8, time, p);
}

}  // namespace tarro::testing
