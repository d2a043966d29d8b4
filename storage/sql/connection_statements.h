// The connection's own statements (attach, detach, analyze, the user_version stamp, the transaction and
// savepoint texts): each text is compiled as exactly one statement, so a name can never end it and start
// another, outside values travel as bound parameters, and names that must be identifiers are quoted.
// These run unrestricted, unlike the texts of script statements (restricted_prepare.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/sql/sql_detail.h"

struct sqlite3;
struct sqlite3_stmt;

namespace coreplayer::storage {

// The name as one identifier: in double quotes, with each double quote doubled.
std::string quoteSqlIdentifier(std::string_view name);

// Prepares `sql` (UTF-8) as one statement and binds `texts` to ?1, ?2 …, refusing a second statement as
// below; *prepared is null for a text of blanks and comments only. The caller steps and finalises it.
int prepareConnectionStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& texts,
                               sqlite3_stmt** prepared, SqlDetail* detail);

// Prepares `sql` (UTF-8) as one statement, binds `texts` to ?1, ?2 … and steps it to its end. A text with
// a second statement after the first is refused (engine result 1) before anything runs.
int runConnectionStatement(sqlite3* db, std::string_view sql, const std::vector<std::string>& texts,
                           SqlDetail* detail);

// "ATTACH ?1 AS ?2", "DETACH ?1".
int attachSqlDatabase(sqlite3* db, const std::string& path, const std::string& name, SqlDetail* detail);
int detachSqlDatabase(sqlite3* db, const std::string& name, SqlDetail* detail);
// "ANALYZE" for every database, or of the one database or table named (one identifier).
int analyzeSqlResource(sqlite3* db, const std::string* name, SqlDetail* detail);
// Sets the named database's user_version (the stamp of new databases) and reads it back.
int setSqlUserVersion(sqlite3* db, const std::string& databaseName, int32_t version, SqlDetail* detail);
int readSqlUserVersion(sqlite3* db, const std::string& databaseName, int32_t* version, SqlDetail* detail);

}  // namespace coreplayer::storage
