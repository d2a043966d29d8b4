// The message classes' static traits, decoded traits, generic objects, and the class registry.
#include "diag/telemetry/tlm_object.h"

#include <cstring>
#include <iterator>

#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_reader.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_writer.h"

namespace diag {

namespace {
const char* const kValueMembers[] = {"name", "value"};
const char* const kSpanMembers[] = {"name", "span", "delta"};
const char* const kTimeMembers[] = {"name", "delta"};
const char* const kSpanValueMembers[] = {"name", "span", "delta", "value"};
const char* const kRequestMembers[] = {"method", "params", "id"};
const char* const kResponseMembers[] = {"result", "error", "id"};
const char* const kErrorMembers[] = {"code", "message", "data"};

TlmObject* makeRequest() {
  return tlmNew<TlmRequest>();
}

// The message classes' traits in the order of TlmMessageClass, made before any code runs: they live for
// the process, and every message asks for its own.
constinit TlmStaticTraits messageTraits[] = {
    {".value", kValueMembers, 2},
    {".span", kSpanMembers, 3},
    {".time", kTimeMembers, 2},
    {".spanValue", kSpanValueMembers, 4},
    {".request", kRequestMembers, 3, &makeRequest},
    {".response", kResponseMembers, 3},
    {".error", kErrorMembers, 3},
};

}  // namespace

TlmStaticTraits* tlmMessageTraits(TlmMessageClass messageClass) {
  const auto index = static_cast<uint32_t>(messageClass);
  return &messageTraits[index < std::size(messageTraits) ? index : 0];
}

TlmDecodedTraits::~TlmDecodedTraits() {
  for (char* name : names_) tlmFree(name);
}

TlmObject* TlmGenericTraits::createInstance() {
  return tlmNew<TlmGenericObject>(this);
}

TlmGenericObject::TlmGenericObject(TlmTraits* traits) : traits_(traits), slotCount_(traits->memberCount()) {
  traits_->retain();
  slots_ = static_cast<TlmValue*>(QZgc::systemAlloc(sizeof(TlmValue) * (slotCount_ ? slotCount_ : 1)));
  for (uint32_t i = 0; i < slotCount_; i++) new (&slots_[i]) TlmValue();
}

void TlmGenericObject::dropReferences() {
  for (uint32_t i = 0; i < slotCount_; i++) slots_[i].destroy();
  for (uint32_t i = 0; i < dynamicCount_; i++) values_[i].destroy();
}

TlmGenericObject::~TlmGenericObject() {
  dropReferences();
  for (uint32_t i = 0; i < slotCount_; i++) slots_[i].~TlmValue();
  tlmFree(slots_);
  for (uint32_t i = 0; i < dynamicCount_; i++) {
    tlmFree(keys_[i]);
    values_[i].~TlmValue();
  }
  tlmFree(keys_);
  tlmFree(values_);
  traits_->release();
}

void TlmGenericObject::writeSealedMembers(TlmAmfWriter& writer) {
  for (uint32_t i = 0; i < slotCount_; i++) writer.writeValue(slots_[i]);
}

bool TlmGenericObject::readSealedMember(TlmAmfReader& reader, const char* name) {
  for (uint32_t i = 0; i < slotCount_; i++) {
    const char* member = traits_->memberName(i);
    if (member && std::strcmp(member, name) == 0) {
      TlmValue value;
      reader.readValue(&value);
      slots_[i] = std::move(value);
      return true;
    }
  }
  return false;
}

void TlmGenericObject::appendDynamic(const char* key, TlmValue value) {
  if (dynamicCount_ == dynamicCapacity_) {
    uint64_t capacity = dynamicCapacity_ ? uint64_t{dynamicCapacity_} * 2 : 2;
    if (capacity >= kTlmMaxPointerEntries) QZgc::abortTooLargeAllocation();
    char** keys = static_cast<char**>(QZgc::systemAlloc(sizeof(char*) * capacity));
    TlmValue* values = static_cast<TlmValue*>(QZgc::systemAlloc(sizeof(TlmValue) * capacity));
    for (uint32_t i = 0; i < dynamicCount_; i++) {
      keys[i] = keys_[i];
      new (&values[i]) TlmValue(std::move(values_[i]));
      values_[i].~TlmValue();
    }
    tlmFree(keys_);
    tlmFree(values_);
    keys_ = keys;
    values_ = values;
    dynamicCapacity_ = static_cast<uint32_t>(capacity);
  }
  keys_[dynamicCount_] = coreplayer::duplicateString(key);
  new (&values_[dynamicCount_]) TlmValue(std::move(value));
  dynamicCount_++;
}

bool TlmGenericObject::readDynamicMember(TlmAmfReader& reader, const char* key) {
  if (!traits_->isDynamic()) return false;
  TlmValue value;
  reader.readValue(&value);
  appendDynamic(key, std::move(value));
  return true;
}

const char* TlmGenericObject::nextDynamicKey() {
  if (++iteration_ >= static_cast<int32_t>(dynamicCount_)) {
    iteration_ = -1;
    return nullptr;
  }
  return keys_[iteration_];
}

void TlmGenericObject::writeDynamicValue(TlmAmfWriter& writer) {
  if (iteration_ >= 0 && iteration_ < static_cast<int32_t>(dynamicCount_))
    writer.writeValue(values_[iteration_]);
}

void TlmClassRegistry::registerTraits(TlmTraits* traits) {
  table_.insertString(traits->className(), reinterpret_cast<uintptr_t>(traits));
}

TlmTraits* TlmClassRegistry::lookup(const char* className) const {
  uintptr_t value = 0;
  if (!className || !table_.lookupString(className, &value)) return nullptr;
  return reinterpret_cast<TlmTraits*>(value);
}

TlmContext* TlmContext::clone() const {
  return tlmNew<TlmContext>(writerTables, readerTables, registry, dictionaryFactory);
}

}  // namespace diag
