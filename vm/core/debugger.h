// The debugger base of the core: traces of method entries and line changes ("AVMINF" lines on the console),
// the line event that stops for stepping, breakpoints and pause requests and then enters the front end, and
// inspectors of live frames. The player derives its debugger from Debugger and fills the abstract
// operations; programs run without a debugger never reach any of this (the core's debugger is null).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vm/core/atom.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/gc_root.h"

namespace korvex {

class AvmCore;
class CallStackNode;
class Debugger;
struct DebugTableEntry;
class Exception;
class MethodEnv;
class MethodInfo;
class PoolObject;
class PrintWriter;
class ScriptObject;
class String;
class Toplevel;

// One source file named by a pool's debugfile instructions: its functions, the lines that have a
// debugline instruction, and the breakpoints set on those lines.
class SourceFile {
 public:
  explicit SourceFile(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  int32_t functionCount() const { return int32_t(functions_.size()); }
  MethodInfo* functionAt(int32_t i) const { return functions_[size_t(i)]; }
  // Records a line of method (appending the method when new) as valid.
  void addLine(int32_t line, MethodInfo* method);
  bool isValidLine(int32_t line) const { return testBit(valid_, line); }
  // A breakpoint can only be set on a valid line; answers whether it was set.
  bool setBreakpoint(int32_t line);
  // Answers whether a breakpoint was there.
  bool clearBreakpoint(int32_t line);
  bool hasBreakpoint(int32_t line) const { return testBit(breakpoints_, line); }

 private:
  static bool testBit(const std::vector<uint64_t>& bits, int32_t line);
  static void setBit(std::vector<uint64_t>& bits, int32_t line);

  std::string name_;
  std::vector<MethodInfo*> functions_;
  std::vector<uint64_t> valid_ = std::vector<uint64_t>(4);
  std::vector<uint64_t> breakpoints_ = std::vector<uint64_t>(4);
};

// The source files of one pool, in the order their first debugfile instruction was met.
class AbcInfo {
 public:
  explicit AbcInfo(int32_t byteSize) : byteSize_(byteSize) {}
  int32_t byteSize() const { return byteSize_; }
  int32_t sourceFileCount() const { return int32_t(files_.size()); }
  SourceFile* sourceFileAt(int32_t i) const { return files_[size_t(i)].get(); }
  SourceFile* sourceFileByName(const std::string& name) const;
  SourceFile* addSourceFile(const std::string& name);

 private:
  int32_t byteSize_;
  std::vector<std::unique_ptr<SourceFile>> files_;
  std::map<std::string, int32_t> index_;
};

// An inspector of one live frame, depth frames below the top; valid while its node is on the stack.
class DebugFrame : public QZgc::GCObject {
 public:
  DebugFrame(CallStackNode* node, Debugger* debugger, int32_t depth)
      : node_(node), debugger_(debugger), depth_(depth) {}
  ~DebugFrame() noexcept(false) override { debugger_ = nullptr; }
  CallStackNode* node() const { return node_; }
  int32_t depth() const { return depth_; }
  // The node's source file and line; true when a file is known and the line is above 0.
  virtual bool sourceLocation(String*& file, int32_t& line);
  // Register 0 of the frame; false (value undefined) without a method or value area.
  virtual bool thisValue(Atom& value);
  // Registers 1 .. parameter count.
  virtual bool arguments(std::vector<Atom>& values);
  // The registers after the arguments up to the method's local count; a method that keeps an arguments
  // object or a rest array has it as its first local.
  virtual bool locals(std::vector<Atom>& values);
  // Write argument position (register position + 1) or local position; false out of range, and local 0 of
  // a method with an arguments object or rest array cannot be set.
  virtual bool setArgument(int32_t position, Atom value);
  virtual bool setLocal(int32_t position, Atom value);
  virtual bool methodName(String*& name);
  // The name the method's debug instructions gave a register; false when it has none.
  virtual bool registerName(int32_t position, String*& name);

 private:
  CallStackNode* node_;
  Debugger* debugger_;
  int32_t depth_;
};

// What the debugger learnt of one method from its pool's debug instructions: its pool's source files,
// the lines with the offset (from the start of the pool's bytecode) of their debugline instruction, and
// the names of its registers.
struct MethodDebugRecord {
  AbcInfo* abc = nullptr;
  int32_t firstLine = 0;  // 0 while no line is known
  int32_t lastLine = 0;
  std::vector<std::pair<int32_t, uint32_t>> lineOffsets;
  std::map<uint32_t, std::string> registerNames;
  // From a compiled-code record's debug table: the method's local register and scope counts; the code
  // length is -1 there (the bytecode was not scanned).
  int32_t registerCount = 0;
  uint32_t scopeCount = 0;
  int32_t codeLength = 0;
  // The frame's locals the root walk visits, as the front end sets them (none: firstLocal -1).
  int32_t firstLocal = -1;
  int32_t localCount = 0;
};

class Debugger {
 public:
  // Trace levels: 0 off, 1 methods, 2 methods with arguments, 3 methods and lines, 4 methods and lines with
  // arguments.
  static constexpr int32_t kMaxFrameCount = 500;

  Debugger(AvmCore* core, int32_t consoleTraceLevel);
  virtual ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  AvmCore* core() const { return core_; }
  int32_t consoleTraceLevel() const { return consoleLevel_; }
  void setConsoleTraceLevel(int32_t level) { consoleLevel_ = level; }

  // The trace listener: a script function called (with itself as receiver) with the source file, the line
  // (0 for a method entry), the method's name and, at levels 2 and 4, the entry's argument text, at its own
  // trace level. What it throws is dropped.
  int32_t listenerTraceLevel() const { return listenerLevel_; }
  void setListenerTraceLevel(int32_t level) { listenerLevel_ = level; }
  ScriptObject* listener() const { return listener_; }
  void setListener(ScriptObject* function);
  // The script trace class's operations: a target below 2 addresses the console level, any other the
  // listener's; the listener must be a function or null (else ArgumentError 1508).
  void setTraceLevel(int32_t level, int32_t target);
  int32_t traceLevel(int32_t target) const;
  void setTraceListener(Toplevel* toplevel, Atom function);
  Atom traceListener() const;

  // Offered every thrown exception before the catch search (unless it was shown already); true marks it
  // as shown, so that rethrowing the same record does not offer it again.
  virtual bool reportException(Exception* exception, bool willBeCaught) = 0;

  // Stores name as the top node's source file (nothing without a node).
  void debugFile(String* name);
  // The line event: traces a new line and stops for stepping, a breakpoint or a pause request.
  void debugLine(int32_t line);
  // After a method's node was popped: replays the caller's line (marked -1 first) so that stepping can stop
  // in the caller after the return.
  void methodReturned();
  // The method-entry step while a debugger is attached.
  void debugMethod(MethodEnv* env);
  // Flags bit 0 leaves out the argument list.
  void traceMethod(MethodInfo* method, int32_t flags);
  void traceLine(int32_t line);
  // The string forms of the top frame's arguments, separated by ",".
  void argumentsText(PrintWriter& out);
  void argumentsText(std::string& out);

  // A new inspector of the frame depth steps below the top; null for a negative depth or a short stack.
  DebugFrame* frameAt(int32_t depth);
  // The nodes on the call stack, counting at most kMaxFrameCount.
  int32_t frameCount() const;

  // The pool's source files, built once per pool from the debug instructions of its method bodies.
  virtual void processPool(PoolObject* pool);
  // The pool's source files, lines and register names from its compiled-code record's debug table (one
  // entry per method, count entries) instead of a scan of its bodies; nothing for a pool already known.
  void attachDebugTable(PoolObject* pool, const DebugTableEntry* table, uint64_t count);
  int32_t abcCount() const { return int32_t(abcs_.size()); }
  AbcInfo* abcAt(int32_t i) const { return abcs_[size_t(i)].get(); }
  AbcInfo* abcFor(const PoolObject* pool) const;
  // The method's debug record, null for a method of no processed pool.
  const MethodDebugRecord* debugRecord(const MethodInfo* method) const;
  // Sets the locals of the method's frames that walkRoots visits (the front end's choice).
  void setRootLocals(const MethodInfo* method, int32_t firstLocal, int32_t localCount);
  // Visits the values the node's frame holds: the locals its method's record names, then the objects of
  // its scope chain (CallStackNode::visitRoots).
  void walkRoots(const CallStackNode* node, void (*visit)(void* context, Atom value), void* context) const;

  void stepInto();
  void stepOver();
  void stepOut();
  // Continues the step that was in progress when the front end was entered.
  void resumeSavedStep();
  bool stepping() const { return request_.stepping; }
  bool setBreakpoint(SourceFile* file, int32_t line) { return file && file->setBreakpoint(line); }
  bool clearBreakpoint(SourceFile* file, int32_t line) { return file && file->clearBreakpoint(line); }

 protected:
  // Called on a stop; returns when the user lets execution continue.
  virtual void enterDebugger() = 0;
  virtual bool pauseRequested() = 0;
  // The method-entry hook (nothing here).
  virtual void methodEntered(MethodEnv*) {}
  // Asked on a line that no step request or breakpoint stops: true stops there (a watched value changed).
  virtual bool watchTriggered() { return false; }

 private:
  struct StepRequest {
    bool stepping = false;
    int32_t overDepth = -1;
    int32_t startDepth = -1;
  };
  void callListener(int32_t line);
  bool shouldStop(CallStackNode* node, int32_t line, bool replay);
  bool breakpointAt(CallStackNode* node, int32_t line);
  void scanBody(PoolObject* pool, MethodInfo* method, AbcInfo* info);
  void registerPool(PoolObject* pool, std::unique_ptr<AbcInfo> info);
  uint32_t elapsed() const;

  int32_t consoleLevel_;
  int32_t listenerLevel_ = 0;
  ScriptObject* listener_ = nullptr;  // counted
  QZgc::GCRoot listenerRoot_;
  bool busy_ = false;
  uint64_t startTime_;
  AvmCore* core_;
  StepRequest request_;
  StepRequest saved_;
  std::vector<std::unique_ptr<AbcInfo>> abcs_;
  std::map<const PoolObject*, int32_t> poolIndex_;
  // The processed pools, kept alive (and with them the methods the source files list) as long as the
  // debugger: its records name them.
  std::vector<PoolObject*> pools_;
  QZgc::GCRoot poolsRoot_;
  std::map<const MethodInfo*, MethodDebugRecord> methods_;
};

}  // namespace korvex
