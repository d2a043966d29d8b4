// The sampler's sample iteration object: what getSamples answers. Walked with for-each it yields one
// script object per sample the VM sampler holds (Sample, NewObjectSample or DeleteObjectSample, with its
// stack as an Array of StackFrame), made with the classes of the class factory it was given. It remembers
// the sampler's generation: once the samples were cleared or sampling stopped, or the sampler is gone, it
// yields nothing more. Its class description is private to the sampler (made once, kept in the VM's
// `korvex::Sampler`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ClassClosure;
class Sampler;
class Toplevel;
class VTable;
}  // namespace korvex

namespace diag {

class SampleIterator : public korvex::ScriptObject {
 public:
  // Over the samples the sampler holds now; factory: the class factory whose static slots name the classes.
  SampleIterator(korvex::VTable* vtable, korvex::ScriptObject* factory, korvex::Sampler* sampler);
  ~SampleIterator() override;

  // index + 1 while a sample is left and the samples still stand, else 0.
  int32_t nextNameIndex(int32_t index) override;
  // The next sample's script object (undefined when the samples no longer stand or the record is unreadable,
  // which ends the walk).
  korvex::Atom nextValue(int32_t index) override;
  korvex::Atom nextName(int32_t index) override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The private class description of these objects in the sampler, made on its first use.
  static korvex::VTable* classDescription(korvex::Sampler* sampler, korvex::Toplevel* toplevel);

 private:
  bool stands() const;
  korvex::ClassClosure* factoryClass(uint32_t slot);
  korvex::Atom stackOf(const uint8_t* frames, uint32_t depth);

  QZgc::GCMember<korvex::ScriptObject> factory_;
  uint64_t generation_;
  size_t position_ = 0;  // byte offset of the next record in the sampler's buffer
  uint32_t left_;
};

}  // namespace diag
