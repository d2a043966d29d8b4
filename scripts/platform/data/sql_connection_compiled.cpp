// The compiled half of SQLConnection: the state and argument checks that run before each queuing native, in
// the order the members state them; the transaction and savepoint texts; the stack of generated savepoint
// names; the flag that lets commit and rollback follow an asynchronous begin that has not run yet; and the
// count of update-listener registrations kept by the native connection.
//
// A savepoint name goes between double quotes with every double quote inside it doubled, so the savepoint
// the engine makes has exactly the name given and no name can end the quoted name early and run on as SQL; a
// name holding NUL is refused (3141) like an empty one.
#include <string>

#include "player/core/avm/player_toplevel.h"
#include "scripts/core/object_compiled.h"
#include "scripts/platform/data/sql_support.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using coreplayer::ResponderObject;
using coreplayer::SQLConnectionObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

namespace sql_connection {

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kAlreadyOpen = 3101;
constexpr int32_t kInvalidName = 3102;
constexpr int32_t kInTransaction = 3103;
constexpr int32_t kNotInTransaction = 3105;
constexpr int32_t kInvalidSchemaType = 3111;
constexpr int32_t kInvalidLockType = 3112;
constexpr int32_t kInvalidKeySize = 3140;
constexpr int32_t kUnsupportedConfiguration = 3141;
constexpr uint32_t kKeyLength = 16;

Atom boolean(bool value) {
  return value ? korvex::kTrueAtom : korvex::kFalseAtom;
}

String* latin1(MethodEnv* env, const char* text) {
  return env->core()->internStringLatin1(text);
}

String* joined(MethodEnv* env, const char* head, String* middle, const char* tail) {
  korvex::AvmCore* core = env->core();
  return core->concatStrings(core->concatStrings(latin1(env, head), middle), latin1(env, tail));
}

// The static String constant of a library class's slot.
String* classConstant(MethodFrame* frame, int32_t classIndex, uint32_t nameId, uint32_t slot) {
  return korvex::aotToString(frame, geom::libraryClass(frame, classIndex, nameId)->getSlotAtom(slot));
}

void checkName(MethodEnv* env, String* name) {
  if (!name || name->length() == 0) env->toplevel()->throwArgumentError(kInvalidName);
}

// Whether type is one of the three row-change events' types (SQLUpdateEvent's constants).
bool isUpdateType(MethodFrame* frame, String* type) {
  if (!type) return false;
  for (uint32_t slot : {ids::kSlot_SQLUpdateEvent_static_UPDATE, ids::kSlot_SQLUpdateEvent_static_INSERT,
                        ids::kSlot_SQLUpdateEvent_static_DELETE})
    if (type->equals(classConstant(frame, ids::kClass_SQLUpdateEvent, ids::kName_SQLUpdateEvent, slot)))
      return true;
  return false;
}

bool hasListener(MethodFrame* frame, SQLConnectionObject* self, String* type) {
  return korvex::aotToBoolean(
      nullptr, scripts_core::callVirtual(frame, ids::kDisp_EventDispatcher_hasEventListener, self->toAtom(),
                                         {type->toAtom()}));
}

// The name between double quotes, each double quote inside doubled.
String* quotedName(MethodEnv* env, String* name) {
  std::u16string text = u"\"";
  for (int32_t i = 0; i < name->length(); i++) {
    const char16_t c = char16_t(name->charAt(i));
    if (c == u'\0') env->toplevel()->throwArgumentError(kUnsupportedConfiguration);
    text += c;
    if (c == u'"') text += u'"';
  }
  text += u'"';
  return env->core()->newStringUTF16(text.data(), int32_t(text.size()));
}

}  // namespace sql_connection

namespace compiled {

void SQLConnection_construct(SQLConnectionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  data::requireApplicationSandbox(&frame);
}

void SQLConnection_private_checkConnected(SQLConnectionObject* self, MethodEnv* env) {
  if (!natives::SQLConnection_get_connected(self))
    env->toplevel()->throwIllegalOperationError(data::kNotOpen);
}

void SQLConnection_private_checkNotInTransaction(SQLConnectionObject* self, MethodEnv* env) {
  if (natives::SQLConnection_get_inTransaction(self))
    env->toplevel()->throwIllegalOperationError(sql_connection::kInTransaction);
}

void SQLConnection_private_checkTransactionActive(SQLConnectionObject* self, MethodEnv* env) {
  if (self->getSlotAtom(ids::kSlot_SQLConnection_private__allowCommitRollback) != korvex::kTrueAtom &&
      !natives::SQLConnection_get_inTransaction(self))
    env->toplevel()->throwIllegalOperationError(sql_connection::kNotInTransaction);
}

void SQLConnection_private_checkKey(SQLConnectionObject*, korvex::ByteArrayObject* key, Atom reference,
                                    MethodEnv* env) {
  if (!key) return;
  if (key->array().length() != sql_connection::kKeyLength)
    env->toplevel()->throwArgumentError(sql_connection::kInvalidKeySize);
  if (korvex::isNullOrUndefined(reference))
    env->toplevel()->throwArgumentError(sql_connection::kUnsupportedConfiguration);
}

bool SQLConnection_static_get_isSupported(coreplayer::SQLConnectionClass*, MethodEnv*) {
  return true;
}

void SQLConnection_open(SQLConnectionObject* self, Atom databaseFile, String* mode, bool autoCompact,
                        int32_t pageSize, korvex::ByteArrayObject* key, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (natives::SQLConnection_get_connected(self))
    env->toplevel()->throwIllegalOperationError(sql_connection::kAlreadyOpen);
  SQLConnection_private_checkKey(self, key, databaseFile, env);
  natives::SQLConnection_private_internalOpen(self, databaseFile, mode, autoCompact, pageSize, key);
}

void SQLConnection_openAsync(SQLConnectionObject* self, Atom databaseFile, String* mode,
                             ResponderObject* responder, bool autoCompact, int32_t pageSize,
                             korvex::ByteArrayObject* key, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (natives::SQLConnection_get_connected(self))
    env->toplevel()->throwIllegalOperationError(sql_connection::kAlreadyOpen);
  SQLConnection_private_checkKey(self, key, databaseFile, env);
  natives::SQLConnection_private_internalOpenAsync(self, databaseFile, mode, responder, autoCompact, pageSize,
                                                   key);
}

void SQLConnection_close(SQLConnectionObject* self, ResponderObject* responder, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_SQLConnection_private__allowCommitRollback, korvex::kFalseAtom);
  natives::SQLConnection_private_internalClose(self, responder);
}

void SQLConnection_begin(SQLConnectionObject* self, String* lockType, ResponderObject* responder,
                         MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  SQLConnection_private_checkConnected(self, env);
  if (!natives::SQLConnection_get_inTransaction(self)) {
    if (lockType) {
      bool known = false;
      for (uint32_t slot : {ids::kSlot_SQLTransactionLockType_static_DEFERRED,
                            ids::kSlot_SQLTransactionLockType_static_EXCLUSIVE,
                            ids::kSlot_SQLTransactionLockType_static_IMMEDIATE})
        known = known ||
                lockType->equals(sql_connection::classConstant(&frame, ids::kClass_SQLTransactionLockType,
                                                               ids::kName_SQLTransactionLockType, slot));
      if (!known) env->toplevel()->throwArgumentError(sql_connection::kInvalidLockType);
    }
    natives::SQLConnection_private_internalBegin(
        self,
        sql_connection::joined(env, "begin ", lockType ? lockType : sql_connection::latin1(env, ""), ";"),
        responder);
  }
  self->coerceAndSetSlot(ids::kSlot_SQLConnection_private__allowCommitRollback, korvex::kTrueAtom);
}

void SQLConnection_commit(SQLConnectionObject* self, ResponderObject* responder, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkTransactionActive(self, env);
  self->coerceAndSetSlot(ids::kSlot_SQLConnection_private__allowCommitRollback, korvex::kFalseAtom);
  natives::SQLConnection_private_internalCommit(self, responder);
}

void SQLConnection_rollback(SQLConnectionObject* self, ResponderObject* responder, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkTransactionActive(self, env);
  self->coerceAndSetSlot(ids::kSlot_SQLConnection_private__allowCommitRollback, korvex::kFalseAtom);
  natives::SQLConnection_private_internalRollback(self, responder);
}

void SQLConnection_setSavepoint(SQLConnectionObject* self, String* name, ResponderObject* responder,
                                MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  String* quoted = SQLConnection_private_getSavepointName(self, name, true, env);
  natives::SQLConnection_private_internalSetSavepoint(
      self, sql_connection::joined(env, "savepoint ", quoted, ";"), responder);
  self->coerceAndSetSlot(ids::kSlot_SQLConnection_private__allowCommitRollback, korvex::kTrueAtom);
}

void SQLConnection_releaseSavepoint(SQLConnectionObject* self, String* name, ResponderObject* responder,
                                    MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkTransactionActive(self, env);
  String* quoted = SQLConnection_private_getSavepointName(self, name, false, env);
  natives::SQLConnection_private_internalReleaseSavepoint(
      self, sql_connection::joined(env, "release savepoint ", quoted, ";"), responder);
}

void SQLConnection_rollbackToSavepoint(SQLConnectionObject* self, String* name, ResponderObject* responder,
                                       MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkTransactionActive(self, env);
  String* quoted = SQLConnection_private_getSavepointName(self, name, false, env);
  natives::SQLConnection_private_internalRollbackSavepoint(
      self, sql_connection::joined(env, "rollback to ", quoted, ";"), responder);
}

void SQLConnection_attach(SQLConnectionObject* self, String* name, Atom databaseFile,
                          ResponderObject* responder, korvex::ByteArrayObject* key, MethodEnv* env) {
  sql_connection::checkName(env, name);
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkNotInTransaction(self, env);
  SQLConnection_private_checkKey(self, key, databaseFile, env);
  natives::SQLConnection_private_internalAttach(self, name, databaseFile, responder, key);
}

void SQLConnection_detach(SQLConnectionObject* self, String* name, ResponderObject* responder,
                          MethodEnv* env) {
  sql_connection::checkName(env, name);
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkNotInTransaction(self, env);
  natives::SQLConnection_private_internalDetach(self, name, responder);
}

void SQLConnection_analyze(SQLConnectionObject* self, String* resourceName, ResponderObject* responder,
                           MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  natives::SQLConnection_private_internalAnalyze(self, resourceName, responder);
}

void SQLConnection_deanalyze(SQLConnectionObject* self, ResponderObject* responder, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkNotInTransaction(self, env);
  natives::SQLConnection_private_internalDeanalyze(self, responder);
}

void SQLConnection_compact(SQLConnectionObject* self, ResponderObject* responder, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkNotInTransaction(self, env);
  natives::SQLConnection_private_internalClean(self, responder);
}

void SQLConnection_cancel(SQLConnectionObject* self, ResponderObject* responder, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  natives::SQLConnection_private_internalCancel(self, responder);
}

void SQLConnection_reencrypt(SQLConnectionObject* self, korvex::ByteArrayObject* newEncryptionKey,
                             ResponderObject* responder, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkNotInTransaction(self, env);
  Atom objectClass = env->toplevel()->objectClass()->toAtom();
  Atom argv[1] = {objectClass};
  SQLConnection_private_checkKey(self, newEncryptionKey, korvex::aotConstruct(&frame, objectClass, 1, argv),
                                 env);
  if (!newEncryptionKey)
    env->toplevel()->throwArgumentErrorName(sql_connection::kNullArgument, "newEncryptionKey");
  natives::SQLConnection_private_internalRekey(self, newEncryptionKey, responder);
}

void SQLConnection_loadSchema(SQLConnectionObject* self, korvex::ClassClosure* schemaType, String* name,
                              String* database, bool detailed, ResponderObject* responder, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  SQLConnection_private_checkConnected(self, env);
  String* kind = nullptr;
  if (schemaType) {
    static const struct {
      int32_t classIndex;
      uint32_t nameId;
      const char* kind;
    } kKinds[] = {{ids::kClass_SQLIndexSchema, ids::kName_SQLIndexSchema, "index"},
                  {ids::kClass_SQLTableSchema, ids::kName_SQLTableSchema, "table"},
                  {ids::kClass_SQLTriggerSchema, ids::kName_SQLTriggerSchema, "trigger"},
                  {ids::kClass_SQLViewSchema, ids::kName_SQLViewSchema, "view"}};
    for (const auto& k : kKinds)
      if (!kind && geom::libraryClass(&frame, k.classIndex, k.nameId) == schemaType)
        kind = sql_connection::latin1(env, k.kind);
    if (!kind) env->toplevel()->throwArgumentError(sql_connection::kInvalidSchemaType);
  }
  natives::SQLConnection_private_internalLoadSchema(self, kind, name, database, detailed, responder);
}

void SQLConnection_set_cacheSize(SQLConnectionObject* self, uint32_t value, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  SQLConnection_private_checkNotInTransaction(self, env);
  natives::SQLConnection_private_internalSetCacheSize(self, value);
}

void SQLConnection_set_columnNameStyle(SQLConnectionObject* self, String* value, MethodEnv* env) {
  SQLConnection_private_checkConnected(self, env);
  natives::SQLConnection_private_internalSetColumnNameStyle(self, value);
}

String* SQLConnection_get_columnNameStyle(SQLConnectionObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (natives::SQLConnection_get_connected(self))
    return natives::SQLConnection_private_internalGetColumnNameStyle(self);
  return sql_connection::classConstant(&frame, ids::kClass_SQLColumnNameStyle, ids::kName_SQLColumnNameStyle,
                                       ids::kSlot_SQLColumnNameStyle_static_DEFAULT);
}

double SQLConnection_get_lastInsertRowID(SQLConnectionObject* self, MethodEnv*) {
  return natives::SQLConnection_get_connected(self)
             ? natives::SQLConnection_private_internalGetLastInsertRowID(self)
             : 0;
}

void SQLConnection_addEventListener(SQLConnectionObject* self, String* type, korvex::FunctionObject* listener,
                                    bool useCapture, int32_t priority, bool useWeakReference,
                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::callBase(&frame, ids::kDisp_EventDispatcher_addEventListener, self->toAtom(),
                {type ? type->toAtom() : korvex::kNullObjectAtom,
                 listener ? listener->toAtom() : korvex::kNullObjectAtom, sql_connection::boolean(useCapture),
                 korvex::intToAtom(priority), sql_connection::boolean(useWeakReference)});
  if (sql_connection::isUpdateType(&frame, type) && sql_connection::hasListener(&frame, self, type))
    natives::SQLConnection_private_registerUpdateNotification(self);
}

void SQLConnection_removeEventListener(SQLConnectionObject* self, String* type,
                                       korvex::FunctionObject* listener, bool useCapture, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (sql_connection::isUpdateType(&frame, type) && sql_connection::hasListener(&frame, self, type))
    natives::SQLConnection_private_unregisterUpdateNotification(self);
  net::callBase(
      &frame, ids::kDisp_EventDispatcher_removeEventListener, self->toAtom(),
      {type ? type->toAtom() : korvex::kNullObjectAtom,
       listener ? listener->toAtom() : korvex::kNullObjectAtom, sql_connection::boolean(useCapture)});
}

String* SQLConnection_private_getSavepointName(SQLConnectionObject* self, String* name, bool create,
                                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!name) {
    Atom stack = self->getSlotAtom(ids::kSlot_SQLConnection_private__savepoints);
    if (!korvex::isObject(stack)) {
      stack = korvex::ArrayClass::of(env->toplevel())->newArray()->toAtom();
      self->coerceAndSetSlot(ids::kSlot_SQLConnection_private__savepoints, stack);
    }
    auto* names = reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(stack));
    const uint32_t count = names->getLength();
    if (create) {
      String* prefix = korvex::aotToString(
          &frame, geom::libraryClass(&frame, ids::kClass_SQLConnection, ids::kName_SQLConnection)
                      ->getSlotAtom(ids::kSlot_SQLConnection_static_private_SAVEPOINT_PREFIX));
      name = env->core()->concatStrings(prefix, env->core()->uintToString(count));
      names->push(name->toAtom());
    } else if (count == 0) {
      name = sql_connection::latin1(env, "");
    } else {
      name = korvex::aotToString(&frame, names->getUintProperty(count - 1));
      names->setLength(count - 1);
    }
    return sql_connection::quotedName(env, name);
  }
  if (name->length() == 0) env->toplevel()->throwArgumentError(sql_connection::kUnsupportedConfiguration);
  return sql_connection::quotedName(env, name);
}

}  // namespace compiled

}  // namespace scripts_platform
