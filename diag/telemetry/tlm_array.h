// TlmArray: an AMF 3 array in memory, as a dense part and an associative part, each a TlmMemoryStream of
// AMF 3 values. The parts are written with the array's own container tables, so a string or a complex value
// stored in an array is a reference into the array's own reader tables: the array holds complex values by
// reference, never as copied bytes. Reading a part resolves those references to the same value objects;
// writing the array to a connection copies each value through the connection's writer.
// TlmObjectVector keeps each of its elements in a single-value array.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_tables.h"
#include "diag/telemetry/tlm_value.h"

namespace diag {

class TlmArray final : public TlmCounted {
 public:
  // `creator` (may be null) gives the class registry and the dictionary factory; the tables are the
  // array's own. `realArray` is clear for a single value wrapped in an array.
  TlmArray(const TlmContext* creator, bool realArray);
  ~TlmArray() override;
  void dropReferences() override;

  TlmValueType valueType() const override { return kTlmArray; }

  // The number of values appended to the dense part.
  uint32_t denseCount() const { return static_cast<uint32_t>(dense_.valueCount()); }
  // The writer of the dense part: each complete value written into it is one dense element.
  TlmAmfWriter& denseWriter() { return dense_; }
  TlmMemoryStream& dense() { return dense_; }
  TlmMemoryStream& associative() { return associative_; }
  void appendValue(const TlmValue& value) { dense_.writeValue(value); }
  void appendProperty(const char* key, const TlmValue& value);
  void appendProperties(TlmPropertyEnumerator& properties);
  // The next key of the associative part (owned by the array until the next call), or null when the keys
  // ran out (the part is then rewound). The caller reads the key's value from associative() next.
  const char* nextKey();
  bool hasProperties() const { return associative_.length() > 0; }
  bool isRealArray() const { return realArray_; }
  TlmContext* context() { return &context_; }

 private:
  TlmReaderTables readerTables_{false, false};
  TlmContainerWriterTables writerTables_{&readerTables_};
  TlmContext context_;
  TlmMemoryStream dense_{&context_};
  TlmMemoryStream associative_{&context_};
  char* currentKey_ = nullptr;
  bool realArray_;
};

class TlmObjectVector final : public TlmCounted {
 public:
  // `count` single-value arrays over `context`, made at once.
  TlmObjectVector(const TlmContext* context, uint32_t count, bool fixed);
  ~TlmObjectVector() override;
  void dropReferences() override;

  TlmValueType valueType() const override { return kTlmObjectVector; }
  uint32_t count() const { return count_; }
  // Null once the vector dropped its references.
  TlmArray* element(uint32_t index) const { return elements_[index]; }
  bool fixed;
  // The element type name (owned), or null.
  char* typeName = nullptr;

 private:
  uint32_t count_;
  TlmArray** elements_;
};

}  // namespace diag
