// The player's services to the first engine's natives: the trace output, the level path of a movie-clip
// load, the legacy events told to the global object's listeners, and the player side of a break request.
// No player debugger exists here, so a break is only a flag: the wait for the debugger returns at once and
// the check after a script call has nothing to send.
#include <algorithm>
#include <cstring>

#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/level_names.h"
#include "player/core/player/core_player.h"
#include "player/core/player/movie_clip_object.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

void CorePlayer::legacyTrace(const char* text) {
  const char* line = text ? text : "";
  // writeLog ends the line.
  writeLog(line);
  if (telemetry_) telemetry_->writeString(".trace", line);
  if (debugger) debugger->reportTrace(line);
}

bool CorePlayer::resolveLevelPath(std::string* path, ScriptThread* clip, uint32_t* flags) {
  if (!flags) return true;
  // The path names a clip relative to the calling clip: the named clip's own path is the target, not its
  // movie's.
  ScriptThread* resolved = nullptr;
  if (!path->empty() && clip) {
    ScriptObject* from = legacyBridge_->host().movieObject(clip);
    ScriptObject* clip =
        from ? legacyBridge_->resolveTarget(from, path->c_str(), 0, currentSecurityContext) : nullptr;
    SObject* node =
        clip && legacyBridge_->canAccessScriptObject(clip, 0) ? clip->getDisplayObject() : nullptr;
    ScriptThread* t = node ? node->timeline() : nullptr;
    if (t && t->displayNode == node) resolved = t;
  }
  const bool cs = legacyHost_->isCaseSensitive();
  const bool levelName = path->size() > 6 && parseLevelName(path->c_str(), false, cs) >= 0;
  if (levelName) {
    *flags &= ~uint32_t{0x40};
    return true;
  }
  if (*path == "/") {
    *flags &= ~uint32_t{0x40};
    ScriptPlayer* level = resolved ? resolved->rootMovie.get() : nullptr;
    *path = level && level->levelNumber > 0 ? getTargetPath(level, '/', 0) : "_level0";
    return true;
  }
  if (!resolved) return false;
  *path = getTargetPath(resolved, '/', 0);
  if (*path == "/") *path = "_level0";
  if (path->rfind("_level", 0) == 0) *flags &= ~uint32_t{0x40};
  return true;
}

void CorePlayer::broadcastLegacyEvent(const char* object, const char* event, int argc, SObject* const* args,
                                      DisplayListPart*) {
  if (!legacyBridge_ || !getGlobalObject(false)) return;
  constexpr int kMaxArguments = 4;
  ScriptAtom values[kMaxArguments];
  const int count = std::clamp(argc, 0, kMaxArguments);
  for (int i = 0; i < count; i++) {
    ScriptThread* timeline = args && args[i] ? args[i]->timeline() : nullptr;
    ScriptObject* clip = timeline && timeline->player == this ? timeline->legacyObject : nullptr;
    values[i] = clip ? clipAtom(clip->getHandle()) : kNullValue;
  }
  legacyBridge_->broadcastLegacyEvent(object, event, values, count, 0, false, nullptr);
}

void CorePlayer::afterScriptCall(bool) {
  // Without a player debugger no request goes out, and this player keeps no cached references to drop.
}

void CorePlayer::requestBreak() {
  breakRequested = true;
}

void CorePlayer::clearBreak(bool flag) {
  breakRequested = false;
  if (debuggerBridge.waiting()) debuggerBridge.post(CrossThreadCall::kResume, flag ? 0 : 1);
}

void CorePlayer::waitForDebugger() {
  if (!debugger || debuggerBridge.waiting()) return;
  // The wait serves the tool until it resumes the player or goes away; re-entry is refused by the bridge.
  debuggerBridge.wait([this] { return debugger && debugger->serviceBreak(); });
  if (debugger) debugger->breakEnded();
}

void CorePlayer::resumeFromBreak() {
  debuggerBridge.post(CrossThreadCall::kResume, 1);
}

}  // namespace coreplayer
