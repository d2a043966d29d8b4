// The native half of vexil.media::InputMediaStream: the encoded bytes of a picked or captured picture, read
// by script code as a data input. Behind it a reader loads its media source on a worker thread and
// releases the bytes in steps of 8192, each announced by a "progress" event and the end by "complete".
// Header only apart from the natives' library, so that the platform library's generated tables see the
// type.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

class MediaDataSource;

// What the object keeps of its reader (the natives' library defines it).
class MediaStreamReaderBase {
 public:
  virtual ~MediaStreamReaderBase() = default;
};

class InputMediaStreamObject : public EventDispatcherObject {
 public:
  InputMediaStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}

  // Null until a source is attached.
  std::unique_ptr<MediaStreamReaderBase> reader;
  uint32_t endian = 0;  // DataIOBase::kBigEndian
  uint32_t objectEncoding = 3;
};

// A new reader over the source for the stream (closed until `open`); it replaces any earlier one.
void attachMediaSource(InputMediaStreamObject* stream, std::unique_ptr<MediaDataSource> source);

// A new script InputMediaStream over the source, attached; null when the class cannot be made.
InputMediaStreamObject* newInputMediaStream(korvex::ScriptObject* context,
                                            std::unique_ptr<MediaDataSource> source);

}  // namespace coreplayer
