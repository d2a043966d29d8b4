// The copies of values across a sandbox bridge (sandbox_bridge.h), the proxy through which the other side
// reaches a published bridge object, and Security's two natives that the compiled bridge functions call
// around the published function: the arguments copied into the toplevel of the function's side, the
// result copied back into the running code's toplevel. All values of one crossing go through one writer
// and one reader, so objects they share stay shared in the copies.
#include "natives/events/sandbox_bridge.h"

#include <functional>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/system/sandbox_bridge.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/domain_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/alloca_array.h"
#include "vm/gc/enter_frame.h"
#include "vm/lib/amf_codec.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_buffer.h"
#include "vm/lib/regexp_object.h"

namespace coreplayer {

using korvex::Atom;

namespace {

// Arrays of 2^29 elements or more do not cross.
constexpr uint32_t kMaxCrossingElements = 1u << 29;
// The copied arguments of a call through a proxy live on the native stack up to this count (4000 bytes).
constexpr size_t kStackValues = 500;

// A new object of builtin class `index` of destination whose public properties are those of `read` (the
// plain object the reader made of an Error or a RegExp).
Atom rebuildAs(korvex::Toplevel* destination, int32_t index, Atom read) {
  korvex::ClassClosure* cls = destination->builtinClass(index);
  Atom argv[1] = {cls->toAtom()};
  Atom made = cls->construct(0, argv);
  korvex::ScriptObject* from = objectOfAtom(read);
  korvex::ScriptObject* to = objectOfAtom(made);
  if (!from || !to) return made;
  korvex::AvmCore* core = destination->core();
  for (int32_t i = from->nextNameIndex(0); i > 0; i = from->nextNameIndex(i)) {
    korvex::String* name = core->internString(core->atomToString(from->nextName(i)));
    destination->setProperty(made, korvex::Multiname(core->findPublicNamespace(), name), from->nextValue(i),
                             to->vtable());
  }
  return made;
}

// The copy of one value from source into destination.
Atom duplicateOne(Atom value, korvex::Toplevel* source, korvex::Toplevel* destination) {
  Atom copy = korvex::kUndefinedAtom;
  duplicateBridgeValues(
      1, [&](uint32_t) { return value; }, [&](uint32_t, Atom made) { copy = made; }, source, destination);
  return copy;
}

// A name of the running code's public namespace, from a name atom.
korvex::Multiname publicName(korvex::AvmCore* core, Atom name) {
  return korvex::Multiname(core->findPublicNamespace(), core->internString(core->atomToString(name)));
}

// Runs `work` (code of the published side) and rethrows what it throws as a copy in the running code's
// toplevel: the thrown object itself never crosses.
template <class Work>
Atom onPublishedSide(korvex::AvmCore* core, korvex::Toplevel* side, korvex::Toplevel* running, Work&& work) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kRethrow);
  try {
    Atom result = work();
    frame.endTry();
    return result;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    core->throwException(duplicateException(thrown.exception, side, running));
  }
}

}  // namespace

korvex::Toplevel* runningToplevel(korvex::ScriptObject* self) {
  PlayerCodeContext* code = currentCodeContext(self->core());
  korvex::DomainEnv* env = code ? code->domainEnv() : nullptr;
  return env && env->toplevel() ? env->toplevel() : self->toplevel();
}

void duplicateBridgeValues(uint32_t count, const std::function<Atom(uint32_t)>& valueAt,
                           const std::function<void(uint32_t, Atom)>& put, korvex::Toplevel* source,
                           korvex::Toplevel* destination) {
  korvex::ClassClosure* function = source->functionClass();
  korvex::ClassClosure* error = source->builtinClass(korvex::kErrorClassIndex);
  korvex::ClassClosure* regexp = source->builtinClass(korvex::kRegExpClassIndex);
  // What each value is, as the writer saw it (the reader takes the written ones in the same order, whatever
  // a value's writing did to the values that follow it).
  enum Kind : uint8_t { kCopied, kFunction, kError, kRegExp };
  std::vector<uint8_t> kinds;
  korvex::ByteArray buffer(source->streams(), source->core()->gc());
  {
    korvex::AmfWriter writer(source, &buffer);
    for (uint32_t i = 0; i < count; i++) {
      const Atom value = valueAt(i);
      const uint8_t kind = function->isType(value) ? kFunction
                           : error->isType(value)  ? kError
                           : regexp->isType(value) ? kRegExp
                                                   : kCopied;
      kinds.push_back(kind);
      if (kind == kFunction)
        put(i, makeBridgeFunction(value, korvex::kNullObjectAtom, source, destination));
      else
        writer.writeAtom(value);
    }
  }
  buffer.setPosition(0);
  korvex::AmfReader reader(destination, &buffer);
  for (uint32_t i = 0; i < count; i++) {
    if (kinds[i] == kFunction) continue;
    const Atom read = reader.readAtom();
    put(i, kinds[i] == kError    ? rebuildAs(destination, korvex::kErrorClassIndex, read)
           : kinds[i] == kRegExp ? rebuildAs(destination, korvex::kRegExpClassIndex, read)
                                 : read);
  }
}

Atom makeBridgeFunction(Atom function, Atom receiver, korvex::Toplevel* source,
                        korvex::Toplevel* destination) {
  if (!source->functionClass()->isType(function)) return korvex::kNullObjectAtom;
  auto* top = dynamic_cast<PlayerToplevel*>(destination);
  korvex::ClassClosure* security = top ? top->platformClass(scripts_platform_ids::kClass_Security) : nullptr;
  if (!security) return korvex::kNullObjectAtom;
  // Each side is named by an object whose type it owns: its Object class.
  const Atom sourceSide = source->objectClass()->toAtom();
  const Atom destinationSide = destination->objectClass()->toAtom();
  korvex::ExceptionFrame frame(destination->core(), korvex::ExceptionFrame::kReportUncaught);
  try {
    Atom made = scripts_platform::system::createSandboxBridgeProxy(security, function, receiver, sourceSide,
                                                                   destinationSide);
    frame.endTry();
    return made;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (!thrown.exception->isCatchableByScript()) throw;
    return korvex::kNullObjectAtom;
  }
}

korvex::Exception* duplicateException(korvex::Exception* exception, korvex::Toplevel* source,
                                      korvex::Toplevel* destination) {
  return korvex::Exception::create(destination->core(),
                                   duplicateOne(exception->value(), source, destination));
}

// ---- the proxy

SandboxBridgeProxy* createSandboxBridgeProxy(korvex::Toplevel* caller, korvex::ScriptObject* bridge) {
  korvex::AvmCore* core = caller->core();
  // A type of its own: empty, of the builtin pool, no base, the proxy's size as its fixed and total size.
  constexpr uint16_t kSize = sizeof(SandboxBridgeProxy);
  korvex::Traits* traits = korvex::Traits::create(core->builtinPool(), nullptr, kSize, kSize,
                                                  korvex::Traits::kNoPosition, korvex::kInstanceTraits);
  traits->resolve(caller);
  korvex::VTable* vtable = korvex::VTable::create(traits, nullptr, caller);
  korvex::MethodEnv* objectInit = caller->objectVTable()->init();
  korvex::ScopeChain* scope = objectInit ? objectInit->scope() : nullptr;
  vtable->resolveSignatures(scope ? scope->cloneWithNewVTable(vtable, scope->poolEnv()) : nullptr);
  return korvex::ScriptObject::createOf<SandboxBridgeProxy>(vtable, bridge);
}

bool SandboxBridgeProxy::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  target_.trace(gc);
  return false;
}

Atom SandboxBridgeProxy::callProperty(const korvex::Multiname* name, int32_t argc, Atom* argv) {
  if (argc < -1) QZgc::abortTooLargeAllocation();
  korvex::Toplevel* running = runningToplevel(this);
  korvex::ScriptObject* target = target_.get();
  korvex::Toplevel* side = target->toplevel();
  // The receiver and the arguments, copied into the published side.
  const uint32_t count = uint32_t(argc + 1);
  QZgc::AllocaArray<Atom, kStackValues> space(core()->gc(), count);
  duplicateBridgeValues(
      count, [&](uint32_t i) { return argv[i]; }, [&](uint32_t i, Atom copy) { space[i] = copy; }, running,
      side);
  // A method of the published object runs on it.
  Atom result = onPublishedSide(
      core(), side, running, [&] { return side->callProperty(target->toAtom(), *name, argc, space.data()); });
  return duplicateOne(result, side, running);
}

Atom SandboxBridgeProxy::getAtomProperty(Atom name) {
  const korvex::Multiname m = publicName(core(), name);
  return getMultinameProperty(&m);
}

bool SandboxBridgeProxy::hasAtomProperty(Atom name) {
  const korvex::Multiname m = publicName(core(), name);
  korvex::ScriptObject* target = target_.get();
  return target->toplevel()->hasProperty(target->toAtom(), m, target->vtable());
}

Atom SandboxBridgeProxy::getMultinameProperty(const korvex::Multiname* name) {
  korvex::Toplevel* running = runningToplevel(this);
  korvex::ScriptObject* target = target_.get();
  korvex::Toplevel* side = target->toplevel();
  Atom value = onPublishedSide(core(), side, running,
                               [&] { return side->getProperty(target->toAtom(), *name, target->vtable()); });
  // A function read here stays bound to the published object.
  if (side->functionClass()->isType(value)) return makeBridgeFunction(value, target->toAtom(), side, running);
  return duplicateOne(value, side, running);
}

bool SandboxBridgeProxy::hasMultinameProperty(const korvex::Multiname* name) {
  korvex::ScriptObject* target = target_.get();
  return target->toplevel()->hasProperty(target->toAtom(), *name, target->vtable());
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using korvex::Atom;

korvex::ArrayObject* Security_static_internal_duplicateSandboxBridgeInputArguments(
    coreplayer::SecurityClass* self, Atom bridge, korvex::ArrayObject* args) {
  korvex::ScriptObject* side = coreplayer::objectOfAtom(bridge);
  if (!side || !args) return nullptr;
  const uint32_t count = args->getLengthProperty();
  if (count >= coreplayer::kMaxCrossingElements) return nullptr;
  korvex::Toplevel* destination = side->toplevel();
  // The copies go straight into the new array, which holds them while the rest are read.
  korvex::ArrayObject* result = korvex::ArrayClass::of(destination)->newArray(0);
  coreplayer::duplicateBridgeValues(
      count, [&](uint32_t i) { return args->getUintProperty(i); },
      [&](uint32_t i, Atom copy) { result->setUintProperty(i, copy); }, coreplayer::runningToplevel(self),
      destination);
  return result;
}

Atom Security_static_internal_duplicateSandboxBridgeOutputArgument(coreplayer::SecurityClass* self,
                                                                   Atom bridge, Atom arg) {
  korvex::ScriptObject* side = coreplayer::objectOfAtom(bridge);
  if (!side) return korvex::kNullObjectAtom;
  return coreplayer::duplicateOne(arg, side->toplevel(), coreplayer::runningToplevel(self));
}

}  // namespace scripts_platform::natives
