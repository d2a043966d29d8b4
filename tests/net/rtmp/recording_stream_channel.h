// A NetStreamChannel that records what the connection layer calls and answers from fields the test sets.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/rtmp/net_stream_channel.h"
#include "net/rtmp/rtmp_message_queue.h"

namespace rtmptest {

class RecordingStreamChannel : public coreplayer::NetStreamChannel {
 public:
  explicit RecordingStreamChannel(coreplayer::RtmpQueueOwner* owner) {
    for (auto& q : queues) q = std::make_unique<coreplayer::RtmpMessageQueue>(owner, this);
  }
  uint32_t streamId() const override { return id; }
  bool beingDeleted() const override { return deleted; }
  bool ready() const override { return isReady; }
  bool bufferedDelivery() const override { return buffered; }
  coreplayer::RtmpMessageQueue& queue(int32_t channelClass) override { return *queues[size_t(channelClass)]; }
  void clearTruncationMark() override { note("clearTruncationMark"); }
  void setLastTruncationTime(int32_t) override { note("setLastTruncationTime"); }
  void setPendingTime(int32_t) override { note("setPendingTime"); }
  void mediaSuspendNotice(int32_t) override { note("mediaSuspendNotice"); }
  void countMessage(uint32_t length, uint8_t type) override { counted.emplace_back(length, type); }
  void setDeliveryMeasure(uint8_t, double) override { note("setDeliveryMeasure"); }
  void receiveBuffered(std::unique_ptr<coreplayer::RtmpMessage> m, bool) override {
    note("receiveBuffered", m.get());
  }
  void receiveDataDirect(std::unique_ptr<coreplayer::RtmpMessage> m) override {
    note("receiveDataDirect", m.get());
  }
  void receiveAudioDirect(std::unique_ptr<coreplayer::RtmpMessage> m) override {
    note("receiveAudioDirect", m.get());
  }
  void receiveVideoDirect(std::unique_ptr<coreplayer::RtmpMessage> m) override {
    note("receiveVideoDirect", m.get());
  }
  void onStreamBegin(bool) override { note("onStreamBegin"); }
  void markEndOfStream() override { note("markEndOfStream"); }
  void markRecordedStream() override { note("markRecordedStream"); }
  void setBufferTime(int32_t) override { note("setBufferTime"); }
  void onBufferEvent(int32_t) override { note("onBufferEvent"); }
  void truncate(int32_t, bool) override { note("truncate"); }
  void runQueuedCommand(std::unique_ptr<coreplayer::RtmpMessage>) override { note("runQueuedCommand"); }
  void processDataMessage(std::unique_ptr<coreplayer::RtmpMessage>) override { note("processDataMessage"); }
  bool closingMarked() const override { return closing; }
  void closeStream(bool) override { note("closeStream"); }
  bool detachmentPending() const override { return detaching; }
  void removeDetachment() override {
    note("removeDetachment");
    detaching = false;
  }
  void localLoadingWork() override { note("localLoadingWork"); }
  bool updateFrame() override {
    frameUpdates++;
    return false;
  }
  void* nativeObject() override { return this; }
  void* scriptObject() override { return nullptr; }
  void dropConnectionStreams() override { note("dropConnectionStreams"); }
  bool scriptObjectAlive() const override { return alive; }
  void postStreamStatus(const char* code, const char* level) override {
    note(("status " + std::string(code) + " " + level).c_str());
  }
  void resetPlaybackBuffer() override { note("resetPlaybackBuffer"); }

  // One message delivered: its type, timestamp and first bytes.
  struct Media {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> head;
  };
  // Any thread (the receive thread delivers).
  void note(const char* call, const coreplayer::RtmpMessage* m = nullptr) {
    std::lock_guard<std::mutex> hold(lock_);
    calls.push_back(call);
    if (m) {
      const uint32_t n = std::min<uint32_t>(m->length(), 8);
      media.push_back({m->type(), m->timestamp(), std::vector<uint8_t>(m->payload(), m->payload() + n)});
    }
  }
  std::vector<Media> mediaNow() {
    std::lock_guard<std::mutex> hold(lock_);
    return media;
  }
  std::vector<std::string> callsNow() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls;
  }

  uint32_t id = 0;
  bool deleted = false;
  bool isReady = false;
  bool buffered = false;
  bool closing = false;
  bool detaching = false;
  bool alive = true;
  int frameUpdates = 0;  // counted apart: every service pass runs one
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, uint8_t>> counted;
  std::vector<Media> media;
  std::unique_ptr<coreplayer::RtmpMessageQueue> queues[kChannelClasses];

 private:
  std::mutex lock_;
};

}  // namespace rtmptest
