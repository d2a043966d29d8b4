// Declared types select the script affinities by the engine's four-character window; result columns take
// the affinity of the table column they come from.
#include <sqlite3.h>

#include "sql_database_fixture.h"
#include "storage/sql/column_affinity.h"

namespace {

using coreplayer::storage::declaredTypeAffinity;
using coreplayer::storage::resultColumnAffinity;
using coreplayer::storage::SqlAffinity;

TEST(SqlDeclaredTypeAffinity, LaterWordsOverrideAsTheRulesAllow) {
  struct Case {
    const char* type;
    SqlAffinity expected;
  } cases[] = {
      {"VARCHAR(10)", SqlAffinity::kText},
      {"BOOLEAN", SqlAffinity::kBoolean},
      {"DOUBLE BLOB", SqlAffinity::kNone},
      {"XML", SqlAffinity::kXml},
      {"XMLLIST", SqlAffinity::kXmlList},
      {"DATETIME", SqlAffinity::kDate},
      {"POINT", SqlAffinity::kInteger},
      {"OBJECT", SqlAffinity::kObject},
      {"BYTEARRAY", SqlAffinity::kByteArray},
      {"String", SqlAffinity::kText},
      {"clob", SqlAffinity::kText},
      {"FLOAT", SqlAffinity::kReal},
      {"real", SqlAffinity::kReal},
      {"BLOB", SqlAffinity::kNone},
      {"NONE", SqlAffinity::kNone},
      {"DECIMAL(5,2)", SqlAffinity::kNumeric},
      {"", SqlAffinity::kNumeric},
      {nullptr, SqlAffinity::kNumeric},
      // INTEGER wins at once and ends the scan; DATE and REAL only replace NUMERIC.
      {"INT TEXT", SqlAffinity::kInteger},
      {"TEXT DATE", SqlAffinity::kText},
      {"DATE REAL", SqlAffinity::kDate},
      {"BOOL BLOB", SqlAffinity::kBoolean},
      {"REAL BLOB", SqlAffinity::kNone},
      {"TEXT XML", SqlAffinity::kXml},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(declaredTypeAffinity(c.type), c.expected) << (c.type ? c.type : "(absent)");
  }
}

using SqlResultColumnAffinity = sqltest::SqlDatabaseTest;

TEST_F(SqlResultColumnAffinity, ComesFromTheOriginTableColumn) {
  exec(
      "CREATE TABLE \"odd \"\"name\"\"\" (t VARCHAR(10), d DATETIME, b BOOLEAN, o OBJECT, plain, n NUMERIC)");
  exec("ATTACH ':memory:' AS other");
  exec("CREATE TABLE other.x (p POINT)");
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_,
                               "SELECT t, d, B AS renamed, o, plain, n, 1 + 1, other.x.p "
                               "FROM \"odd \"\"name\"\"\", other.x",
                               -1, &s, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db_);
  const SqlAffinity expected[] = {SqlAffinity::kText,   SqlAffinity::kDate,   SqlAffinity::kBoolean,
                                  SqlAffinity::kObject, SqlAffinity::kNone,   SqlAffinity::kNumeric,
                                  SqlAffinity::kNone,   SqlAffinity::kInteger};
  ASSERT_EQ(sqlite3_column_count(s), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(resultColumnAffinity(s, i), expected[i]) << "column " << i;
  }
  sqlite3_finalize(s);
}

}  // namespace
