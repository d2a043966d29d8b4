// The InputMediaStream's reader and natives. The reader is a request of the player's registry: its source
// loads as one job of the player's shared work queue, and the bytes are then released to the script in
// steps of 8192, each announced by one update message to the player thread, which reports "progress" and
// releases the next step; the last step also reports "complete". While work is pending the reader holds its
// script object, so that the object lives to hear the end. The registry deletes the reader once it is
// cancelled and its load job has let it go.
#include <atomic>

#include "media/video/natives/input_media_stream_object.h"
#include "media/video/natives/media_buffer.h"
#include "media/video/natives/object_pin.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/worker_thread.h"
#include "player/core/util/scoped_lock.h"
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

class ReaderUpdate final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override;
};

// The load of the reader's source on the shared work queue. It lets the reader go when it is released, which
// is the last thing it does with the reader.
class ReaderLoad final : public WorkerJob {
 public:
  explicit ReaderLoad(MediaStreamReader* reader) : reader_(reader) {}
  void run() override;
  void complete() override;
  void release() override;

 private:
  MediaStreamReader* reader_;
};

class MediaStreamReader final : public MediaStreamReaderBase,
                                public QZgc::GCRoot,
                                public NetworkASync,
                                public korvex::DataInput {
 public:
  MediaStreamReader(InputMediaStreamObject* owner, CorePlayer* player)
      : QZgc::GCRoot(player->collector(), true),
        NetworkASync(player),
        owner_(owner),
        streams_(owner->toplevel()->streams()),
        pin_(owner) {
    lock_.init();
    setEndian(owner->endian);
    setObjectEncoding(owner->objectEncoding);
  }

  ~MediaStreamReader() override {
    // Cancelled and done: no job refers to the reader any more, and no update of it is delivered.
    pin_.set(false);
  }

  void setSource(std::unique_ptr<MediaDataSource> source) {
    source_ = std::move(source);
    length_ = source_ ? source_->availableSize() : 0;
  }

  bool gcTrace(QZgc::GC* gc, size_t) override {
    pin_.trace(gc);
    return false;
  }

  // ---- the data input
  korvex::StreamToplevel* toplevel() const override { return streams_; }
  uint32_t available() const override {
    CriticalSectionLock hold(lock_);
    return bytesLoaded_ - readPosition_;
  }
  // Within the released bytes only; the position stays where it was on EOFError 2030.
  void read(void* buffer, uint32_t count) override {
    {
      CriticalSectionLock hold(lock_);
      if (bytesLoaded_ - readPosition_ >= count &&
          source_->read(static_cast<uint8_t*>(buffer), readPosition_, count)) {
        readPosition_ += count;
        return;
      }
    }
    throwEOFError();
  }

  bool sourceLoaded() const { return source_ && source_->isLoaded(); }

  // The player thread. A stream that is not open starts. While its source still loads, the open only takes
  // back a stop the load has not acted on; a run that releases its bytes ends as asked (its "close" is
  // heard), and the new run starts from the first byte once it has ended, so that one run at a time works
  // over the reader.
  void open() {
    if (!stopped_) return;
    stopped_ = false;
    bool loading;
    {
      CriticalSectionLock hold(lock_);
      loading = loading_;
      if (loading) stopRequested_ = false;
    }
    if (loading) {
      updateKeepAlive();
      return;
    }
    if (runActive()) {
      restartWanted_ = true;
      return;
    }
    {
      CriticalSectionLock hold(lock_);
      stopRequested_ = false;
    }
    start();
  }

  // The player thread: asks the running work to stop and marks the stream not open; the "close" follows.
  void stop() {
    if (stopped_) return;
    restartWanted_ = false;
    {
      CriticalSectionLock hold(lock_);
      stopRequested_ = true;
    }
    updateKeepAlive();
    stopped_ = true;
  }

  void ownerGone() override {
    // The object's own destruction ends the hold: nothing is given back.
    pin_.forget();
    owner_ = nullptr;
    detach();
  }
  // The reader is done with its object (which forgot it): cancelled, so that its updates are released unrun
  // and the registry deletes it, and stopped.
  void detach() {
    cancelAndRelease();
    stop();
  }

  // A cancel by the registry (the player closes) while the object exists: the object forgets the reader,
  // which the registry deletes.
  void onCancel() override {
    if (owner_) {
      owner_->reader = nullptr;
      owner_ = nullptr;
    }
    restartWanted_ = false;
    pin_.set(false);
  }
  void abort() override {
    CriticalSectionLock hold(lock_);
    stopRequested_ = true;
  }

  // ---- the work
  // On the queue: the source's bytes, then the first step (or the stop, or the failure).
  void load() {
    bool stop;
    {
      CriticalSectionLock hold(lock_);
      stop = stopRequested_;
    }
    const bool loaded = !stop && source_ && source_->load();
    bool post;
    {
      CriticalSectionLock hold(lock_);
      loading_ = false;
      if (stopRequested_) {
        stopRequested_ = false;
        closePending_ = true;
      } else if (!loaded) {
        errorPending_ = true;
      } else {
        length_ = source_->availableSize();
        releaseStep();
      }
      post = markPosted();
    }
    if (post) postUpdate();
  }
  void loadCompleted() {
    jobActive_ = false;
    restartIfWanted();
  }
  // The last touch of the reader by its load job.
  void loadReleased() {
    if (jobs_.fetch_sub(1) == 1) threadDone.store(true);
  }

  // The player thread: what the work announced, as events, in the order "ioError", "progress", "complete",
  // "close"; then the next step.
  void onUpdate() {
    bool error, progress, complete, closing;
    uint32_t loaded, total;
    {
      CriticalSectionLock hold(lock_);
      taskPosted_ = false;
      error = errorPending_;
      progress = progressPending_;
      complete = completePending_;
      closing = closePending_;
      errorPending_ = progressPending_ = completePending_ = closePending_ = false;
      loaded = bytesLoaded_;
      total = length_;
    }
    const bool ended = error || complete || closing;
    if (ended) chainActive_ = false;
    if ((complete || closing) && !restartWanted_) stopped_ = true;
    // The events run script that may drop the last reference: the object is held while they run.
    InputMediaStreamObject* owner = owner_;
    QZgc::incrementRC(reinterpret_cast<uintptr_t>(owner));
    korvex::AvmCore* core = owner->core();
    if (error) {
      // The stream has no reader from here on: reads answer 2029, open and close do nothing.
      detach();
      owner->dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, kMediaStreamError,
                                  nullptr);
    }
    if (progress)
      owner->dispatchProgressEvent(core->internConstantString("progress"), false, false, loaded, total);
    if (complete) dispatchSimpleEvent(owner, core->internConstantString("complete"), false, false);
    if (closing) dispatchSimpleEvent(owner, core->internConstantString("close"), false, false);
    // A listener may have destroyed the object's hold on the reader meanwhile (not the reader itself: the
    // registry deletes it only at a later sweep).
    if (owner_ && !cancelled.load()) {
      if (!ended) nextStep();
      updateKeepAlive();
      restartIfWanted();
    }
    QZgc::decrementRC(reinterpret_cast<uintptr_t>(owner));
  }

 private:
  // The player thread: the run from the start, its load queued on the player's shared work queue.
  void start() {
    {
      CriticalSectionLock hold(lock_);
      bytesLoaded_ = 0;
      readPosition_ = 0;
      loading_ = true;
    }
    jobActive_ = true;
    chainActive_ = true;
    jobs_.fetch_add(1);
    threadDone.store(false);
    CorePlayer* owner = player.load();
    WorkerThread* queue = owner ? owner->sharedWorkQueue() : nullptr;
    if (!queue || !queue->submit(new ReaderLoad(this))) {
      // Not queued (the job was let go): the run ends with a stream error.
      jobActive_ = false;
      bool post;
      {
        CriticalSectionLock hold(lock_);
        loading_ = false;
        errorPending_ = true;
        post = markPosted();
      }
      if (post) postUpdate();
    }
    updateKeepAlive();
  }

  void restartIfWanted() {
    if (!restartWanted_ || runActive()) return;
    restartWanted_ = false;
    start();
  }

  // The player thread, after a step's events: the stop asked for meanwhile, or the next step.
  void nextStep() {
    bool post;
    {
      CriticalSectionLock hold(lock_);
      if (stopRequested_) {
        stopRequested_ = false;
        closePending_ = true;
      } else {
        releaseStep();
      }
      post = markPosted();
    }
    if (post) postUpdate();
  }

  // Under the lock: the next step released (all of an empty source at once, so that it completes).
  void releaseStep() {
    progressPending_ = true;
    const uint64_t next = uint64_t(bytesLoaded_) + kMediaChunkBytes;
    if (next >= length_) {
      bytesLoaded_ = length_;
      completePending_ = true;
    } else {
      bytesLoaded_ = uint32_t(next);
    }
  }

  // Under the lock: whether an update is to be posted (one at a time). The post itself is made after the
  // lock is let go, since the registry's lock is taken while the reader's is wanted (the player's close).
  bool markPosted() {
    if (taskPosted_) return false;
    taskPosted_ = true;
    return true;
  }
  void postUpdate() { postMessage(new ReaderUpdate); }

  // The player thread: the object is held while an update is queued, a stop is to be acted on or the source
  // loads, unless the object is gone or the request cancelled.
  void updateKeepAlive() {
    bool want;
    {
      CriticalSectionLock hold(lock_);
      want = owner_ && !cancelled.load() && (taskPosted_ || stopRequested_ || loading_);
    }
    pin_.set(want);
  }

  bool runActive() const { return jobActive_ || chainActive_; }

  InputMediaStreamObject* owner_;
  korvex::StreamToplevel* streams_;
  std::unique_ptr<MediaDataSource> source_;
  mutable PlatformCriticalSection lock_;
  // Under the lock.
  bool stopRequested_ = false, loading_ = false, taskPosted_ = false;
  bool progressPending_ = false, closePending_ = false, completePending_ = false, errorPending_ = false;
  uint32_t bytesLoaded_ = 0, readPosition_ = 0, length_ = 0;
  // Load jobs not yet released; the reader is done when there are none.
  std::atomic<int32_t> jobs_{0};
  // The player thread's.
  ObjectPin pin_;
  bool stopped_ = true;
  bool jobActive_ = false;    // a load job queued or running, its completion not yet run
  bool chainActive_ = false;  // a run started whose last update has not run
  bool restartWanted_ = false;
};

void ReaderUpdate::handle(NetworkASync* request) {
  static_cast<MediaStreamReader*>(request)->onUpdate();
}

void ReaderLoad::run() {
  reader_->load();
}
void ReaderLoad::complete() {
  reader_->loadCompleted();
}
void ReaderLoad::release() {
  MediaStreamReader* reader = reader_;
  delete this;
  reader->loadReleased();
}

MediaStreamReader* readerOf(InputMediaStreamObject* self) {
  return static_cast<MediaStreamReader*>(self->reader);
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
  // A failed construction leaves the stream without a reader (the root's block is given back).
  auto* reader = new MediaStreamReader(stream, player);
  if (MediaStreamReader* old = readerOf(stream)) old->detach();
  stream->reader = reader;
  reader->setSource(std::move(source));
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
  if (coreplayer::MediaStreamReader* reader = readerOf(self)) reader->stop();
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
