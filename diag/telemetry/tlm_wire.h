// The AMF 3 profile of the telemetry connection: the markers, the U29 range, and the bounds that the decoder
// puts on what a peer may send (one top-level value and the received-byte ring at 1 MiB, nesting at 64, the
// string and traits tables at 65 536 entries each). Going over a bound is malformed input: it stops the
// connection's input, never the process.
#pragma once

#include <cstdint>

namespace diag {

enum TlmValueType : uint32_t {
  kTlmUndefined = 0,
  kTlmNull = 1,
  kTlmFalse = 2,
  kTlmTrue = 3,
  kTlmInteger = 4,
  kTlmDouble = 5,
  kTlmString = 6,
  kTlmXmlDocument = 7,
  kTlmDate = 8,
  kTlmArray = 9,
  kTlmObject = 10,
  kTlmXml = 11,
  kTlmByteArray = 12,
  kTlmIntVector = 13,
  kTlmUintVector = 14,
  kTlmDoubleVector = 15,
  kTlmObjectVector = 16,
  kTlmDictionary = 17,
  kTlmLastMarker = 17,
  kTlmEmptySlot = 255,
};

// Integers that go out as the integer marker: -2^28 .. 2^28 - 1.
inline constexpr int64_t kTlmIntMin = -(int64_t{1} << 28);
inline constexpr int64_t kTlmIntMax = (int64_t{1} << 28) - 1;

// Bounds on peer input.
inline constexpr uint32_t kTlmMaxValueBytes = 1u << 20;
inline constexpr uint32_t kTlmMaxNesting = 64;
inline constexpr uint32_t kTlmMaxReaderStrings = 65536;
inline constexpr uint32_t kTlmMaxReaderTraits = 65536;

// Reader error codes.
enum TlmReadError : int32_t {
  kTlmErrorNone = 0,
  kTlmErrorMalformed = 1,
  kTlmErrorIncomplete = 2,
  kTlmErrorNoInstance = 3,
};

}  // namespace diag
