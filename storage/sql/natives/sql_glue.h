// The class glue of the SQL natives, as the platform library's generated tables see it.
#pragma once

#include "natives/events/events_glue.h"
#include "storage/sql/natives/sql_objects.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::SQLConnectionObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSQLConnectionInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::SQLStatementObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createSQLStatementInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

}  // namespace korvex
