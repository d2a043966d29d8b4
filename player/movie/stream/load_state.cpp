// MovieLoad's check after every delivery: a seek that waited for data, the scan for debug tags and the
// debug-information request, the "nosniff" refusal of a root movie, the first frame of the root movie (which
// starts the player) and the legacy "load" event of other movies.
#include "player/movie/stream/load_state.h"

#include <algorithm>

#include "player/movie/swf/swf_bit_parser.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagDebugId = 63;
constexpr int32_t kTagEnableDebugger2 = 64;
constexpr uint32_t kClipEventLoad = 1;
constexpr uint32_t kActionScript3Flag = 0x08;

bool allBytesArrived(const ScriptPlayer* m) {
  return m->totalLength >= 0 && m->bytesLoaded >= m->totalLength;
}

}  // namespace

int32_t LoadHost::seekFrame(ScriptPlayer* movie, int32_t frame) {
  return movie->seekFrame(frame, false);
}

void LoadHost::gotoFrameAndStop(ScriptPlayer* movie, int32_t frame) {
  movie->gotoFrameAndStop(frame);
}

std::string debugInfoUrl(const std::string& url) {
  size_t query = url.find('?');
  size_t end = query == std::string::npos ? url.size() : query;
  std::string out = url;
  if (end >= 4 && url.compare(end - 4, 4, ".swf") == 0) {
    out[end - 1] = 'd';
    return out;
  }
  out.insert(end, ".swd");
  return out;
}

void MovieLoad::updateLoadState() {
  ScriptPlayer* m = movie_;
  MovieHost* player = m->player;
  if (!player) return;
  if (m->flags & ScriptThread::kSeekWaits) {
    m->flags = static_cast<uint16_t>(m->flags & ~ScriptThread::kSeekWaits);
    if (!m->playing()) host_->gotoFrameAndStop(m, m->pendingFrame);
  }
  if (m->bufferData() && m->bytesLoaded > 0) {
    scanDebugTags();
    if (debugScanPending_ || host_->debuggerHolds(m)) return;
  }
  bool rootBeforeFirst = m->isRoot() && !host_->firstFrameShown();
  if (rootBeforeFirst && violatesNosniff()) {
    player->abortPlayer(1);
    return;
  }
  bool assetPath = host_->isAssetPathLoad(m);
  if (rootBeforeFirst || (m->requestFlags & 0x08) || assetPath) {
    bool ready = false;
    if (m->sniffArmed) {
      ready = false;
    } else if (!m->decompressor) {
      ready = host_->seekFrame(m, 0) == 0 || allBytesArrived(m);
    } else if (m->lastLoadedFrame >= 0 || allBytesArrived(m)) {
      host_->seekFrame(m, 0);
      ready = true;
    }
    if (player->isAborting()) return;
    if (!ready || assetPath) {
      host_->resizeView(m);
      return;
    }
    host_->showFirstFrame(m);
    return;
  }
  if ((m->flags & ScriptThread::kNoLoadEvent) || loadEventDone_) return;
  if (m->lastLoadedFrame < 0 && !allBytesArrived(m)) return;
  loadEventDone_ = true;
  player->dispatchClipEvent(m, kClipEventLoad);
  if (m->streamState == kStreamHealthy && m->frameHeaderRead)
    host_->setTextFieldImageSize(m, (m->frameRect.xmax - m->frameRect.xmin) / 20,
                                 (m->frameRect.ymax - m->frameRect.ymin) / 20);
}

void MovieLoad::updateAfterHold(ScriptPlayer* movie, LoadHost* host) {
  const int32_t kind = movie->contentKind;
  const bool dataTarget = movie->dataTarget;
  MovieLoad load(movie, host);
  movie->contentKind = kind;
  movie->dataTarget = dataTarget;
  load.debugScanPending_ = false;
  load.updateLoadState();
}

void MovieLoad::scanDebugTags() {
  ScriptPlayer* m = movie_;
  const uint8_t* bytes = m->bufferData();
  if (!debugScanPending_ || !bytes) return;
  int64_t total = m->totalLength < 0 ? m->bytesLoaded : m->totalLength;
  int64_t present = std::min<int64_t>(total, m->bytesLoaded);
  if (!hasSwfSignature(bytes, present) && !(total >= 3 && hasTextSignature(bytes, present))) {
    debugScanPending_ = false;
    return;
  }
  if (!m->frameHeaderRead) return;
  SwfBitParser p;
  int32_t start = debugScanPosition_ ? debugScanPosition_ : static_cast<int32_t>(m->firstTagPosition);
  p.attachShared(m->buffer(), start, -1);
  for (;;) {
    int32_t code = p.readTagHeader(m->bytesLoaded, nullptr);
    if (code == -1) break;
    if (code == -2) {
      if (m->player) m->player->abortPlayer(1);
      return;
    }
    debugScanPosition_ = p.end;
    p.position = p.end;
    if (code == kTagShowFrame) {
      debugScanPending_ = false;
      return;
    }
    if (code == kTagDebugId || code == kTagEnableDebugger2) {
      debugScanPending_ = false;
      int32_t own = (m->fileAttributes & kActionScript3Flag) ? 1 : 0;
      int32_t kind = host_->debuggerKind();
      if (kind == 2) {
        host_->setDebuggerKind(own);
        requestDebugInfo();
      } else if (kind == own) {
        requestDebugInfo();
      }
      return;
    }
  }
}

void MovieLoad::requestDebugInfo() {
  ScriptPlayer* m = movie_;
  // Script VM movies carry their debug information inside; only legacy movies ask for the side file.
  if (m->fileAttributes & kActionScript3Flag) return;
  debugTagTime_ = host_->currentTimeMillis();
  if (host_->isSettingsManagerPage(m->url) || m->url.rfind("res://RESOURCE_ID_", 0) == 0) return;
  host_->queueDebugInfoRequest(m, debugInfoUrl(m->url));
}

}  // namespace coreplayer
