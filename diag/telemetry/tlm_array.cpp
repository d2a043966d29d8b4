// In-memory arrays and object vectors over their parts' memory streams.
#include "diag/telemetry/tlm_array.h"

namespace diag {

// Every decoded request makes one array: kept within 1024 bytes, it stays among the blocks the system
// allocator keeps per thread (past them a request's array cost a quarter more to decode).
static_assert(sizeof(TlmArray) <= 1024);

TlmArray::TlmArray(const TlmContext* creator, bool realArray)
    : context_(&writerTables_, &readerTables_, creator ? creator->registry : nullptr,
               creator ? creator->dictionaryFactory : nullptr),
      realArray_(realArray) {}

void TlmArray::dropReferences() {
  writerTables_.clearObjects();
  readerTables_.clearObjects();
}

TlmArray::~TlmArray() {
  dropReferences();
  tlmFree(currentKey_);
}

void TlmArray::appendProperty(const char* key, const TlmValue& value) {
  associative_.writeString(key);
  associative_.writeValue(value);
}

void TlmArray::appendProperties(TlmPropertyEnumerator& properties) {
  while (const char* key = properties.nextKey()) {
    associative_.writeString(key);
    properties.writeCurrentValue(associative_);
  }
}

const char* TlmArray::nextKey() {
  tlmFree(currentKey_);
  currentKey_ = nullptr;
  if (associative_.available() == 0) {
    associative_.setReadPosition(0);
    return nullptr;
  }
  if (!associative_.readString(&currentKey_) || !currentKey_) {
    // Storage the array wrote itself never fails to read; rewind rather than loop.
    associative_.clearError();
    associative_.setReadPosition(0);
    tlmFree(currentKey_);
    currentKey_ = nullptr;
  }
  return currentKey_;
}

TlmObjectVector::TlmObjectVector(const TlmContext* context, uint32_t count, bool fixed)
    : fixed(fixed), count_(count) {
  if (count > 0x1FFFFFFF) QZgc::abortTooLargeAllocation();
  elements_ = static_cast<TlmArray**>(QZgc::systemAlloc(sizeof(TlmArray*) * (count ? count : 1)));
  for (uint32_t i = 0; i < count; i++) elements_[i] = tlmNew<TlmArray>(context, false);
}

void TlmObjectVector::dropReferences() {
  for (uint32_t i = 0; i < count_; i++) {
    if (elements_[i]) elements_[i]->release();
    elements_[i] = nullptr;
  }
}

TlmObjectVector::~TlmObjectVector() {
  dropReferences();
  tlmFree(elements_);
  tlmFree(typeName);
}

}  // namespace diag
