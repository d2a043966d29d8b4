// AMF 3 objects. A value implements TlmObject to give its members to the writer and take them from the
// reader; TlmTraits describe a class (name, sealed member names, dynamic flag) and make instances. The
// telemetry messages are objects over the static traits of the seven message classes; the decoder makes
// traits from the stream, turning a class the registry knows into the registered class's instances and
// keeping every other object as a TlmGenericObject.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_value.h"

namespace diag {

class TlmAmfReader;
class TlmAmfWriter;
class TlmStaticTraits;
class TlmTraits;

class TlmObject : public TlmCounted {
 public:
  TlmObject() = default;
  TlmValueType valueType() const override { return kTlmObject; }
  // The traits of a record (tlm_records.h), a transient object over static traits, which the writer takes
  // without asking for them; null for every other object.
  TlmStaticTraits* recordTraits() const { return recordTraits_; }
  virtual TlmTraits* traits() const = 0;
  // The sealed member values in traits order, through the typed writers.
  virtual void writeSealedMembers(TlmAmfWriter& writer) {}
  // Reads the member's value when the name is known; whether it took it (else the decoder skips it).
  virtual bool readSealedMember(TlmAmfReader& reader, const char* name) { return false; }
  // The next dynamic key, or null at the end (which starts the keys over).
  virtual const char* nextDynamicKey() { return nullptr; }
  // The value of the key last given.
  virtual void writeDynamicValue(TlmAmfWriter& writer) {}
  virtual bool readDynamicMember(TlmAmfReader& reader, const char* key) { return false; }
  // Objects that must never be found again by identity (every message object, which lives on the stack
  // of the call that writes it): the writer gives them a placeholder index, never a table entry.
  virtual bool isTransient() const { return false; }

 protected:
  explicit TlmObject(TlmStaticTraits* recordTraits) : recordTraits_(recordTraits) {}

 private:
  TlmStaticTraits* recordTraits_ = nullptr;
};

class TlmTraits {
 public:
  virtual ~TlmTraits() = default;
  // A new instance (one reference for the caller), or null.
  virtual TlmObject* createInstance() { return nullptr; }
  virtual const char* className() const = 0;
  virtual uint32_t memberCount() const = 0;
  // Null outside 0 .. memberCount() - 1.
  virtual const char* memberName(uint32_t index) const = 0;
  virtual bool isDynamic() const = 0;
  virtual bool reservedQuery() const { return false; }
  // Traits that the writer would give a placeholder instead of a table entry; none in the system are.
  virtual bool isTableExempt() const { return false; }
  // Decoded traits only: adopts a member name (a duplicateString block).
  virtual void addMemberName(char* name) { tlmFree(name); }
  // Decoded traits are counted: the reader tables hold one reference and every object made from them
  // another, so generic objects may outlive the connection. Static traits live for the process.
  virtual void retain() {}
  virtual void release() {}
};

// Traits fixed in the program: not dynamic, member names given at construction.
class TlmStaticTraits : public TlmTraits {
 public:
  using Factory = TlmObject* (*)();
  constexpr TlmStaticTraits(const char* className, const char* const* memberNames, uint32_t memberCount,
                            Factory factory = nullptr)
      : className_(className), memberNames_(memberNames), memberCount_(memberCount), factory_(factory) {}
  TlmObject* createInstance() override { return factory_ ? factory_() : nullptr; }
  const char* className() const override { return className_; }
  uint32_t memberCount() const override { return memberCount_; }
  const char* memberName(uint32_t index) const override {
    return index < memberCount_ ? memberNames_[index] : nullptr;
  }
  bool isDynamic() const override { return false; }

 private:
  const char* className_;
  const char* const* memberNames_;
  uint32_t memberCount_;
  Factory factory_;
};

// The message classes of the telemetry connection, each with its members in wire order.
enum class TlmMessageClass { kValue, kSpan, kTime, kSpanValue, kRequest, kResponse, kError };
TlmStaticTraits* tlmMessageTraits(TlmMessageClass messageClass);

// Traits read from a stream: the declared member count, the names read so far, the dynamic flag.
class TlmDecodedTraits : public TlmTraits {
 public:
  TlmDecodedTraits(uint32_t declaredCount, bool dynamic) : declaredCount_(declaredCount), dynamic_(dynamic) {}
  ~TlmDecodedTraits() override;
  uint32_t memberCount() const override { return names_.size(); }
  const char* memberName(uint32_t index) const override {
    return index < names_.size() ? names_[index] : nullptr;
  }
  bool isDynamic() const override { return dynamic_; }
  void addMemberName(char* name) override { names_.push(name); }
  void retain() override { refCount_++; }
  void release() override {
    if (--refCount_ == 0) tlmDelete(this);
  }
  uint32_t declaredCount() const { return declaredCount_; }

 private:
  TlmList<char*> names_;
  uint32_t declaredCount_;
  int32_t refCount_ = 1;
  bool dynamic_;
};

// A class the registry does not know: instances are TlmGenericObjects that keep the class name.
class TlmGenericTraits final : public TlmDecodedTraits {
 public:
  TlmGenericTraits(char* className, uint32_t declaredCount, bool dynamic)
      : TlmDecodedTraits(declaredCount, dynamic), className_(className) {}
  ~TlmGenericTraits() override { tlmFree(className_); }
  TlmObject* createInstance() override;
  const char* className() const override { return className_; }

 private:
  char* className_;
};

// A registered class: its name and its instances are the registered traits'; member names are the stream's.
class TlmRegisteredTraits final : public TlmDecodedTraits {
 public:
  TlmRegisteredTraits(TlmTraits* registered, uint32_t declaredCount, bool dynamic)
      : TlmDecodedTraits(declaredCount, dynamic), registered_(registered) {}
  TlmObject* createInstance() override { return registered_->createInstance(); }
  const char* className() const override { return registered_->className(); }

 private:
  TlmTraits* registered_;
};

// What TlmArray::appendProperties takes: keys one after the other, each value written on request.
class TlmPropertyEnumerator {
 public:
  virtual const char* nextKey() = 0;
  virtual void writeCurrentValue(TlmAmfWriter& writer) = 0;

 protected:
  ~TlmPropertyEnumerator() = default;
};

// An object of a class the program does not know: a value slot per sealed member (empty until read) and
// the dynamic members in the order read.
class TlmGenericObject final : public TlmObject, public TlmPropertyEnumerator {
 public:
  explicit TlmGenericObject(TlmTraits* traits);
  ~TlmGenericObject() override;
  void dropReferences() override;

  TlmTraits* traits() const override { return traits_; }
  void writeSealedMembers(TlmAmfWriter& writer) override;
  bool readSealedMember(TlmAmfReader& reader, const char* name) override;
  const char* nextDynamicKey() override;
  void writeDynamicValue(TlmAmfWriter& writer) override;
  bool readDynamicMember(TlmAmfReader& reader, const char* key) override;

  const char* nextKey() override { return nextDynamicKey(); }
  void writeCurrentValue(TlmAmfWriter& writer) override { writeDynamicValue(writer); }

  const TlmValue& sealedValue(uint32_t index) const { return slots_[index]; }
  uint32_t sealedCount() const { return slotCount_; }
  uint32_t dynamicCount() const { return dynamicCount_; }
  const char* dynamicKey(uint32_t index) const { return keys_[index]; }
  const TlmValue& dynamicValue(uint32_t index) const { return values_[index]; }
  // Appends a dynamic member (a copy of the key, the value moved in).
  void appendDynamic(const char* key, TlmValue value);

 private:
  TlmTraits* traits_;
  TlmValue* slots_;
  uint32_t slotCount_;
  char** keys_ = nullptr;
  TlmValue* values_ = nullptr;
  uint32_t dynamicCount_ = 0;
  uint32_t dynamicCapacity_ = 0;
  int32_t iteration_ = -1;
};

}  // namespace diag
