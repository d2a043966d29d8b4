// The compiled half of SQLStatement: the text and parameter slots, the readiness checks before an
// execution, and the flag that makes the native discard the compiled form of an earlier text.
//
// The text setter turns every carriage return into a line feed, also inside string literals of the SQL: a
// CR LF pair is stored as two line feeds. Content relies on the stored text reading back so, so it is kept.
#include <string>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/data/sql_support.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using coreplayer::ResponderObject;
using coreplayer::SQLStatementObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

namespace sql_statement {

constexpr int32_t kNullObject = 1009;
constexpr int32_t kApplicationOnly = 3205;
constexpr int32_t kTextWhileExecuting = 3106;
constexpr int32_t kNotExecuting = 3107;
constexpr int32_t kNoText = 3108;
constexpr int32_t kNoConnection = 3109;
constexpr int32_t kExecuting = 3110;

String* textOf(SQLStatementObject* self) {
  const Atom a = self->getSlotAtom(ids::kSlot_SQLStatement_private__sql);
  return korvex::isString(a) ? reinterpret_cast<String*>(korvex::atomPointer(a)) : nullptr;
}

bool finalizing(SQLStatementObject* self) {
  return self->getSlotAtom(ids::kSlot_SQLStatement_private__finalize) == korvex::kTrueAtom;
}

void setFinalizing(SQLStatementObject* self, bool value) {
  self->coerceAndSetSlot(ids::kSlot_SQLStatement_private__finalize,
                         value ? korvex::kTrueAtom : korvex::kFalseAtom);
}

Atom newObject(MethodFrame* frame) {
  Atom cls = frame->env()->toplevel()->objectClass()->toAtom();
  Atom argv[1] = {cls};
  return korvex::aotConstruct(frame, cls, 1, argv);
}

}  // namespace sql_statement

namespace data {

void requireApplicationSandbox(MethodFrame* frame) {
  if (!net::inApplicationSandbox(frame))
    frame->env()->toplevel()->throwError(korvex::kSecurityErrorClass, sql_statement::kApplicationOnly);
}

}  // namespace data

namespace compiled {

void SQLStatement_construct(SQLStatementObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_SQLStatement_private__sql, env->core()->internStringLatin1("")->toAtom());
  self->coerceAndSetSlot(ids::kSlot_SQLStatement_private__params, sql_statement::newObject(&frame));
  scripts_core::constructBase(env, self->toAtom());
  data::requireApplicationSandbox(&frame);
}

String* SQLStatement_get_text(SQLStatementObject* self, MethodEnv*) {
  return sql_statement::textOf(self);
}

void SQLStatement_set_text(SQLStatementObject* self, String* value, MethodEnv* env) {
  if (String::equalsNullable(value, sql_statement::textOf(self))) return;
  if (natives::SQLStatement_private_isExecuting(self))
    env->toplevel()->throwIllegalOperationError(sql_statement::kTextWhileExecuting);
  sql_statement::setFinalizing(self, natives::SQLStatement_private_get_prepared(self));
  if (!value) env->toplevel()->throwTypeError(sql_statement::kNullObject);
  std::u16string text;
  text.reserve(size_t(value->length()));
  for (int32_t i = 0; i < value->length(); i++) {
    const char16_t c = char16_t(value->charAt(i));
    text += c == u'\r' ? u'\n' : c;
  }
  self->coerceAndSetSlot(ids::kSlot_SQLStatement_private__sql,
                         env->core()->newStringUTF16(text.data(), int32_t(text.size()))->toAtom());
}

Atom SQLStatement_get_parameters(SQLStatementObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_SQLStatement_private__params);
}

void SQLStatement_clearParameters(SQLStatementObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_SQLStatement_private__params, sql_statement::newObject(&frame));
}

bool SQLStatement_get_executing(SQLStatementObject* self, MethodEnv*) {
  return natives::SQLStatement_private_isExecuting(self);
}

void SQLStatement_execute(SQLStatementObject* self, int32_t prefetch, ResponderObject* responder,
                          MethodEnv* env) {
  SQLStatement_private_checkReady(self, env);
  if (sql_statement::finalizing(self)) SQLStatement_private_checkComplete(self, env);
  natives::SQLStatement_private_internalExecute(self, sql_statement::textOf(self),
                                                self->getSlotAtom(ids::kSlot_SQLStatement_private__params),
                                                sql_statement::finalizing(self), prefetch, responder);
  sql_statement::setFinalizing(self, false);
}

void SQLStatement_next(SQLStatementObject* self, int32_t prefetch, ResponderObject* responder,
                       MethodEnv* env) {
  if (!natives::SQLStatement_private_isExecuting(self))
    env->toplevel()->throwErrorOfClass(scripts_core_ids::kClass_IllegalOperationError, korvex::kErrorClass,
                                       sql_statement::kNotExecuting,
                                       env->core()->internStringLatin1("SQLStatement.next"));
  natives::SQLStatement_private_internalNext(self, prefetch, responder);
}

void SQLStatement_cancel(SQLStatementObject* self, MethodEnv*) {
  if (natives::SQLStatement_private_isExecuting(self)) natives::SQLStatement_private_internalCancel(self);
}

void SQLStatement_private_checkReady(SQLStatementObject* self, MethodEnv* env) {
  if (natives::SQLStatement_private_isExecuting(self))
    env->toplevel()->throwIllegalOperationError(sql_statement::kExecuting);
  SQLStatement_private_checkAllowed(self, env);
}

void SQLStatement_private_checkAllowed(SQLStatementObject* self, MethodEnv* env) {
  String* text = sql_statement::textOf(self);
  if (!text || text->length() == 0) env->toplevel()->throwIllegalOperationError(sql_statement::kNoText);
  coreplayer::SQLConnectionObject* connection = natives::SQLStatement_get_sqlConnection(self);
  if (!connection) env->toplevel()->throwIllegalOperationError(sql_statement::kNoConnection);
  if (!natives::SQLConnection_get_connected(connection))
    env->toplevel()->throwIllegalOperationError(data::kNotOpen);
}

void SQLStatement_private_checkComplete(SQLStatementObject* self, MethodEnv* env) {
  String* text = sql_statement::textOf(self);
  if (!natives::SQLStatement_private_isSQLComplete(self, text))
    self->coerceAndSetSlot(ids::kSlot_SQLStatement_private__sql,
                           env->core()->concatStrings(text, env->core()->internStringLatin1(";"))->toAtom());
}

}  // namespace compiled

}  // namespace scripts_platform
