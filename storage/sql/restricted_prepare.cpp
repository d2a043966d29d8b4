// The authorizer refuses by action code and records the first refusal; prepare then fails with the
// engine's "not authorized", which is replaced by the recorded refusal. Reads of the engine's own tables are
// answered as if the table did not exist, so their content and their very presence stay hidden.
#include "storage/sql/restricted_prepare.h"

#include <sqlite3.h>

#include <cstring>

namespace coreplayer::storage {
namespace {

struct RestrictedParse {
  int32_t* kind = nullptr;
  int32_t action = -1;   // the statement's own action code
  bool selects = false;  // a SELECT (or sub-select) is part of the statement
  bool refused = false;
  SqlDetail refusal;
};

bool isEngineTableName(const char* name) {
  return name != nullptr && sqlite3_strnicmp(name, "sqlite_", 7) == 0;
}

// The engine's schema table is written by CREATE and DROP before their own action code is asked; that
// write is not what the statement is.
bool isSchemaTableWrite(int action, const char* table) {
  if (action != SQLITE_INSERT && action != SQLITE_DELETE && action != SQLITE_UPDATE) {
    return false;
  }
  return table != nullptr &&
         (sqlite3_stricmp(table, "sqlite_master") == 0 || sqlite3_stricmp(table, "sqlite_temp_master") == 0 ||
          sqlite3_stricmp(table, "sqlite_schema") == 0 || sqlite3_stricmp(table, "sqlite_temp_schema") == 0);
}

int refuse(RestrictedParse* parse, int32_t id, std::string message, std::vector<std::string> args = {}) {
  if (!parse->refused) {
    parse->refused = true;
    parse->refusal.set(SQLITE_ERROR, id, std::move(message), std::move(args));
  }
  return SQLITE_DENY;
}

std::string notAllowed(const char* keyword) {
  return std::string(keyword) + " is not allowed in SQL.";
}

int restrictedAuthorizer(void* context, int action, const char* a1, const char* /*a2*/,
                         const char* /*database*/, const char* /*trigger*/) {
  auto* parse = static_cast<RestrictedParse*>(context);
  if (parse->action == -1 && !isSchemaTableWrite(action, a1)) {
    parse->action = action;
    if (parse->kind != nullptr && *parse->kind == -1) {
      *parse->kind = action;
    }
  }
  if (action == SQLITE_SELECT) {
    parse->selects = true;
  }
  switch (action) {
    case SQLITE_PRAGMA:
      return refuse(parse, 2005, "PRAGMA is not allowed in SQL.");
    case SQLITE_CREATE_VTABLE:
      return refuse(parse, 2038, "CREATE VIRTUAL TABLE is not allowed in SQL.");
    case SQLITE_ANALYZE:
      return refuse(parse, 2051, "ANALYZE is not allowed in SQL.");
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return refuse(parse, 2053, "ATTACH is not allowed from SQL.");
    case SQLITE_TRANSACTION:
      // a1 is the operation: BEGIN, COMMIT (END as well) or ROLLBACK.
      if (a1 != nullptr && sqlite3_stricmp(a1, "BEGIN") == 0) {
        return refuse(parse, 2083, "BEGIN is not allowed in SQL.");
      }
      if (a1 != nullptr && sqlite3_stricmp(a1, "COMMIT") == 0) {
        return refuse(parse, 2084, "COMMIT is not allowed in SQL.");
      }
      return refuse(parse, 2085, "ROLLBACK is not allowed in SQL.");
    case SQLITE_SAVEPOINT:
      // a1 is BEGIN (SAVEPOINT), RELEASE or ROLLBACK (ROLLBACK TO); a2 the savepoint's name.
      if (a1 != nullptr && sqlite3_stricmp(a1, "RELEASE") == 0) {
        return refuse(parse, 2507, notAllowed("RELEASE"));
      }
      if (a1 != nullptr && sqlite3_stricmp(a1, "ROLLBACK") == 0) {
        return refuse(parse, 2085, notAllowed("ROLLBACK"));
      }
      return refuse(parse, 2506, notAllowed("SAVEPOINT"));
    case SQLITE_READ:
      // Schema statements (CREATE, DROP, ALTER) read and write the engine's tables through nested
      // statements of its own, which reach the authorizer too; what the caller's text reads is asked under
      // a SELECT or a data statement.
      if (isEngineTableName(a1) && (parse->selects || parse->action == SQLITE_INSERT ||
                                    parse->action == SQLITE_UPDATE || parse->action == SQLITE_DELETE)) {
        return refuse(parse, 2013, std::string("no such table: '") + a1 + "'", {a1});
      }
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

bool isIdentifierUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c >= 0x80;
}

// Whether the first keyword of the text, after blanks and comments, is VACUUM.
bool startsWithVacuum(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
      ++i;
    } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
      while (i < text.size() && text[i] != u'\n') {
        ++i;
      }
    } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
      size_t end = text.find(u"*/", i + 2);
      i = end == std::u16string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  constexpr std::u16string_view kVacuum = u"vacuum";
  if (text.size() - i < kVacuum.size()) {
    return false;
  }
  for (size_t k = 0; k < kVacuum.size(); ++k) {
    char16_t c = text[i + k];
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    if (c != kVacuum[k]) {
      return false;
    }
  }
  return i + kVacuum.size() == text.size() || !isIdentifierUnit(text[i + kVacuum.size()]);
}

}  // namespace

int prepareRestricted(sqlite3* db, std::u16string_view text, sqlite3_stmt** statement, int32_t* kind,
                      SqlDetail* detail) {
  *statement = nullptr;
  if (startsWithVacuum(text)) {
    detail->set(SQLITE_ERROR, 2037, "VACUUM is not allowed from SQL.");
    return SQLITE_ERROR;
  }
  RestrictedParse parse;
  parse.kind = kind;
  sqlite3_set_authorizer(db, restrictedAuthorizer, &parse);
  const int byteLength = static_cast<int>(text.size() * sizeof(char16_t));
  int rc = sqlite3_prepare16_v2(db, text.data(), byteLength, statement, nullptr);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    return SQLITE_OK;
  }
  if (*statement != nullptr) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (parse.refused) {
    *detail = std::move(parse.refusal);
    return detail->result;
  }
  detail->set(rc, 0, sqlite3_errmsg(db));
  return rc;
}

}  // namespace coreplayer::storage
