// `PlayerVmDebugger`, the player's debugger of the script machine: it stops the player at breakpoints, steps
// and the tool's stop requests (reporting the stop with its call stack to the connected tool and waiting for
// it), reports script exceptions, announces the script files of every newly loaded pool and keeps the
// values the tool was told of alive until the player resumes. It exists only in a player started for
// debugging, made by the player's VM core before any library loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "vm/core/atom.h"
#include "vm/core/debugger.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {
class CorePlayer;
class ScriptPlayer;
}  // namespace coreplayer
namespace korvex {
class CodeContext;
}

namespace diag {

class DataRecorder;
class PlayerDebugger;

// What the debugger needs of the player's VM core that the core alone knows.
class VmDebuggerHost {
 public:
  virtual ~VmDebuggerHost() = default;
  // The movie whose code runs in the context (null: none, or not a movie's).
  virtual coreplayer::ScriptPlayer* movieOf(korvex::CodeContext* context) = 0;
  // The value is the player's stack-overflow error.
  virtual bool isStackOverflowError(korvex::Atom value) = 0;
};

// Type codes of a variable record.
enum VariableType : uint16_t {
  kNumberType = 0,
  kBooleanType = 1,
  kStringType = 2,
  kObjectType = 3,
  kNullType = 5,
  kUndefinedType = 6,
  kNamespaceType = 18,
  kClassMarkerType = 19
};

class PlayerVmDebugger : public korvex::Debugger {
 public:
  static constexpr uint32_t kDefaultGetterTimeoutMs = 1500;
  static constexpr uint32_t kDefaultSetterTimeoutMs = 5000;

  PlayerVmDebugger(korvex::AvmCore* core, coreplayer::CorePlayer* player,
                   std::unique_ptr<VmDebuggerHost> host);
  ~PlayerVmDebugger() override;

  bool enabled() const { return enabled_; }
  // Answers the previous state.
  bool setEnabled(bool on);
  bool inStop() const { return inStop_; }
  uint32_t getterTimeout = kDefaultGetterTimeoutMs;
  uint32_t setterTimeout = kDefaultSetterTimeoutMs;

  // The movie's breakpoints, by the player's script id of a source file the movie announced.
  bool setBreakpoint(coreplayer::ScriptPlayer* movie, int32_t scriptId, int32_t line);
  void clearBreakpoint(coreplayer::ScriptPlayer* movie, int32_t scriptId, int32_t line);

  // The tool is told of an object or namespace: it stays alive, and may be named back, until the resume.
  void holdValue(korvex::Atom value);
  bool isHeld(korvex::Atom value) const { return held_.count(value) != 0; }

  // One variable record: parent id, name, type code, flags and the value's part.
  void writeVariable(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags,
                     korvex::Atom value);
  static uint16_t typeCodeOf(korvex::Atom value);

  // The stop: reports it to the connected tool and waits until the tool lets the player go on.
  void stopInDebugger();
  bool reportException(korvex::Exception* exception, bool willBeCaught) override;
  void processPool(korvex::PoolObject* pool) override;

 protected:
  void enterDebugger() override { stopInDebugger(); }
  bool pauseRequested() override;
  void methodEntered(korvex::MethodEnv* env) override;

 private:
  PlayerDebugger* remote() const;
  coreplayer::ScriptPlayer* movieOfNode(const korvex::CallStackNode* node) const;
  void reportStop(PlayerDebugger* remote);
  void releaseHeldValues();
  std::string text(korvex::String* s) const;

  coreplayer::CorePlayer* player_;
  std::unique_ptr<VmDebuggerHost> host_;
  bool enabled_ = false;
  bool inStop_ = false;
  // Values sent during the current stop; the collector sees their objects through the root.
  std::unordered_set<korvex::Atom> held_;
  std::vector<void*> heldObjects_;
  QZgc::GCRoot heldRoot_;
};

}  // namespace diag
