// The tool's inspection commands while the player stands at a stop: variables read and changed, a frame's
// variables, function calls, the two-operand type operators and watches on slots. Names resolve as the
// member listing writes them; script the tool runs stays under the debugger's time limits, and what it
// throws becomes the answer's text. Ids name only what the tool was told of during this stop.
#include <array>
#include <optional>
#include <string>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/vm/debugger_members.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "player/core/util/c_string.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace diag {

using korvex::Atom;
using korvex::String;

namespace {

bool isNamed(std::string_view a, const char* b) {
  return coreplayer::equalsNoCase(std::string(a).c_str(), b);
}

// The same value for a watch: the same word, or numbers of the same bits (a Number slot boxes anew on every
// read).
bool sameValue(Atom a, Atom b) {
  if (a == b) return true;
  if (!korvex::isNumber(a) || !korvex::isNumber(b)) return false;
  const double x = korvex::isInteger(a) ? double(korvex::atomInteger(a)) : korvex::atomDouble(a);
  const double y = korvex::isInteger(b) ? double(korvex::atomInteger(b)) : korvex::atomDouble(b);
  return x == y || (x != x && y != y);
}

// Argument arrays up to this many atoms live on the stack, longer ones in the collector's alloca segments.
constexpr size_t kStackArguments = 500;

}  // namespace

// ---- identities and names

uint64_t PlayerVmDebugger::parseIdNumber(std::string_view text, int radix) {
  if (text.size() >= 65) return 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    value = value * uint64_t(radix) + uint64_t(digit);
  }
  return value;
}

PlayerVmDebugger::QualifiedName PlayerVmDebugger::parseQualifiedName(std::string_view full) {
  korvex::AvmCore* core = this->core();
  auto intern = [core](std::string_view s) {
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
  };
  QualifiedName q;
  const size_t colons = full.find("::");
  if (colons == std::string_view::npos) {
    q.ns = core->findPublicNamespace();
    q.name = intern(full);
    return q;
  }
  q.name = intern(full.substr(colons + 2));
  const size_t at = full.find('@');
  if (at == std::string_view::npos || at >= colons) {
    q.ns = core->internNamespace(
        core->newNamespace(intern(full.substr(0, colons))->toAtom(), korvex::kPublicNamespace));
    return q;
  }
  q.ns = namespaceOf(valueOfId(parseIdNumber(full.substr(at + 1, colons - at - 1), 16)));
  return q;
}

Atom PlayerVmDebugger::decodeValue(ValueText value) {
  if (isNamed(value.type, "object")) return valueOfId(parseIdNumber(value.value, 10));
  PlayerDebugger* tool = remote();
  return tool ? host_->fromLegacyValue(tool->parseValue(value.value, value.type)) : korvex::kUndefinedAtom;
}

korvex::Toplevel* PlayerVmDebugger::toplevelFor(Atom value) {
  if (korvex::ScriptObject* object = scriptObjectOf(value)) return object->toplevel();
  for (int32_t depth = 0;; depth++) {
    korvex::DebugFrame* frame = frameAt(depth);
    if (!frame) return nullptr;
    Atom self;
    if (frame->thisValue(self))
      if (korvex::ScriptObject* object = scriptObjectOf(self)) return object->toplevel();
  }
}

// ---- running script for the tool

template <typename Run>
Atom PlayerVmDebugger::runLimited(uint32_t timeoutMs, bool* failed, Run&& run) {
  *failed = false;
  Atom result = korvex::kUndefinedAtom;
  toolCalls_++;
  host_->beginToolCall(timeoutMs);
  {
    korvex::ExceptionFrame frame(core(), korvex::ExceptionFrame::kIgnore);
    try {
      result = run();
      frame.endTry();
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      *failed = true;
      result = korvex::kUndefinedAtom;
      if (thrown.exception) {
        korvex::ExceptionFrame inner(core(), korvex::ExceptionFrame::kIgnore);
        try {
          result = core()->atomToString(thrown.exception->value())->toAtom();
          inner.endTry();
        } catch (const korvex::ScriptThrow&) {
          inner.beginCatch();
        }
      }
    }
  }
  host_->endToolCall();
  toolCalls_--;
  return result;
}

// A lookup that throws finds nothing.
template <typename Run>
static void quietly(korvex::AvmCore* core, Run&& run) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kIgnore);
  try {
    run();
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
}

// ---- lookups

Atom PlayerVmDebugger::lookupInFrame(int32_t depth, std::string_view name, QualifiedName& qualified) {
  qualified = parseQualifiedName(name);
  Atom holder = korvex::kUndefinedAtom;
  korvex::DebugFrame* frame = frameAt(depth);
  korvex::MethodEnv* env = frame && frame->node() ? frame->node()->env() : nullptr;
  if (!env || !env->scope() || !qualified.ns) return holder;
  // The scopes, then the definitions and the global scope.
  quietly(core(), [&] {
    const korvex::Multiname multiname(qualified.ns, qualified.name);
    holder = korvex::findProperty(env, env->scope(), nullptr, 0, multiname, true, nullptr);
  });
  if (holder != korvex::kUndefinedAtom) return holder;
  // A member named in a namespace of its own, found by its plain name.
  DebuggerMemberFinder finder(core(), qualified.name);
  DebuggerScopeWalker walker(core(), finder);
  quietly(core(), [&] { enumerateFrameScope(core(), walker, frame, 0); });
  holder = finder.holder();
  if (holder != korvex::kUndefinedAtom) qualified = parseQualifiedName(finder.resultName());
  return holder;
}

Atom PlayerVmDebugger::findMember(Atom object, std::string_view name, bool includeFunctions,
                                  QualifiedName& qualified) {
  qualified = parseQualifiedName(name);
  DebuggerMemberFinder finder(core(), qualified.name);
  quietly(core(), [&] { enumerateMembers(core(), finder, 0, object, includeFunctions, false); });
  if (finder.holder() == korvex::kUndefinedAtom) return object;
  qualified = parseQualifiedName(finder.resultName());
  return finder.holder();
}

// ---- the commands

void PlayerVmDebugger::getVariable(DataRecorder& out, uint64_t parentId, std::string_view name,
                                   uint32_t flags) {
  korvex::AvmCore* core = this->core();
  Atom value = korvex::kUndefinedAtom;
  uint32_t recordFlags = 0;
  const Atom parent = parentId == 0 ? korvex::kUndefinedAtom : valueOfId(parentId);
  auto read = [&](Atom holder, const QualifiedName& qualified) {
    korvex::ScriptObject* object = scriptObjectOf(holder);
    if (!qualified.ns || !object) return;
    bool failed;
    value = runLimited(getterTimeout, &failed, [&] {
      const korvex::Multiname multiname(qualified.ns, qualified.name);
      return object->toplevel()->getProperty(holder, multiname, object->vtable());
    });
    if (failed) recordFlags |= kExceptionTextFlag;
  };
  if (korvex::Namespace* ns = namespaceOf(parent)) {
    if (name.empty())
      value = parent;
    else if (isNamed(name, "uri"))
      value = ns->uri() ? ns->uri()->toAtom() : korvex::kUndefinedAtom;
    else if (isNamed(name, "prefix"))
      value = ns->prefix();
  } else if (parentId == 0) {
    if (isNamed(name, "this")) {
      if (korvex::DebugFrame* frame = frameAt(0)) frame->thisValue(value);
    } else {
      QualifiedName qualified;
      const Atom holder = lookupInFrame(0, name, qualified);
      if (holder != korvex::kUndefinedAtom) read(holder, qualified);
    }
  } else if (scriptObjectOf(parent)) {
    if (name.empty()) {
      value = parent;
    } else if (flags & kInvokeGetter) {
      QualifiedName qualified;
      const Atom holder = findMember(parent, name, false, qualified);
      read(holder, qualified);
    }
  }
  writeVariable(out, parentId, name, recordFlags, value);
  if (!(flags & kListMembers)) return;
  if (korvex::Namespace* ns = namespaceOf(value)) {
    writeVariable(out, parentId, "uri", 0, ns->uri() ? ns->uri()->toAtom() : korvex::kUndefinedAtom);
    writeVariable(out, parentId, "prefix", 0, ns->prefix());
  } else if (scriptObjectOf(value)) {
    DebuggerRecordWriter writer(this, out);
    quietly(core, [&] {
      enumerateMembers(core, writer, parentId, value, !(flags & kNoFunctions), (flags & kClassMarkers) != 0);
    });
  }
}

void PlayerVmDebugger::setVariable(uint64_t parentId, std::string_view name, Atom value) {
  if (parentId == 0) {
    korvex::DebugFrame* frame = frameAt(0);
    if (!frame || (korvex::isString(value) && text(core()->atomToString(value)) == "undefined")) return;
    std::vector<Atom> arguments, locals;
    frame->arguments(arguments);
    frame->locals(locals);
    const int32_t params = int32_t(arguments.size());
    String* registerName = nullptr;
    for (int32_t i = 0; i < int32_t(locals.size()); i++)
      if (frame->registerName(params + i, registerName) && text(registerName) == name) {
        frame->setLocal(i, value);
        return;
      }
    for (int32_t i = 0; i < params; i++)
      if (frame->registerName(i, registerName) && text(registerName) == name) {
        frame->setArgument(i, value);
        return;
      }
    return;
  }
  const Atom parent = valueOfId(parentId);
  korvex::ScriptObject* object = scriptObjectOf(parent);
  if (!object) return;
  QualifiedName qualified;
  const Atom holder = findMember(parent, name, false, qualified);
  korvex::ScriptObject* target = scriptObjectOf(holder);
  if (!qualified.ns || !target) return;
  bool failed;
  runLimited(setterTimeout, &failed, [&] {
    const korvex::Multiname multiname(qualified.ns, qualified.name);
    target->toplevel()->setProperty(holder, multiname, value, target->vtable());
    return korvex::kUndefinedAtom;
  });
}

bool PlayerVmDebugger::getFrame(DataRecorder& out, int32_t depth) {
  korvex::DebugFrame* frame = depth >= 0 && depth < frameCount() ? frameAt(depth) : nullptr;
  if (!frame) {
    out.appendU32(0xFFFFFFFFu);
    return false;
  }
  korvex::AvmCore* core = this->core();
  out.appendU32(uint32_t(depth));
  out.appendU32(0);
  const Atom frameName = core->internString(core->intToString(depth))->toAtom();
  const uint64_t frameId = idOf(frameName);
  writeVariable(out, frameId, "frame", 0, frameName);
  Atom self;
  if (frame->thisValue(self) && self != korvex::kUndefinedAtom) writeVariable(out, frameId, "this", 0, self);
  std::vector<Atom> arguments, locals;
  const bool hasArguments = frame->arguments(arguments);
  frame->locals(locals);
  const int32_t params = int32_t(arguments.size());
  String* name = nullptr;
  for (int32_t i = 0; i < int32_t(locals.size()); i++)
    if (frame->registerName(params + i, name) && name && text(name) != "undefined")
      writeVariable(out, frameId, text(name), 0, locals[size_t(i)]);
  if (hasArguments) {
    writeVariable(out, frameId, "$arguments", 0, korvex::AvmCore::intToAtom(params));
    for (int32_t i = 0; i < params; i++) {
      std::string argumentName = frame->registerName(i, name) && name ? text(name) : std::to_string(i);
      writeVariable(out, frameId, argumentName, 0, arguments[size_t(i)]);
    }
  }
  writeVariable(out, frameId, "$scopechain", 0, korvex::AvmCore::intToAtom(0));
  DebuggerRecordWriter writer(this, out);
  enumerateFrameScope(core, writer, frame, frameId);
  return true;
}

void PlayerVmDebugger::callFunction(DataRecorder& out, int32_t depth, ValueText selfText,
                                    std::string_view functionName, std::span<const ValueText> argumentTexts,
                                    bool construct) {
  const Atom self = decodeValue(selfText);
  korvex::Toplevel* toplevel = toplevelFor(self);
  QualifiedName qualified;
  Atom holder = korvex::kUndefinedAtom;
  if (!korvex::isNullOrUndefined(self)) {
    qualified = parseQualifiedName(functionName);
    DebuggerMemberFinder finder(core(), qualified.name);
    quietly(core(), [&] { enumerateMembers(core(), finder, 0, self, true, false); });
    holder = finder.holder();
    if (holder != korvex::kUndefinedAtom) qualified = parseQualifiedName(finder.resultName());
  } else {
    holder = lookupInFrame(depth, functionName, qualified);
  }
  const Atom receiver = holder != korvex::kUndefinedAtom ? holder : self;
  const size_t count = argumentTexts.size() + 1;
  std::array<Atom, kStackArguments> onStack;
  std::optional<QZgc::AllocaArray<Atom>> segment;
  Atom* argv = onStack.data();
  if (count > onStack.size()) {
    segment.emplace(core()->gc(), count);
    argv = segment->data();
  }
  argv[0] = receiver;
  for (size_t i = 1; i < count; i++) argv[i] = decodeValue(argumentTexts[i - 1]);
  uint32_t flags = 0;
  Atom result = korvex::kUndefinedAtom;
  if (toplevel && qualified.ns) {
    bool failed;
    result = runLimited(0, &failed, [&]() -> Atom {
      const korvex::Multiname multiname(qualified.ns, qualified.name);
      const int32_t argc = int32_t(count - 1);
      if (!construct) return toplevel->callProperty(receiver, multiname, argc, argv);
      korvex::ScriptObject* object = scriptObjectOf(receiver);
      if (!object) toplevel->throwTypeError(korvex::kConstructOfNonFunctionError, qualified.name);
      korvex::ScriptObject* made =
          scriptObjectOf(toplevel->getProperty(receiver, multiname, object->vtable()));
      if (!made) toplevel->throwTypeError(korvex::kConstructOfNonFunctionError, qualified.name);
      return made->construct(argc, argv);
    });
    if (failed) flags |= kExceptionTextFlag;
  }
  writeVariable(out, idOf(self), functionName, flags, result);
}

void PlayerVmDebugger::evaluateOperator(DataRecorder& out, uint8_t op, ValueText leftText,
                                        ValueText rightText) {
  const Atom left = decodeValue(leftText);
  const Atom right = decodeValue(rightText);
  korvex::Toplevel* toplevel = toplevelFor(left);
  if (!toplevel) toplevel = toplevelFor(right);
  Atom result = korvex::kUndefinedAtom;
  uint32_t flags = 0;
  if (toplevel && op <= kAs) {
    bool failed;
    result = runLimited(0, &failed, [&]() -> Atom {
      switch (op) {
        case kIs:
          return korvex::AvmCore::istype(left, toplevel->classInstanceTraits(right)) ? korvex::kTrueAtom
                                                                                     : korvex::kFalseAtom;
        case kInstanceOf:
          return toplevel->instanceOf(left, right);
        case kIn:
          return toplevel->in(left, right);
        default:
          return korvex::AvmCore::istype(left, toplevel->classInstanceTraits(right))
                     ? left
                     : korvex::kNullObjectAtom;
      }
    });
    if (failed) flags |= kExceptionTextFlag;
  }
  writeVariable(out, 0, "", flags, result);
}

// ---- watches

PlayerVmDebugger::WatchAnswer PlayerVmDebugger::setWatch(uint64_t objectId, std::string_view name,
                                                         uint16_t kind, uint16_t tag) {
  WatchAnswer answer;
  const Atom object = valueOfId(objectId);
  auto found = watches_.end();
  for (auto it = watches_.begin(); it != watches_.end(); ++it)
    if (it->object == object && it->name == name) found = it;
  if (kind == 0) {
    if (found == watches_.end()) return answer;
    answer = {true, 2, found->tag};
    watches_.erase(found);
    releaseWatches();
    return answer;
  }
  if (kind & 1) return answer;
  korvex::ScriptObject* target = scriptObjectOf(object);
  if (!target) return answer;
  QualifiedName qualified;
  const Atom holder = findMember(object, name, false, qualified);
  korvex::ScriptObject* holderObject = scriptObjectOf(holder);
  if (!holderObject || !qualified.ns) return answer;
  korvex::Binding binding = 0;
  quietly(core(), [&] {
    const korvex::Multiname multiname(qualified.ns, qualified.name);
    binding = holderObject->toplevel()->getBinding(holderObject->traits(), multiname);
  });
  if (!korvex::isSlotBinding(binding)) return answer;
  const uint32_t slot = korvex::bindingId(binding);
  Watch watch{tag, object, std::string(name), holder, slot, holderObject->getSlotAtom(slot)};
  if (found != watches_.end()) {
    answer = {true, kind, found->tag};
    *found = std::move(watch);
  } else {
    answer = {true, 0, 0};
    watches_.push_back(std::move(watch));
  }
  releaseWatches();
  return answer;
}

void PlayerVmDebugger::releaseWatches() {
  // The objects the watches name stay alive with them.
  watchObjects_.clear();
  for (const Watch& w : watches_)
    for (Atom a : {w.object, w.holder, w.lastValue})
      if (korvex::isObject(a) || korvex::isString(a) || korvex::isNamespace(a))
        watchObjects_.push_back(reinterpret_cast<void*>(korvex::atomPointer(a)));
  watchRoot_.set(watchObjects_.empty() ? nullptr : watchObjects_.data(),
                 watchObjects_.size() * sizeof(void*));
}

void PlayerVmDebugger::refreshWatches() {
  for (Watch& w : watches_)
    if (korvex::ScriptObject* holder = scriptObjectOf(w.holder)) w.lastValue = holder->getSlotAtom(w.slot);
  releaseWatches();
}

bool PlayerVmDebugger::watchTriggered() {
  if (!enabled_ || inStop_) return false;
  for (const Watch& w : watches_) {
    korvex::ScriptObject* holder = scriptObjectOf(w.holder);
    if (holder && !sameValue(holder->getSlotAtom(w.slot), w.lastValue)) {
      if (PlayerDebugger* tool = remote()) tool->setStopReason(PlayerDebugger::kWatch);
      return true;
    }
  }
  return false;
}

}  // namespace diag
