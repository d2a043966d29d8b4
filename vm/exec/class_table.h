// ClassTable: a library's class objects by the class index of its block, filled on first use. Native code
// reaches the library's classes through it: the first request finds the global that defines the class's
// name from the owner (the environment of the library's entry script) and reads the class object from it;
// later requests are one load. Faults here break invariants of the shipped libraries, so they end the
// process instead of raising script errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/toplevel.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class ClassClosure;
class MethodEnv;

class ClassTable : public ClassTableBase {
 public:
  // count entries, all empty; a count of 2^29 or more ends the process as too large.
  static ClassTable* create(MethodEnv* owner, uint32_t count);

  uint32_t count() const { return count_; }
  MethodEnv* owner() const { return owner_; }
  // The entry as it stands (null while empty); an index out of range ends the process.
  ClassClosure* get(int32_t index) const;
  // The class object of class index, found through the owner on first use.
  ClassClosure* lazyGetClass(int32_t index) override;
  // Stores cls only when the entry is empty (a class made by script code registers itself).
  void setIfEmpty(int32_t index, ClassClosure* cls);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ~ClassTable() override;

 private:
  ClassTable(MethodEnv* owner, uint32_t count);
  QZgc::RCMember<ClassClosure>* entries() const {
    return reinterpret_cast<QZgc::RCMember<ClassClosure>*>(const_cast<ClassTable*>(this) + 1);
  }
  void checkIndex(int32_t index) const;

  uint32_t count_;
  QZgc::GCMember<MethodEnv> owner_;
};

}  // namespace korvex
