// Every object the reports build is made through its script class (SQLEvent, SQLError, SQLErrorEvent), so
// their compiled constructors fill them as script code would.
#include "storage/sql/natives/sql_reports.h"

#include <cstring>
#include <string>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_object.h"
#include "natives/net/responder_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "storage/sql/natives/sql_objects.h"
#include "storage/sql/sql_error_ids.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

korvex::String* utf8String(PlayerAvmCore* core, const std::string& text) {
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

}  // namespace

const char* sqlOperationValue(const char* operationName) {
  static constexpr struct {
    const char* name;
    const char* value;
  } kValues[] = {
      {"OPEN", "open"},
      {"CLOSE", "close"},
      {"BEGIN", "begin"},
      {"COMMIT", "commit"},
      {"ROLLBACK", "rollback"},
      {"SET_SAVEPOINT", "setSavepoint"},
      {"RELEASE_SAVEPOINT", "releaseSavepoint"},
      {"ROLLBACK_TO_SAVEPOINT", "rollbackToSavepoint"},
      {"ATTACH", "attach"},
      {"DETACH", "detach"},
      {"ANALYZE", "analyze"},
      {"DEANALYZE", "deanalyze"},
      {"COMPACT", "compact"},
      {"CANCEL", "cancel"},
      {"REENCRYPT", "reencrypt"},
      {"SCHEMA", "schema"},
      {"EXECUTE", "execute"},
      {"RESULT", "result"},
  };
  for (const auto& v : kValues)
    if (std::strcmp(v.name, operationName) == 0) return v.value;
  return "";
}

void reportSqlSuccess(SQLConnectionObject* connection, const char* operationName, ResponderObject* responder,
                      korvex::Atom resultValue) {
  if (responder && resultValue != korvex::kEmptyAtom) {
    ResponderCall(responder, ResponderFunction::kResult, resultValue);
    return;
  }
  runReportingErrors(connection, [&](PlayerToplevel* toplevel) {
    PlayerAvmCore* core = toplevel->playerCore();
    const korvex::Atom args[3] = {core->internStringLatin1(sqlOperationValue(operationName))->toAtom(),
                                  korvex::kFalseAtom, korvex::kFalseAtom};
    EventObject* event = constructEvent(toplevel, ids::kClass_SQLEvent, 3, args);
    if (!event) return;
    if (responder) {
      ResponderCall(responder, ResponderFunction::kResult, event->toAtom());
    } else {
      dispatchEventFunction(connection, event);
    }
  });
}

void reportSqlError(EventDispatcherObject* target, bool synchronous, int engineResult,
                    const char* operationName, const storage::SqlDetail& detail, ResponderObject* responder) {
  PlayerAvmCore* core = playerCoreOf(target);
  PlayerToplevel* toplevel = core->toplevel();
  const int32_t errorId = storage::sqlErrorIdForResult(engineResult);
  korvex::Atom error = korvex::kEmptyAtom;
  runReportingErrors(target, [&](PlayerToplevel*) {
    korvex::ArrayObject* arguments = korvex::ArrayClass::of(toplevel)->newArray();
    for (const std::string& a : detail.arguments) arguments->push(utf8String(core, a)->toAtom());
    korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_SQLError);
    QZgc::AllocaArray<korvex::Atom> argv(
        core->gc(),
        {cls->toAtom(), core->internStringLatin1(sqlOperationValue(operationName))->toAtom(),
         detail.message.empty() ? korvex::kNullObjectAtom : utf8String(core, detail.message)->toAtom(),
         core->formatErrorMessage(errorId)->toAtom(), korvex::intToAtom(errorId),
         korvex::intToAtom(detail.detailId), arguments->toAtom()});
    error = cls->construct(6, argv.data());
  });
  if (error == korvex::kEmptyAtom) return;
  if (responder) {
    runReportingErrors(target,
                       [&](PlayerToplevel*) { ResponderCall(responder, ResponderFunction::kStatus, error); });
    return;
  }
  if (synchronous) core->throwAtom(error);
  runReportingErrors(target, [&](PlayerToplevel*) {
    const korvex::Atom args[4] = {core->internStringLatin1("error")->toAtom(), korvex::kFalseAtom,
                                  korvex::kFalseAtom, error};
    EventObject* event = constructEvent(toplevel, ids::kClass_SQLErrorEvent, 4, args);
    if (!event) return;
    if (target->hasListenersFor(core->internStringLatin1("error"), false)) {
      dispatchEventFunction(target, event);
      return;
    }
    // Nobody listens: the uncaught-error road, then the line of error 2044.
    std::string details = " errorID=" + std::to_string(errorId) +
                          ", operation=" + sqlOperationValue(operationName) + " , message=";
    korvex::String* text =
        korvex::String::concat(utf8String(core, details), core->formatErrorMessage(errorId));
    text = korvex::String::concat(text, utf8String(core, " , details=" + detail.message));
    reportUnhandledEvent(target, event,
                         unhandledReportText(target, core->internStringLatin1("SQLErrorEvent"), text));
  });
}

}  // namespace coreplayer
