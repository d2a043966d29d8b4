// The natives of vexil.data::SQLConnection and SQLStatement. Each request native builds its operation on
// the player's thread (what it needs of the script values copied out first) and submits it: inline for a
// connection opened with internalOpen, on the connection's worker for one opened with internalOpenAsync.
// The operations' finishes are the script side: they hold the connection, the statement and the responder
// while pending, turn rows into objects of the statement's item class and report through sql_reports.h.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "natives/net/responder_object.h"
#include "net/security/security_context.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_objects.h"
#include "storage/sql/connection_statements.h"
#include "storage/sql/natives/sql_objects.h"
#include "storage/sql/natives/sql_reports.h"
#include "storage/sql/parameter_binding.h"
#include "storage/sql/sql_open.h"
#include "storage/sql/statement_execution.h"
#include "storage/sql/update_hook.h"
#include "storage/sql/worker/connection_operations.h"
#include "storage/sql/worker/sql_operation.h"
#include "storage/sql/worker/sql_worker.h"
#include "storage/sql/worker/statement_operations.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;
using storage::SqlOperation;

constexpr int32_t kNotAFile = 3113;
constexpr int32_t kInvalidOpenMode = 3114;
constexpr int32_t kInvalidPageSize = 3139;
// An open of a connection that has a handle or an open under way would lose that handle.
constexpr int32_t kIncorrectSequence = 2037;

korvex::String* latin1(PlayerAvmCore* core, const char* text) {
  return core->internStringLatin1(text);
}

korvex::String* utf16String(PlayerAvmCore* core, const std::u16string& text) {
  return core->newStringUTF16(text.data(), int32_t(text.size()));
}

std::u16string utf16Of(korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf16Buffer b(s);
  return std::u16string(b.c_str(), size_t(b.length()));
}

std::string utf8Of(korvex::String* s) {
  if (!s) return {};
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// receiver.name(args…); argv[0] is the receiver's slot.
korvex::Atom callMethod(korvex::Toplevel* toplevel, korvex::Atom receiver, const char* name,
                        std::initializer_list<korvex::Atom> args = {}) {
  korvex::AvmCore* core = toplevel->core();
  korvex::Multiname n(core->findPublicNamespace(), core->internStringLatin1(name));
  QZgc::AllocaArray<korvex::Atom> argv(core->gc(), {receiver}, args);
  return toplevel->callProperty(receiver, n, int32_t(args.size()), argv.data());
}

std::vector<uint8_t> bytesOf(korvex::ByteArrayObject* bytes) {
  if (!bytes) return {};
  const uint8_t* b = bytes->array().bytes();
  return b ? std::vector<uint8_t>(b, b + bytes->array().length()) : std::vector<uint8_t>{};
}

int32_t callingContentVersion(PlayerAvmCore* core) {
  if (PlayerCodeContext* running = currentCodeContext(core))
    if (const SecurityContext* context = SecurityContext::from(running->securityContext()))
      return context->version();
  return 0;
}

// ---- what the operations share on the player's thread

// The script objects a pending operation keeps alive, and the report of its outcome.
class ScriptSide {
 public:
  ScriptSide(SQLConnectionObject* connection, ResponderObject* responder)
      : connection_(connection), responder_(responder), heldConnection_(new HeldObject(connection)) {
    if (responder) heldResponder_ = std::make_unique<HeldObject>(responder);
  }
  void report(SqlOperation& op) {
    if (op.result == SQLITE_OK) {
      reportSqlSuccess(connection_, op.operationName, responder_);
    } else {
      reportSqlError(connection_, connection_->synchronous, op.result, op.operationName, op.detail,
                     responder_);
    }
  }

 protected:
  SQLConnectionObject* connection_;
  ResponderObject* responder_;

 private:
  std::unique_ptr<HeldObject> heldConnection_;
  std::unique_ptr<HeldObject> heldResponder_;
};

class PlainOperation final : public SqlOperation, private ScriptSide {
 public:
  PlainOperation(const char* name, SQLConnectionObject* connection, std::string text,
                 ResponderObject* responder)
      : SqlOperation(name, connection->db), ScriptSide(connection, responder) {
    sqlText = std::move(text);
  }
  void finish() override { report(*this); }
};

// The engine's "unable to open" detail names the file: its last path component only, so that the report
// shows no more of the file system than the script gave.
void nameTheFile(storage::SqlDetail* detail, const std::string& path) {
  if (detail->detailId != 2201) return;
  const size_t cut = path.find_last_of(":/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  detail->message += ": '" + name + "'";
  detail->arguments.assign(1, name);
}

class OpenOperation final : public storage::SqlOpenOperation, private ScriptSide {
 public:
  OpenOperation(std::string path, storage::SqlOpenRequest request, SQLConnectionObject* connection,
                ResponderObject* responder)
      : SqlOpenOperation(std::move(request)), ScriptSide(connection, responder), path_(std::move(path)) {}
  void finish() override {
    nameTheFile(&detail, path_);
    connection_->openPending = false;
    if (result == SQLITE_OK) {
      if (!ranInline()) connection_->db = workerHandle();
      connection_->compatibilityLevel = compatibilityLevel;
    }
    report(*this);
  }

 private:
  std::string path_;
};

class CloseOperation final : public storage::SqlCloseOperation, private ScriptSide {
 public:
  // The statements are held until the finish: the close lets go of their engine state where it runs.
  CloseOperation(SQLConnectionObject* connection, int32_t version, ResponderObject* responder,
                 const std::vector<SQLStatementObject*>& statements)
      : SqlCloseOperation(connection->db, version,
                          [executions = executionsOf(statements)] {
                            for (storage::SqlStatementExecution* e : executions) e->reset();
                          }),
        ScriptSide(connection, responder) {
    for (SQLStatementObject* s : statements) heldStatements_.push_back(std::make_unique<HeldObject>(s));
  }
  void finish() override { report(*this); }

 private:
  static std::vector<storage::SqlStatementExecution*> executionsOf(
      const std::vector<SQLStatementObject*>& list) {
    std::vector<storage::SqlStatementExecution*> out;
    for (SQLStatementObject* s : list) out.push_back(s->execution.get());
    return out;
  }
  std::vector<std::unique_ptr<HeldObject>> heldStatements_;
};

// A connection statement with a name of its own (bound or quoted where it runs), not spliced into text.
class NamedOperation final : public SqlOperation, private ScriptSide {
 public:
  enum class Kind { kDetach, kAnalyze };
  NamedOperation(Kind kind, SQLConnectionObject* connection, bool hasName, std::string name,
                 ResponderObject* responder)
      : SqlOperation(kind == Kind::kDetach ? "DETACH" : "ANALYZE", connection->db),
        ScriptSide(connection, responder),
        kind_(kind),
        hasName_(hasName),
        name_(std::move(name)) {}
  int execute(sqlite3** handleField) override {
    if (engineHandle == nullptr) return SqlOperation::execute(handleField);
    if (kind_ == Kind::kDetach) return storage::detachSqlDatabase(engineHandle, name_, &detail);
    return storage::analyzeSqlResource(engineHandle, hasName_ ? &name_ : nullptr, &detail);
  }
  void finish() override { report(*this); }

 private:
  Kind kind_;
  bool hasName_;
  std::string name_;
};

template <class Base>
class Reported final : public Base, private ScriptSide {
 public:
  template <class... Args>
  Reported(SQLConnectionObject* connection, ResponderObject* responder, Args&&... args)
      : Base(std::forward<Args>(args)...), ScriptSide(connection, responder) {}
  void finish() override { report(*this); }
};

// The worker's cancel: the connection's statements let go of their engine state there, and "cancel" is
// reported here.
class CancelRequest final : public storage::SqlCancelRequest, private ScriptSide {
 public:
  CancelRequest(SQLConnectionObject* connection, ResponderObject* responder)
      : ScriptSide(connection, responder) {
    for (SQLStatementObject* s : connection->statements) {
      executions_.push_back(s->execution.get());
      held_.push_back(std::make_unique<HeldObject>(s));
    }
  }
  void resetStatements() override {
    for (storage::SqlStatementExecution* e : executions_) e->reset();
  }
  void complete() override { reportSqlSuccess(connection_, "CANCEL", responder_); }

 private:
  std::vector<storage::SqlStatementExecution*> executions_;
  std::vector<std::unique_ptr<HeldObject>> held_;
};

// A schema load: its rows become schema objects of the connection's current schema result.
class SchemaOperation final : public storage::SqlSchemaOperation, private ScriptSide {
 public:
  SchemaOperation(SQLConnectionObject* connection, storage::SqlSchemaRequest request,
                  ResponderObject* responder)
      : SqlSchemaOperation(connection->db, request),
        ScriptSide(connection, responder),
        database_(std::move(request.database)) {}

  void schemaArrived(storage::SqlSchemaBatch&& batch) override {
    runReportingErrors(connection_, [&](PlayerToplevel* toplevel) {
      PlayerAvmCore* core = toplevel->playerCore();
      if (!connection_->currentSchema) {
        korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_SQLSchemaResult);
        QZgc::AllocaArray<korvex::Atom> argv(core->gc(),
                                             {cls->toAtom(), korvex::kNullObjectAtom, korvex::kNullObjectAtom,
                                              korvex::kNullObjectAtom, korvex::kNullObjectAtom});
        connection_->currentSchema = objectOfAtom(cls->construct(4, argv.data()));
        if (!connection_->schemaResults)
          connection_->schemaResults = korvex::ArrayClass::of(toplevel)->newArray();
        connection_->schemaResults->push(connection_->currentSchema->toAtom());
      }
      for (storage::SqlSchemaRow& row : batch.rows) addRow(toplevel, row);
    });
    if (batch.last) connection_->currentSchema = nullptr;
  }

  void finish() override {
    connection_->currentSchema = nullptr;
    if (result != SQLITE_DONE) {
      reportSqlError(connection_, connection_->synchronous, result, operationName, detail, responder_);
      return;
    }
    if (responder_) {
      korvex::Atom oldest = connection_->schemaResults->getUintProperty(0);
      callMethod(connection_->toplevel(), connection_->schemaResults->toAtom(), "shift");
      reportSqlSuccess(connection_, operationName, responder_, oldest);
      return;
    }
    reportSqlSuccess(connection_, operationName, nullptr);
  }

 private:
  void addRow(PlayerToplevel* toplevel, const storage::SqlSchemaRow& row) {
    PlayerAvmCore* core = toplevel->playerCore();
    auto text = [&](size_t i) {
      return i < row.row.values.size() && row.row.values[i].storageClass == SQLITE_TEXT
                 ? utf16String(core, row.row.values[i].text)->toAtom()
                 : korvex::kNullObjectAtom;
    };
    const std::u16string type = row.row.values.size() > 3 ? row.row.values[3].text : std::u16string();
    const bool table = type == u"table", view = type == u"view", index = type == u"index",
               trigger = type == u"trigger";
    if (!table && !view && !index && !trigger) return;
    korvex::Atom last = text(2);
    if ((table || view) && row.hasColumns) {
      korvex::ArrayObject* columns = korvex::ArrayClass::of(toplevel)->newArray();
      korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_SQLColumnSchema);
      for (const storage::SqlSchemaColumn& c : row.columns) {
        QZgc::AllocaArray<korvex::Atom> argv(
            core->gc(), {cls->toAtom(), utf8Atom(core, c.name), korvex::booleanAtom(c.primaryKey),
                         korvex::booleanAtom(c.allowNull), korvex::booleanAtom(c.autoIncrement),
                         c.dataType ? utf8Atom(core, *c.dataType) : korvex::kNullObjectAtom,
                         latin1(core, c.noCase ? "noCase" : "binary")->toAtom()});
        columns->push(cls->construct(6, argv.data()));
      }
      last = columns->toAtom();
    } else if (table || view) {
      last = korvex::kNullObjectAtom;
    }
    const int32_t classIndex = table   ? ids::kClass_SQLTableSchema
                               : view  ? ids::kClass_SQLViewSchema
                               : index ? ids::kClass_SQLIndexSchema
                                       : ids::kClass_SQLTriggerSchema;
    korvex::ClassClosure* cls = toplevel->platformClass(classIndex);
    QZgc::AllocaArray<korvex::Atom> argv(core->gc(),
                                         {cls->toAtom(), utf8Atom(core, database_), text(0), text(1), last});
    const korvex::Atom made = cls->construct(4, argv.data());
    const char* list = table ? "tables" : view ? "views" : index ? "indices" : "triggers";
    korvex::Atom array = toplevel->getPublicProperty(connection_->currentSchema.get(), latin1(core, list));
    if (korvex::ScriptObject* a = objectOfAtom(array)) static_cast<korvex::ArrayObject*>(a)->push(made);
  }

  static korvex::Atom utf8Atom(PlayerAvmCore* core, const std::string& text) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
  }

  std::string database_;
};

int32_t pragmaInteger(sqlite3* db, const char* pragma) {
  if (db == nullptr) return 0;
  sqlite3_stmt* s = nullptr;
  int32_t value = 0;
  if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + pragma).c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    value = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return value;
}

// ---- rows as script values

korvex::Atom dateOfJulianDay(PlayerToplevel* toplevel, double julianDay) {
  const storage::SqlCivilTime t = storage::civilTimeFromJulianDay(julianDay);
  korvex::ClassClosure* cls = toplevel->builtinClass(scripts_core_ids::kClass_Date);
  QZgc::AllocaArray<korvex::Atom> argv(
      toplevel->core()->gc(),
      {cls->toAtom(), korvex::intToAtom(t.year), korvex::intToAtom(t.month - 1), korvex::intToAtom(t.day),
       korvex::intToAtom(t.hours), korvex::intToAtom(t.minutes), korvex::intToAtom(t.seconds),
       korvex::intToAtom(t.milliseconds)});
  return cls->construct(7, argv.data());
}

korvex::Atom objectOfBytes(PlayerToplevel* toplevel, const std::vector<uint8_t>& bytes) {
  korvex::ClassClosure* cls = toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
  korvex::Atom self = cls->toAtom();
  auto* array = static_cast<korvex::ByteArrayObject*>(objectOfAtom(cls->construct(0, &self)));
  if (!bytes.empty()) array->array().write(bytes.data(), uint32_t(bytes.size()));
  array->array().setPosition(0);
  return callMethod(toplevel, array->toAtom(), "readObject");
}

korvex::Atom numberAtom(PlayerAvmCore* core, double v) {
  return core->doubleToAtom(v);
}

// A stored value as the script value its column's affinity calls for.
korvex::Atom scriptValueOf(PlayerToplevel* toplevel, const storage::SqlRowValue& v, storage::SqlAffinity a) {
  using storage::SqlAffinity;
  PlayerAvmCore* core = toplevel->playerCore();
  switch (v.storageClass) {
    case SQLITE_NULL:
      return korvex::kNullObjectAtom;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      if (a == SqlAffinity::kText) return core->doubleToString(v.number)->toAtom();
      if (a == SqlAffinity::kBoolean) return korvex::booleanAtom(v.number != 0);
      if (a == SqlAffinity::kDate) return dateOfJulianDay(toplevel, v.number);
      return numberAtom(core, v.number);
    case SQLITE_TEXT:
      if (a == SqlAffinity::kXml || a == SqlAffinity::kXmlList) {
        korvex::ClassClosure* cls = toplevel->builtinClass(
            a == SqlAffinity::kXml ? scripts_core_ids::kClass_XML : scripts_core_ids::kClass_XMLList);
        QZgc::AllocaArray<korvex::Atom> argv(core->gc(),
                                             {cls->toAtom(), utf16String(core, v.text)->toAtom()});
        return cls->construct(1, argv.data());
      }
      return utf16String(core, v.text)->toAtom();
    default:  // SQLITE_BLOB
      return objectOfBytes(toplevel, v.blob);
  }
}

// ---- the statement's execution

class StatementOperation final : public storage::SqlStatementOperation, private ScriptSide {
 public:
  StatementOperation(SQLStatementObject* statement, bool hasText, std::u16string text,
                     std::vector<storage::SqlParameterValue> parameters, bool reprepare, int32_t prefetch,
                     ResponderObject* responder)
      : SqlStatementOperation(statement->connection->db, statement->execution.get(),
                              &statement->cancelRequested, hasText, std::move(text), std::move(parameters),
                              reprepare, prefetch, statement->connection->updateListenerCount > 0),
        ScriptSide(statement->connection.get(), responder),
        statement_(statement),
        heldStatement_(new HeldObject(statement)) {}

  ~StatementOperation() override {
    if (statement_->currentOperation == this) statement_->currentOperation = nullptr;
  }

  void rowsArrived(storage::SqlRowBatch&& batch) override {
    PlayerAvmCore* core = playerCoreOf(statement_);
    PlayerToplevel* toplevel = core->toplevel();
    if (!statement_->currentData) statement_->currentData = korvex::ArrayClass::of(toplevel)->newArray();
    const std::vector<storage::SqlColumn>& columns = statement_->execution->columns();
    korvex::ClassClosure* cls = statement_->itemClass ? statement_->itemClass.get() : toplevel->objectClass();
    for (const storage::SqlRow& row : batch.rows) {
      korvex::ScriptObject* item = nullptr;
      runReportingErrors(statement_, [&](PlayerToplevel*) {
        korvex::Atom self = cls->toAtom();
        item = objectOfAtom(cls->construct(0, &self));
      });
      if (!item) continue;
      for (size_t i = 0; i < row.values.size() && i < columns.size(); ++i) {
        // A property the class refuses (a sealed class without it) is reported; the next column follows.
        runReportingErrors(statement_, [&](PlayerToplevel*) {
          korvex::Atom value = scriptValueOf(toplevel, row.values[i], columns[i].affinity);
          korvex::String* name = core->newStringUTF8(reinterpret_cast<const uint8_t*>(columns[i].name.data()),
                                                     int32_t(columns[i].name.size()));
          toplevel->setPublicProperty(item, core->internString(name), value);
        });
      }
      statement_->currentData->push(item->toAtom());
    }
  }

  void rowChanged(storage::SqlUpdateNotice&& notice) override {
    // A listener's exception is reported; the statement goes on.
    runReportingErrors(connection_, [&](PlayerToplevel* toplevel) {
      PlayerAvmCore* core = toplevel->playerCore();
      const korvex::Atom args[5] = {latin1(core, storage::sqlUpdateEventType(notice.operation))->toAtom(),
                                    korvex::kFalseAtom, korvex::kFalseAtom,
                                    core->newStringUTF8(reinterpret_cast<const uint8_t*>(notice.table.data()),
                                                        int32_t(notice.table.size()))
                                        ->toAtom(),
                                    numberAtom(core, double(notice.rowId))};
      if (EventObject* event = constructEvent(toplevel, ids::kClass_SQLUpdateEvent, 5, args))
        dispatchEventFunction(connection_, event);
    });
  }

  void finish() override {
    SQLStatementObject* s = statement_;
    s->currentOperation = nullptr;
    s->executing = false;
    s->cancelRequested.store(false);
    int rc = result;
    if (rc == SQLITE_INTERRUPT) rc = SQLITE_ABORT;
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
      s->currentData = nullptr;
      reportSqlError(s, connection_->synchronous, rc, "EXECUTE", detail, responder_);
      return;
    }
    PlayerAvmCore* core = playerCoreOf(s);
    PlayerToplevel* toplevel = core->toplevel();
    korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_SQLResult);
    QZgc::AllocaArray<korvex::Atom> argv(
        core->gc(), {cls->toAtom(), s->currentData ? s->currentData->toAtom() : korvex::kNullObjectAtom,
                     numberAtom(core, outcome.rowsAffected), korvex::booleanAtom(rc != SQLITE_ROW),
                     numberAtom(core, outcome.lastInsertRowId)});
    s->currentData = nullptr;
    korvex::Atom resultObject = cls->construct(4, argv.data());
    if (responder_) {
      ResponderCall(responder_, ResponderFunction::kResult, resultObject);
      return;
    }
    s->results->push(resultObject);
    runReportingErrors(s, [&](PlayerToplevel*) {
      const korvex::Atom args[3] = {latin1(core, "result")->toAtom(), korvex::kFalseAtom, korvex::kFalseAtom};
      if (EventObject* event = constructEvent(toplevel, ids::kClass_SQLEvent, 3, args))
        dispatchEventFunction(s, event);
    });
  }

 private:
  SQLStatementObject* statement_;
  std::unique_ptr<HeldObject> heldStatement_;
};

// The parameters object's properties as bound values, in enumeration order.
std::vector<storage::SqlParameterValue> captureParameters(PlayerToplevel* toplevel, korvex::Atom parameters) {
  using storage::SqlParameterKind;
  std::vector<storage::SqlParameterValue> out;
  korvex::ScriptObject* object = objectOfAtom(parameters);
  if (!object) return out;
  PlayerAvmCore* core = toplevel->playerCore();
  for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
    const korvex::Atom name = object->nextName(i);
    const korvex::Atom value = object->nextValue(i);
    storage::SqlParameterValue p;
    if (korvex::isString(name)) {
      p.named = true;
      p.name = utf8Of(core->atomToString(name));
    } else {
      p.index = korvex::AvmCore::toInt32(name);
    }
    korvex::ScriptObject* v = objectOfAtom(value);
    if (auto* date = dynamic_cast<korvex::DateObject*>(v)) {
      p.kind = SqlParameterKind::kDate;
      auto part = [&](const char* method) {
        return korvex::AvmCore::toInt32(callMethod(toplevel, date->toAtom(), method));
      };
      p.number = storage::julianDayFromLocalTime(part("getFullYear"), part("getMonth") + 1, part("getDate"),
                                                 part("getHours"), part("getMinutes"), part("getSeconds"),
                                                 part("getMilliseconds"));
    } else if (korvex::isBoolean(value)) {
      p.kind = SqlParameterKind::kBoolean;
      p.integer = value == korvex::kTrueAtom ? 1 : 0;
    } else if (korvex::isNullOrUndefined(value)) {
      p.kind = SqlParameterKind::kNull;
    } else if (v && (toplevel->builtinClass(scripts_core_ids::kClass_XML)->isType(value) ||
                     toplevel->builtinClass(scripts_core_ids::kClass_XMLList)->isType(value))) {
      p.kind = toplevel->builtinClass(scripts_core_ids::kClass_XML)->isType(value)
                   ? SqlParameterKind::kXml
                   : SqlParameterKind::kXmlList;
      p.text = utf16Of(core->atomToString(callMethod(toplevel, value, "toXMLString")));
    } else if (v) {
      p.kind = SqlParameterKind::kObject;
      korvex::ClassClosure* cls = toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
      korvex::Atom self = cls->toAtom();
      auto* bytes = static_cast<korvex::ByteArrayObject*>(objectOfAtom(cls->construct(0, &self)));
      callMethod(toplevel, bytes->toAtom(), "writeObject", {value});
      p.bytes = bytesOf(bytes);
    } else if (korvex::isString(value)) {
      p.kind = SqlParameterKind::kString;
      p.text = utf16Of(core->atomToString(value));
    } else if (korvex::isNumber(value)) {
      const double d = korvex::AvmCore::toNumber(value);
      if (d == double(int32_t(d)) && !(d == 0 && std::signbit(d))) {
        p.kind = SqlParameterKind::kInteger;
        p.integer = int32_t(d);
      } else {
        p.kind = SqlParameterKind::kDouble;
        p.number = d;
      }
    } else {
      continue;  // a namespace value gives no parameter
    }
    out.push_back(std::move(p));
  }
  return out;
}

void submit(SQLConnectionObject* connection, SqlOperation* op) {
  SqlOperation::submit(op, connection->worker(), &connection->db);
}

void submitPlain(SQLConnectionObject* self, const char* name, std::string text, ResponderObject* responder) {
  submit(self, new PlainOperation(name, self, std::move(text), responder));
}

// The engine's path of a reference: null is ":memory:", anything but a File is 3113; the File's access
// rules for the mode run first.
std::string databasePath(korvex::Toplevel* toplevel, korvex::Atom reference, bool write, bool* existed) {
  *existed = false;
  if (korvex::isNullOrUndefined(reference)) return ":memory:";
  auto* file = dynamic_cast<FileObject*>(objectOfAtom(reference));
  if (!file) toplevel->throwArgumentError(kNotAFile);
  file->checkReadAccess();
  if (write) file->checkWriteAccess();
  *existed = ::access(file->path().c_str(), F_OK) == 0;
  return file->path();
}

void open(SQLConnectionObject* self, korvex::Atom reference, korvex::String* openMode, bool autoCompact,
          int32_t pageSize, korvex::ByteArrayObject* key, ResponderObject* responder, bool synchronous) {
  korvex::Toplevel* toplevel = self->toplevel();
  if (self->db || self->openPending) toplevel->throwIllegalOperationError(kIncorrectSequence);
  storage::SqlOpenRequest request;
  request.openFlags = storage::sqlOpenFlagsForMode(utf16Of(openMode));
  if (request.openFlags == 0) toplevel->throwArgumentError(kInvalidOpenMode);
  if (!storage::isValidSqlPageSize(pageSize, request.openFlags))
    toplevel->throwArgumentError(kInvalidPageSize);
  request.path =
      databasePath(toplevel, reference, (request.openFlags & SQLITE_OPEN_READWRITE) != 0, &request.existed);
  request.autoCompact = autoCompact;
  request.pageSize = pageSize;
  request.hasKey = key != nullptr;
  request.key = bytesOf(key);
  self->synchronous = synchronous;
  self->openPending = true;
  std::string path = request.path;
  submit(self, new OpenOperation(std::move(path), std::move(request), self, responder));
}

}  // namespace

// ---- the objects

SQLConnectionObject::SQLConnectionObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

SQLConnectionObject::~SQLConnectionObject() {
  if (auto* w = static_cast<storage::SqlWorker*>(asyncRegistry().findById(workerId))) {
    // The worker closes the handle it holds; one left with the connection after an idle stop goes here.
    if (w->currentHandle() == db) db = nullptr;
    w->stop();
    w->cancelAndRelease();
  }
  // Statements that outlive it (finalised later in the same collection) must not reach its list.
  for (SQLStatementObject* s : statements) s->listed = false;
  // An asynchronous connection's handle is the worker's to close once the player ends its requests.
  if (db && (synchronous || workerId == 0)) sqlite3_close_v2(db);
}

bool SQLConnectionObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  schemaResults.trace(gc);
  currentSchema.trace(gc);
  return false;
}

storage::SqlWorker* SQLConnectionObject::worker() {
  if (synchronous) return nullptr;
  if (auto* w = static_cast<storage::SqlWorker*>(asyncRegistry().findById(workerId))) {
    if (!w->stopRequested()) return w;
  }
  auto* w = new storage::SqlWorker(playerCoreOf(this)->player());
  w->setCurrentHandle(db);
  workerId = w->id;
  return w;
}

SQLStatementObject::SQLStatementObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), execution(std::make_unique<storage::SqlStatementExecution>()) {
  results = korvex::ArrayClass::of(toplevel())->newArray();
}

SQLStatementObject::~SQLStatementObject() {
  if (currentOperation) currentOperation->detach();
  setConnection(nullptr);
}

bool SQLStatementObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  connection.trace(gc);
  itemClass.trace(gc);
  results.trace(gc);
  currentData.trace(gc);
  return false;
}

void SQLStatementObject::setConnection(SQLConnectionObject* next) {
  if (connection.get() == next) return;
  if (SQLConnectionObject* old = connection.get(); old && listed) {
    auto& list = old->statements;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  connection = next;
  listed = next != nullptr;
  if (next) next->statements.push_back(this);
}

korvex::ScriptObject* createSQLConnectionInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<SQLConnectionObject>(classObject);
}

korvex::ScriptObject* createSQLStatementInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<SQLStatementObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

void SQLStatement_private_internalCancel(coreplayer::SQLStatementObject* self);

namespace {
void nat_cancelStatement(coreplayer::SQLStatementObject* s) {
  SQLStatement_private_internalCancel(s);
}
}  // namespace

using coreplayer::ResponderObject;
using coreplayer::SQLConnectionObject;
using coreplayer::SQLStatementObject;

// ---- SQLConnection

void SQLConnection_private_internalOpen(SQLConnectionObject* self, Atom reference, korvex::String* openMode,
                                        bool autoCompact, int32_t pageSize,
                                        korvex::ByteArrayObject* encryptionKey) {
  coreplayer::open(self, reference, openMode, autoCompact, pageSize, encryptionKey, nullptr, true);
}

void SQLConnection_private_internalOpenAsync(SQLConnectionObject* self, Atom reference,
                                             korvex::String* openMode, ResponderObject* responder,
                                             bool autoCompact, int32_t pageSize,
                                             korvex::ByteArrayObject* encryptionKey) {
  coreplayer::open(self, reference, openMode, autoCompact, pageSize, encryptionKey, responder, false);
}

void SQLConnection_private_internalClose(SQLConnectionObject* self, ResponderObject* responder) {
  auto* op = new coreplayer::CloseOperation(
      self, coreplayer::callingContentVersion(coreplayer::playerCoreOf(self)), responder, self->statements);
  // The operation took the handle: requests made from now on find the connection closed (1002) instead of
  // reaching a handle that the close, queued before them, will have freed.
  self->db = nullptr;
  coreplayer::submit(self, op);
}

void SQLConnection_private_internalBegin(SQLConnectionObject* self, korvex::String* text,
                                         ResponderObject* responder) {
  coreplayer::submitPlain(self, "BEGIN", coreplayer::utf8Of(text), responder);
}

void SQLConnection_private_internalCommit(SQLConnectionObject* self, ResponderObject* responder) {
  coreplayer::submitPlain(self, "COMMIT", "COMMIT", responder);
}

void SQLConnection_private_internalRollback(SQLConnectionObject* self, ResponderObject* responder) {
  coreplayer::submitPlain(self, "ROLLBACK", "ROLLBACK", responder);
}

void SQLConnection_private_internalSetSavepoint(SQLConnectionObject* self, korvex::String* text,
                                                ResponderObject* responder) {
  coreplayer::submitPlain(self, "SET_SAVEPOINT", coreplayer::utf8Of(text), responder);
}

void SQLConnection_private_internalReleaseSavepoint(SQLConnectionObject* self, korvex::String* text,
                                                    ResponderObject* responder) {
  coreplayer::submitPlain(self, "RELEASE_SAVEPOINT", coreplayer::utf8Of(text), responder);
}

void SQLConnection_private_internalRollbackSavepoint(SQLConnectionObject* self, korvex::String* text,
                                                     ResponderObject* responder) {
  coreplayer::submitPlain(self, "ROLLBACK_TO_SAVEPOINT", coreplayer::utf8Of(text), responder);
}

bool SQLConnection_get_connected(SQLConnectionObject* self) {
  return self->db != nullptr;
}

bool SQLConnection_get_autoCompact(SQLConnectionObject* self) {
  return coreplayer::pragmaInteger(self->db, "auto_vacuum") == 1;
}

uint32_t SQLConnection_get_pageSize(SQLConnectionObject* self) {
  return uint32_t(coreplayer::pragmaInteger(self->db, "page_size"));
}

uint32_t SQLConnection_get_cacheSize(SQLConnectionObject* self) {
  return uint32_t(coreplayer::pragmaInteger(self->db, "cache_size"));
}

void SQLConnection_private_internalSetCacheSize(SQLConnectionObject* self, uint32_t size) {
  if (self->db)
    sqlite3_exec(self->db, ("PRAGMA cache_size = " + std::to_string(size)).c_str(), nullptr, nullptr,
                 nullptr);
}

void SQLConnection_private_internalSetColumnNameStyle(SQLConnectionObject* self, korvex::String* style) {
  if (!style) self->toplevel()->throwNullArgumentError("columnNameStyle");
  const std::string name = coreplayer::utf8Of(style);
  self->columnNameStyle = name == "short" ? 1 : name == "long" ? 2 : 0;
  const char* shortNames = self->columnNameStyle == 1 ? "1" : "0";
  const char* fullNames = self->columnNameStyle == 2 ? "1" : "0";
  const bool set = self->db &&
                   sqlite3_exec(self->db, (std::string("PRAGMA short_column_names = ") + shortNames).c_str(),
                                nullptr, nullptr, nullptr) == SQLITE_OK &&
                   sqlite3_exec(self->db, (std::string("PRAGMA full_column_names = ") + fullNames).c_str(),
                                nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!set) self->toplevel()->throwArgumentError(2004);
}

korvex::String* SQLConnection_private_internalGetColumnNameStyle(SQLConnectionObject* self) {
  static const char* const kStyles[] = {"default", "short", "long"};
  return self->core()->internStringLatin1(kStyles[self->columnNameStyle]);
}

void SQLConnection_private_internalLoadSchema(SQLConnectionObject* self, korvex::String* type,
                                              korvex::String* name, korvex::String* database,
                                              bool includeColumnSchema, ResponderObject* responder) {
  coreplayer::storage::SqlSchemaRequest request;
  if (type) request.type = coreplayer::utf8Of(type);
  if (name) request.name = coreplayer::utf8Of(name);
  request.database = database ? coreplayer::utf8Of(database) : "main";
  request.includeColumnSchema = includeColumnSchema;
  coreplayer::submit(self, new coreplayer::SchemaOperation(self, std::move(request), responder));
}

korvex::ScriptObject* SQLConnection_getSchemaResult(SQLConnectionObject* self) {
  korvex::ArrayObject* results = self->schemaResults.get();
  if (!results || results->getLength() == 0) return nullptr;
  korvex::Atom first = results->getUintProperty(0);
  coreplayer::callMethod(self->toplevel(), results->toAtom(), "shift");
  return coreplayer::objectOfAtom(first);
}

void SQLConnection_private_registerUpdateNotification(SQLConnectionObject* self) {
  ++self->updateListenerCount;
}

void SQLConnection_private_unregisterUpdateNotification(SQLConnectionObject* self) {
  if (self->updateListenerCount > 0) --self->updateListenerCount;
}

void SQLConnection_private_internalAttach(SQLConnectionObject* self, korvex::String* name, Atom reference,
                                          ResponderObject* responder,
                                          korvex::ByteArrayObject* encryptionKey) {
  bool existed = false;
  std::string path = coreplayer::databasePath(self->toplevel(), reference, true, &existed);
  coreplayer::submit(self, new coreplayer::Reported<coreplayer::storage::SqlAttachOperation>(
                               self, responder, self->db, std::move(path), coreplayer::utf8Of(name), existed,
                               coreplayer::bytesOf(encryptionKey)));
}

void SQLConnection_private_internalDetach(SQLConnectionObject* self, korvex::String* name,
                                          ResponderObject* responder) {
  coreplayer::submit(self, new coreplayer::NamedOperation(coreplayer::NamedOperation::Kind::kDetach, self,
                                                          true, coreplayer::utf8Of(name), responder));
}

void SQLConnection_private_internalAnalyze(SQLConnectionObject* self, korvex::String* resourceName,
                                           ResponderObject* responder) {
  coreplayer::submit(self, new coreplayer::NamedOperation(coreplayer::NamedOperation::Kind::kAnalyze, self,
                                                          resourceName != nullptr,
                                                          coreplayer::utf8Of(resourceName), responder));
}

void SQLConnection_private_internalDeanalyze(SQLConnectionObject* self, ResponderObject* responder) {
  coreplayer::submitPlain(self, "DEANALYZE", "DELETE FROM sqlite_stat1", responder);
}

void SQLConnection_private_internalClean(SQLConnectionObject* self, ResponderObject* responder) {
  auto* op = new coreplayer::PlainOperation("COMPACT", self, "VACUUM", responder);
  op->collectEngineDetail = false;
  coreplayer::submit(self, op);
}

void SQLConnection_private_internalRekey(SQLConnectionObject* self, korvex::ByteArrayObject* newKey,
                                         ResponderObject* responder) {
  auto* op = new coreplayer::Reported<coreplayer::storage::SqlReencryptOperation>(
      self, responder, self->db, coreplayer::bytesOf(newKey));
  op->collectEngineDetail = false;
  coreplayer::submit(self, op);
}

void SQLConnection_private_internalCancel(SQLConnectionObject* self, ResponderObject* responder) {
  if (self->db) sqlite3_interrupt(self->db);
  if (!self->synchronous) {
    for (SQLStatementObject* s : self->statements) nat_cancelStatement(s);
    self->worker()->startCancel(std::make_unique<coreplayer::CancelRequest>(self, responder));
    return;
  }
  for (SQLStatementObject* s : self->statements) s->execution->reset();
  if (self->db && sqlite3_get_autocommit(self->db) == 0)
    coreplayer::submitPlain(self, "ROLLBACK", "ROLLBACK", responder);
}

// Read on the player's thread while the worker may be using the handle: the engine's own mutex (serialized
// mode) guards these reads.
bool SQLConnection_get_inTransaction(SQLConnectionObject* self) {
  return self->db != nullptr && sqlite3_get_autocommit(self->db) == 0;
}

double SQLConnection_get_totalChanges(SQLConnectionObject* self) {
  return self->db ? double(sqlite3_total_changes(self->db)) : 0;
}

double SQLConnection_private_internalGetLastInsertRowID(SQLConnectionObject* self) {
  return self->db ? double(sqlite3_last_insert_rowid(self->db)) : 0;
}

// ---- SQLStatement

SQLConnectionObject* SQLStatement_get_sqlConnection(SQLStatementObject* self) {
  return self->connection.get();
}

void SQLStatement_set_sqlConnection(SQLStatementObject* self, SQLConnectionObject* value) {
  self->setConnection(value);
}

korvex::ClassClosure* SQLStatement_get_itemClass(SQLStatementObject* self) {
  return self->itemClass ? self->itemClass.get() : self->toplevel()->objectClass();
}

void SQLStatement_set_itemClass(SQLStatementObject* self, korvex::ClassClosure* value) {
  self->itemClass = value;
}

bool SQLStatement_private_get_prepared(SQLStatementObject* self) {
  return self->execution->prepared();
}

bool SQLStatement_private_isSQLComplete(SQLStatementObject*, korvex::String* text) {
  const std::u16string units = coreplayer::utf16Of(text);
  return sqlite3_complete16(units.c_str()) != 0;
}

bool SQLStatement_private_isExecuting(SQLStatementObject* self) {
  return self->executing || !self->execution->complete();
}

void SQLStatement_private_internalExecute(SQLStatementObject* self, korvex::String* text, Atom parameters,
                                          bool textChanged, int32_t prefetch, ResponderObject* responder) {
  if (!self->connection) return;
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  std::vector<coreplayer::storage::SqlParameterValue> captured =
      coreplayer::captureParameters(toplevel, parameters);
  self->executing = true;
  auto* op = new coreplayer::StatementOperation(self, true, coreplayer::utf16Of(text), std::move(captured),
                                                textChanged, prefetch, responder);
  self->currentOperation = op;
  coreplayer::submit(self->connection.get(), op);
}

void SQLStatement_private_internalNext(SQLStatementObject* self, int32_t prefetch,
                                       ResponderObject* responder) {
  if (!self->connection) return;
  self->executing = true;
  auto* op = new coreplayer::StatementOperation(self, false, {}, {}, false, prefetch, responder);
  self->currentOperation = op;
  coreplayer::submit(self->connection.get(), op);
}

void SQLStatement_private_internalCancel(SQLStatementObject* self) {
  const bool synchronous = !self->connection || self->connection->synchronous;
  if (synchronous || !self->currentOperation) {
    self->execution->reset();
    self->cancelRequested.store(false);
  }
  if (self->currentOperation) self->cancelRequested.store(true);
}

korvex::ScriptObject* SQLStatement_getResult(SQLStatementObject* self) {
  korvex::ArrayObject* results = self->results.get();
  if (results->getLength() == 0) return nullptr;
  korvex::Atom first = results->getUintProperty(0);
  coreplayer::callMethod(self->toplevel(), results->toAtom(), "shift");
  return coreplayer::objectOfAtom(first);
}

}  // namespace scripts_platform::natives
