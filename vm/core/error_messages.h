// The VM's error-message table: every error the VM raises carries a numeric id whose message (with up to
// three placeholders "%1", "%2", "%3") is found here by halving search over the ids. The formatting into
// "Error #<id>[: <message>]" and the substitution of arguments are the core's (AvmCore::getErrorMessage,
// AvmCore::formatErrorMessage); this file only holds the texts and the pure text operations.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// Ids the VM code raises by name; the table holds many more.
enum ErrorId : int32_t {
  kOutOfMemoryError = 1000,
  kNotImplementedError = 1001,
  kInvokeOnIncompatibleObjectError = 1004,
  kCallOfNonFunctionError = 1006,
  kConstructOfNonFunctionError = 1007,
  kAmbiguousBindingError = 1008,
  kConvertNullToObjectError = 1009,
  kConvertUndefinedToObjectError = 1010,
  kStackOverflowError = 1023,
  kCpoolIndexRangeError = 1032,
  kCpoolEntryWrongTypeError = 1033,
  kCheckTypeFailedError = 1034,
  kCannotAssignToMethodError = 1037,
  kCantUseInstanceofOnNonObjectError = 1040,
  kIsTypeMustBeClassError = 1041,
  kPrototypeTypeError = 1049,
  kWriteSealedError = 1056,
  kReadSealedError = 1069,
  kConstWriteError = 1074,
  kMathNotFunctionError = 1075,
  kMathNotConstructorError = 1076,
  kWriteOnlyError = 1077,
  kIllegalNamespaceError = 1080,
  kNoDefaultNamespaceError = 1082,
  kXmlPrefixNotBound = 1083,
  kXMLMarkupMustBeWellFormed = 1088,
  kIllegalPrefixForNoNamespaceError = 1098,
  kIllegalDefaultValueError = 1102,
  kCorruptABCError = 1107,
  kClassCoercionArgumentCountError = 1112,
  kNotConstructorError = 1115,
  kOutOfRangeError = 1125,
  kScriptTimeoutError = 1502,
  kScriptTerminatedError = 1503,
  kEndOfFileError = 1504,
  kInvalidRangeError = 1506,
  kNullArgumentError = 1507,
  kInvalidArgumentError = 1508,
  kWorkerTerminatedError = 1513,
  kNullPointerError = 2007,
  kInvalidEnumError = 2008,
  kCantInstantiateError = 2012,
};

constexpr int32_t kErrorTableSize = 168;
constexpr int32_t kErrorLanguageCount = 1;

// (id, message index) pairs, ids ascending; the index of the n-th pair is n.
extern const int32_t kErrorIdTable[kErrorTableSize][2];
// Per language, the UTF-8 messages in id order.
extern const char* const kErrorMessageTable[kErrorLanguageCount][kErrorTableSize];

// The message of id in a language (clamped to the known ones), null when the id is not in the table.
const char* findErrorMessage(int32_t id, int32_t language = 0);

// Copies message, replacing "%1".."%3" by the matching argument (nothing for a null one) and dropping a "%"
// together with whatever character follows it (a trailing "%" alone).
std::string substitutePlaceholders(const char* message, const char* a1, const char* a2, const char* a3);

}  // namespace korvex
