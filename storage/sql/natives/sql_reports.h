// The one completion path of the SQL requests on the player's thread: a success becomes the responder's
// result call or an SQLEvent on the connection; a failure becomes an SQLError that goes to the responder's
// status function, is thrown into the calling script (synchronous connection), or travels in an
// SQLErrorEvent to the target's "error" listeners; with none, the uncaught-error road and the trace line
// of error 2044.
#pragma once

#include "storage/sql/sql_detail.h"
#include "vm/core/atom.h"

namespace coreplayer {

class EventDispatcherObject;
class ResponderObject;
class SQLConnectionObject;

// `operationName` is the operation's ("OPEN", "BEGIN", …); the event's type is the SQLEvent value of that
// name ("open", "begin", …). With a responder and a result value, the result goes to the responder.
void reportSqlSuccess(SQLConnectionObject* connection, const char* operationName, ResponderObject* responder,
                      korvex::Atom resultValue = korvex::kEmptyAtom);

// `target` is the statement for "EXECUTE", else the connection; `synchronous` the connection's mode.
void reportSqlError(EventDispatcherObject* target, bool synchronous, int engineResult,
                    const char* operationName, const storage::SqlDetail& detail, ResponderObject* responder);

// The value of the SQLEvent and SQLErrorOperation constant of an operation name ("SET_SAVEPOINT" gives
// "setSavepoint").
const char* sqlOperationValue(const char* operationName);

}  // namespace coreplayer
