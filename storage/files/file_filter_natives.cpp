// The natives of vexil.net::FileFilter: the three strings of the native object, read and written as given.
#include "natives/instance_glue.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_filter_object.h"

namespace coreplayer {

bool FileFilterObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  ScriptObject::gcTrace(gc, cursor);
  description.trace(gc);
  extension.trace(gc);
  macType.trace(gc);
  return false;
}

korvex::ScriptObject* createFileFilterInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<FileFilterObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::FileFilterObject;

korvex::String* FileFilter_get_description(FileFilterObject* self) {
  return self->description;
}

void FileFilter_set_description(FileFilterObject* self, korvex::String* value) {
  self->description = value;
}

korvex::String* FileFilter_get_extension(FileFilterObject* self) {
  return self->extension;
}

void FileFilter_set_extension(FileFilterObject* self, korvex::String* value) {
  self->extension = value;
}

korvex::String* FileFilter_get_macType(FileFilterObject* self) {
  return self->macType;
}

void FileFilter_set_macType(FileFilterObject* self, korvex::String* value) {
  self->macType = value;
}

}  // namespace scripts_platform::natives
