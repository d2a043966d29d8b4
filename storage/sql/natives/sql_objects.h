// The native halves of vexil.data::SQLConnection and SQLStatement: the connection's engine handle (owned by
// the connection while it runs synchronously or between worker lives, else by its worker), its mode, the
// worker's registry id, the settings it was opened with and its statements; the statement's connection,
// row class, engine state, the results not yet taken and the rows of the result being built. Header only
// apart from the natives' library, so that the platform library's generated tables see the types.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

struct sqlite3;

namespace korvex {
class ArrayObject;
class ClassClosure;
}  // namespace korvex

namespace coreplayer {

namespace storage {
class SqlOperation;
class SqlStatementExecution;
class SqlWorker;
}  // namespace storage

class SQLStatementObject;

class SQLConnectionObject : public EventDispatcherObject {
 public:
  SQLConnectionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Stops the worker (which closes the handle it holds) or closes the handle.
  ~SQLConnectionObject() override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The worker of an asynchronous connection, made (and given the connection's handle) when it has none
  // or its last one stopped idle; null for a synchronous connection.
  storage::SqlWorker* worker();
  sqlite3* db = nullptr;
  bool synchronous = true;
  bool openPending = false;  // an open was submitted and has not finished
  int32_t compatibilityLevel = 0;
  int32_t columnNameStyle = 0;                         // 0 default, 1 short, 2 long
  int32_t updateListenerCount = 0;                     // registrations of update listeners not undone
  int64_t workerId = 0;                                // the registry id of the current worker (0: none)
  QZgc::RCMember<korvex::ArrayObject> schemaResults;   // SQLSchemaResult objects not yet taken
  QZgc::RCMember<korvex::ScriptObject> currentSchema;  // the result a schema load is filling
  // The statements whose connection this is (their own fields keep them; the list does not).
  std::vector<SQLStatementObject*> statements;
};

class SQLStatementObject : public EventDispatcherObject {
 public:
  SQLStatementObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Detaches a running operation, leaves its connection's list and lets go of its engine state.
  ~SQLStatementObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Joins `connection`'s list (leaving the old one's); null leaves it.
  void setConnection(SQLConnectionObject* connection);

  QZgc::RCMember<SQLConnectionObject> connection;
  QZgc::RCMember<korvex::ClassClosure> itemClass;   // null: Object
  QZgc::RCMember<korvex::ArrayObject> results;      // SQLResult objects not yet taken
  QZgc::RCMember<korvex::ArrayObject> currentData;  // rows of the result being built
  std::unique_ptr<storage::SqlStatementExecution> execution;
  storage::SqlOperation* currentOperation = nullptr;
  std::atomic<bool> cancelRequested{false};
  bool executing = false;
  bool listed = false;  // in its connection's list (cleared when the connection goes first)
};

[[gnu::weak]] korvex::ScriptObject* createSQLConnectionInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createSQLStatementInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
