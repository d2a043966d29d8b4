// The members of a script value as the debugging tool sees them: declared members of each type of the
// value's chain, its dynamic properties, its prototypes' properties, the statics of the classes in its scope
// and the children of an XML value, handed one by one to a visitor. Three visitors: the record writer (the
// first member of a name wins), the member finder (a name, exactly or through its qualified form) and the
// scope walker (the finder over every scope entry of a frame).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "vm/core/atom.h"

namespace korvex {
class AvmCore;
class DebugFrame;
class MethodInfo;
class Namespace;
class ScriptObject;
class String;
}  // namespace korvex

namespace diag {

class DataRecorder;
class PlayerVmDebugger;

// The object or namespace a value is, null for any other value.
korvex::ScriptObject* scriptObjectOf(korvex::Atom value);
korvex::Namespace* namespaceOf(korvex::Atom value);

// Flag bits of a variable record.
enum VariableFlags : uint32_t {
  kReadOnlyFlag = 0x4,
  kDynamicFlag = 0x20000,
  kExceptionTextFlag = 0x40000,
  kGetterFlag = 0x80000,
  kSetterFlag = 0x100000,
  kStaticFlag = 0x200000,
  kConstantFlag = 0x400000,
  kPrivateScopeFlag = 0x800000,
  kProtectedScopeFlag = 0x1000000,
  kInternalScopeFlag = 0x1800000,
  kNamespaceScopeFlag = 0x2000000,
  kClassScopeEntryFlag = 0x4000000,
};

class MemberVisitor {
 public:
  virtual ~MemberVisitor() = default;
  virtual void classMarker(korvex::Atom holder, uint64_t parentId, const std::string& typeName) = 0;
  virtual void variable(korvex::Atom holder, uint64_t parentId, korvex::String* name, uint32_t flags,
                        korvex::Atom value, bool includeFunctions) = 0;
  virtual void method(korvex::Atom holder, uint64_t parentId, korvex::String* name, uint32_t flags,
                      korvex::MethodInfo* method) = 0;
  virtual void accessor(korvex::Atom holder, uint64_t parentId, korvex::String* name, uintptr_t binding,
                        uint32_t flags) = 0;
};

// Every member of value, in order; script errors of the steps other than the dynamic properties propagate.
void enumerateMembers(korvex::AvmCore* core, MemberVisitor& visitor, uint64_t parentId, korvex::Atom value,
                      bool includeFunctions, bool classMarkers);
// The frame's scope entries (the captured chain of its method, innermost first, null and undefined left
// out) as variables "0", "1", ... of the frame id.
void enumerateFrameScope(korvex::AvmCore* core, MemberVisitor& visitor, korvex::DebugFrame* frame,
                         uint64_t frameId);
// A declared member's name: plain in the public namespace, else URI "@" namespace id "::" name.
korvex::String* memberName(PlayerVmDebugger* debugger, korvex::Namespace* ns, korvex::String* name);
// The namespace bits of a declared member's flags.
uint32_t namespaceScopeFlags(const korvex::Namespace* ns);

class DebuggerRecordWriter final : public MemberVisitor {
 public:
  DebuggerRecordWriter(PlayerVmDebugger* debugger, DataRecorder& out) : debugger_(debugger), out_(out) {}
  void classMarker(korvex::Atom holder, uint64_t parentId, const std::string& typeName) override;
  void variable(korvex::Atom holder, uint64_t parentId, korvex::String* name, uint32_t flags,
                korvex::Atom value, bool includeFunctions) override;
  void method(korvex::Atom holder, uint64_t parentId, korvex::String* name, uint32_t flags,
              korvex::MethodInfo* method) override;
  void accessor(korvex::Atom holder, uint64_t parentId, korvex::String* name, uintptr_t binding,
                uint32_t flags) override;

 private:
  // False when the name was listed already.
  bool firstOf(korvex::String* name);

  PlayerVmDebugger* debugger_;
  DataRecorder& out_;
  std::unordered_set<korvex::String*> names_;  // interned
};

class DebuggerMemberFinder final : public MemberVisitor {
 public:
  DebuggerMemberFinder(korvex::AvmCore* core, korvex::String* searched);
  void classMarker(korvex::Atom, uint64_t, const std::string&) override {}
  void variable(korvex::Atom holder, uint64_t, korvex::String* name, uint32_t, korvex::Atom, bool) override {
    found(holder, name);
  }
  void method(korvex::Atom holder, uint64_t, korvex::String* name, uint32_t, korvex::MethodInfo*) override {
    found(holder, name);
  }
  void accessor(korvex::Atom holder, uint64_t, korvex::String* name, uintptr_t, uint32_t) override {
    found(holder, name);
  }
  // The holder found (undefined: none) and the name it holds the member by.
  korvex::Atom holder() const;
  korvex::String* resultName() const;

 private:
  void found(korvex::Atom holder, korvex::String* name);

  korvex::String* searched_;
  std::string searchedText_;
  korvex::Atom exactHolder_ = korvex::kUndefinedAtom;
  korvex::Atom qualifiedHolder_ = korvex::kUndefinedAtom;
  korvex::String* qualifiedName_ = nullptr;
};

class DebuggerScopeWalker final : public MemberVisitor {
 public:
  DebuggerScopeWalker(korvex::AvmCore* core, DebuggerMemberFinder& finder) : core_(core), finder_(finder) {}
  void classMarker(korvex::Atom, uint64_t, const std::string&) override {}
  void variable(korvex::Atom, uint64_t parentId, korvex::String*, uint32_t, korvex::Atom value,
                bool) override {
    enumerateMembers(core_, finder_, parentId, value, true, false);
  }
  void method(korvex::Atom, uint64_t, korvex::String*, uint32_t, korvex::MethodInfo*) override {}
  void accessor(korvex::Atom, uint64_t, korvex::String*, uintptr_t, uint32_t) override {}

 private:
  korvex::AvmCore* core_;
  DebuggerMemberFinder& finder_;
};

}  // namespace diag
