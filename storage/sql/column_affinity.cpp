// Declared types are scanned the way the engine scans them, through a window of the last four lower-cased
// characters, so that the later words of a type override the earlier ones as the rules allow (XMLLIST ends
// as XMLLIST, DATETIME as DATE, POINT as INTEGER).
#include "storage/sql/column_affinity.h"

#include <sqlite3.h>

namespace coreplayer::storage {
namespace {

constexpr uint32_t affinityWord(const char (&w)[5]) {
  return (uint32_t(uint8_t(w[0])) << 24) | (uint32_t(uint8_t(w[1])) << 16) | (uint32_t(uint8_t(w[2])) << 8) |
         uint32_t(uint8_t(w[3]));
}

constexpr uint32_t kLastThree = 0x00FFFFFFu;
constexpr uint32_t kXmlTail = (uint32_t('x') << 16) | (uint32_t('m') << 8) | uint32_t('l');
constexpr uint32_t kIntTail = (uint32_t('i') << 16) | (uint32_t('n') << 8) | uint32_t('t');

}  // namespace

SqlAffinity declaredTypeAffinity(const char* declaredType) {
  SqlAffinity affinity = SqlAffinity::kNumeric;
  if (declaredType == nullptr) {
    return affinity;
  }
  uint32_t h = 0;
  for (const char* p = declaredType; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<unsigned char>(c + ('a' - 'A'));
    }
    h = (h << 8) | c;
    if (h == affinityWord("char") || h == affinityWord("clob") || h == affinityWord("text")) {
      affinity = SqlAffinity::kText;
    } else if (h == affinityWord("date") && affinity == SqlAffinity::kNumeric) {
      affinity = SqlAffinity::kDate;
    } else if ((h == affinityWord("doub") || h == affinityWord("floa") || h == affinityWord("real")) &&
               affinity == SqlAffinity::kNumeric) {
      affinity = SqlAffinity::kReal;
    } else if (h == affinityWord("blob") &&
               (affinity == SqlAffinity::kNumeric || affinity == SqlAffinity::kReal)) {
      affinity = SqlAffinity::kNone;
    } else if (h == affinityWord("bool") && affinity == SqlAffinity::kNumeric) {
      affinity = SqlAffinity::kBoolean;
    } else if ((h & kLastThree) == kXmlTail) {
      affinity = SqlAffinity::kXml;
    } else if (h == affinityWord("obje")) {
      affinity = SqlAffinity::kObject;
    } else if (h == affinityWord("xmll")) {
      affinity = SqlAffinity::kXmlList;
    } else if (h == affinityWord("stri")) {
      affinity = SqlAffinity::kText;
    } else if (h == affinityWord("byte")) {
      affinity = SqlAffinity::kByteArray;
    } else if (h == affinityWord("none")) {
      affinity = SqlAffinity::kNone;
    } else if ((h & kLastThree) == kIntTail) {
      return SqlAffinity::kInteger;
    }
  }
  return affinity;
}

SqlAffinity resultColumnAffinity(sqlite3_stmt* statement, int column) {
  const char* database = sqlite3_column_database_name(statement, column);
  const char* table = sqlite3_column_table_name(statement, column);
  const char* origin = sqlite3_column_origin_name(statement, column);
  if (database == nullptr || table == nullptr || origin == nullptr) {
    return SqlAffinity::kNone;
  }
  const char* declaredType = nullptr;
  // The names come from the engine's own schema, so the lookup is of a column that exists; a failure
  // (the schema changed under the statement) reads as a column without a type.
  if (sqlite3_table_column_metadata(sqlite3_db_handle(statement), database, table, origin, &declaredType,
                                    nullptr, nullptr, nullptr, nullptr) != SQLITE_OK ||
      declaredType == nullptr || *declaredType == '\0') {
    return SqlAffinity::kNone;
  }
  return declaredTypeAffinity(declaredType);
}

}  // namespace coreplayer::storage
