// The InputMediaStream's reader and natives. The reader loads its source on a worker thread, then releases
// the bytes to the script in steps of 8192: each step is announced by one message to the player thread,
// which reports "progress" and wakes the worker for the next step; the last step also reports "complete".
// While work is pending the reader pins its script object, so that the object lives to hear the end.
#include <condition_variable>
#include <mutex>

#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_buffer.h"
#include "media/video/natives/object_pin.h"
#include "natives/events/event_dispatch.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/rc_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/data_stream.h"

namespace coreplayer {

namespace {

constexpr uint32_t kMediaChunkBytes = 8192;
constexpr int32_t kMediaNotOpenError = 2029;
constexpr int32_t kMediaStreamError = 2032;

class MediaStreamReader;

// The reader's handle in the player's request registry: its messages reach the reader through it while
// both live.
class ReaderRequest final : public NetworkASync {
 public:
  explicit ReaderRequest(CorePlayer* player) : NetworkASync(player) {}
  // The player closes: the worker stops at its next step.
  void abort() override;
  MediaStreamReader* reader = nullptr;
};

class ProgressMessage final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override;
};

class MediaStreamReader final : public MediaStreamReaderBase, public korvex::DataInput, public QZgc::GCRoot {
 public:
  MediaStreamReader(InputMediaStreamObject* owner, CorePlayer* player,
                    std::unique_ptr<MediaDataSource> source)
      : QZgc::GCRoot(player->collector(), true),
        owner_(owner),
        streams_(owner->toplevel()->streams()),
        player_(player),
        source_(std::move(source)) {
    auto* request = new ReaderRequest(player_);
    request->reader = this;
    requestId_ = request->id;
    setEndian(owner->endian);
    setObjectEncoding(owner->objectEncoding);
  }

  ~MediaStreamReader() override {
    requestStop();
    // The worker sees the stop at its next step; a load under way (an encode) ends first, and the reader
    // must outlive it.
    while (!worker_.stop(host::TSafeThread::kDestructorStopMs)) {
    }
    if (NetworkASync* r = request()) {
      static_cast<ReaderRequest*>(r)->reader = nullptr;
      r->threadDone = true;
      r->cancelAndRelease();
    }
    // No count is given back here: the object may be going (its destructor runs this one).
    pin_.forget();
  }

  bool gcTrace(QZgc::GC* gc, size_t) override {
    pin_.trace(gc);
    return false;
  }

  // ---- the data input
  korvex::StreamToplevel* toplevel() const override { return streams_; }
  uint32_t available() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return availableEnd_ - readPosition_;
  }
  // Within the released bytes only; the position stays where it was on EOFError 2030.
  void read(void* buffer, uint32_t count) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (availableEnd_ - readPosition_ >= count &&
          source_->read(static_cast<uint8_t*>(buffer), readPosition_, count)) {
        readPosition_ += count;
        return;
      }
    }
    throwEOFError();
  }

  bool sourceLoaded() const { return source_ && source_->isLoaded(); }

  void open() {
    if (!closed_) return;
    closed_ = false;
    std::unique_lock<std::mutex> guard(lock_);
    stopRequested_ = false;
    if (loading_ || worker_.isRunning()) return;
    availableEnd_ = 0;
    readPosition_ = 0;
    loading_ = true;
    NetworkASync* r = request();
    if (r) {
      r->cancelled = false;
      r->threadDone = false;
    }
    guard.unlock();
    updatePin();
    const bool started = worker_.start(&MediaStreamReader::workerEntry, this, 0, "InputMediaStream");
    if (!started) {
      guard.lock();
      loading_ = false;
      if (r) r->threadDone = true;
      failed_ = true;
      post();
    }
  }

  void close() {
    if (closed_) return;
    requestStop();
    updatePin();
    closed_ = true;
  }

  void requestStop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopRequested_ = true;
    }
    wake_.notify_all();
  }

  // The player thread: what the worker announced, as events.
  void onProgress() {
    bool error = false, progress = false, complete = false, closing = false;
    uint32_t loaded = 0, total = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      messagePending_ = false;
      if (failed_) {
        failed_ = false;
        endReached_ = false;
        chunkAnnounced_ = false;
        error = true;
      } else if (chunkAnnounced_) {
        loaded = availableEnd_;
        progress = availableEnd_ != readPosition_ || endReached_;
        chunkAnnounced_ = false;
      }
      if (endReached_) {
        endReached_ = false;
        closed_ = true;
        complete = true;
      }
      if (finished_) {
        finished_ = false;
        closed_ = true;
        closing = true;
      }
      total = total_;
    }
    // The events run script that may drop the last reference: the object is held while they run.
    InputMediaStreamObject* owner = owner_;
    QZgc::incrementRC(reinterpret_cast<uintptr_t>(owner));
    korvex::AvmCore* core = owner->core();
    if (error) {
      setPinned(false);
      owner->dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, kMediaStreamError,
                                  nullptr);
    }
    if (progress)
      owner->dispatchProgressEvent(core->internConstantString("progress"), false, false, loaded, total);
    if (complete) dispatchSimpleEvent(owner, core->internConstantString("complete"), false, false);
    if (closing) dispatchSimpleEvent(owner, core->internConstantString("close"), false, false);
    // The reader may have been replaced by script code meanwhile.
    if (owner->reader.get() == this) {
      wake_.notify_all();
      if (error)
        close();
      else
        updatePin();
    }
    QZgc::decrementRC(reinterpret_cast<uintptr_t>(owner));
  }

 private:
  static void workerEntry(void* self) { static_cast<MediaStreamReader*>(self)->work(); }

  // The worker. The pin is the player thread's: every step here that ends the work posts a message, whose
  // handling recomputes it.
  void work() {
    const bool loaded = source_ && source_->load();
    std::unique_lock<std::mutex> guard(lock_);
    if (!loaded) {
      failed_ = true;
      loading_ = false;
      post();
    } else {
      total_ = source_->availableSize();
      announce();
      loading_ = false;
      while (!endReached_ && !failed_) {
        while (chunkAnnounced_ && !stopRequested_) wake_.wait(guard);
        if (stopRequested_) {
          stopRequested_ = false;
          finished_ = true;
          post();
          break;
        }
        announce();
      }
    }
    guard.unlock();
    if (NetworkASync* r = request()) r->threadDone = true;
  }

  // Under the lock: the next step released (all of an empty source at once, so that it completes).
  void announce() {
    chunkAnnounced_ = true;
    const uint64_t next = uint64_t(availableEnd_) + kMediaChunkBytes;
    if (next >= total_) {
      availableEnd_ = total_;
      endReached_ = true;
    } else {
      availableEnd_ = uint32_t(next);
    }
    post();
  }

  // Under the lock; one message at a time.
  void post() {
    if (messagePending_) return;
    messagePending_ = true;
    NetworkASync::postMessageIfAlive(new ProgressMessage, player_, requestId_);
  }

  // The player thread: pinned while a message is pending, a step is announced or the source loads.
  void updatePin() {
    bool want;
    {
      std::lock_guard<std::mutex> guard(lock_);
      want = messagePending_ || chunkAnnounced_ || loading_;
    }
    setPinned(want);
  }
  void setPinned(bool want) { pin_.set(want); }

  NetworkASync* request() const { return requestById(requestId_); }

  InputMediaStreamObject* owner_;
  korvex::StreamToplevel* streams_;
  CorePlayer* player_;
  std::unique_ptr<MediaDataSource> source_;
  int64_t requestId_ = 0;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  host::TSafeThread worker_;
  // Under the lock.
  bool stopRequested_ = false, loading_ = false, messagePending_ = false;
  bool chunkAnnounced_ = false, finished_ = false, endReached_ = false, failed_ = false;
  uint32_t availableEnd_ = 0, readPosition_ = 0, total_ = 0;
  // The player thread's.
  ObjectPin pin_{owner_};
  bool closed_ = true;
};

void ProgressMessage::handle(NetworkASync* request) {
  if (MediaStreamReader* reader = static_cast<ReaderRequest*>(request)->reader) reader->onProgress();
}

void ReaderRequest::abort() {
  if (reader) reader->requestStop();
}

MediaStreamReader* readerOf(InputMediaStreamObject* self) {
  return static_cast<MediaStreamReader*>(self->reader.get());
}

// IOError 2029 unless the stream has a reader whose source has loaded.
MediaStreamReader* checkedReader(InputMediaStreamObject* self) {
  MediaStreamReader* reader = readerOf(self);
  if (!reader || !reader->sourceLoaded()) self->toplevel()->throwIOError(kMediaNotOpenError);
  return reader;
}

}  // namespace

void attachMediaSource(InputMediaStreamObject* stream, std::unique_ptr<MediaDataSource> source) {
  PlayerAvmCore* core = playerCoreOf(stream);
  CorePlayer* player = core ? core->player() : nullptr;
  if (!stream || !player) return;
  stream->reader = std::make_unique<MediaStreamReader>(stream, player, std::move(source));
}

InputMediaStreamObject* newInputMediaStream(korvex::ScriptObject* context,
                                            std::unique_ptr<MediaDataSource> source) {
  auto* toplevel = static_cast<PlayerToplevel*>(context->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_InputMediaStream);
  auto* stream = cls ? dynamic_cast<InputMediaStreamObject*>(cls->newInstance()) : nullptr;
  if (stream) attachMediaSource(stream, std::move(source));
  return stream;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::checkedReader;
using coreplayer::InputMediaStreamObject;
using coreplayer::readerOf;

void InputMediaStream_open(InputMediaStreamObject* self) {
  if (coreplayer::MediaStreamReader* reader = readerOf(self)) {
    reader->setEndian(self->endian);
    reader->setObjectEncoding(self->objectEncoding);
    reader->open();
  }
}

void InputMediaStream_close(InputMediaStreamObject* self) {
  if (coreplayer::MediaStreamReader* reader = readerOf(self)) reader->close();
}

uint32_t InputMediaStream_get_bytesAvailable(InputMediaStreamObject* self) {
  return checkedReader(self)->available();
}

void InputMediaStream_readBytes(InputMediaStreamObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                                uint32_t length) {
  coreplayer::MediaStreamReader* reader = checkedReader(self);
  if (!bytes) self->toplevel()->throwNullArgumentError("bytes");
  reader->readBytes(bytes->array(), offset, length);
}
bool InputMediaStream_readBoolean(InputMediaStreamObject* self) {
  return checkedReader(self)->readBoolean();
}
int32_t InputMediaStream_readByte(InputMediaStreamObject* self) {
  return int8_t(checkedReader(self)->readUnsignedByte());
}
uint32_t InputMediaStream_readUnsignedByte(InputMediaStreamObject* self) {
  return checkedReader(self)->readUnsignedByte();
}
int32_t InputMediaStream_readShort(InputMediaStreamObject* self) {
  return int16_t(checkedReader(self)->readUnsignedShort());
}
uint32_t InputMediaStream_readUnsignedShort(InputMediaStreamObject* self) {
  return checkedReader(self)->readUnsignedShort();
}
int32_t InputMediaStream_readInt(InputMediaStreamObject* self) {
  return int32_t(checkedReader(self)->readUnsignedInt());
}
uint32_t InputMediaStream_readUnsignedInt(InputMediaStreamObject* self) {
  return checkedReader(self)->readUnsignedInt();
}
double InputMediaStream_readFloat(InputMediaStreamObject* self) {
  return checkedReader(self)->readFloat();
}
double InputMediaStream_readDouble(InputMediaStreamObject* self) {
  return checkedReader(self)->readDouble();
}
korvex::String* InputMediaStream_readMultiByte(InputMediaStreamObject* self, uint32_t length,
                                               korvex::String* charSet) {
  coreplayer::MediaStreamReader* reader = checkedReader(self);
  if (!charSet) self->toplevel()->throwNullArgumentError("charSet");
  return reader->readMultiByte(length, charSet);
}
korvex::String* InputMediaStream_readUTF(InputMediaStreamObject* self) {
  return checkedReader(self)->readUTF();
}
korvex::String* InputMediaStream_readUTFBytes(InputMediaStreamObject* self, uint32_t length) {
  return checkedReader(self)->readUTFBytes(length);
}
korvex::Atom InputMediaStream_readObject(InputMediaStreamObject* self) {
  return checkedReader(self)->readObject();
}

uint32_t InputMediaStream_get_objectEncoding(InputMediaStreamObject* self) {
  return self->objectEncoding;
}
void InputMediaStream_set_objectEncoding(InputMediaStreamObject* self, uint32_t version) {
  // The data input's own check (ArgumentError 2008 naming "objectEncoding") on a scratch input.
  korvex::BytesInput check(self->toplevel()->streams(), nullptr, 0);
  check.setObjectEncodingChecked(version);
  self->objectEncoding = version;
  if (coreplayer::MediaStreamReader* reader = readerOf(self)) reader->setObjectEncoding(version);
}

korvex::String* InputMediaStream_get_endian(InputMediaStreamObject* self) {
  korvex::BytesInput names(self->toplevel()->streams(), nullptr, 0);
  names.setEndian(self->endian);
  return names.endianName();
}
void InputMediaStream_set_endian(InputMediaStreamObject* self, korvex::String* type) {
  // The data input's own check: null is TypeError 2007 naming "endian", another name ArgumentError 2008.
  korvex::BytesInput check(self->toplevel()->streams(), nullptr, 0);
  check.setEndianName(type);
  self->endian = check.endian();
  if (coreplayer::MediaStreamReader* reader = readerOf(self)) reader->setEndian(self->endian);
}

}  // namespace scripts_platform::natives
