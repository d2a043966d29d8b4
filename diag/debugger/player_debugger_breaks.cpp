// The player debugger at a break: reporting the stop and the call stack, errors, the stepping state of the
// movies, and the wait that holds the player while the tool looks around. The wait itself is the core
// player's (`waitForDebugger` over its debugger bridge); each of its passes drains the tool's messages here.
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/avm_core.h"

namespace diag {

coreplayer::ScriptPlayer* PlayerDebugger::stoppedMovie() const {
  return stopped_ ? stopped_->movie : nullptr;
}

int32_t PlayerDebugger::stepMode() const {
  // A step command stops at the next line start as a finished step (5); a stop for another reason (the
  // tool's request, a fault, a waiting movie) keeps its own reason.
  return breakReason_ == kNoBreak || breakReason_ == kStep ? 0 : 1;
}

void PlayerDebugger::reportStop(coreplayer::ScriptPlayer* movie, int32_t lineKey, int64_t objectId,
                                const std::string& stackText,
                                const std::vector<coreplayer::DebugStackRecord>& frames, int64_t totalBytes) {
  (void)totalBytes;
  reportBreak(movie, static_cast<uint32_t>(lineKey), static_cast<uint64_t>(objectId), stackText, frames);
  if (player_) player_->waitForDebugger();
}

void PlayerDebugger::reportBreak(coreplayer::ScriptPlayer* movie, uint32_t narrowLocation, uint64_t thisId,
                                 std::string_view stackText,
                                 const std::vector<coreplayer::DebugStackRecord>& frames) {
  auto locationOf = [](const coreplayer::DebugStackRecord& frame) {
    return frame.hasWide ? CodeLocation{frame.wideScript, frame.wideLine}
                         : CodeLocation::fromNarrow(static_cast<uint32_t>(frame.lineKey));
  };
  const bool newestWide = !frames.empty() && frames.front().hasWide &&
                          static_cast<uint32_t>(frames.front().lineKey) == narrowLocation;
  const CodeLocation at = newestWide ? locationOf(frames.front()) : CodeLocation::fromNarrow(narrowLocation);
  {
    OutgoingMessage stop(out_, Report::Break);
    appendLocation(out_, at, wideLines_);
    out_.appendU64(thisId);
    out_.appendString(stackText);
  }
  {
    OutgoingMessage stack(out_, Report::BreakStack);
    appendLocation(out_, at, wideLines_);
    out_.appendU32(static_cast<uint32_t>(frames.size()));
    for (const coreplayer::DebugStackRecord& frame : frames) {
      appendLocation(out_, locationOf(frame), wideLines_);
      out_.appendU64(static_cast<uint64_t>(frame.objectId));
      out_.appendString(frame.text);
    }
  }
  flush();
  coreplayer::ScriptPlayerHandle* handle = movie ? movie->getHandle()->retain() : nullptr;
  coreplayer::ScriptPlayerHandle::release(stopped_);
  stopped_ = handle;
}

void PlayerDebugger::reportError(ErrorKind kind, std::string_view text, std::span<const uint8_t> payload) {
  if (!isConnected()) return;
  switch (kind) {
    case kRecursionLimit:
      writeEmptyReport(out_, Report::RecursionLimit);
      break;
    case kPrototypeLimit:
      writeEmptyReport(out_, Report::PrototypeLimit);
      break;
    case kUrlFailed:
      writeTextReport(out_, Report::UrlError, text);
      break;
    case kScriptException: {
      OutgoingMessage exception(out_, Report::Exception);
      out_.appendU32(0);
      out_.appendString(text);
      out_.appendU8(payload.empty() ? 0 : 1);
      out_.appendBytes(payload.data(), payload.size());
      break;
    }
  }
  flush();
  reportFault();
}

void PlayerDebugger::setStepKind(coreplayer::ScriptPlayer* movie, int32_t kind) {
  breakReason_ = kNoBreak;
  if (!movie) return;
  coreplayer::MovieDebugTables& tables = movie->debug;
  switch (kind) {
    case 0:  // into: the next line at any depth
      tables.stepDepth = 0;
      break;
    case 1:  // out
      if (tables.stepDepth > 1) tables.stepDepth--;
      break;
    case 2:  // over
      if (tables.stepDepth == 0) tables.stepDepth = 1;
      break;
    case 4:  // resume the interrupted step
      tables.stepDepth = tables.savedStepDepth;
      break;
    default:  // 3, continue
      tables.stepDepth = 0;
      break;
  }
  stopRequested_ = kind <= 2;
}

void PlayerDebugger::continueAll() {
  for (const RegisteredMovie& entry : movies_) setStepKind(entry.movie(), 3);
  coreplayer::ScriptPlayerHandle::release(stopped_);
  stopped_ = nullptr;
  breakReason_ = kNoBreak;
  stopRequested_ = false;
  if (player_) player_->resumeFromBreak();
}

PlayerVmDebugger* PlayerDebugger::vmDebugger() const {
  korvex::AvmCore* core = scriptCore();
  return core ? dynamic_cast<PlayerVmDebugger*>(core->debugger()) : nullptr;
}

bool PlayerDebugger::setVmBreakpoint(coreplayer::ScriptPlayer* movie, int32_t, int32_t scriptId,
                                     int32_t line) {
  PlayerVmDebugger* vm = vmDebugger();
  return vm && vm->setBreakpoint(movie, scriptId, line);
}

void PlayerDebugger::clearVmBreakpoint(coreplayer::ScriptPlayer* movie, int32_t, int32_t scriptId,
                                       int32_t line) {
  if (PlayerVmDebugger* vm = vmDebugger()) vm->clearBreakpoint(movie, scriptId, line);
}

void PlayerDebugger::step(Command id) {
  if (PlayerVmDebugger* vm = vmDebugger(); vm && vm->inStop()) {
    // The script machine steps by itself; the next stop is a finished step.
    if (id == Command::StepInto)
      vm->stepInto();
    else if (id == Command::StepOver)
      vm->stepOver();
    else if (id == Command::StepOut)
      vm->stepOut();
    else
      vm->resumeSavedStep();
    breakReason_ = kStep;
    stopRequested_ = false;
    if (player_) player_->resumeFromBreak();
    return;
  }
  coreplayer::ScriptPlayer* movie = stoppedMovie();
  if (!movie) return;
  int32_t kind = id == Command::StepInto ? 0 : id == Command::StepOut ? 1 : id == Command::StepOver ? 2 : 4;
  setStepKind(movie, kind);
  if (player_) player_->resumeFromBreak();
}

bool PlayerDebugger::serviceBreak() {
  drainQueue();
  return isConnected();
}

void PlayerDebugger::breakEnded() {
  if (!isConnected()) return;
  writeEmptyReport(out_, Report::Continued);
  flush();
}

void PlayerDebugger::setBreakpoint(MessageReader& in) {
  CodeLocation at = readLocation(in, wideLines_);
  int32_t key = static_cast<int32_t>(at.narrow());
  bool accepted = false;
  for (const RegisteredMovie& entry : movies_) {
    coreplayer::ScriptPlayer* movie = entry.movie();
    if (movie && movie->debug.setBreakpoint(movie, this, key, static_cast<int32_t>(at.script),
                                            static_cast<int32_t>(at.line))) {
      accepted = true;
      break;
    }
  }
  if (accepted) {
    const uint32_t word = at.narrow();
    writeBreakpointsSet(out_, std::span<const uint32_t>(&word, 1), wideLines_);
  } else if (notifyOnFailure_) {
    writeBreakpointsSet(out_, {}, wideLines_);
  }
}

void PlayerDebugger::removeBreakpoint(MessageReader& in) {
  CodeLocation at = readLocation(in, wideLines_);
  int32_t key = static_cast<int32_t>(at.narrow());
  for (const RegisteredMovie& entry : movies_)
    if (coreplayer::ScriptPlayer* movie = entry.movie())
      movie->debug.clearBreakpoint(movie, this, key, static_cast<int32_t>(at.script),
                                   static_cast<int32_t>(at.line));
}

void PlayerDebugger::writeBreakReasonReply() {
  // No legacy action code runs in this player, so it has no current action offset and no line around it.
  coreplayer::ScriptPlayer* movie = stoppedMovie();
  writeBreakReason(out_, static_cast<uint16_t>(breakReason_), movie ? movieIndex(movie) : 0xFFFF, ~0u, ~0u,
                   ~0u);
}

}  // namespace diag
