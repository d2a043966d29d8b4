// The copies of values across a sandbox bridge (sandbox_bridge.h) and Security's two natives that the
// compiled bridge functions call around the published function: the arguments copied into the toplevel of
// the function's side, the result copied back into the running code's toplevel. All values of one crossing
// go through one writer and one reader, so objects they share stay shared in the copies.
#include "natives/events/sandbox_bridge.h"

#include <vector>

#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/system/sandbox_bridge.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/domain_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"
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

bool isObjectValue(Atom a) {
  return korvex::isObject(a) && !korvex::isNullOrUndefined(a);
}

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// The toplevel of the running code (its domain environment's), else the given one.
korvex::Toplevel* runningToplevel(korvex::ScriptObject* self) {
  PlayerCodeContext* code = currentCodeContext(self->core());
  korvex::DomainEnv* env = code ? code->domainEnv() : nullptr;
  return env && env->toplevel() ? env->toplevel() : self->toplevel();
}

// A new object of builtin class `index` of destination whose public properties are those of `read` (the
// plain object the reader made of an Error or a RegExp).
Atom rebuildAs(korvex::Toplevel* destination, int32_t index, Atom read) {
  korvex::ClassClosure* cls = destination->builtinClass(index);
  Atom argv[1] = {cls->toAtom()};
  Atom made = cls->construct(0, argv);
  if (!isObjectValue(read) || !isObjectValue(made)) return made;
  korvex::AvmCore* core = destination->core();
  korvex::ScriptObject* from = objectOf(read);
  korvex::ScriptObject* to = objectOf(made);
  for (int32_t i = from->nextNameIndex(0); i > 0; i = from->nextNameIndex(i)) {
    korvex::String* name = core->internString(core->atomToString(from->nextName(i)));
    destination->setProperty(made, korvex::Multiname(core->findPublicNamespace(), name), from->nextValue(i),
                             to->vtable());
  }
  return made;
}

}  // namespace

void duplicateBridgeValues(uint32_t count, const Atom* values, korvex::Toplevel* source,
                           korvex::Toplevel* destination, Atom* out) {
  korvex::ClassClosure* function = source->functionClass();
  korvex::ClassClosure* error = source->builtinClass(korvex::kErrorClassIndex);
  korvex::ClassClosure* regexp = source->builtinClass(korvex::kRegExpClassIndex);
  korvex::ByteArray buffer(source->streams(), source->core()->gc());
  {
    korvex::AmfWriter writer(source, &buffer);
    for (uint32_t i = 0; i < count; i++)
      if (!function->isType(values[i])) writer.writeAtom(values[i]);
  }
  buffer.setPosition(0);
  korvex::AmfReader reader(destination, &buffer);
  for (uint32_t i = 0; i < count; i++) {
    if (function->isType(values[i]))
      out[i] = makeBridgeFunction(values[i], korvex::kNullObjectAtom, source, destination);
    else if (error->isType(values[i]))
      out[i] = rebuildAs(destination, korvex::kErrorClassIndex, reader.readAtom());
    else if (regexp->isType(values[i]))
      out[i] = rebuildAs(destination, korvex::kRegExpClassIndex, reader.readAtom());
    else
      out[i] = reader.readAtom();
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

}  // namespace coreplayer

namespace scripts_platform::natives {

using korvex::Atom;

korvex::ArrayObject* Security_static_internal_duplicateSandboxBridgeInputArguments(
    coreplayer::SecurityClass* self, Atom bridge, korvex::ArrayObject* args) {
  if (!coreplayer::isObjectValue(bridge) || !args) return nullptr;
  const uint32_t count = args->getLengthProperty();
  if (count >= coreplayer::kMaxCrossingElements) return nullptr;
  korvex::Toplevel* destination = coreplayer::objectOf(bridge)->toplevel();
  korvex::ArrayObject* result = korvex::ArrayClass::of(destination)->newArray(0);
  if (count == 0) return result;
  // The elements, then their copies; rooted, as writing may run script that changes the array and reading
  // allocates.
  std::vector<Atom> atoms(size_t(count) * 2, korvex::kUndefinedAtom);
  QZgc::GCRoot root(self->core()->gc(), atoms.data(), atoms.size() * sizeof(Atom));
  for (uint32_t i = 0; i < count; i++) atoms[i] = args->getUintProperty(i);
  coreplayer::duplicateBridgeValues(count, atoms.data(), coreplayer::runningToplevel(self), destination,
                                    atoms.data() + count);
  for (uint32_t i = 0; i < count; i++) result->setUintProperty(i, atoms[count + i]);
  return result;
}

Atom Security_static_internal_duplicateSandboxBridgeOutputArgument(coreplayer::SecurityClass* self,
                                                                   Atom bridge, Atom arg) {
  if (!coreplayer::isObjectValue(bridge)) return korvex::kNullObjectAtom;
  Atom copy = korvex::kUndefinedAtom;
  coreplayer::duplicateBridgeValues(1, &arg, coreplayer::objectOf(bridge)->toplevel(),
                                    coreplayer::runningToplevel(self), &copy);
  return copy;
}

}  // namespace scripts_platform::natives
