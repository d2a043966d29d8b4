// The stream as the progressive reader sees it, for the reader's own tests (the real stream core plays the
// reader's files in the stream tests): every status and message is recorded, and the playback buffer takes
// whatever comes and is drained at once.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/video/file/progressive_media_reader.h"
#include "platform/host/files/file_manager.h"
#include "tests/support/reader_stream_sink.h"

namespace coreplayer::readertest {

struct Status {
  std::string code;
  std::string level;
  std::string description;
};

struct Message {
  uint8_t type = 0;
  uint32_t time = 0;
  std::vector<uint8_t> bytes;
};

class RecordingStream final : public tarro::testing::ReaderStreamSink {
 public:
  explicit RecordingStream(int32_t version = 11) : ReaderStreamSink(version) {}

  bool raiseStatus(const char* code, const char* level, const std::string& description) override {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back(Status{code, level, description});
    return true;
  }
  void putMessage(std::unique_ptr<RtmpMessage> message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(
        Message{message->type(), message->timestamp(),
                std::vector<uint8_t>(message->payload(), message->payload() + message->length())});
  }
  bool stageVideoShows() override { return stageVideo_; }
  void startPlatformPlayback(const std::string& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    platformUrl_ = url;
  }
  bool localFilePath(const std::string& url, std::string* path) override {
    if (url.rfind("http:", 0) == 0) return false;
    *path = url;
    return true;
  }
  host::CTFileManager* fileManager() override { return &files_; }
  void close() override { closed_ = true; }

  std::vector<Status> statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  std::vector<Message> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (const Status& s : statuses()) out.push_back(s.code);
    return out;
  }
  bool raised(const std::string& code) {
    for (const Status& s : statuses())
      if (s.code == code) return true;
    return false;
  }
  std::string platformUrl() {
    std::lock_guard<std::mutex> lock(mutex_);
    return platformUrl_;
  }

  bool stageVideo_ = false;
  bool closed_ = false;

 private:
  std::mutex mutex_;
  std::vector<Status> statuses_;
  std::vector<Message> messages_;
  std::string platformUrl_;
  host::CTFileManager files_{::testing::TempDir() + "progressive_reader_documents"};
};

// Ticks the main thread's side until `done` holds (bounded, so a fault fails rather than hangs).
// `turn` stands for whatever else a tick of the main thread does (a player's network turn).
inline bool pumpUntil(ProgressiveMediaReader& reader, const std::function<bool()>& done,
                      const std::function<void()>& turn = nullptr) {
  for (int tick = 0; tick < 20000; ++tick) {
    if (turn) turn();
    reader.pumpStatus();
    if (done()) return true;
    if (!turn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The messages of a file played from disk to its end.
inline std::vector<Message> playedToTheEnd(const std::string& path) {
  RecordingStream stream;
  ProgressiveMediaReader reader(stream);
  reader.startPlay(path);
  EXPECT_TRUE(pumpUntil(reader, [&] { return stream.raised("NetStream.Play.Stop"); }));
  return stream.messages();
}

}  // namespace coreplayer::readertest
