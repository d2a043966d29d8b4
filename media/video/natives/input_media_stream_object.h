// The native half of vexil.media::InputMediaStream: the encoded bytes of a picked or captured picture, read
// by script code as a data input. Behind it a reader loads its media source on the player's shared work
// queue and releases the bytes in steps of 8192, each announced by a "progress" event and the end by
// "complete".
// Header only apart from the natives' library, so that the platform library's generated tables see the
// type.
#pragma once

#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

class MediaDataSource;

// What the object keeps of its reader (the natives' library defines it). The reader is not the object's
// to delete: the player's request registry deletes it once it is cancelled and its work has returned.
class MediaStreamReaderBase {
 public:
  // The object is being destroyed: the reader is cancelled and stopped and never refers to it again.
  virtual void ownerGone() = 0;

 protected:
  virtual ~MediaStreamReaderBase() = default;
};

class InputMediaStreamObject : public EventDispatcherObject {
 public:
  InputMediaStreamObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~InputMediaStreamObject() override {
    if (reader) reader->ownerGone();
    reader = nullptr;
    endian = 0;
    objectEncoding = 0;
  }

  // Null until a source is attached, and again once the reader is cancelled (after an "ioError").
  MediaStreamReaderBase* reader = nullptr;
  uint32_t endian = 0;  // DataIOBase::kBigEndian
  uint32_t objectEncoding = 3;
};

// A new reader over the source for the stream (closed until `open`); it replaces any earlier one.
void attachMediaSource(InputMediaStreamObject* stream, std::unique_ptr<MediaDataSource> source);

// A new script InputMediaStream over the source, attached; null when the class cannot be made.
InputMediaStreamObject* newInputMediaStream(korvex::ScriptObject* context,
                                            std::unique_ptr<MediaDataSource> source);

}  // namespace coreplayer
