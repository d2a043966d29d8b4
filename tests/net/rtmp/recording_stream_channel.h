// A NetStreamChannel that records what the connection layer calls and answers from fields the test sets.
#pragma once

#include <memory>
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
  void clearTruncationMark() override { calls.push_back("clearTruncationMark"); }
  void setLastTruncationTime(int32_t) override { calls.push_back("setLastTruncationTime"); }
  void setPendingTime(int32_t) override { calls.push_back("setPendingTime"); }
  void mediaSuspendNotice(int32_t) override { calls.push_back("mediaSuspendNotice"); }
  void countMessage(uint32_t length, uint8_t type) override { counted.emplace_back(length, type); }
  void setDeliveryMeasure(uint8_t, double) override { calls.push_back("setDeliveryMeasure"); }
  void receiveBuffered(std::unique_ptr<coreplayer::RtmpMessage>, bool) override {
    calls.push_back("receiveBuffered");
  }
  void receiveDataDirect(std::unique_ptr<coreplayer::RtmpMessage>) override {
    calls.push_back("receiveDataDirect");
  }
  void receiveAudioDirect(std::unique_ptr<coreplayer::RtmpMessage>) override {
    calls.push_back("receiveAudioDirect");
  }
  void receiveVideoDirect(std::unique_ptr<coreplayer::RtmpMessage>) override {
    calls.push_back("receiveVideoDirect");
  }
  void onStreamBegin(bool) override { calls.push_back("onStreamBegin"); }
  void markEndOfStream() override { calls.push_back("markEndOfStream"); }
  void markRecordedStream() override { calls.push_back("markRecordedStream"); }
  void setBufferTime(int32_t) override { calls.push_back("setBufferTime"); }
  void onBufferEvent(int32_t) override { calls.push_back("onBufferEvent"); }
  void truncate(int32_t, bool) override { calls.push_back("truncate"); }
  void runQueuedCommand(std::unique_ptr<coreplayer::RtmpMessage>) override {
    calls.push_back("runQueuedCommand");
  }
  void processDataMessage(std::unique_ptr<coreplayer::RtmpMessage>) override {
    calls.push_back("processDataMessage");
  }
  bool closingMarked() const override { return closing; }
  void closeStream(bool) override { calls.push_back("closeStream"); }
  bool detachmentPending() const override { return detaching; }
  void removeDetachment() override {
    calls.push_back("removeDetachment");
    detaching = false;
  }
  void localLoadingWork() override { calls.push_back("localLoadingWork"); }
  bool updateFrame() override {
    frameUpdates++;
    return false;
  }
  void* nativeObject() override { return this; }
  void* scriptObject() override { return nullptr; }
  void dropConnectionStreams() override { calls.push_back("dropConnectionStreams"); }

  uint32_t id = 0;
  bool deleted = false;
  bool isReady = false;
  bool buffered = false;
  bool closing = false;
  bool detaching = false;
  int frameUpdates = 0;  // counted apart: every service pass runs one
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, uint8_t>> counted;
  std::unique_ptr<coreplayer::RtmpMessageQueue> queues[kChannelClasses];
};

}  // namespace rtmptest
