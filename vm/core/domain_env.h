// DomainEnv: the run-time half of a domain for one toplevel. It maps each script (its initialiser) to the
// script environment it runs in, knows its toplevel, and owns the domain memory: the flat byte range that
// compiled C-style code reads and writes. The memory is a byte array's bytes (the environment subscribes
// to the array and is told when they move or resize) or, without one, a zero-filled default of 1024 bytes.
// Base and size are kept beside guard copies in a separate record; every reader compares them first and a
// mismatch ends the process, so an overwritten size or base never becomes an out-of-bounds access.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/bytearray_buffer.h"

class Telemetry;

namespace korvex {

class AvmCore;
class Domain;
class HeapHashtable;
class MethodEnv;
class MethodInfo;
class Toplevel;
template <class T>
class WeakRefList;

class DomainEnv : public DomainMemoryView {
 public:
  static constexpr uint32_t kDefaultMemorySize = 1024;
  static constexpr uint32_t kMaxMemorySize = 0x7FFFFFFFu;

  // An environment of domain under parent (null: the root's). Error 1000 when the guard record cannot be
  // had. The new environment joins the core's weak list of domain environments.
  static DomainEnv* create(AvmCore* core, Domain* domain, DomainEnv* parent);
  ~DomainEnv() override;

  AvmCore* core() const { return core_; }
  Domain* domain() const { return domain_; }
  DomainEnv* parent() const { return chainLength_ > 1 ? chain()[1].get() : nullptr; }
  uint32_t chainLength() const { return chainLength_; }
  DomainEnv* chainAt(uint32_t i) const { return chain()[i].get(); }

  // This environment's toplevel, else the first one found up the parent chain (null when none has one).
  Toplevel* toplevel() const;
  void setToplevel(Toplevel* toplevel) { toplevel_ = toplevel; }

  // Script initialiser → script environment (registered by the definition lookup).
  MethodEnv* scriptEnv(MethodInfo* script) const;
  void setScriptEnv(MethodInfo* script, MethodEnv* env);
  bool hasScriptEnvEntry(MethodInfo* script) const;

  // ---- domain memory
  // Makes array's bytes the domain memory (holder: the collected object that owns the array record, kept
  // alive while it is the memory). A byte array shorter than 1024 bytes is refused (false) and the memory
  // stays as it was. Null restores the zeroed default memory.
  bool setDomainMemory(ByteArray* array, QZgc::GCObject* holder = nullptr);
  ByteArray* memoryObject() const { return memoryObject_; }
  // The collected object that owns the memory's array (the holder given with it), null without one.
  QZgc::GCObject* memoryHolder() const { return memoryHolder_; }
  // The memory notification: a size below 1024 selects the default memory; sizes are capped at 2^31 - 1.
  void bytesChanged(uint8_t* base, uint32_t length) override;
  // The current memory, each compared with its guard copy first (a mismatch ends the process).
  uint8_t* memoryBase() const;
  uint32_t memorySize() const;
  const uint8_t* defaultMemory() const { return defaultMemory_; }
  // The guard record's four words, for tests that tamper with them.
  uint64_t* guardRecordForTest() const { return guard(); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  DomainEnv(AvmCore* core, Domain* domain, uint32_t chainLength);
  QZgc::GCMember<DomainEnv>* chain() const {
    return reinterpret_cast<QZgc::GCMember<DomainEnv>*>(const_cast<DomainEnv*>(this) + 1);
  }
  uint64_t* guard() const;
  void storeMemory(uint8_t* base, uint32_t size);

  AvmCore* core_;
  QZgc::GCMember<HeapHashtable> scriptEnvs_;
  QZgc::GCMember<Domain> domain_;
  QZgc::GCMember<Toplevel> toplevel_;
  uint8_t* defaultMemory_ = nullptr;
  uint8_t* memoryBase_ = nullptr;
  uint32_t memorySize_ = 0;
  uintptr_t guardWord_ = 0;  // the guard record's address ^ the guard cookie
  ByteArray* memoryObject_ = nullptr;
  QZgc::GCMember<QZgc::GCObject> memoryHolder_;
  uint32_t chainLength_;
};

// The core's weak list of domain environments (made on first use).
WeakRefList<DomainEnv>& domainEnvironments(AvmCore* core);

}  // namespace korvex
