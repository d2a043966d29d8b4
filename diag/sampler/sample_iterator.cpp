// The sample iteration object over the VM sampler's records, the sampler native that makes it, and the
// natives of NewObjectSample.
#include "diag/sampler/sample_iterator.h"

#include <cstring>

#include "diag/sampler/private_class.h"
#include "diag/sampler/sample_objects.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/sampler.h"
#include "vm/core/script_rc_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace diag {

namespace ids = scripts_platform_ids;

namespace {

// A record as the sampler writes it: time (8 bytes), kind (4); for all but deallocations the stack depth (4)
// and that many frames of 32 bytes, then for allocations id, address, type word and size (8 each); a
// deallocation has its id and size right after the kind. Every record is padded to 8 bytes.
constexpr size_t kHeader = 16;
constexpr size_t kFrame = sizeof(korvex::StackTraceElement);
constexpr size_t kAllocationFields = 32;
constexpr size_t kDeallocationRecord = 32;

uint64_t read64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

SampleIterator::SampleIterator(korvex::VTable* vtable, korvex::ScriptObject* factory,
                               korvex::Sampler* sampler)
    : korvex::ScriptObject(vtable, nullptr), generation_(sampler->generation()) {
  factory_ = factory;
  sampler->getSamples(&left_);
}

SampleIterator::~SampleIterator() {
  factory_ = nullptr;
}

bool SampleIterator::stands() const {
  korvex::Sampler* sampler = core()->sampler;
  return left_ && sampler && sampler->generation() == generation_;
}

int32_t SampleIterator::nextNameIndex(int32_t index) {
  return stands() ? (index < 0 ? 1 : index + 1) : 0;
}

korvex::Atom SampleIterator::nextName(int32_t index) {
  return korvex::intToAtom(index - 1);
}

korvex::ClassClosure* SampleIterator::factoryClass(uint32_t slot) {
  korvex::ScriptObject* cls = factory_.get() ? factory_->getSlotObject(slot) : nullptr;
  return cls ? cls->asClassClosure() : nullptr;
}

korvex::Atom SampleIterator::stackOf(const uint8_t* frames, uint32_t depth) {
  korvex::AvmCore* core = this->core();
  korvex::Toplevel* toplevel = this->toplevel();
  korvex::ArrayObject* stack = korvex::ArrayClass::of(toplevel)->newArray(depth);
  korvex::ClassClosure* frameClass = factoryClass(ids::kSlot_ClassFactory_static_StackFrameClass);
  if (!frameClass) return stack->toAtom();
  for (uint32_t i = 0; i < depth; i++) {
    korvex::StackTraceElement e;
    std::memcpy(&e, frames + i * kFrame, kFrame);
    korvex::ScriptObject* frame = frameClass->newInstance();
    korvex::Atom name = korvex::kNullObjectAtom;
    double scriptID = 0;
    if (e.method == 1) {
      scriptID = double(e.name);  // a native frame's marker
    } else if (e.method) {
      name = core->methodNameString(reinterpret_cast<const korvex::MethodInfo*>(e.method))->toAtom();
    } else if (e.name) {
      name = reinterpret_cast<korvex::String*>(e.name)->toAtom();
    }
    frame->coerceAndSetSlot(ids::kSlot_StackFrame_name, name);
    frame->coerceAndSetSlot(ids::kSlot_StackFrame_file, e.file ? e.file->toAtom() : korvex::kNullObjectAtom);
    frame->coerceAndSetSlot(ids::kSlot_StackFrame_line,
                            korvex::uintToAtom(uint32_t(e.line < 0 ? 0 : e.line)));
    frame->coerceAndSetSlot(ids::kSlot_StackFrame_scriptID, core->doubleToAtom(scriptID));
    stack->setUintProperty(i, frame->toAtom());
  }
  return stack->toAtom();
}

korvex::Atom SampleIterator::nextValue(int32_t) {
  if (!stands()) return korvex::kUndefinedAtom;
  korvex::Sampler* sampler = core()->sampler;
  uint32_t count = 0;
  const uint8_t* buffer = sampler->getSamples(&count);
  const size_t written = sampler->bytesWritten();
  // A record that does not lie whole inside the written part ends the walk.
  auto ends = [&] {
    left_ = 0;
    return korvex::kUndefinedAtom;
  };
  if (!buffer || position_ > written || written - position_ < kHeader) return ends();
  const uint8_t* record = buffer + position_;
  const size_t room = written - position_;
  const uint64_t time = read64(record);
  const uint32_t kind = read32(record + 8);
  korvex::AvmCore* core = this->core();
  korvex::Toplevel* toplevel = this->toplevel();

  if (kind == korvex::Sampler::kDeallocation) {
    if (room < kDeallocationRecord) return ends();
    position_ += kDeallocationRecord;
    left_--;
    korvex::ClassClosure* cls = factoryClass(ids::kSlot_ClassFactory_static_DeleteObjectSampleClass);
    if (!cls) return korvex::kUndefinedAtom;
    korvex::ScriptObject* sample = cls->newInstance();
    sample->coerceAndSetSlot(ids::kSlot_Sample_time, core->doubleToAtom(double(time)));
    sample->coerceAndSetSlot(ids::kSlot_DeleteObjectSample_id,
                             core->doubleToAtom(double(read64(record + 12))));
    sample->coerceAndSetSlot(ids::kSlot_DeleteObjectSample_size,
                             core->doubleToAtom(double(read64(record + 20))));
    return sample->toAtom();
  }
  const bool stackOnly = kind == korvex::Sampler::kStackSample;
  if (!stackOnly && kind != korvex::Sampler::kAllocation && kind != korvex::Sampler::kTypedAllocation)
    return ends();
  const uint32_t depth = read32(record + 12);
  if (size_t(depth) > (room - kHeader) / kFrame) return ends();
  const size_t length = kHeader + kFrame * size_t(depth) + (stackOnly ? 0 : kAllocationFields);
  if (length > room) return ends();
  position_ += length;
  left_--;
  korvex::ClassClosure* cls = factoryClass(stackOnly ? ids::kSlot_ClassFactory_static_SampleClass
                                                     : ids::kSlot_ClassFactory_static_NewObjectSampleClass);
  if (!cls) return korvex::kUndefinedAtom;
  korvex::ScriptObject* sample = cls->newInstance();
  sample->coerceAndSetSlot(ids::kSlot_Sample_time, core->doubleToAtom(double(time)));
  sample->coerceAndSetSlot(ids::kSlot_Sample_stack, stackOf(record + kHeader, depth));
  if (stackOnly) return sample->toAtom();

  const uint8_t* fields = record + kHeader + kFrame * size_t(depth);
  sample->coerceAndSetSlot(ids::kSlot_NewObjectSample_id, core->doubleToAtom(double(read64(fields))));
  auto* newObject = dynamic_cast<coreplayer::NewObjectSampleObject*>(sample);
  if (newObject) newObject->recordedSize = double(read64(fields + 24));
  // Only a typed record names a live object: the sampler clears its address when the object dies.
  const uintptr_t address = uintptr_t(read64(fields + 8));
  if (kind != korvex::Sampler::kTypedAllocation || !address) return sample->toAtom();
  auto* object = reinterpret_cast<korvex::ScriptRCObject*>(address);
  if (newObject) newObject->setObject(object);
  const uint64_t typeWord = read64(fields + 16);
  korvex::Atom type = korvex::kNullObjectAtom;
  if (typeWord == korvex::ScriptRCObject::kStringType) {
    type = toplevel->stringClass()->toAtom();
  } else if (typeWord == korvex::ScriptRCObject::kNamespaceType) {
    type = toplevel->namespaceClass()->toAtom();
  } else if (typeWord != korvex::Sampler::kUnknownType) {
    korvex::Atom constructor = static_cast<korvex::ScriptObject*>(object)->getAtomProperty(
        core->internStringLatin1("constructor")->toAtom());
    if (korvex::isObject(constructor) && !korvex::isNullOrUndefined(constructor) &&
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(constructor))->asClassClosure())
      type = constructor;
  }
  sample->coerceAndSetSlot(ids::kSlot_NewObjectSample_type, type);
  return sample->toAtom();
}

bool SampleIterator::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  factory_.trace(gc);
  return false;
}

korvex::VTable* SampleIterator::classDescription(korvex::Sampler* sampler, korvex::Toplevel* toplevel) {
  if (korvex::VTable* made = sampler->sampleIteratorVTable()) return made;
  korvex::VTable* vtable = makePrivateClassDescription(toplevel, "SampleIterator", sizeof(SampleIterator));
  sampler->setSampleIteratorVTable(vtable);
  return vtable;
}

}  // namespace diag

namespace scripts_platform::natives {

// Undefined without a sampler, for code that may not sample, and when no samples are held.
korvex::Atom global_internal__getSamples(korvex::ScriptObject* self, korvex::ClassClosure* cf) {
  korvex::Sampler* sampler = self->core()->sampler;
  auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  if (!sampler || !toplevel || !toplevel->samplerAllowed() || !cf) return korvex::kUndefinedAtom;
  uint32_t count = 0;
  if (!sampler->getSamples(&count) || !count) return korvex::kUndefinedAtom;
  korvex::VTable* vtable = diag::SampleIterator::classDescription(sampler, toplevel);
  return korvex::ScriptObject::createOf<diag::SampleIterator>(vtable, cf, sampler)->toAtom();
}

korvex::Atom NewObjectSample_get_object(coreplayer::NewObjectSampleObject* self) {
  korvex::ScriptRCObject* object = self->object();
  return object ? object->toAtom() : korvex::kUndefinedAtom;
}

// The recorded size; when none was recorded, the object's current size while it lives.
double NewObjectSample_get_size(coreplayer::NewObjectSampleObject* self) {
  if (self->recordedSize > 0) return self->recordedSize;
  korvex::ScriptRCObject* object = self->object();
  return object ? double(object->bytesUsed()) : 0;
}

}  // namespace scripts_platform::natives
