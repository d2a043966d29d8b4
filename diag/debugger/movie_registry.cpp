// The player debugger's bookkeeping of movies: the movies whose debug information was registered, the movie
// index list every message refers to, the movies whose debug-information file is still loading, and the
// reports and replies about movies and their scripts. Movies are held by their counted handles: a movie that
// is destroyed leaves its handle with no movie, so nothing here ever reaches a freed movie.
#include <algorithm>

#include "diag/debugger/debug_info_file.h"
#include "diag/debugger/debug_info_load.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"

namespace diag {

namespace {

using coreplayer::ScriptPlayer;
using coreplayer::ScriptPlayerHandle;

ScriptPlayerHandle* retainHandle(ScriptPlayer* movie) {
  return movie ? movie->getHandle()->retain() : nullptr;
}

void releaseHandle(ScriptPlayerHandle*& handle) {
  ScriptPlayerHandle::release(handle);
  handle = nullptr;
}

// The host, port and path of a URL as "scheme://host[:port]/path"; port -1 when it names none.
struct UrlParts {
  std::string host;
  std::string path;
  uint32_t port = 0xFFFFFFFFu;
};

UrlParts splitUrl(const std::string& url) {
  UrlParts parts;
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) {
    parts.path = url;
    return parts;
  }
  size_t start = scheme + 3;
  size_t slash = url.find('/', start);
  std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  parts.path = slash == std::string::npos ? std::string() : url.substr(slash);
  size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    std::string digits = authority.substr(colon + 1);
    authority.resize(colon);
    if (!digits.empty() && digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), ::isdigit))
      parts.port = static_cast<uint32_t>(std::stoul(digits));
  }
  parts.host = authority;
  return parts;
}

int32_t movieDataLength(const ScriptPlayer* movie) {
  const coreplayer::SwfDataRef* data = movie->buffer();
  return data && data->data && data->length > 0 ? data->length : 0;
}

}  // namespace

ScriptPlayer* PlayerDebugger::RegisteredMovie::movie() const {
  return handle ? handle->movie : nullptr;
}

PlayerDebugger::RegisteredMovie* PlayerDebugger::registered(ScriptPlayer* movie) {
  if (!movie) return nullptr;
  for (RegisteredMovie& entry : movies_)
    if (entry.movie() == movie) return &entry;
  return nullptr;
}

const PlayerDebugger::RegisteredMovie* PlayerDebugger::registered(ScriptPlayer* movie) const {
  return const_cast<PlayerDebugger*>(this)->registered(movie);
}

bool PlayerDebugger::isRegistered(ScriptPlayer* movie) const {
  return registered(movie) != nullptr;
}

uint16_t PlayerDebugger::movieIndex(ScriptPlayer* movie) const {
  for (size_t i = 0; movie && i < movieList_.size() && i < 0xFFFF; ++i)
    if (movieList_[i] && movieList_[i]->movie == movie) return static_cast<uint16_t>(i);
  return 0xFFFF;
}

ScriptPlayer* PlayerDebugger::movieAt(uint32_t index) const {
  return index < movieList_.size() && movieList_[index] ? movieList_[index]->movie : nullptr;
}

void PlayerDebugger::addToMovieList(ScriptPlayer* movie) {
  if (movieIndex(movie) != 0xFFFF || movieList_.size() >= 0xFFFF) return;
  movieList_.push_back(retainHandle(movie));
}

bool PlayerDebugger::everyRegisteredMovieComplete() const {
  return std::all_of(movies_.begin(), movies_.end(), [](const RegisteredMovie& entry) {
    ScriptPlayer* movie = entry.movie();
    return !movie || movie->loadedCompletely;
  });
}

PlayerDebugger::RegisteredMovie& PlayerDebugger::ensureRegistered(ScriptPlayer* movie) {
  if (RegisteredMovie* entry = registered(movie)) return *entry;
  movies_.push_back({});
  movies_.back().handle = retainHandle(movie);
  return movies_.back();
}

void PlayerDebugger::vmScriptsLoaded(ScriptPlayer* movie, const std::vector<int32_t>& numbers) {
  if (!movie || numbers.empty()) return;
  if (!isRegistered(movie)) {
    ensureRegistered(movie).scripts = numbers;
    registerDebugInfo({}, movie);
    return;
  }
  RegisteredMovie& entry = ensureRegistered(movie);
  entry.scripts.insert(entry.scripts.end(), numbers.begin(), numbers.end());
  if (!isConnected()) return;
  // The tool gets a stop before the new code runs, to set its breakpoints there.
  breakReason_ = kAwaitingMovie;
  if (player_) player_->requestBreak();
  const uint32_t index = movieIndex(movie);
  {
    OutgoingMessage count(out_, Report::ScriptCount);
    out_.appendU32(static_cast<uint32_t>(entry.scripts.size()));
    out_.appendU32(index);
  }
  for (int32_t number : numbers) reportScript(movie, number, index);
  flush();
}

bool PlayerDebugger::registerDebugInfo(std::span<const uint8_t> bytes, ScriptPlayer* movie) {
  if (!movie) return false;
  if (!bytes.empty() && !hasDebugInfoHeader(bytes)) return false;
  RegisteredMovie* entry = &ensureRegistered(movie);
  entry->debugInfo.assign(bytes.begin(), bytes.end());
  outOfSyncSent_ = false;
  DebugInfoContents contents = readDebugInfo(entry->debugInfo, movie, movie->debug, this);
  entry = registered(movie);  // the identifier's sync check may have sent, never registered
  entry->scripts.insert(entry->scripts.end(), contents.scripts.begin(), contents.scripts.end());
  entry->lineEntries += contents.lineEntries;
  addToMovieList(movie);
  if (isConnected()) {
    if (swfLoadMessages_ && !entry->infoSent) {
      writeSwfInfo(movieIndex(movie));
      entry->infoSent = true;
    }
    reportScripts(*entry);
    reportBreakpoints(*entry);
    writeEmptyReport(out_, Report::BreakpointsWanted);
    flush();
    checkInSync();
  }
  if (!connectFailed_) {
    // The tool gets the chance to set breakpoints before the movie runs.
    breakReason_ = kAwaitingMovie;
    if (player_) player_->requestBreak();
    if (!isConnected() && !connectAttempted_ && everyRegisteredMovieComplete() && agent_ &&
        agent_->hasPassword())
      connect(false);
  }
  return true;
}

void PlayerDebugger::awaitDebugInfo(ScriptPlayer* movie) {
  if (movie && !isAwaitingDebugInfo(movie)) awaiting_.push_back(retainHandle(movie));
}

bool PlayerDebugger::isAwaitingDebugInfo(ScriptPlayer* movie) const {
  return movie && std::any_of(awaiting_.begin(), awaiting_.end(),
                              [movie](const ScriptPlayerHandle* h) { return h->movie == movie; });
}

void PlayerDebugger::debugInfoDone(ScriptPlayer* movie) {
  for (auto it = awaiting_.begin(); it != awaiting_.end(); ++it) {
    if ((*it)->movie != movie) continue;
    releaseHandle(*it);
    awaiting_.erase(it);
    // A movie whose load ended while it waited gets the state update its load held back; one still
    // loading gets it from its next bytes.
    if (movie->loadedCompletely && player_)
      coreplayer::MovieLoad::updateAfterHold(movie, player_->loadHost());
    return;
  }
}

void PlayerDebugger::movieLoaded(ScriptPlayer* movie) {
  if (!movie) return;
  if (isRegistered(movie) && !isConnected() && everyRegisteredMovieComplete()) {
    if (!agent_ || !agent_->hasPassword()) {
      if (player_) player_->clearBreak(false);
      return;
    }
    if (!movie->actionScript3) connect(false);
  }
  if (movie->contentKind == coreplayer::kContentMovie && movieIndex(movie) == 0xFFFF) {
    addToMovieList(movie);
    if (swfLoadMessages_ && isConnected()) {
      writeSwfInfo(movieIndex(movie));
      flush();
    }
  }
}

bool PlayerDebugger::movieUnloaded(ScriptPlayer* movie) {
  uint16_t index = movieIndex(movie);
  if (index == 0xFFFF) return false;
  releaseHandle(movieList_[index]);
  if (swfLoadMessages_ && isConnected()) {
    writeSwfInfo(index);
    flush();
  }
  return true;
}

void PlayerDebugger::movieRemoved(ScriptPlayer* movie) {
  // A movie being destroyed has already cut its handle loose: its entry is the one without a movie.
  for (auto it = movies_.begin(); it != movies_.end(); ++it) {
    if (it->movie() != movie && it->movie()) continue;
    if (isConnected()) {
      for (int32_t script : it->scripts)
        writeU32Report(out_, Report::ScriptRemoved, static_cast<uint32_t>(script));
      std::vector<int32_t> locations = movie->debug.listBreakpoints();
      if (!locations.empty()) {
        OutgoingMessage removed(out_, Report::BreakpointsRemoved);
        out_.appendU32(static_cast<uint32_t>(locations.size()));
        for (int32_t word : locations) out_.appendU32(static_cast<uint32_t>(word));
      }
      flush();
    }
    releaseHandle(it->handle);
    movies_.erase(it);
    break;
  }
  if (stopped_ && (stopped_->movie == movie || !stopped_->movie)) releaseHandle(stopped_);
}

void PlayerDebugger::dropMovieRecords(ScriptPlayer* movie) {
  if (movie)
    movieRemoved(movie);
  else
    resetMovies();
}

void PlayerDebugger::resetMovies() {
  if (knownObjects_) knownObjects_->clear();
  for (RegisteredMovie& entry : movies_) {
    if (ScriptPlayer* movie = entry.movie()) movie->debug.clear();
    releaseHandle(entry.handle);
  }
  movies_.clear();
  for (ScriptPlayerHandle*& handle : movieList_) releaseHandle(handle);
  movieList_.clear();
  for (ScriptPlayerHandle*& handle : awaiting_) releaseHandle(handle);
  awaiting_.clear();
  for (ScriptPlayerHandle*& handle : requested_) releaseHandle(handle);
  requested_.clear();
  releaseHandle(stopped_);
}

void PlayerDebugger::reportScripts(const RegisteredMovie& entry) {
  ScriptPlayer* movie = entry.movie();
  if (!movie || entry.scripts.empty()) return;
  uint32_t index = movieIndex(movie);
  {
    OutgoingMessage count(out_, Report::ScriptCount);
    out_.appendU32(static_cast<uint32_t>(entry.scripts.size()));
    out_.appendU32(index);
  }
  for (int32_t number : entry.scripts) reportScript(movie, number, index);
}

void PlayerDebugger::reportScript(ScriptPlayer* movie, int32_t number, uint32_t index) {
  const coreplayer::DebugFileRecord* file = movie->debug.findDebugFile(number);
  if (!file) return;
  OutgoingMessage script(out_, Report::Script);
  out_.appendU32(static_cast<uint32_t>(file->number));
  out_.appendU32(static_cast<uint32_t>(file->value));
  out_.appendString(file->name);
  out_.appendString(file->text);
  out_.appendU32(index);
}

void PlayerDebugger::reportBreakpoints(const RegisteredMovie& entry) {
  ScriptPlayer* movie = entry.movie();
  if (!movie || !isConnected()) return;
  std::vector<int32_t> keys = movie->debug.listBreakpoints();
  std::vector<uint32_t> words(keys.begin(), keys.end());
  writeBreakpointsSet(out_, words, wideLines_);
}

bool PlayerDebugger::checkInSync() {
  bool inSync = std::all_of(movies_.begin(), movies_.end(), [](const RegisteredMovie& entry) {
    ScriptPlayer* movie = entry.movie();
    return !movie || movie->debug.debugIdsMatch(movie->debugId);
  });
  if (inSync) return true;
  if (!outOfSyncSent_ && isConnected()) {
    outOfSyncSent_ = true;
    writeEmptyReport(out_, Report::OutOfSync);
    flush();
  }
  return false;
}

void PlayerDebugger::writeSwfInfoEntry(uint32_t index) {
  out_.appendU32(index);
  ScriptPlayer* movie = movieAt(index);
  out_.appendU64(movie && agent_ ? agent_->objectId(movie) : 0);
  if (!movie) return;
  const RegisteredMovie* entry = registered(movie);
  out_.appendU8(!entry || entry->debugInfo.empty() ? 1 : 0);
  out_.appendU8(movie->actionScript3 ? 1 : 0);
  out_.appendU16(0);
  out_.appendU32(static_cast<uint32_t>(movieDataLength(movie)));
  out_.appendU32(entry ? static_cast<uint32_t>(entry->debugInfo.size()) : 0);
  out_.appendU32(entry ? static_cast<uint32_t>(entry->scripts.size()) : 0);
  out_.appendU32(entry ? static_cast<uint32_t>(entry->lineEntries) : 0);
  out_.appendU32(static_cast<uint32_t>(movie->debug.breakpointOffsetCount()));
  UrlParts url = splitUrl(movie->url);
  out_.appendU32(url.port);
  out_.appendString(url.path);
  out_.appendString(movie->url);
  out_.appendString(url.host);
  // This player keeps no 64-bit-keyed table of a movie for the tool.
  out_.appendU32(0);
}

void PlayerDebugger::writeSwfInfo(uint16_t index) {
  OutgoingMessage info(out_, Report::SwfInfo);
  if (index == 0xFFFF) {
    out_.appendU16(static_cast<uint16_t>(movieList_.size()));
    for (uint32_t i = 0; i < movieList_.size(); ++i) writeSwfInfoEntry(i);
  } else {
    out_.appendU16(1);
    writeSwfInfoEntry(index);
  }
}

void PlayerDebugger::writeSwfBytes(uint16_t index) {
  OutgoingMessage reply(out_, Report::Swf);
  ScriptPlayer* movie = movieAt(index);
  if (int32_t length = movie ? movieDataLength(movie) : 0)
    out_.appendBytes(movie->bufferData(), static_cast<size_t>(length));
}

void PlayerDebugger::writeSwdBytes(uint16_t index) {
  OutgoingMessage reply(out_, Report::Swd);
  const RegisteredMovie* entry = registered(movieAt(index));
  if (entry && !entry->debugInfo.empty()) out_.appendBytes(entry->debugInfo.data(), entry->debugInfo.size());
}

void PlayerDebugger::writeFunctionNames(uint32_t scriptId, int32_t line) {
  // Method names come from the script machine's debug records; legacy scripts list none.
  (void)line;
  OutgoingMessage reply(out_, Report::FunctionNames);
  out_.appendU32(scriptId);
  out_.appendU32(0);
}

void PlayerDebugger::requestMissingDebugInfo() {
  if (!player_) return;
  // The levels above the root and the layers: the player's movies, each once.
  std::vector<ScriptPlayer*> movies;
  for (ScriptPlayer* m = player_->rootMovie(); m; m = m->nextLevel.get()) movies.push_back(m);
  for (ScriptPlayer* m = player_->layerMovies; m; m = m->nextLevel.get()) movies.push_back(m);
  coreplayer::LoadHost* host = player_->loadHost();
  for (ScriptPlayer* m : movies) {
    // Script machine movies carry their debug information inside; a movie without a URL has no file beside
    // it.
    if (m->actionScript3 || m->url.empty() || m->url.rfind("res://RESOURCE_ID_", 0) == 0) continue;
    if (host && host->isSettingsManagerPage(m->url)) continue;
    requestDebugInfo(m, coreplayer::debugInfoUrl(m->url));
  }
}

void PlayerDebugger::requestDebugInfo(ScriptPlayer* movie, const std::string& url) {
  // Each movie's file is asked for once: one that failed to load is not fetched again on connecting.
  if (!player_ || !movie || isAwaitingDebugInfo(movie) || isRegistered(movie)) return;
  for (const ScriptPlayerHandle* h : requested_)
    if (h->movie == movie) return;
  // Movies that are gone leave the list.
  std::erase_if(requested_, [](ScriptPlayerHandle*& h) {
    if (h->movie) return false;
    releaseHandle(h);
    return true;
  });
  requested_.push_back(retainHandle(movie));
  DebugInfoLoad::start(player_, this, alive_, movie, url);
}

}  // namespace diag
