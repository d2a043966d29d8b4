// Column affinities as the script SQL classes know them: the engine's TEXT, NONE, NUMERIC, INTEGER and REAL
// plus DATE, BOOLEAN, OBJECT, BYTEARRAY, XML and XMLLIST, read from a column's declared type. The engine
// stores by its own five affinities; these codes decide how result columns become script values.
#pragma once

#include <cstdint>

struct sqlite3_stmt;

namespace coreplayer::storage {

enum class SqlAffinity : char {
  kText = 'a',
  kNone = 'b',
  kNumeric = 'c',
  kInteger = 'd',
  kReal = 'e',
  kDate = 'f',
  kBoolean = 'g',
  kObject = 'h',
  kByteArray = 'i',
  kXml = 'A',
  kXmlList = 'B',
};

// The affinity a declared type selects; an absent or empty type gives NUMERIC.
SqlAffinity declaredTypeAffinity(const char* declaredType);

// The affinity of result column `column`: that of the table column it comes from, NONE when it comes
// from no table column (an expression) or from a column declared without a type.
SqlAffinity resultColumnAffinity(sqlite3_stmt* statement, int column);

}  // namespace coreplayer::storage
