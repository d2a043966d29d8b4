// The native half of vexil.filesystem::FileStream: the open stream (none until `open`; a synchronous stream
// stays attached, closed, after `close`; an asynchronous one lets go of the object after its "close" or
// "ioError"), the byte order, the object encoding and the read-ahead limit the script set, and whether
// listeners of the stream's events exist. Header only apart from the natives' library, so that the generated
// tables see the type.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

class FileStreamBase;

// The object's hold on its stream: letting go releases the stream (FileStreamBase::release).
struct FileStreamRelease {
  void operator()(FileStreamBase* stream) const;
};

class FileStreamObject : public EventDispatcherObject {
 public:
  FileStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~FileStreamObject() override;

  // Keeps the listener flags up to date and tells the stream.
  void onListenerAdded(korvex::String* type) override;
  void onListenerRemoved(korvex::String* type) override;

  std::unique_ptr<FileStreamBase, FileStreamRelease> stream;
  uint32_t endian = 0;  // 0 big endian, 1 little endian
  uint32_t objectEncoding = 3;
  int64_t readAhead = -1;  // -1: unlimited
  // Whether listeners exist for "ioError", "progress", "complete", "close" and "outputProgress".
  bool listensIOError = false;
  bool listensProgress = false;
  bool listensComplete = false;
  bool listensClose = false;
  bool listensOutputProgress = false;

 private:
  void listenersChangedFor(korvex::String* type);
};

// Making a FileStream demands the "file" privilege.
[[gnu::weak]] korvex::ScriptObject* createFileStreamInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
