// A legacy movie's debugging information as the remote debugger loads it: source files, which bytecode
// offsets begin which source lines, the register names of functions, the breakpoints and the stepping state.
// The legacy interpreter asks shouldBreak before each action; a stop is reported to the debugger agent with
// the call stack built here. Script-VM movies pass breakpoints to the VM's debugger and never use the
// tables. A line key is (line << 16) | (file id & 0xFFFF).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "legacy/object/script_atom.h"

namespace coreplayer {

class ScriptPlayer;
class ScriptObject;

struct DebugFileRecord {
  int32_t number = 0;
  int32_t fileId = 0;
  std::string name;
  std::string text;
  int32_t value = 0;
};

struct DebugFunctionRecord {
  std::vector<std::string> registerNames;
};

// One frame of the stop's call stack, innermost first.
struct DebugStackRecord {
  std::string text;  // "Class::name(arguments)", or "name(arguments)"
  int32_t lineKey = 0;
  int64_t objectId = -1;
  // The wide form's script id and line, when they are more than the key's halves (a line past 65535, or -1
  // for both in a frame without source); otherwise the key's halves are sent.
  bool hasWide = false;
  uint32_t wideScript = 0;
  uint32_t wideLine = 0;
};

// A frame of the legacy interpreter, as the call stack needs it.
class DebugFrameView {
 public:
  virtual ~DebugFrameView() = default;
  virtual const DebugFrameView* outer() const = 0;
  // The frame's bytecode offset, -1 when it has none.
  virtual int32_t offset() const = 0;
  // For a script function: its name, class name ("" when none) and argument text; false otherwise.
  virtual bool scriptFunction(std::string* name, std::string* className, std::string* arguments) const = 0;
  // The debugger identifier of the frame's "this" object (from its local scope, or the function's register
  // holding "this", named by the function record): -1 when it has none.
  virtual int64_t thisObjectId(const DebugFunctionRecord* function) const = 0;
  // The identifier of the frame's "_root" object (the outermost frame's fallback), -1 when none.
  virtual int64_t rootObjectId() const { return -1; }
  // What the debugger's frame listing reads; the defaults are those of a frame that runs in the global scope.
  // The frame's activation object (made on demand by a function frame that has none), null for the global
  // scope.
  virtual ScriptObject* activation() const { return nullptr; }
  // The frame's registers (4 global registers outside functions) and their values, undefined past the count.
  virtual uint32_t registerCount() const { return 0; }
  virtual ScriptAtom registerValue(uint32_t number) const { return kUndefinedValue; }
  // The number of arguments the frame was given.
  virtual uint32_t argumentCount() const { return 0; }
  // The register of each of the function's parameters in order, 255 for one that has none.
  virtual std::vector<uint8_t> parameterRegisters() const { return {}; }
};

// What the tables need of the remote debugger agent.
class MovieDebugAgent {
 public:
  virtual ~MovieDebugAgent() = default;
  virtual int32_t nextFileNumber() = 0;
  virtual int32_t stepMode() const = 0;  // 0 step, 3 run to the current line, others
  virtual bool stepping() const = 0;
  virtual void setStepping(bool on) = 0;
  virtual void setStopReason(int32_t reason) = 0;  // 1 breakpoint, 5 step, 0 none
  virtual void reportStop(ScriptPlayer* movie, int32_t lineKey, int64_t objectId,
                          const std::string& stackText, const std::vector<DebugStackRecord>& frames,
                          int64_t totalBytes) = 0;
  virtual void debugInfoIdArrived(ScriptPlayer* movie) {}
  // The call chain of the stop being reported (innermost first) and the current action offset, for the
  // tool's frame questions while the stop lasts; null and -1 once it ended.
  virtual void setStopFrames(const DebugFrameView* frames, int32_t currentActionOffset) {}
  // Script-VM movies: breakpoints go to the VM's debugger with the two values given.
  virtual bool setVmBreakpoint(ScriptPlayer* movie, int32_t lineKey, int32_t a, int32_t b) { return false; }
  virtual void clearVmBreakpoint(ScriptPlayer* movie, int32_t lineKey, int32_t a, int32_t b) {}
};

class MovieDebugTables {
 public:
  static int32_t lineKey(int32_t fileId, int32_t line) {
    return int32_t(uint32_t(line) << 16 | (fileId & 0xFFFF));
  }

  void clear();

  int32_t debugFileNumber(MovieDebugAgent* agent, int32_t fileId);
  void addDebugFile(DebugFileRecord record);
  const DebugFileRecord* findDebugFile(int32_t number) const;
  // A source file of the script VM's debugger: its number (the agent gives one on first use; `created` tells
  // which), and the source file a number stands for (null when none).
  int32_t vmFileNumber(MovieDebugAgent* agent, const void* source, bool* created);
  const void* vmFileSource(int32_t number) const;
  void addDebugLine(int32_t fileId, int32_t line, int32_t offset);
  void addDebugFunction(int32_t offset, DebugFunctionRecord record);
  // The record at the floor of the offset, null when none.
  const DebugFunctionRecord* findDebugFunction(int32_t offset) const;
  // The line-start offset at the floor (or the ceiling) of the offset and its index, or -1.
  int32_t lineOffsetNear(int32_t offset, bool ceiling, int32_t* index = nullptr) const;
  // The line key of the line that holds the offset (the floor entry), 0 when none.
  int32_t lineKeyAt(int32_t offset) const;

  // True when set. Script-VM movies pass the request to the VM's debugger.
  bool setBreakpoint(ScriptPlayer* movie, MovieDebugAgent* agent, int32_t lineKey, int32_t a, int32_t b);
  void clearBreakpoint(ScriptPlayer* movie, MovieDebugAgent* agent, int32_t lineKey, int32_t a, int32_t b);
  void clearAllBreakpoints();
  std::vector<int32_t> listBreakpoints() const;
  bool isBreakpointOffset(int32_t offset) const { return breakpointOffsets_.count(offset) != 0; }
  size_t breakpointOffsetCount() const { return breakpointOffsets_.size(); }

  void setDebugInfoId(ScriptPlayer* movie, MovieDebugAgent* agent, const uint8_t id[16]);
  // The movie's DebugID and the debug information's identifier agree, or one of them is missing.
  bool debugIdsMatch(const uint8_t movieId[16]) const;

  // Before an action at offset, call depth callDepth: true when execution stops here (already reported).
  // Never while the player's debugger serves script-VM content. An innermost frame without an offset takes
  // currentActionOffset.
  bool debuggerShouldBreak(ScriptPlayer* movie, MovieDebugAgent* agent, int32_t offset, int32_t callDepth,
                           const DebugFrameView* frames, int32_t currentActionOffset);
  void setStepMode(MovieDebugAgent* agent, int32_t command);

  // The call stack text and the frame records of a chain, innermost first; the total size in bytes.
  std::string callStackText(const DebugFrameView* frames) const;
  std::vector<DebugStackRecord> frameList(const DebugFrameView* frames, int32_t currentActionOffset,
                                          int64_t* totalBytes) const;

  int32_t stepDepth = 0;
  int32_t savedStepDepth = 0;

 private:
  std::unordered_map<int32_t, DebugFileRecord> files_;
  std::unordered_set<int32_t> breakpointOffsets_;
  std::unordered_map<int32_t, std::unordered_set<int32_t>> lineOffsets_;
  std::unordered_set<int32_t> breakpointLines_;
  std::map<int32_t, DebugFunctionRecord> functions_;
  std::map<int32_t, int32_t> lines_;  // offset -> line key
  std::unordered_map<int32_t, int32_t> fileNumbers_;
  std::unordered_map<const void*, int32_t> vmFileNumbers_;
  std::unordered_map<int32_t, const void*> vmFiles_;
  uint8_t debugInfoId_[16] = {};
};

}  // namespace coreplayer
