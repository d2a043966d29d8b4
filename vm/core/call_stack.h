// The VM's own record of the running script frames: CallStackNode, one per active script method or named
// pseudo-frame, linked from the innermost outward in the core, with the frame's current source file and
// line; and StackTrace, the collected copy of that chain that error objects keep, with its text.
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class MethodEnv;
class MethodInfo;
class String;

class CallStackNode {
 public:
  // A method frame: takes a due sample, then links the node as the core's innermost.
  CallStackNode(AvmCore* core, MethodEnv* env, MethodInfo* info, void* frameValues = nullptr,
                void* frameTypes = nullptr, uintptr_t extra0 = 0, uintptr_t extra1 = 0);
  // A named pseudo-frame (name interned); with a null name an inactive node that is not linked.
  CallStackNode(AvmCore* core, String* pseudoName);
  ~CallStackNode();
  CallStackNode(const CallStackNode&) = delete;
  CallStackNode& operator=(const CallStackNode&) = delete;

  // A marked node stands for a native frame that trace texts leave out; the word is shown in samples.
  void setNativeMarker(uintptr_t marker) { nativeMarker_ = marker; }
  uintptr_t nativeMarker() const { return nativeMarker_; }
  AvmCore* core() const { return core_; }
  MethodEnv* env() const { return env_; }
  MethodInfo* info() const { return info_; }
  CallStackNode* next() const { return next_; }
  String* pseudoName() const { return pseudoName_; }
  String* file() const { return file_; }
  int32_t line() const { return line_; }
  int32_t depth() const { return depth_; }
  void* frameValues() const { return frameValues_; }
  void* frameTypes() const { return frameTypes_; }
  uintptr_t extra(int i) const { return extra_[i]; }
  // The debugger's root walk: the frame's locals firstLocal .. firstLocal + localCount - 1 (boxed from the
  // frame's values and storage kinds), from the last to the first, then every object among the values of
  // the method environment's scope chain, from the last to the first. Nothing of the locals without a
  // method or value area.
  void visitRoots(void (*visit)(void* context, Atom value), void* context, int32_t firstLocal,
                  int32_t localCount) const;
  // Set by the debug-file and debug-line instructions.
  void setFile(String* file) { file_ = file; }
  void setLine(int32_t line) { line_ = line; }

 private:
  void link(AvmCore* core);

  uintptr_t nativeMarker_ = 0;
  AvmCore* core_ = nullptr;
  MethodEnv* env_ = nullptr;
  MethodInfo* info_ = nullptr;
  CallStackNode* next_ = nullptr;
  String* pseudoName_ = nullptr;
  uintptr_t extra_[2] = {0, 0};
  String* file_ = nullptr;
  void* frameValues_ = nullptr;
  void* frameTypes_ = nullptr;
  int32_t line_ = 0;
  int32_t depth_ = 0;
};

// One frame of a trace or a sample: the method (1 for a native-marked frame, else 0 when there is none),
// the line, the pseudo-frame name (the marker for marked frames), the source file.
struct StackTraceElement {
  uintptr_t method;
  int32_t line;
  int32_t zero;
  uintptr_t name;
  String* file;
};
static_assert(sizeof(StackTraceElement) == 32);

class StackTrace : public QZgc::GCObject {
 public:
  static constexpr int32_t kMaxPrintedFrames = 64;

  // A trace of the chain from node outward (node must be non-null).
  static StackTrace* create(QZgc::GC* gc, const CallStackNode* node);
  // A trace with one element per given method, newest first.
  static StackTrace* createFromMethods(QZgc::GC* gc, MethodInfo* const* methods, int32_t count);

  int32_t count() const { return count_; }
  const StackTraceElement& element(int32_t i) const { return elements()[i]; }
  // The text: "\tat <method>[<file>:<line>]" per printed frame, newline separated; cached after the first
  // call.
  String* format(AvmCore* core);
  // A source file name as a path: ';' becomes the separator ('\' when the name has one, else '/'), a ';'
  // right after a separator or another ';' is dropped.
  static void appendPathForm(std::string& out, const char* name);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit StackTrace(int32_t count) : count_(count) {}
  StackTraceElement* elements() { return reinterpret_cast<StackTraceElement*>(this + 1); }
  const StackTraceElement* elements() const { return reinterpret_cast<const StackTraceElement*>(this + 1); }
  static StackTrace* allocate(QZgc::GC* gc, int32_t count);

  int32_t count_;
  QZgc::RCMember<String> text_;
};

}  // namespace korvex
