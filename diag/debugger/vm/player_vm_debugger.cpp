// The player's debugger of the script machine: the stop flow with its break report, the exception report,
// the first stop at a method entry, the announcement of the source files of loaded pools, and the variable
// records of values.
#include "diag/debugger/vm/player_vm_debugger.h"

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/player_debugger_agent.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace diag {

using korvex::Atom;

PlayerVmDebugger::PlayerVmDebugger(korvex::AvmCore* core, coreplayer::CorePlayer* player,
                                   std::unique_ptr<VmDebuggerHost> host)
    : Debugger(core, 0),
      player_(player),
      host_(std::move(host)),
      heldRoot_(core->gc(), nullptr, 0),
      watchRoot_(core->gc(), nullptr, 0) {
  if (PlayerDebugger* tool = remote()) enabled_ = tool->hasPassword();
}

PlayerVmDebugger::~PlayerVmDebugger() = default;

bool PlayerVmDebugger::setEnabled(bool on) {
  bool was = enabled_;
  enabled_ = on;
  return was;
}

PlayerDebugger* PlayerVmDebugger::remote() const {
  return player_ ? dynamic_cast<PlayerDebugger*>(player_->debugger.get()) : nullptr;
}

std::string PlayerVmDebugger::text(korvex::String* s) const {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// ---- breakpoints

namespace {

korvex::SourceFile* sourceOf(coreplayer::ScriptPlayer* movie, int32_t scriptId) {
  if (!movie) return nullptr;
  return static_cast<korvex::SourceFile*>(const_cast<void*>(movie->debug.vmFileSource(scriptId)));
}

}  // namespace

bool PlayerVmDebugger::setBreakpoint(coreplayer::ScriptPlayer* movie, int32_t scriptId, int32_t line) {
  korvex::SourceFile* file = sourceOf(movie, scriptId);
  return file && Debugger::setBreakpoint(file, line);
}

void PlayerVmDebugger::clearBreakpoint(coreplayer::ScriptPlayer* movie, int32_t scriptId, int32_t line) {
  if (korvex::SourceFile* file = sourceOf(movie, scriptId)) Debugger::clearBreakpoint(file, line);
}

// ---- values the tool was told of

uint64_t PlayerVmDebugger::idOfAddress(const void* address) const {
  auto* agent = player_ ? dynamic_cast<PlayerDebuggerAgent*>(player_->debuggerAgent) : nullptr;
  return agent ? agent->objectId(address) : reinterpret_cast<uintptr_t>(address);
}

uint64_t PlayerVmDebugger::idOf(Atom value) const {
  return idOfAddress(reinterpret_cast<const void*>(value));
}

bool PlayerVmDebugger::isHeld(Atom value) const {
  auto it = held_.find(idOf(value));
  return it != held_.end() && it->second == value;
}

Atom PlayerVmDebugger::valueOfId(uint64_t id) const {
  auto it = held_.find(id);
  if (id == 0 || it == held_.end()) return korvex::kUndefinedAtom;
  const Atom value = it->second;
  if (core()->gc()->pageKind(reinterpret_cast<void*>(korvex::atomPointer(value))) == QZgc::kPageNone)
    return korvex::kUndefinedAtom;
  return value;
}

std::string PlayerVmDebugger::identityText(Atom value) {
  if (!korvex::isObject(value)) return text(core()->atomToString(value));
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  if (object->traits() && object->traits()->builtinType() == korvex::kBuiltinXML)
    return text(core()->atomToString(value));
  korvex::StringOutputStream identity;
  korvex::PrintWriter writer(core(), &identity);
  object->printIdentity(writer);
  return std::string(identity.c_str(), identity.length());
}

void PlayerVmDebugger::holdValue(Atom value) {
  if (!korvex::isObject(value) && !korvex::isNamespace(value)) return;
  if (!held_.emplace(idOf(value), value).second) return;
  heldObjects_.push_back(reinterpret_cast<void*>(korvex::atomPointer(value)));
  heldRoot_.set(heldObjects_.data(), heldObjects_.size() * sizeof(void*));
}

void PlayerVmDebugger::releaseHeldValues() {
  held_.clear();
  heldRoot_.set(nullptr, 0);
  heldObjects_.clear();
  heldObjects_.shrink_to_fit();
}

uint16_t PlayerVmDebugger::typeCodeOf(Atom value) {
  if (korvex::isNull(value)) return kNullType;
  if (value == korvex::kUndefinedAtom) return kUndefinedType;
  if (korvex::isNumber(value)) return kNumberType;
  if (korvex::isBoolean(value)) return kBooleanType;
  if (korvex::isString(value)) return kStringType;
  if (korvex::isObject(value)) return kObjectType;
  if (korvex::isNamespace(value)) return kNamespaceType;
  return kUndefinedType;
}

void PlayerVmDebugger::writeVariable(DataRecorder& out, uint64_t parentId, std::string_view name,
                                     uint32_t flags, Atom value) {
  const uint16_t type = typeCodeOf(value);
  out.appendU64(parentId);
  out.appendString(name);
  out.appendU16(type);
  out.appendU32(flags);
  switch (type) {
    case kNumberType:
    case kStringType:
      out.appendString(text(core()->atomToString(value)));
      return;
    case kBooleanType:
      out.appendU8(value == korvex::kTrueAtom ? 1 : 0);
      return;
    case kObjectType: {
      holdValue(value);
      auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
      korvex::ClassClosure* function = object->toplevel()->functionClass();
      const bool isFunction = function && korvex::AvmCore::istype(value, function->ivtable()->traits());
      out.appendU64(idOf(value));
      out.appendU32(0);
      out.appendU16(isFunction ? 1 : 0);
      out.appendU16(0);
      out.appendString(isFunction ? text(korvex::Traits::formatName(core(), object->traits()))
                                  : identityText(value));
      return;
    }
    case kNamespaceType:
      holdValue(value);
      out.appendU64(idOf(value));
      out.appendU32(0);
      out.appendU16(0);
      out.appendU16(0);
      out.appendString("Namespace@" + std::to_string(idOf(value)));
      return;
    default:
      return;
  }
}

// ---- stops

bool PlayerVmDebugger::pauseRequested() {
  PlayerDebugger* tool = remote();
  return enabled_ && tool && tool->stopRequested();
}

coreplayer::ScriptPlayer* PlayerVmDebugger::movieOfNode(const korvex::CallStackNode* node) const {
  korvex::MethodEnv* env = node ? node->env() : nullptr;
  korvex::PoolEnv* poolEnv = env && env->scope() ? env->scope()->poolEnv() : nullptr;
  korvex::CodeContext* context = poolEnv ? poolEnv->codeContext() : nullptr;
  return context ? host_->movieOf(context) : nullptr;
}

void PlayerVmDebugger::stopInDebugger() {
  if (!player_ || !enabled_) return;
  PlayerDebugger* tool = remote();
  if (!tool || !tool->isConnected()) {
    enabled_ = false;
    player_->breakRequested = false;
    return;
  }
  if (inStop_) {
    // A stop inside something the tool itself runs (a getter, a call) is not reported.
    resumeSavedStep();
    return;
  }
  serveStop([&] {
    if (tool->movieListSize() > 0) {
      reportStop(tool);
      player_->waitForDebugger();
    }
  });
  player_->breakRequested = false;
  if (!tool->isConnected()) enabled_ = false;
}

void PlayerVmDebugger::serveStop(const std::function<void()>& serve) {
  inStop_ = true;
  // The time the player stands still is not the script's: its time limit runs on after the stop.
  coreplayer::PlayerVm* vm = player_ ? player_->avmCore.get() : nullptr;
  if (vm) vm->pauseTimeoutClock();
  serve();
  if (vm) vm->resumeTimeoutClock();
  inStop_ = false;
  releaseHeldValues();
  refreshWatches();
}

void PlayerVmDebugger::reportStop(PlayerDebugger* tool) {
  if (tool->breakReason() == PlayerDebugger::kNoBreak) tool->setStopReason(PlayerDebugger::kBreakpoint);
  const int32_t count = frameCount();
  if (count == 0) {
    tool->reportBreak(nullptr, 0, 1, "", {});
    return;
  }
  std::vector<coreplayer::DebugStackRecord> frames;
  coreplayer::ScriptPlayer* newestMovie = nullptr;
  for (int32_t depth = 0; depth < count; depth++) {
    korvex::DebugFrame* frame = frameAt(depth);
    if (!frame) break;
    korvex::String* file = nullptr;
    int32_t line = -1;
    const bool located = frame->sourceLocation(file, line);
    coreplayer::ScriptPlayer* movie = movieOfNode(frame->node());
    if (!movie && depth == 0) movie = host_->movieOf(core()->codeContext());
    int32_t id = -1;
    if (!movie) {
      line = -1;
    } else if (!located) {
      line = -1;
    } else {
      const korvex::MethodDebugRecord* record =
          frame->node()->info() ? debugRecord(frame->node()->info()) : nullptr;
      korvex::SourceFile* source =
          record && record->abc ? record->abc->sourceFileByName(text(file)) : nullptr;
      bool created = false;
      if (source) id = movie->debug.vmFileNumber(tool, source, &created);
    }
    if (depth == 0) newestMovie = movie;
    korvex::String* name = nullptr;
    frame->methodName(name);
    coreplayer::DebugStackRecord entry;
    entry.lineKey = int32_t((uint32_t(line) << 16) | (uint32_t(id) & 0xFFFF));
    entry.hasWide = true;
    entry.wideScript = uint32_t(id);
    entry.wideLine = uint32_t(line);
    entry.objectId = 1;
    entry.text = text(name);
    frames.push_back(std::move(entry));
  }
  const uint32_t newest = frames.empty() ? 0 : uint32_t(frames.front().lineKey);
  tool->reportBreak(newestMovie, newest, 1, "", frames);
}

void PlayerVmDebugger::methodEntered(korvex::MethodEnv*) {
  if (!enabled_ || inStop_ || !player_) return;
  PlayerDebugger* tool = remote();
  if (!tool) return;
  if (!player_->breakRequested) {
    if (!tool->isConnected()) return;
    tool->drainQueue();
    if (!tool->stopRequested() || tool->breakReason() != PlayerDebugger::kStopRequest) return;
  }
  if (!tool->connectionStarted()) {
    tool->connect(false);
    if (!player_->breakRequested) return;
  }
  stopInDebugger();
}

// ---- exceptions

bool PlayerVmDebugger::reportException(korvex::Exception* exception, bool willBeCaught) {
  PlayerDebugger* tool = remote();
  if (!enabled_ || !tool || !tool->isConnected()) return false;
  // What script run for the tool throws is the tool's answer, not a report.
  if (toolCalls_ > 0) return false;
  if (exception->flags() & (korvex::Exception::kTerminationFlag | korvex::Exception::kNoTelemetry))
    return false;
  if (!core()->callStack) return false;
  const Atom value = exception->value();
  const bool overflow = host_->isStackOverflowError(value);
  std::string message;
  {
    // The texts come from script (a "message" getter, a toString): what it throws stays here.
    korvex::ExceptionFrame frame(core(), korvex::ExceptionFrame::kIgnore);
    try {
      if (overflow) {
        auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
        Atom text = object->toplevel()->getPublicProperty(object, core()->internStringLatin1("message"));
        message = this->text(core()->atomToStringOrNull(text));
      } else {
        message = text(core()->atomToString(value));
      }
      if (korvex::StackTrace* trace = exception->stackTrace()) {
        message += '\n';
        message += text(trace->format(core()));
      }
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
    }
  }
  DataRecorder payload;
  if (!overflow) {
    payload.appendU8(willBeCaught ? 1 : 0);
    writeVariable(payload, 0, "", 0, value);
  }
  tool->reportError(PlayerDebugger::kScriptException, message,
                    std::span<const uint8_t>(payload.data(), size_t(payload.length())));
  return true;
}

// ---- loaded pools

void PlayerVmDebugger::processPool(korvex::PoolObject* pool) {
  const int32_t known = abcCount();
  Debugger::processPool(pool);
  if (abcCount() == known || abcCount() == 0) return;
  korvex::AbcInfo* info = abcAt(abcCount() - 1);
  if (!info || info->sourceFileCount() == 0) return;
  coreplayer::ScriptPlayer* movie = host_->movieOf(core()->codeContext());
  PlayerDebugger* tool = remote();
  if (!movie || !tool) return;
  std::vector<int32_t> added;
  for (int32_t i = 0; i < info->sourceFileCount(); i++) {
    korvex::SourceFile* source = info->sourceFileAt(i);
    bool created = false;
    const int32_t id = movie->debug.vmFileNumber(tool, source, &created);
    if (!created) continue;
    coreplayer::DebugFileRecord record;
    record.number = id;
    record.name = source->name();
    movie->debug.addDebugFile(std::move(record));
    added.push_back(id);
  }
  tool->vmScriptsLoaded(movie, added);
}

}  // namespace diag
