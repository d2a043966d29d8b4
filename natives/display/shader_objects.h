// The shader objects: a shader's data and precision, its inputs and parameters, and shader jobs. Shader
// byte code is not compiled on this system: no program is ever made, so a job that passes its checks ends
// in ArgumentError 2004 and nothing is queued (shader_jobs.h runs the jobs that do get a program).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class ShaderObject : public korvex::ScriptObject {
 public:
  ShaderObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~ShaderObject() override { data = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    data.trace(gc);
    return false;
  }
  QZgc::RCMember<korvex::ScriptObject> data;
  uint8_t precision = 0;  // 0 "full", 1 "fast"
};

// The program slot of a shader's data stays empty: nothing compiles the byte code.
class ShaderDataObject : public korvex::ScriptObject {
 public:
  ShaderDataObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
};

class ShaderInputObject : public korvex::ScriptObject {
 public:
  ShaderInputObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~ShaderInputObject() override { input = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    input.trace(gc);
    return false;
  }
  QZgc::RCMember<korvex::ScriptObject> input;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t index = 0;
};

class ShaderParameterObject : public korvex::ScriptObject {
 public:
  ShaderParameterObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~ShaderParameterObject() override {
    type = nullptr;
    value = nullptr;
  }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    type.trace(gc);
    value.trace(gc);
    return false;
  }
  QZgc::RCMember<korvex::String> type;
  QZgc::RCMember<korvex::ScriptObject> value;
  int32_t index = 0;
};

class ShaderJobProgram;

class ShaderJobObject : public EventDispatcherObject {
 public:
  // What the job writes: its target's kind while it runs.
  enum Output : uint8_t { kNoOutput, kBitmapOutput, kBytesOutput, kVectorOutput };

  ShaderJobObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {
    target = korvex::kNullObjectAtom;
  }
  ~ShaderJobObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    shader.trace(gc);
    target.trace(gc);
    output.trace(gc);
    next.trace(gc);
    return false;
  }
  // Frees the output buffer.
  void releaseBuffer();

  QZgc::RCMember<korvex::ScriptObject> shader;
  QZgc::AtomMember target;
  int32_t width = 0;
  int32_t height = 0;
  int32_t effectiveWidth = 0;
  int32_t effectiveHeight = 0;
  std::atomic<uint32_t> rowsDone{0};
  std::atomic<uint8_t> cancelled{0};
  bool started = false;

  // ---- while queued (shader_jobs.cpp): the target written at completion, the program, the rows the
  // workers fill (stride bytes each, 16-byte aligned) and the workers that finished their share.
  QZgc::RCMember<korvex::ScriptObject> output;
  Output outputKind = kNoOutput;
  std::shared_ptr<ShaderJobProgram> program;
  int32_t channels = 0;
  int32_t stride = 0;
  uint8_t* buffer = nullptr;
  uint32_t doneMask = 0;  // under the manager's lock
  QZgc::RCMember<korvex::ScriptObject> next;
};

}  // namespace coreplayer
