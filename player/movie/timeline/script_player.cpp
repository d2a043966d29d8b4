// The movie object apart from its byte stream: construction and teardown, the version rules (the header's
// version, or the version of the movie that contains this one), the frame size and the API index.
#include "player/movie/timeline/script_player.h"

#include <algorithm>

#include "player/movie/stream/movie_decompressor.h"

namespace coreplayer {

namespace {
// Containment chains are short; a cycle in a damaged display tree must not recurse forever.
constexpr int kMaxContainmentDepth = 64;
}  // namespace

ScriptPlayer::ScriptPlayer(MovieHost* host) : ClipActionThread(host) {
  attachToCorePlayer(host);
}

void ScriptPlayer::attachToCorePlayer(MovieHost* host) {
  player = host;
  setRootMovie(this, true);
}

ScriptPlayer::~ScriptPlayer() noexcept(false) {
  teardown();
}

bool ScriptPlayer::gcTrace(QZgc::GC* gc, size_t cursor) {
  nextLevel.trace(gc);
  loaderNode.trace(gc);
  loaderContext.trace(gc);
  securityContext.trace(gc);
  soundObject.trace(gc);
  return ScriptThread::gcTrace(gc, cursor);
}

void ScriptPlayer::releaseBuffer() {
  parser.attachShared(nullptr, 0, 0);
  SwfDataRef::release(movieBuffer);
  movieBuffer = nullptr;
}

void ScriptPlayer::resetStream() {
  ScriptThread::reset();
  MovieDecompressor::destroy(decompressor);
  decompressor = nullptr;
  releaseBuffer();
  freeDictionary();
  totalLength = -1;
  headerCount = 0;
  scanPosition = 0;
  fileAttributes = 0;
  headerProcessed = false;
  frameHeaderRead = false;
  lastLoadedFrame = -1;
  sniffArmed = sniffDecided = false;
  sniffCount = sniffPending = 0;
  memoryCategory = 0;
  memorySize = 0;
}

uint32_t ScriptPlayer::getSwfVersion() const {
  const ScriptPlayer* movie = this;
  for (int depth = 0; depth < kMaxContainmentDepth; depth++) {
    if (movie->swfVersion) return depth == 0 || movie->swfVersion >= 6 ? movie->swfVersion : 0;
    const ScriptPlayer* parent = movie->player ? movie->player->containingMovie(movie) : nullptr;
    if (!parent) return 44;
    movie = parent;
  }
  return 44;
}

bool ScriptPlayer::hasVersion8Ancestor() const {
  const ScriptPlayer* movie = this;
  for (int depth = 0; movie && depth < kMaxContainmentDepth; depth++) {
    if (movie->getSwfVersion() >= 8) return true;
    movie = movie->player ? movie->player->containingMovie(movie) : nullptr;
  }
  return false;
}

int32_t ScriptPlayer::apiIndexForSwfVersion(uint32_t version) {
  if (version < 10) return 0;
  if (version > 43) return 35;
  return static_cast<int32_t>(version) - 9;
}

bool ScriptPlayer::getFrameSizeInPixels(int32_t* width, int32_t* height) const {
  if (streamState != kStreamHealthy || !frameHeaderRead) return false;
  *width = static_cast<int32_t>((int64_t{frameRect.xmax} - frameRect.xmin) / 20);
  *height = static_cast<int32_t>((int64_t{frameRect.ymax} - frameRect.ymin) / 20);
  return true;
}

std::string urlForLog(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  // The user information of the authority ("scheme://user:password@host") is left out too.
  const size_t scheme = shown.find("://");
  if (scheme == std::string::npos) return shown;
  const size_t authority = scheme + 3;
  const size_t end = std::min(shown.find('/', authority), shown.size());
  const size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
  if (at != std::string::npos && at >= authority && at < end) shown.erase(authority, at + 1 - authority);
  return shown;
}

std::string urlQuery(const std::string& url) {
  size_t question = url.find('?');
  size_t hash = url.find('#');
  if (question == std::string::npos || (hash != std::string::npos && hash < question)) return {};
  size_t start = question + 1;
  return url.substr(start, hash == std::string::npos ? std::string::npos : hash - start);
}

}  // namespace coreplayer
