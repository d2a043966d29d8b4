// Strong definitions of the SQL, encrypted-store and file-reference natives that the compiled halves of
// those classes call, replacing the weak fallbacks in the test binary only. Each records its call with its
// arguments as text (null as "null", a byte array as its bytes) into data_fakes.h's one record and answers
// from its state.
#include "tests/scripts/platform/fakes_data/data_fakes.h"

#include <map>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

using coreplayer::ResponderObject;
using coreplayer::SQLConnectionObject;
using coreplayer::SQLStatementObject;
using korvex::Atom;

fakes::DataNatives& state() {
  return fakes::dataNatives();
}

std::string textOf(korvex::String* s) {
  if (!s) return "null";
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

std::string textOf(korvex::AvmCore* core, Atom a) {
  return korvex::isNull(a)             ? "null"
         : a == korvex::kUndefinedAtom ? "undefined"
                                       : textOf(core->atomToString(a));
}

std::string bytesOf(korvex::ByteArrayObject* b) {
  if (!b) return "null";
  const uint8_t* p = b->array().bytes();
  return p ? std::string(reinterpret_cast<const char*>(p), b->array().length()) : std::string();
}

std::string flag(bool b) {
  return b ? "true" : "false";
}

std::string responder(ResponderObject* r) {
  return r ? "responder" : "null";
}

void note(std::string call) {
  state().calls.push_back(std::move(call));
}

// The statements' connections (the tests keep both alive).
std::map<const void*, SQLConnectionObject*>& connections() {
  static std::map<const void*, SQLConnectionObject*> map;
  return map;
}

}  // namespace

namespace fakes {

DataNatives& dataNatives() {
  static DataNatives natives;
  return natives;
}

void resetDataFakes() {
  dataNatives() = DataNatives();
  connections().clear();
}

}  // namespace fakes

namespace natives {

void SQLConnection_private_internalOpen(SQLConnectionObject* self, Atom reference, korvex::String* openMode,
                                        bool autoCompact, int32_t pageSize, korvex::ByteArrayObject* key) {
  korvex::AvmCore* core = self->core();
  note("internalOpen(" + textOf(core, reference) + ", " + textOf(openMode) + ", " + flag(autoCompact) + ", " +
       std::to_string(pageSize) + ", " + (key ? std::to_string(key->array().length()) + " bytes" : "null") +
       ")");
}

void SQLConnection_private_internalOpenAsync(SQLConnectionObject* self, Atom reference,
                                             korvex::String* openMode, ResponderObject* r, bool autoCompact,
                                             int32_t pageSize, korvex::ByteArrayObject* key) {
  korvex::AvmCore* core = self->core();
  note("internalOpenAsync(" + textOf(core, reference) + ", " + textOf(openMode) + ", " + responder(r) + ", " +
       flag(autoCompact) + ", " + std::to_string(pageSize) + ", " +
       (key ? std::to_string(key->array().length()) + " bytes" : "null") + ")");
}

void SQLConnection_private_internalClose(SQLConnectionObject*, ResponderObject* r) {
  note("internalClose(" + responder(r) + ")");
}

void SQLConnection_private_internalAttach(SQLConnectionObject* self, korvex::String* name, Atom reference,
                                          ResponderObject* r, korvex::ByteArrayObject* key) {
  note("internalAttach(" + textOf(name) + ", " + textOf(self->core(), reference) + ", " + responder(r) +
       ", " + (key ? std::to_string(key->array().length()) + " bytes" : "null") + ")");
}

void SQLConnection_private_internalDetach(SQLConnectionObject*, korvex::String* name, ResponderObject* r) {
  note("internalDetach(" + textOf(name) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalBegin(SQLConnectionObject*, korvex::String* text, ResponderObject* r) {
  note("internalBegin(" + textOf(text) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalCommit(SQLConnectionObject*, ResponderObject* r) {
  note("internalCommit(" + responder(r) + ")");
}

void SQLConnection_private_internalRollback(SQLConnectionObject*, ResponderObject* r) {
  note("internalRollback(" + responder(r) + ")");
}

void SQLConnection_private_internalSetSavepoint(SQLConnectionObject*, korvex::String* text,
                                                ResponderObject* r) {
  note("internalSetSavepoint(" + textOf(text) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalReleaseSavepoint(SQLConnectionObject*, korvex::String* text,
                                                    ResponderObject* r) {
  note("internalReleaseSavepoint(" + textOf(text) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalRollbackSavepoint(SQLConnectionObject*, korvex::String* text,
                                                     ResponderObject* r) {
  note("internalRollbackSavepoint(" + textOf(text) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalAnalyze(SQLConnectionObject*, korvex::String* resourceName,
                                           ResponderObject* r) {
  note("internalAnalyze(" + textOf(resourceName) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalDeanalyze(SQLConnectionObject*, ResponderObject* r) {
  note("internalDeanalyze(" + responder(r) + ")");
}

void SQLConnection_private_internalClean(SQLConnectionObject*, ResponderObject* r) {
  note("internalClean(" + responder(r) + ")");
}

void SQLConnection_private_internalRekey(SQLConnectionObject*, korvex::ByteArrayObject* key,
                                         ResponderObject* r) {
  note("internalRekey(" + std::to_string(key ? key->array().length() : 0) + " bytes, " + responder(r) + ")");
}

void SQLConnection_private_internalCancel(SQLConnectionObject*, ResponderObject* r) {
  note("internalCancel(" + responder(r) + ")");
}

void SQLConnection_private_internalLoadSchema(SQLConnectionObject*, korvex::String* type,
                                              korvex::String* name, korvex::String* database,
                                              bool includeColumnSchema, ResponderObject* r) {
  note("internalLoadSchema(" + textOf(type) + ", " + textOf(name) + ", " + textOf(database) + ", " +
       flag(includeColumnSchema) + ", " + responder(r) + ")");
}

void SQLConnection_private_internalSetCacheSize(SQLConnectionObject*, uint32_t size) {
  note("internalSetCacheSize(" + std::to_string(size) + ")");
}

void SQLConnection_private_internalSetColumnNameStyle(SQLConnectionObject*, korvex::String* style) {
  note("internalSetColumnNameStyle(" + textOf(style) + ")");
}

korvex::String* SQLConnection_private_internalGetColumnNameStyle(SQLConnectionObject* self) {
  return self->core()->internStringLatin1("long");
}

double SQLConnection_private_internalGetLastInsertRowID(SQLConnectionObject*) {
  return 7;
}

void SQLConnection_private_registerUpdateNotification(SQLConnectionObject*) {
  state().updateRegistrations++;
}

void SQLConnection_private_unregisterUpdateNotification(SQLConnectionObject*) {
  if (state().updateRegistrations > 0) state().updateRegistrations--;
}

bool SQLConnection_get_connected(SQLConnectionObject*) {
  return state().connected;
}

bool SQLConnection_get_inTransaction(SQLConnectionObject*) {
  return state().inTransaction;
}

SQLConnectionObject* SQLStatement_get_sqlConnection(SQLStatementObject* self) {
  auto it = connections().find(self);
  return it == connections().end() ? nullptr : it->second;
}

void SQLStatement_set_sqlConnection(SQLStatementObject* self, SQLConnectionObject* value) {
  connections()[self] = value;
}

bool SQLStatement_private_get_prepared(SQLStatementObject*) {
  return state().prepared;
}

bool SQLStatement_private_isSQLComplete(SQLStatementObject*, korvex::String* text) {
  note("isSQLComplete(" + textOf(text) + ")");
  return state().sqlComplete;
}

bool SQLStatement_private_isExecuting(SQLStatementObject*) {
  return state().executing;
}

void SQLStatement_private_internalExecute(SQLStatementObject*, korvex::String* text, Atom, bool textChanged,
                                          int32_t prefetch, ResponderObject* r) {
  note("internalExecute(" + textOf(text) + ", " + flag(textChanged) + ", " + std::to_string(prefetch) + ", " +
       responder(r) + ")");
}

void SQLStatement_private_internalNext(SQLStatementObject*, int32_t prefetch, ResponderObject* r) {
  note("internalNext(" + std::to_string(prefetch) + ", " + responder(r) + ")");
}

void SQLStatement_private_internalCancel(SQLStatementObject*) {
  note("internalCancel()");
}

uint32_t EncryptedLocalStore_static_private_setItemNative(coreplayer::EncryptedLocalStoreClass*,
                                                          korvex::String* name, korvex::ByteArrayObject* data,
                                                          bool digestBound) {
  note("setItemNative(" + textOf(name) + ", " + bytesOf(data) + ", " + flag(digestBound) + ")");
  return state().storeStatus;
}

uint32_t EncryptedLocalStore_static_private_getItemNative(coreplayer::EncryptedLocalStoreClass*,
                                                          korvex::String* name,
                                                          korvex::ByteArrayObject* data) {
  note("getItemNative(" + textOf(name) + ", " + std::to_string(data->array().length()) + " bytes)");
  data->array().write(state().storedItem.data(), uint32_t(state().storedItem.size()));
  return state().storeStatus;
}

uint32_t EncryptedLocalStore_static_private_removeItemNative(coreplayer::EncryptedLocalStoreClass*,
                                                             korvex::String* name) {
  note("removeItemNative(" + textOf(name) + ")");
  return state().storeStatus;
}

uint32_t EncryptedLocalStore_static_private_resetNative(coreplayer::EncryptedLocalStoreClass*) {
  note("resetNative()");
  return state().storeStatus;
}

korvex::String* FileReference_get_name(coreplayer::FileReferenceObject* self) {
  return state().fileName ? self->core()->newStringUTF8Cstr(state().fileName->c_str()) : nullptr;
}

void FileReference_private__load(coreplayer::FileReferenceObject*, korvex::ByteArrayObject* data) {
  note("_load(" + std::to_string(data->array().length()) + " bytes)");
  data->array().write(state().fileContent.data(), uint32_t(state().fileContent.size()));
}

void FileReference_private__save(coreplayer::FileReferenceObject*, korvex::ByteArrayObject* data,
                                 korvex::String* defaultFileName) {
  note("_save(" + textOf(defaultFileName) + ")");
  state().savedBytes = bytesOf(data);
  state().savedPosition = data->array().position();
}

}  // namespace natives

}  // namespace scripts_platform
