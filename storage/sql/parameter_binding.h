// A statement's parameters as captured from the script's parameters object, checked against the markers of
// the prepared statement and bound by their kind. Values are always bound, never put into statement text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/sql/sql_detail.h"

struct sqlite3_stmt;

namespace coreplayer::storage {

enum class SqlParameterKind : int32_t {
  kInteger = 0,  // a Number equal to its 32-bit integer value
  kDouble = 1,   // any other Number
  kString = 2,   // UTF-16 text
  kObject = 3,   // the bytes writeObject produced
  kNull = 4,     // null or undefined
  kBoolean = 5,  // 0 or 1
  kDate = 6,     // a Julian day number (julianDayFromLocalTime)
  kXml = 7,      // UTF-16 text of the XML string form
  kXmlList = 8,  // the same for an XMLList
};

struct SqlParameterValue {
  bool named = false;
  std::string name;   // UTF-8, with the marker's prefix character (":id", "@id") as the text uses it
  int32_t index = 0;  // positional parameters: 0 is the first marker
  SqlParameterKind kind = SqlParameterKind::kNull;
  int32_t integer = 0;         // kInteger, kBoolean
  double number = 0;           // kDouble, kDate
  std::u16string text;         // kString, kXml, kXmlList
  std::vector<uint8_t> bytes;  // kObject
};

// Checks the count and the names of `parameters` against the statement's markers (details 1004 and 1003,
// engine result 1) and binds them in order; the first bind that fails ends the binding with its result.
// An empty list binds nothing, whatever markers the text has (they stay null).
int bindSqlParameters(sqlite3_stmt* statement, const std::vector<SqlParameterValue>& parameters,
                      SqlDetail* detail);

// The Julian day number of a date and time, milliseconds included, taken as given (the caller passes local
// time components; month is 1-12).
double julianDayFromLocalTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                              int32_t seconds, int32_t milliseconds);

struct SqlCivilTime {
  int32_t year = 0;
  int32_t month = 0;  // 1-12
  int32_t day = 0;
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t milliseconds = 0;
};

// The inverse: milliseconds are the day's rounded-half-up milliseconds, so a value stored from a time with
// 5 ms reads back with 5 ms.
SqlCivilTime civilTimeFromJulianDay(double julianDay);

}  // namespace coreplayer::storage
