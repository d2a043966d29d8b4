// The stream as the progressive reader of a local file or a download sees it: the reader's messages go into
// the playback buffer, its status events to the stream, its end to the buffer's end of stream; local file
// URLs are resolved by the player's URL rules and read through the player's file manager.
#pragma once

#include <atomic>
#include <string>

#include "media/video/file/progressive_media_reader.h"

namespace coreplayer {

class NetStreamCore;

class StreamReaderFace final : public ProgressiveReaderStream {
 public:
  explicit StreamReaderFace(NetStreamCore& core) : core_(core) {}

  bool raiseStatus(const char* code, const char* level, const std::string& description) override;
  void putMessage(std::unique_ptr<RtmpMessage> message) override;
  int32_t bufferTime() override;
  int32_t bufferedTime() override;
  bool drained() override;
  bool draining() override;
  void flush() override;
  void markInputEnded() override;
  void restartFromBeginning() override;
  void pipelineInputReady() override;
  bool active() override;
  // There is no StageVideo or platform playback here.
  bool stageVideoShows() override { return false; }
  void startPlatformPlayback(const std::string&) override {}
  int32_t contentVersion() override;
  bool hasScriptObject() override { return false; }
  bool localFilePath(const std::string& url, std::string* path) override;
  host::CTFileManager* fileManager() override;
  // A failed write: the service pass closes the stream.
  void close() override;

 private:
  NetStreamCore& core_;
};

}  // namespace coreplayer
