// A stream for the progressive media reader whose playback buffer takes whatever comes and is drained at
// once: no StageVideo, no local files, no file layer (downloads are held in memory). The reader's tests, its
// fuzz target and its benchmark derive from it and keep what they need. Header-only.
#pragma once

#include <memory>
#include <string>

#include "media/video/file/progressive_media_reader.h"

namespace tarro::testing {

class ReaderStreamSink : public coreplayer::ProgressiveReaderStream {
 public:
  explicit ReaderStreamSink(int32_t version = 11) : version_(version) {}

  bool raiseStatus(const char*, const char*, const std::string&) override { return true; }
  void putMessage(std::unique_ptr<coreplayer::RtmpMessage>) override {}
  int32_t bufferTime() override { return 1000; }
  int32_t bufferedTime() override { return 0; }
  bool drained() override { return true; }
  bool draining() override { return false; }
  void flush() override {}
  void markInputEnded() override {}
  void restartFromBeginning() override {}
  void pipelineInputReady() override {}
  bool active() override { return true; }
  bool stageVideoShows() override { return false; }
  void startPlatformPlayback(const std::string&) override {}
  int32_t contentVersion() override { return version_; }
  bool hasScriptObject() override { return false; }
  bool localFilePath(const std::string&, std::string*) override { return false; }
  host::CTFileManager* fileManager() override { return nullptr; }
  void close() override {}

 protected:
  int32_t version_;
};

}  // namespace tarro::testing
