// The members of the schema classes: SQLSchema and its table, view, index and trigger forms, SQLColumnSchema
// and SQLSchemaResult. Each constructor keeps its values as given (a result's missing Arrays become new
// empty ones, so that rows can be appended to them, and so does a table's missing column list); the
// getters hand them back.
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;

namespace {

Atom orNull(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

korvex::String* stringSlot(korvex::ScriptObject* self, uint32_t slot) {
  const Atom a = self->getSlotAtom(slot);
  return korvex::isString(a) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(a)) : nullptr;
}

korvex::ArrayObject* arraySlot(korvex::ScriptObject* self, uint32_t slot) {
  const Atom a = self->getSlotAtom(slot);
  return korvex::isObject(a) ? reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(a)) : nullptr;
}

void setSchema(korvex::ScriptObject* self, korvex::String* database, korvex::String* name,
               korvex::String* sql) {
  self->coerceAndSetSlot(ids::kSlot_SQLSchema_private__db, orNull(database));
  self->coerceAndSetSlot(ids::kSlot_SQLSchema_private__name, orNull(name));
  self->coerceAndSetSlot(ids::kSlot_SQLSchema_private__sql, orNull(sql));
}

}  // namespace

void SQLSchema_construct(korvex::ScriptObject* self, korvex::String* database, korvex::String* name,
                         korvex::String* sql, MethodEnv*) {
  setSchema(self, database, name, sql);
}

korvex::String* SQLSchema_get_database(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLSchema_private__db);
}

korvex::String* SQLSchema_get_name(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLSchema_private__name);
}

korvex::String* SQLSchema_get_sql(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLSchema_private__sql);
}

void SQLTableSchema_construct(korvex::ScriptObject* self, korvex::String* database, korvex::String* name,
                              korvex::String* sql, korvex::ArrayObject* columns, MethodEnv* env) {
  setSchema(self, database, name, sql);
  self->coerceAndSetSlot(ids::kSlot_SQLTableSchema_private__columns,
                         (columns ? columns : korvex::ArrayClass::of(env->toplevel())->newArray())->toAtom());
}

korvex::ArrayObject* SQLTableSchema_get_columns(korvex::ScriptObject* self, MethodEnv*) {
  return arraySlot(self, ids::kSlot_SQLTableSchema_private__columns);
}

void SQLViewSchema_construct(korvex::ScriptObject* self, korvex::String* database, korvex::String* name,
                             korvex::String* sql, korvex::ArrayObject* columns, MethodEnv* env) {
  SQLTableSchema_construct(self, database, name, sql, columns, env);
}

void SQLIndexSchema_construct(korvex::ScriptObject* self, korvex::String* database, korvex::String* name,
                              korvex::String* sql, korvex::String* table, MethodEnv*) {
  setSchema(self, database, name, sql);
  self->coerceAndSetSlot(ids::kSlot_SQLIndexSchema_private__table, orNull(table));
}

korvex::String* SQLIndexSchema_get_table(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLIndexSchema_private__table);
}

void SQLTriggerSchema_construct(korvex::ScriptObject* self, korvex::String* database, korvex::String* name,
                                korvex::String* sql, korvex::String* table, MethodEnv*) {
  setSchema(self, database, name, sql);
  self->coerceAndSetSlot(ids::kSlot_SQLTriggerSchema_private__table, orNull(table));
}

korvex::String* SQLTriggerSchema_get_table(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLTriggerSchema_private__table);
}

void SQLColumnSchema_construct(korvex::ScriptObject* self, korvex::String* name, bool primaryKey,
                               bool allowNull, bool autoIncrement, korvex::String* dataType,
                               korvex::String* defaultCollationType, MethodEnv*) {
  self->coerceAndSetSlot(ids::kSlot_SQLColumnSchema_private__name, orNull(name));
  self->coerceAndSetSlot(ids::kSlot_SQLColumnSchema_private__primaryKey, korvex::booleanAtom(primaryKey));
  self->coerceAndSetSlot(ids::kSlot_SQLColumnSchema_private__allowNull, korvex::booleanAtom(allowNull));
  self->coerceAndSetSlot(ids::kSlot_SQLColumnSchema_private__autoInc, korvex::booleanAtom(autoIncrement));
  self->coerceAndSetSlot(ids::kSlot_SQLColumnSchema_private__dataType, orNull(dataType));
  self->coerceAndSetSlot(ids::kSlot_SQLColumnSchema_private__collSeq, orNull(defaultCollationType));
}

korvex::String* SQLColumnSchema_get_name(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLColumnSchema_private__name);
}

bool SQLColumnSchema_get_primaryKey(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_SQLColumnSchema_private__primaryKey) == korvex::kTrueAtom;
}

bool SQLColumnSchema_get_allowNull(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_SQLColumnSchema_private__allowNull) == korvex::kTrueAtom;
}

bool SQLColumnSchema_get_autoIncrement(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_SQLColumnSchema_private__autoInc) == korvex::kTrueAtom;
}

korvex::String* SQLColumnSchema_get_dataType(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLColumnSchema_private__dataType);
}

korvex::String* SQLColumnSchema_get_defaultCollationType(korvex::ScriptObject* self, MethodEnv*) {
  return stringSlot(self, ids::kSlot_SQLColumnSchema_private__collSeq);
}

void SQLSchemaResult_construct(korvex::ScriptObject* self, korvex::ArrayObject* tables,
                               korvex::ArrayObject* views, korvex::ArrayObject* indices,
                               korvex::ArrayObject* triggers, MethodEnv* env) {
  korvex::ArrayClass* arrays = korvex::ArrayClass::of(env->toplevel());
  const struct {
    uint32_t slot;
    korvex::ArrayObject* value;
  } kParts[] = {{ids::kSlot_SQLSchemaResult_private__tables, tables},
                {ids::kSlot_SQLSchemaResult_private__views, views},
                {ids::kSlot_SQLSchemaResult_private__indices, indices},
                {ids::kSlot_SQLSchemaResult_private__triggers, triggers}};
  for (const auto& p : kParts)
    self->coerceAndSetSlot(p.slot, (p.value ? p.value : arrays->newArray())->toAtom());
}

korvex::ArrayObject* SQLSchemaResult_get_tables(korvex::ScriptObject* self, MethodEnv*) {
  return arraySlot(self, ids::kSlot_SQLSchemaResult_private__tables);
}

korvex::ArrayObject* SQLSchemaResult_get_views(korvex::ScriptObject* self, MethodEnv*) {
  return arraySlot(self, ids::kSlot_SQLSchemaResult_private__views);
}

korvex::ArrayObject* SQLSchemaResult_get_indices(korvex::ScriptObject* self, MethodEnv*) {
  return arraySlot(self, ids::kSlot_SQLSchemaResult_private__indices);
}

korvex::ArrayObject* SQLSchemaResult_get_triggers(korvex::ScriptObject* self, MethodEnv*) {
  return arraySlot(self, ids::kSlot_SQLSchemaResult_private__triggers);
}

}  // namespace scripts_platform::compiled
