#include "player/movie/timeline/movie_debug_tables.h"

#include <algorithm>
#include <cstring>

#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

bool allZero(const uint8_t id[16]) {
  return std::all_of(id, id + 16, [](uint8_t b) { return b == 0; });
}

// Floor: the last entry whose key is not above k. Ceiling: the first whose key is not below k.
template <typename Map>
typename Map::const_iterator floorOf(const Map& m, int32_t k) {
  auto it = m.upper_bound(k);
  return it == m.begin() ? m.end() : std::prev(it);
}

}  // namespace

void MovieDebugTables::clear() {
  files_.clear();
  breakpointOffsets_.clear();
  lineOffsets_.clear();
  breakpointLines_.clear();
  functions_.clear();
  lines_.clear();
  fileNumbers_.clear();
  vmFileNumbers_.clear();
  vmFiles_.clear();
  stepDepth = savedStepDepth = 0;
  std::memset(debugInfoId_, 0, sizeof debugInfoId_);
}

int32_t MovieDebugTables::debugFileNumber(MovieDebugAgent* agent, int32_t fileId) {
  auto it = fileNumbers_.find(fileId);
  if (it != fileNumbers_.end()) return it->second;
  int32_t number = agent ? agent->nextFileNumber() : int32_t(fileNumbers_.size()) + 1;
  fileNumbers_.emplace(fileId, number);
  return number;
}

int32_t MovieDebugTables::vmFileNumber(MovieDebugAgent* agent, const void* source, bool* created) {
  auto it = vmFileNumbers_.find(source);
  *created = it == vmFileNumbers_.end();
  if (!*created) return it->second;
  int32_t number = agent ? agent->nextFileNumber() : int32_t(vmFileNumbers_.size()) + 1;
  vmFileNumbers_.emplace(source, number);
  vmFiles_.emplace(number, source);
  return number;
}

const void* MovieDebugTables::vmFileSource(int32_t number) const {
  auto it = vmFiles_.find(number);
  return it == vmFiles_.end() ? nullptr : it->second;
}

void MovieDebugTables::addDebugFile(DebugFileRecord record) {
  int32_t number = record.number;
  files_.try_emplace(number, std::move(record));
}

const DebugFileRecord* MovieDebugTables::findDebugFile(int32_t number) const {
  auto it = files_.find(number);
  return it == files_.end() ? nullptr : &it->second;
}

void MovieDebugTables::addDebugLine(int32_t fileId, int32_t line, int32_t offset) {
  int32_t key = lineKey(fileId, line);
  lineOffsets_[key].insert(offset);
  lines_[offset] = key;
}

void MovieDebugTables::addDebugFunction(int32_t offset, DebugFunctionRecord record) {
  functions_[offset] = std::move(record);
}

const DebugFunctionRecord* MovieDebugTables::findDebugFunction(int32_t offset) const {
  auto it = floorOf(functions_, offset);
  return it == functions_.end() ? nullptr : &it->second;
}

int32_t MovieDebugTables::lineOffsetNear(int32_t offset, bool ceiling, int32_t* index) const {
  auto it = ceiling ? lines_.lower_bound(offset) : floorOf(lines_, offset);
  if (it == lines_.end()) return -1;
  if (index) *index = int32_t(std::distance(lines_.begin(), it));
  return it->first;
}

int32_t MovieDebugTables::lineKeyAt(int32_t offset) const {
  auto it = floorOf(lines_, offset);
  return it == lines_.end() ? 0 : it->second;
}

bool MovieDebugTables::setBreakpoint(ScriptPlayer* movie, MovieDebugAgent* agent, int32_t key, int32_t a,
                                     int32_t b) {
  if (movie && movie->actionScript3) return agent && agent->setVmBreakpoint(movie, key, a, b);
  auto it = lineOffsets_.find(key);
  if (it == lineOffsets_.end()) return false;
  breakpointOffsets_.insert(it->second.begin(), it->second.end());
  breakpointLines_.insert(key);
  return true;
}

void MovieDebugTables::clearBreakpoint(ScriptPlayer* movie, MovieDebugAgent* agent, int32_t key, int32_t a,
                                       int32_t b) {
  if (movie && movie->actionScript3) {
    if (agent) agent->clearVmBreakpoint(movie, key, a, b);
    return;
  }
  auto it = lineOffsets_.find(key);
  if (it != lineOffsets_.end())
    for (int32_t offset : it->second) breakpointOffsets_.erase(offset);
  breakpointLines_.erase(key);
}

void MovieDebugTables::clearAllBreakpoints() {
  breakpointOffsets_.clear();
  breakpointLines_.clear();
}

std::vector<int32_t> MovieDebugTables::listBreakpoints() const {
  std::vector<int32_t> keys(breakpointLines_.begin(), breakpointLines_.end());
  std::sort(keys.begin(), keys.end());
  return keys;
}

void MovieDebugTables::setDebugInfoId(ScriptPlayer* movie, MovieDebugAgent* agent, const uint8_t id[16]) {
  std::memcpy(debugInfoId_, id, sizeof debugInfoId_);
  if (agent) agent->debugInfoIdArrived(movie);
}

bool MovieDebugTables::debugIdsMatch(const uint8_t movieId[16]) const {
  if (allZero(movieId) || allZero(debugInfoId_)) return true;
  return std::memcmp(movieId, debugInfoId_, sizeof debugInfoId_) == 0;
}

bool MovieDebugTables::debuggerShouldBreak(ScriptPlayer* movie, MovieDebugAgent* agent, int32_t offset,
                                           int32_t callDepth, const DebugFrameView* frames,
                                           int32_t currentActionOffset) {
  if (!agent || (movie && movie->player && movie->player->debuggerEnablingKind() == 1)) return false;
  if (breakpointOffsets_.count(offset)) {
    agent->setStopReason(1);
  } else {
    if (stepDepth >= 1 ? callDepth > stepDepth : !agent->stepping()) return false;
    int32_t mode = agent->stepMode();
    if (mode == 3) {
      // Run to the current line: its start, or the first line start before any line.
      if (lineOffsetNear(offset, false) < 0 && lines_.empty()) return false;
    } else {
      if (lineOffsetNear(offset, true) != offset) return false;
      if (mode == 0) agent->setStopReason(5);
    }
  }
  int32_t key = lineKeyAt(offset);
  savedStepDepth = stepDepth;
  stepDepth = callDepth;
  int64_t total = 0;
  std::vector<DebugStackRecord> list = frameList(frames, currentActionOffset, &total);
  if (!list.empty()) list.front().lineKey = key;
  // The chain is the tool's to read while the stop lasts, however the wait ends.
  struct StopFrames {
    MovieDebugAgent* agent;
    ~StopFrames() { agent->setStopFrames(nullptr, -1); }
  } held{agent};
  agent->setStopFrames(frames, currentActionOffset);
  agent->reportStop(movie, key, list.empty() ? -1 : list.front().objectId, callStackText(frames), list,
                    total);
  return true;
}

void MovieDebugTables::setStepMode(MovieDebugAgent* agent, int32_t command) {
  switch (command) {
    case 1:  // step out
      if (stepDepth > 1) stepDepth--;
      break;
    case 2:  // step into
      if (stepDepth == 0) stepDepth = 1;
      break;
    case 4:
      stepDepth = savedStepDepth;
      break;
    default:  // 0, 3
      stepDepth = 0;
      break;
  }
  if (!agent) return;
  agent->setStopReason(0);
  if (command != 3 && command != 4) agent->setStepping(true);
}

namespace {

// "Class::name(arguments)" of a named script function; false for other frames.
bool frameText(const DebugFrameView* f, std::string* out) {
  std::string name, className, arguments;
  if (!f->scriptFunction(&name, &className, &arguments) || name.empty()) return false;
  out->clear();
  if (!className.empty()) *out += className + "::";
  *out += name + "(" + arguments + ")";
  return true;
}

}  // namespace

std::string MovieDebugTables::callStackText(const DebugFrameView* frames) const {
  std::string text, line;
  for (const DebugFrameView* f = frames; f; f = f->outer())
    if (frameText(f, &line)) text += line + "\n";
  return text;
}

std::vector<DebugStackRecord> MovieDebugTables::frameList(const DebugFrameView* frames,
                                                          int32_t currentActionOffset,
                                                          int64_t* totalBytes) const {
  std::vector<DebugStackRecord> list;
  const DebugFrameView* outermost = nullptr;
  for (const DebugFrameView* f = frames; f; f = f->outer()) {
    outermost = f;
    int32_t offset = f->offset();
    if (f != frames && offset < 0) continue;
    if (offset < 0) offset = currentActionOffset;
    DebugStackRecord r;
    frameText(f, &r.text);
    r.lineKey = offset >= 0 ? lineKeyAt(offset) : 0;
    r.objectId = f->thisObjectId(offset >= 0 ? findDebugFunction(offset) : nullptr);
    list.push_back(std::move(r));
  }
  // A frame without an object takes the next outer frame's; the outermost falls back to "_root", then 1.
  int64_t outer = outermost ? outermost->rootObjectId() : -1;
  if (outer < 0) outer = 1;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->objectId < 0) it->objectId = outer;
    outer = it->objectId;
  }
  int64_t total = 0;
  for (const DebugStackRecord& r : list)
    total += int64_t(r.text.size()) + 1 + int64_t(sizeof r.lineKey) + int64_t(sizeof r.objectId);
  if (totalBytes) *totalBytes = total;
  return list;
}

}  // namespace coreplayer
