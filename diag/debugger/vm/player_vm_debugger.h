// `PlayerVmDebugger`, the player's debugger of the script machine: it stops the player at breakpoints, steps
// and the tool's stop requests (reporting the stop with its call stack to the connected tool and waiting for
// it), reports script exceptions, announces the script files of every newly loaded pool and keeps the
// values the tool was told of alive until the player resumes. It exists only in a player started for
// debugging, made by the player's VM core before any library loads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "legacy/object/script_atom.h"
#include "vm/core/atom.h"
#include "vm/core/debugger.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {
class CorePlayer;
class ScriptPlayer;
}  // namespace coreplayer
namespace korvex {
class CodeContext;
class Namespace;
class String;
class Toplevel;
}  // namespace korvex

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
  // Script the tool runs: the player's time limit becomes timeoutMs (0: the player's own) with the
  // script-stuck dialog off, until endToolCall puts the player's own time-out state back.
  virtual void beginToolCall(uint32_t timeoutMs) = 0;
  virtual void endToolCall() = 0;
  // A value of the tool's text (a legacy value) as a value of the script machine.
  virtual korvex::Atom fromLegacyValue(coreplayer::ScriptAtom value) = 0;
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
  bool isHeld(korvex::Atom value) const;
  // A value's or an address's id as the tool sees it (masked with the session's key).
  uint64_t idOf(korvex::Atom value) const;
  uint64_t idOfAddress(const void* address) const;
  // The value the tool names by id: only an object or namespace sent during this stop that is still on a
  // collector page; anything else is undefined.
  korvex::Atom valueOfId(uint64_t id) const;
  // An object's identity text (an XML value's text).
  std::string identityText(korvex::Atom value);

  // One variable record: parent id, name, type code, flags and the value's part.
  void writeVariable(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags,
                     korvex::Atom value);
  static uint16_t typeCodeOf(korvex::Atom value);

  // The stop: reports it to the connected tool and waits until the tool lets the player go on.
  void stopInDebugger();
  // The stop's own part: serve runs with the player held (the tool's commands answered); afterwards the
  // values named to the tool are let go and the watches take the values they see.
  void serveStop(const std::function<void()>& serve);
  bool reportException(korvex::Exception* exception, bool willBeCaught) override;
  void processPool(korvex::PoolObject* pool) override;

  // ---- the tool's inspection commands while the player is stopped (debugger_inspection.cpp)
  // Flag bits of getVariable.
  enum GetVariableFlags : uint32_t {
    kInvokeGetter = 1,
    kListMembers = 2,
    kNoFunctions = 4,
    kClassMarkers = 8
  };
  // The tool's value: a type text and a value text ("object": the value is an id).
  struct ValueText {
    std::string_view type;
    std::string_view value;
  };
  void getVariable(DataRecorder& out, uint64_t parentId, std::string_view name, uint32_t flags);
  // Sets a local or parameter of the newest frame (parent 0) or a member of an object the tool knows.
  void setVariable(uint64_t parentId, std::string_view name, korvex::Atom value);
  // Answers false (u32 -1 written) when there is no frame at depth.
  bool getFrame(DataRecorder& out, int32_t depth);
  void callFunction(DataRecorder& out, int32_t depth, ValueText self, std::string_view functionName,
                    std::span<const ValueText> arguments, bool construct);
  enum Operator : uint8_t { kIs = 0, kInstanceOf = 1, kIn = 2, kAs = 3 };
  void evaluateOperator(DataRecorder& out, uint8_t op, ValueText left, ValueText right);
  struct WatchAnswer {
    bool ok = false;
    uint16_t previousKind = 0;
    uint16_t previousTag = 0;
  };
  // Kind 0 removes the watch; a kind with bit 0 is refused.
  WatchAnswer setWatch(uint64_t objectId, std::string_view name, uint16_t kind, uint16_t tag);
  size_t watchCount() const { return watches_.size(); }
  // The tool's value text as a value of the script machine.
  korvex::Atom decodeValue(ValueText text);
  // An identity number: decimal, or hexadecimal after "0x"; undefined for anything else.
  static uint64_t parseIdNumber(std::string_view text, int radix);

 protected:
  void enterDebugger() override { stopInDebugger(); }
  bool pauseRequested() override;
  void methodEntered(korvex::MethodEnv* env) override;
  bool watchTriggered() override;

 private:
  PlayerDebugger* remote() const;
  coreplayer::ScriptPlayer* movieOfNode(const korvex::CallStackNode* node) const;
  void reportStop(PlayerDebugger* remote);
  void releaseHeldValues();
  std::string text(korvex::String* s) const;
  struct QualifiedName {
    korvex::Namespace* ns = nullptr;  // null: nothing can be found under the name
    korvex::String* name = nullptr;
  };
  QualifiedName parseQualifiedName(std::string_view text);
  QualifiedName parseQualifiedName(korvex::String* text) { return parseQualifiedName(this->text(text)); }
  // The holder of the name in the frame's scope (undefined: none) and the name it holds it by.
  korvex::Atom lookupInFrame(int32_t depth, std::string_view name, QualifiedName& qualified);
  // The object's member of the name: the holder (the object itself when none is found) and its name.
  korvex::Atom findMember(korvex::Atom object, std::string_view name, bool includeFunctions,
                          QualifiedName& qualified);
  korvex::Toplevel* toplevelFor(korvex::Atom value);
  // Runs script on the tool's behalf under the debugger's time limit (0: the player's own); what it throws
  // becomes its text and *failed is set.
  template <typename Run>
  korvex::Atom runLimited(uint32_t timeoutMs, bool* failed, Run&& run);
  void refreshWatches();
  void releaseWatches();

  coreplayer::CorePlayer* player_;
  std::unique_ptr<VmDebuggerHost> host_;
  bool enabled_ = false;
  bool inStop_ = false;
  int32_t toolCalls_ = 0;
  // Values sent during the current stop, by the id the tool knows; the collector sees their objects through
  // the root.
  std::unordered_map<uint64_t, korvex::Atom> held_;
  std::vector<void*> heldObjects_;
  QZgc::GCRoot heldRoot_;
  // The watches, in order of creation; the collector sees their objects through the root.
  struct Watch {
    uint16_t tag = 0;
    korvex::Atom object = 0;
    std::string name;
    korvex::Atom holder = 0;
    uint32_t slot = 0;
    korvex::Atom lastValue = 0;
  };
  std::vector<Watch> watches_;
  std::vector<void*> watchObjects_;
  QZgc::GCRoot watchRoot_;
};

}  // namespace diag
