#include "storage/sql/update_hook.h"

#include <sqlite3.h>

#include "storage/sql/restricted_prepare.h"

namespace coreplayer::storage {

const char* sqlUpdateEventType(int operation) {
  switch (operation) {
    case kSqlKindInsert:
      return "insert";
    case kSqlKindDelete:
      return "delete";
    case kSqlKindUpdate:
      return "update";
    default:
      return "unknown";
  }
}

ScopedSqlUpdateHook::ScopedSqlUpdateHook(sqlite3* db, Sink sink) : db_(db), sink_(std::move(sink)) {
  if (db_ != nullptr && sink_) sqlite3_update_hook(db_, &ScopedSqlUpdateHook::changed, this);
}

ScopedSqlUpdateHook::~ScopedSqlUpdateHook() {
  if (db_ != nullptr && sink_) sqlite3_update_hook(db_, nullptr, nullptr);
}

void ScopedSqlUpdateHook::changed(void* self, int operation, const char* database, const char* table,
                                  long long rowId) {
  SqlUpdateNotice notice;
  notice.operation = operation;
  notice.database = database != nullptr ? database : "";
  notice.table = table != nullptr ? table : "";
  notice.rowId = rowId;
  static_cast<ScopedSqlUpdateHook*>(self)->sink_(std::move(notice));
}

}  // namespace coreplayer::storage
