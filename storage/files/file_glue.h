// The class glue of the file natives, as the platform library's generated tables see it.
#pragma once

#include "natives/events/events_glue.h"
#include "storage/files/file_filter_object.h"
#include "storage/files/file_objects.h"
#include "storage/files/file_stream_object.h"
#include "vm/exec/class_glue.h"

namespace korvex {

template <>
inline ScriptObject* createNativeInstance<coreplayer::FileReferenceObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createFileReferenceInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::FileObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createFileInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::FileStreamObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createFileStreamInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::FileReferenceListObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createFileReferenceListInstance;
  return real ? real(classObject)
              : createAbstractEventInstance<coreplayer::EventDispatcherObject>(classObject);
}

template <>
inline ScriptObject* createNativeInstance<coreplayer::FileFilterObject>(ScriptObject* classObject) {
  CreateInstanceProc real = &coreplayer::createFileFilterInstance;
  return real ? real(classObject) : createNativeInstance<ScriptObject>(classObject);
}

}  // namespace korvex
