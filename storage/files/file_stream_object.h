// The native half of vexil.filesystem::FileStream: the open stream (none until `open`; a synchronous stream
// stays attached, closed, after `close`), the byte order, the object encoding and the read-ahead limit the
// script set. Header only apart from the natives' library, so that the generated tables see the type.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

class BufferedFileStream;

class FileStreamObject : public EventDispatcherObject {
 public:
  FileStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~FileStreamObject() override;

  std::unique_ptr<BufferedFileStream> stream;
  uint32_t endian = 0;  // 0 big endian, 1 little endian
  uint32_t objectEncoding = 3;
  int64_t readAhead = -1;  // -1: unlimited
};

// Making a FileStream demands the "file" privilege.
[[gnu::weak]] korvex::ScriptObject* createFileStreamInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
