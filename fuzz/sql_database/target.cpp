// Arbitrary bytes as a database file: opened as a connection opens an existing file, once plain and once
// with a key through the page codec's file layer, its schema read and every table's columns, affinities
// and first rows walked. Every failure must be an engine result that has a script error id; anything else
// (or a crash) is a finding.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/sql/column_affinity.h"
#include "storage/sql/connection_statements.h"
#include "storage/sql/sql_error_ids.h"
#include "storage/sql/sql_open.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tarro-sqlfuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) abort();
    return std::string(dir) + "/input.db";
  }();
  return path;
}

void expectKnownResult(int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  if (coreplayer::storage::sqlErrorIdForResult(rc) == -1) {
    fprintf(stderr, "engine result %d has no error id\n", rc);
    abort();
  }
}

void walkDatabase(const std::string& path, bool withKey) {
  using namespace coreplayer::storage;
  unlink((path + "-journal").c_str());
  unlink((path + "-wal").c_str());

  SqlOpenRequest request;
  request.path = path;
  request.existed = true;
  request.openFlags = sqlOpenFlagsForMode(u"update");
  if (withKey) {
    request.hasKey = true;
    // corpus/encrypted.db was written under this key by openSqlDatabase (a table, an index, two rows).
    request.key.assign(16, 0x5A);
  }
  sqlite3* db = nullptr;
  int32_t level = 0;
  SqlDetail detail;
  const int rc = openSqlDatabase(request, &db, &level, &detail);
  expectKnownResult(rc);
  if (rc != SQLITE_OK) return;

  std::vector<std::string> tables;
  sqlite3_stmt* schema = nullptr;
  int step =
      sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &schema, nullptr);
  expectKnownResult(step);
  while (step == SQLITE_OK && (step = sqlite3_step(schema)) == SQLITE_ROW && tables.size() < 16) {
    if (const unsigned char* name = sqlite3_column_text(schema, 0)) {
      tables.emplace_back(reinterpret_cast<const char*>(name));
    }
  }
  if (schema != nullptr) expectKnownResult(step == SQLITE_OK ? SQLITE_DONE : step);
  sqlite3_finalize(schema);

  for (const std::string& table : tables) {
    const std::string sql = "SELECT * FROM " + quoteSqlIdentifier(table);
    sqlite3_stmt* rows = nullptr;
    int r = sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
    expectKnownResult(r);
    if (r != SQLITE_OK || rows == nullptr) continue;
    for (int i = 0; i < sqlite3_column_count(rows); ++i) {
      (void)resultColumnAffinity(rows, i);
    }
    for (int n = 0; n < 64 && (r = sqlite3_step(rows)) == SQLITE_ROW; ++n) {
      for (int i = 0; i < sqlite3_column_count(rows); ++i) {
        (void)sqlite3_column_bytes16(rows, i);
      }
    }
    expectKnownResult(r);
    sqlite3_finalize(rows);
  }
  sqlite3_close_v2(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  for (const bool withKey : {false, true}) {
    // Each open gets the input afresh: the first may have rolled back or rewritten it.
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    walkDatabase(path, withKey);
  }
  return 0;
}
