#include "media/video/stream/stream_reader_face.h"

#include <algorithm>

#include "media/video/stream/net_stream_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/local_file_load.h"
#include "player/core/player/url_access.h"

namespace coreplayer {

bool StreamReaderFace::raiseStatus(const char* code, const char* level, const std::string& description) {
  core_.raiseStatus(code, level, description);
  // The stream keeps its reader through its handlers; only close lets it go.
  return true;
}

void StreamReaderFace::putMessage(std::unique_ptr<RtmpMessage> message) {
  core_.receiveBuffered(std::move(message), true);
}

int32_t StreamReaderFace::bufferTime() {
  const uint32_t b = core_.playbackBuffer.bufferTime();
  return b == 0 ? 0 : int32_t(std::max(b, core_.localMinBufferTime));
}

int32_t StreamReaderFace::bufferedTime() {
  return int32_t(core_.playbackBuffer.lockedBufferLength(true));
}

bool StreamReaderFace::drained() {
  // The media: script data tags wait for the stream's dispatcher, which is not the reader's business.
  host::CriticalSectionLock hold(core_.playbackBuffer.lock);
  return core_.playbackBuffer.empty(PlaybackBuffer::kAudio) &&
         core_.playbackBuffer.empty(PlaybackBuffer::kVideo);
}

bool StreamReaderFace::draining() {
  host::CriticalSectionLock hold(core_.playbackBuffer.lock);
  return !core_.playbackBuffer.buffering;
}

void StreamReaderFace::flush() {
  // What is buffered plays out: the buffer counts as full.
  host::CriticalSectionLock hold(core_.playbackBuffer.lock);
  if (!core_.playbackBuffer.buffering) return;
  core_.playbackBuffer.buffering = false;
  core_.playbackBuffer.fullTime = core_.now();
}

void StreamReaderFace::markInputEnded() {
  core_.markEndOfStream();
}

void StreamReaderFace::restartFromBeginning() {
  core_.playbackBuffer.reset(false, false);
  core_.requestResync(-1);
}

void StreamReaderFace::pipelineInputReady() {
  core_.wakeFeeder();
}

bool StreamReaderFace::active() {
  return core_.state.load() == NetStreamCore::kPlaying;
}

int32_t StreamReaderFace::contentVersion() {
  return core_.contentVersion();
}

bool StreamReaderFace::localFilePath(const std::string& url, std::string* path) {
  return localFileOfUrl(resolveRequestUrl(url, ""), core_.player()->applicationRootPath, path);
}

host::CTFileManager* StreamReaderFace::fileManager() {
  return core_.player()->fileManager();
}

void StreamReaderFace::close() {
  core_.closeMarked.store(true);
}

}  // namespace coreplayer
