// Tags that configure the player or its diagnostics rather than define characters: the script limits, the
// debugger password and movie identifier, and the telemetry password. Passwords are digests made by the
// authoring tool; the copies made here are wiped before they are freed and never written to any log.
#include <string.h>

#include <cstring>
#include <memory>
#include <vector>

#include "diag/telemetry.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kTelemetryDigestLength = 32;

}  // namespace

void ScriptThread::readJpegTables() {
  ScriptPlayer* root = rootMovie;
  if (!root || root->jpegTables) return;  // later tags never replace the first tables
  const int32_t length = parser.end - parser.position;
  std::vector<uint8_t> body(size_t(length > 0 ? length : 0));
  if (parser.readBytes(body.data(), int32_t(body.size())) != int32_t(body.size())) return;
  // The decoder reads the bytes in place and keeps only the tables, so the copy can go afterwards.
  auto tables = std::make_unique<JpegDecoder>();
  if (tables->readTables(body.data(), body.size())) root->jpegTables = std::move(tables);
}

void ScriptThread::readScriptLimits() {
  // A short tag reads 0 for what is missing: depth 0, and the time-out set from 0 (the player's default).
  int32_t depth = parser.readU16();
  int32_t seconds = parser.readU16();
  if (!player) return;
  player->setMaxRecursionDepth(depth);
  player->setScriptTimeout(seconds * 1000);
}

void ScriptThread::readEnableDebugger2() {
  ScriptPlayer* root = rootMovie;
  if (!player || !root) return;
  // The first movie that carries the tag decides which kind of content may enable the debugger.
  int32_t kind = root->actionScript3 ? 1 : 0;
  int32_t decided = player->debuggerEnablingKind();
  if (decided == 2)
    player->setDebuggerEnablingKind(kind);
  else if (decided != kind)
    return;

  parser.skip(2);
  reportMetric(player->telemetry(), ".swf.debug", 1);
  char* password = parser.readStringCopy();
  if (!password) return;
  ScriptPlayer* playerRoot = player->rootMovie();
  bool rootTimeline = playerRoot && static_cast<ScriptThread*>(playerRoot) == this;
  if ((rootTimeline || (playerRoot && playerRoot->actionScript3)) && player->debuggerAvailable() &&
      !player->debuggerEnabled())
    player->enableDebugger(password);
  explicit_bzero(password, std::strlen(password));
  QZgc::systemFree(password);
}

void ScriptThread::readDebugId() {
  ScriptPlayer* root = rootMovie;
  uint8_t id[16];
  if (parser.readBytes(id, 16) != 16) {
    parser.error = true;
    return;
  }
  if (!root) return;
  std::memcpy(root->debugId, id, sizeof id);
  if (player) player->debugIdArrived(root);
}

void ScriptThread::readEnableTelemetry() {
  if (!player) return;
  Telemetry* telemetry = player->telemetry();
  ScriptPlayer* playerRoot = player->rootMovie();
  if (!playerRoot || static_cast<ScriptThread*>(playerRoot) != this) {
    reportMetric(telemetry, ".tlm.detailedMetrics.error", "EnableTelemetry tag on child SWF was ignored");
    return;
  }
  parser.skip(2);
  int32_t rest = parser.end - parser.position;
  if (rest != 0 && rest != kTelemetryDigestLength) return;
  uint8_t digest[kTelemetryDigestLength];
  if (rest && parser.readBytes(digest, rest) != rest) return;
  if (telemetry && telemetry->active) telemetry->enableDetailedMetrics(rest ? digest : nullptr);
  explicit_bzero(digest, sizeof digest);
}

}  // namespace coreplayer
