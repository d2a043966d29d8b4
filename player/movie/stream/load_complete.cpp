// MovieLoad::streamDone: the end of a load. A movie gets its last load events, the Loader its completion or
// error, the player its notice; a legacy data load decodes its text and hands it to its target.
#include <string>
#include <vector>

#include "platform/host/threads/optional_lock.h"
#include "player/core/util/utf16.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/movie_decompressor.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr uint32_t kClipEventLoad = 1;

// UTF-16 text after its mark, up to its first zero unit, as UTF-8.
std::string utf16Text(const uint8_t* bytes, int64_t length, bool bigEndian) {
  std::vector<char16_t> units;
  units.reserve(static_cast<size_t>(length / 2));
  for (int64_t i = 0; i + 1 < length; i += 2) {
    char16_t u = bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                           : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
    if (u == 0) break;
    units.push_back(u);
  }
  int32_t count = static_cast<int32_t>(units.size());
  int32_t size = utf16ToUtf8Into(units.data(), count, nullptr, 0);
  std::string out(static_cast<size_t>(size) + 1, '\0');
  utf16ToUtf8Into(units.data(), count, out.data(), size + 1);
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace

std::string MovieLoad::decodeLoadedText(bool forVariables) {
  const uint8_t* b = movie_->bufferData();
  int64_t n = b ? movie_->bytesLoaded : 0;
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16Text(b + 2, n - 2, true);
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16Text(b + 2, n - 2, false);
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
    return std::string(reinterpret_cast<const char*>(b) + 3, static_cast<size_t>(n - 3));
  std::string text(reinterpret_cast<const char*>(b ? b : reinterpret_cast<const uint8_t*>("")),
                   static_cast<size_t>(n));
  if (std::optional<std::string> converted = host_->convertFromCodePage(text, forVariables))
    return *converted;
  return text;
}

void MovieLoad::streamDone(bool success, uint32_t version) {
  ScriptPlayer* m = movie_;
  MovieHost* player = m->player;
  bool stopping = host_->isShuttingDown() || (player && player->isAborting());
  if (holdMode_ != 0 && success && !stopping) {
    completionPending_ = true;
    return;
  }
  if (m->contentKind == kContentStreamSound && success) {
    static constexpr uint8_t kShowFrame[2] = {0x40, 0x00};
    m->pushStreamData(kShowFrame, 2, nullptr, true);
  }
  MovieDecompressor::destroy(m->decompressor);
  m->decompressor = nullptr;
  if (m->sniffArmed) {
    // Text served as a compressed movie: nothing of it runs.
    if (player) player->abortPlayer(1);
    return;
  }
  if (target_ == LegacyTarget::kObject) {
    std::string text;
    bool has = success && m->bufferData() && m->bytesLoaded > 0;
    if (has) {
      if (version < 6)
        text.assign(reinterpret_cast<const char*>(m->bufferData()), static_cast<size_t>(m->bytesLoaded));
      else
        text = decodeLoadedText(false);
    }
    if (!stopping) host_->deliverOnData(m, has ? &text : nullptr);
    finished_ = true;
    return;
  }
  if (target_ == LegacyTarget::kVariables) {
    if (success) {
      std::string text;
      if (version >= 6)
        text = decodeLoadedText(true);
      else if (m->bufferData())
        text.assign(reinterpret_cast<const char*>(m->bufferData()), static_cast<size_t>(m->bytesLoaded));
      host_->applyVariables(m, text, version >= 6);
    }
    finished_ = true;
    return;
  }
  if (success && host_->playsToEndOnCompletion(m))
    host_->playToEnd(m);
  else if (success && player)
    player->dispatchClipEvent(m, kClipEventData);
  if (!stopping) host_->callOnLoad(m, success);
  if (success) {
    if (!loadEventDone_ && !(m->flags & ScriptThread::kNoLoadEvent) && player) {
      loadEventDone_ = true;
      player->dispatchClipEvent(m, kClipEventLoad);
    }
    loadedCompletely_ = true;
    {
      host::OptionalCriticalSectionLock guard(m->soundReaders());
      m->loadedCompletely = true;
    }
    host_->debuggerMovieComplete(m);
  }
  if (host_->hasLoader(m) && !stopping) {
    if (success) {
      host_->loaderComplete(m);
      ScriptPlayer* root = player ? player->rootMovie() : nullptr;
      uint32_t rootVersion = root ? root->getSwfVersion() : m->getSwfVersion();
      if (m->contentKind == 0 || (rootVersion >= 13 && !m->headerProcessed))
        host_->loaderError(m, kErrorUnknownType, m->url);
    } else {
      host_->loaderError(m, responseStarted_ ? kErrorLoadNeverCompleted : kErrorUrlNotFound, m->url);
    }
  }
  if (m->isRoot() && !stopping) host_->rootContentLoaded(m, success);
  if ((m->fileAttributes & 0x08) && !host_->hasLoader(m) && !stopping) host_->loaderInfoDone(m, success);
}

}  // namespace coreplayer
