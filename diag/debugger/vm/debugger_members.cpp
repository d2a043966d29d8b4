// Member enumeration of script values for the debugging tool, and its three visitors.
#include "diag/debugger/vm/debugger_members.h"

#include <cstdio>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/debugger.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname_table.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace diag {

using korvex::Atom;
using korvex::String;

korvex::ScriptObject* scriptObjectOf(Atom value) {
  return korvex::isObject(value) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value))
                                 : nullptr;
}

korvex::Namespace* namespaceOf(Atom value) {
  return korvex::isNamespace(value) ? reinterpret_cast<korvex::Namespace*>(korvex::atomPointer(value))
                                    : nullptr;
}

namespace {

std::string memberText(String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

bool isXml(korvex::ScriptObject* object) {
  return object && object->traits() && object->traits()->builtinType() == korvex::kBuiltinXML;
}

bool isFunction(Atom value) {
  korvex::ScriptObject* object = scriptObjectOf(value);
  korvex::ClassClosure* function = object ? object->toplevel()->functionClass() : nullptr;
  return function && korvex::AvmCore::istype(value, function->ivtable()->traits());
}

// The dynamic properties of object in enumeration order, each as (key, value).
template <typename Visit>
void eachDynamicProperty(korvex::ScriptObject* object, Visit&& visit) {
  // Bounded: an enumeration that never ends (a proxy-like native) stops at a million entries.
  int32_t index = 0;
  for (int32_t n = 0; n < (1 << 20); n++) {
    index = object->nextNameIndex(index);
    if (index <= 0) return;
    visit(object->nextName(index), object->nextValue(index));
  }
}

struct DeclaredWalk {
  korvex::AvmCore* core;
  PlayerVmDebugger* debugger;  // null: names are not held (the finder)
  MemberVisitor& visitor;
  uint64_t parentId;
  bool includeFunctions;
  bool classMarkers;
};

// The declared members of holder: every type of its chain from its own, or only its own. A class object's
// are its static side.
void declaredMembers(const DeclaredWalk& walk, Atom holder, korvex::Traits* traits, bool isStatic,
                     bool onlyFirst) {
  korvex::AvmCore* core = walk.core;
  korvex::ScriptObject* object = scriptObjectOf(holder);
  korvex::Toplevel* toplevel = object ? object->toplevel() : nullptr;
  for (korvex::Traits* t = traits; t; t = onlyFirst ? nullptr : t->base()) {
    if (walk.classMarkers) {
      String* printed = korvex::Traits::formatName(core, t);
      walk.visitor.classMarker(holder, walk.parentId, printed ? memberText(printed) : std::string("*"));
    }
    korvex::TraitsBindings* bindings = t->getTraitsBindings(toplevel);
    korvex::MultinameBindingTable* table = bindings ? bindings->table() : nullptr;
    if (!table) continue;
    for (uint32_t i = table->nextIndex(0); i != 0; i = table->nextIndex(i)) {
      const korvex::MultinameQuad& entry = table->at(i - 1);
      if (!entry.name) continue;
      const korvex::Binding binding = entry.value;
      uint32_t flags = (isStatic ? uint32_t(kStaticFlag) : 0u) | namespaceScopeFlags(entry.ns);
      String* name = memberName(walk.debugger, entry.ns, entry.name);
      const std::string plain = memberText(entry.name);
      switch (korvex::bindingKind(binding)) {
        case korvex::kBindVar:
        case korvex::kBindConst: {
          if (!object) break;
          const bool constant = korvex::bindingKind(binding) == korvex::kBindConst;
          Atom value = object->getSlotAtom(korvex::bindingId(binding));
          if (constant) flags |= kConstantFlag | kReadOnlyFlag;
          if (isStatic) {
            korvex::ScriptObject* slotObject = scriptObjectOf(value);
            if (slotObject && slotObject->asClassClosure()) break;
            if (constant && plain == "length" && t->init()) break;
          }
          walk.visitor.variable(holder, walk.parentId, name, flags, value, true);
          break;
        }
        case korvex::kBindMethod:
          if (walk.includeFunctions && bindings->hasTables())
            walk.visitor.method(holder, walk.parentId, name, flags,
                                bindings->method(korvex::bindingId(binding)));
          break;
        case korvex::kBindGet:
        case korvex::kBindSet:
        case korvex::kBindGetSet:
          if (isStatic && plain == "prototype") break;
          walk.visitor.accessor(holder, walk.parentId, name, binding, flags);
          break;
        default:
          break;
      }
    }
  }
}

String* keyName(PlayerVmDebugger* debugger, korvex::AvmCore* core, Atom key) {
  if (korvex::isObject(key)) {
    const std::string text = debugger ? debugger->identityText(key) : std::string();
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
  }
  return core->internString(core->atomToString(key));
}

void enumerate(korvex::AvmCore* core, PlayerVmDebugger* debugger, MemberVisitor& visitor, uint64_t parentId,
               Atom value, bool includeFunctions, bool classMarkers) {
  if (korvex::isNullOrUndefined(value)) return;
  korvex::ScriptObject* object = scriptObjectOf(value);
  DeclaredWalk walk{core, debugger, visitor, parentId, includeFunctions, classMarkers};
  if (isXml(object)) {
    Atom children = object->getAtomProperty(core->internStringLatin1("*")->toAtom());
    if (korvex::ScriptObject* list = scriptObjectOf(children))
      eachDynamicProperty(list, [&](Atom key, Atom child) {
        visitor.variable(value, parentId, core->internString(core->atomToString(key)), kReadOnlyFlag, child,
                         includeFunctions);
      });
    declaredMembers(walk, value, object->traits(), false, false);
  } else {
    korvex::Toplevel* toplevel = object ? object->toplevel()
                                 : core->callStack && core->callStack->env()
                                     ? core->callStack->env()->toplevel()
                                     : nullptr;
    if (!toplevel) return;
    declaredMembers(walk, value, toplevel->toTraits(value), object && object->asClassClosure(), false);
    if (object) {
      korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kIgnore);
      try {
        eachDynamicProperty(object, [&](Atom key, Atom member) {
          visitor.variable(value, parentId, keyName(debugger, core, key), kDynamicFlag, member, true);
        });
        frame.endTry();
      } catch (const korvex::ScriptThrow&) {
        frame.beginCatch();
      }
    }
    for (korvex::ScriptObject* proto = toplevel->toPrototype(value); proto; proto = proto->getDelegate())
      eachDynamicProperty(proto, [&](Atom key, Atom member) {
        String* name = core->internString(core->atomToString(key));
        if (memberText(name) == "constructor") return;
        visitor.variable(proto->toAtom(), parentId, name, kReadOnlyFlag, member, includeFunctions);
      });
  }
  if (isXml(object) || !object) return;
  // The statics of the classes in the scope the value's type captured (entry 0, the global, left out).
  korvex::MethodEnv* init = object->vtable()->init();
  korvex::ScopeChain* scope = init ? init->scope() : nullptr;
  if (!scope) return;
  korvex::ScopeDescription* description = scope->description();
  for (int32_t i = scope->size() - 1; i >= 1; i--) {
    korvex::ScriptObject* entry = scriptObjectOf(scope->getScope(i));
    if (!entry || !entry->asClassClosure()) continue;
    if (description && i < description->size() && description->isWith(i)) continue;
    declaredMembers(walk, entry->toAtom(), entry->traits(), true, true);
  }
}

}  // namespace

uint32_t namespaceScopeFlags(const korvex::Namespace* ns) {
  if (!ns) return 0;
  switch (ns->kind()) {
    case korvex::kPrivateNamespace:
      return kPrivateScopeFlag;
    case korvex::kProtectedNamespace:
    case korvex::kStaticProtectedNamespace:
      return kProtectedScopeFlag;
    case korvex::kPackageInternalNamespace:
      return kInternalScopeFlag;
    case korvex::kPublicNamespace:
      return ns->uri() && ns->uri()->length() > 0 ? uint32_t(kNamespaceScopeFlag) : 0u;
    default:
      return 0;
  }
}

String* memberName(PlayerVmDebugger* debugger, korvex::Namespace* ns, String* name) {
  korvex::AvmCore* core = debugger ? debugger->core() : nullptr;
  if (!ns || !core || (ns->kind() == korvex::kPublicNamespace && (!ns->uri() || ns->uri()->length() == 0)))
    return name;
  char hex[24];
  // The tool may name the namespace back by this id during the stop.
  debugger->holdValue(ns->toAtom());
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(debugger->idOf(ns->toAtom())));
  const std::string full = memberText(ns->uri()) + "@" + hex + "::" + memberText(name);
  return core->internString(
      core->newStringUTF8(reinterpret_cast<const uint8_t*>(full.data()), int32_t(full.size())));
}

void enumerateMembers(korvex::AvmCore* core, MemberVisitor& visitor, uint64_t parentId, Atom value,
                      bool includeFunctions, bool classMarkers) {
  auto* debugger = dynamic_cast<PlayerVmDebugger*>(core->debugger());
  enumerate(core, debugger, visitor, parentId, value, includeFunctions, classMarkers);
}

void enumerateFrameScope(korvex::AvmCore* core, MemberVisitor& visitor, korvex::DebugFrame* frame,
                         uint64_t frameId) {
  korvex::MethodEnv* env = frame && frame->node() ? frame->node()->env() : nullptr;
  korvex::ScopeChain* scope = env ? env->scope() : nullptr;
  if (!scope) return;
  int32_t counter = 0;
  for (int32_t i = scope->size() - 1; i >= 0; i--) {
    const Atom entry = scope->getScope(i);
    if (korvex::isNullOrUndefined(entry)) continue;
    korvex::ScriptObject* object = scriptObjectOf(entry);
    const uint32_t flags = object && object->asClassClosure() ? uint32_t(kClassScopeEntryFlag) : 0u;
    visitor.variable(korvex::kUndefinedAtom, frameId, core->internString(core->intToString(counter++)), flags,
                     entry, true);
  }
}

// ---- the record writer

bool DebuggerRecordWriter::firstOf(String* name) {
  return names_.insert(name).second;
}

void DebuggerRecordWriter::classMarker(Atom, uint64_t parentId, const std::string& typeName) {
  out_.appendU64(parentId);
  out_.appendString(typeName);
  out_.appendU16(kClassMarkerType);
  out_.appendU32(0);
}

void DebuggerRecordWriter::variable(Atom, uint64_t parentId, String* name, uint32_t flags, Atom value,
                                    bool includeFunctions) {
  if (!includeFunctions && isFunction(value)) return;
  if (!firstOf(name)) return;
  debugger_->writeVariable(out_, parentId, memberText(name), flags, value);
}

void DebuggerRecordWriter::method(Atom, uint64_t parentId, String* name, uint32_t flags,
                                  korvex::MethodInfo* method) {
  if (!firstOf(name)) return;
  out_.appendU64(parentId);
  out_.appendString(memberText(name));
  out_.appendU16(kObjectType);
  out_.appendU32(flags);
  out_.appendU64(debugger_->idOfAddress(method));
  out_.appendU32(0);
  out_.appendU16(1);
  out_.appendU16(0);
  out_.appendString(method ? memberText(debugger_->core()->methodNameString(method)) : std::string());
}

void DebuggerRecordWriter::accessor(Atom, uint64_t parentId, String* name, uintptr_t binding,
                                    uint32_t flags) {
  if (!firstOf(name)) return;
  const korvex::BindingKind kind = korvex::bindingKind(binding);
  if (kind == korvex::kBindGet || kind == korvex::kBindGetSet) flags |= kGetterFlag;
  if (kind == korvex::kBindSet || kind == korvex::kBindGetSet)
    flags |= kSetterFlag;
  else
    flags |= kReadOnlyFlag;
  const std::string text = memberText(name);
  out_.appendU64(parentId);
  out_.appendString(text);
  out_.appendU16(kObjectType);
  out_.appendU32(flags);
  out_.appendU64(binding);
  out_.appendU32(0);
  out_.appendU16(1);
  out_.appendU16(0);
  out_.appendString(text);
}

// ---- the member finder

DebuggerMemberFinder::DebuggerMemberFinder(korvex::AvmCore* core, String* searched)
    : searched_(searched ? core->internString(searched) : nullptr), searchedText_(memberText(searched)) {}

void DebuggerMemberFinder::found(Atom holder, String* name) {
  if (exactHolder_ != korvex::kUndefinedAtom || !name) return;
  if (name == searched_) {
    exactHolder_ = holder;
    return;
  }
  if (qualifiedHolder_ != korvex::kUndefinedAtom) return;
  const std::string text = memberText(name);
  const size_t at = text.find("::");
  if (at != std::string::npos && text.compare(at + 2, std::string::npos, searchedText_) == 0) {
    qualifiedHolder_ = holder;
    qualifiedName_ = name;
  }
}

Atom DebuggerMemberFinder::holder() const {
  return exactHolder_ != korvex::kUndefinedAtom ? exactHolder_ : qualifiedHolder_;
}

String* DebuggerMemberFinder::resultName() const {
  if (exactHolder_ != korvex::kUndefinedAtom) return searched_;
  return qualifiedHolder_ != korvex::kUndefinedAtom ? qualifiedName_ : nullptr;
}

}  // namespace diag
