#include "storage/files/async_file_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "natives/events/event_dispatch.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "storage/files/file_stream_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kCallOutOfSequence = 2037;
constexpr int32_t kNoResources = 3005;
constexpr int kSeekFromStart = 1;
constexpr int kSeekFromEnd = 2;
constexpr int kStreamThreadKind = 99;

class StreamDelivery final : public NetworkASyncMessageImpl {
 public:
  void handle(NetworkASync* request) override { static_cast<AsyncFileStream*>(request)->deliver(); }
};

}  // namespace

AsyncFileStream::AsyncFileStream(CorePlayer* player, FileStreamObject* owner, std::string path,
                                 uint32_t flags, std::unique_ptr<host::CTFileManager> files)
    : NetworkASync(player),
      toplevel_(owner->toplevel()->streams()),
      path_(std::move(path)),
      flags_(flags),
      files_(std::move(files)),
      owner_(owner),
      thread_(kStreamThreadKind) {}

AsyncFileStream::~AsyncFileStream() = default;

// ---- start and the thread

void AsyncFileStream::start(int64_t readAhead) {
  bool post = false;
  {
    Lock lock(lock_);
    readAhead_ = readAhead;
    opening_ = true;
    if ((flags_ & kStreamRead) && (flags_ & kStreamWrite)) post = markDelivery();
  }
  if (post) postDelivery();
  updateHold();
  threadDone.store(false);
  if (!thread_.start(&threadEntry, this, 0, "file stream")) {
    {
      Lock lock(lock_);
      error_ = kNoResources;
      opening_ = false;
      post = markDelivery();
    }
    threadDone.store(true);
    if (post) postDelivery();
  }
}

void AsyncFileStream::threadEntry(void* self) {
  static_cast<AsyncFileStream*>(self)->runThread();
}

void AsyncFileStream::runThread() {
  host::CTFileManager& files = *files_->prepareForThread();
  std::unique_ptr<host::VexilFile> file;
  if (!(flags_ & kStreamWrite) || files.createParentDirectory(path_))
    file = files.openFile(path_, fileOpenFlagsOf(flags_));
  int32_t result = 0;
  Lock lock(lock_);
  opening_ = false;
  if (!file) {
    result = files.getLastError() ? files.getLastError() : host::kFileIOError;
  } else {
    readingEnabled_ = flags_ == kStreamRead;
    if (flags_ & kStreamRead) file->getSize(&fileSize_);
    bool post = markDelivery();
    unlockAndPost(lock, post);
    lock.lock();
    result = runLoop(*file, lock);
    lock.unlock();
    file.reset();
    lock.lock();
  }
  bool post = false;
  if (!cancelled_) {
    if (result)
      error_ = result;
    else
      closePending_ = true;
    post = markDelivery();
  }
  threadEnded_ = true;
  ended_.notify_all();
  unlockAndPost(lock, post);
  // Last: from here on the registry may delete the request.
  threadDone.store(true);
}

// Picks work in order: an abort, a queued write chunk, a close request, a read-ahead block; else waits.
int32_t AsyncFileStream::runLoop(host::VexilFile& file, Lock& lock) {
  int32_t result = 0;
  undeliveredPasses_ = 0;
  while (result == 0) {
    if (abort_) break;
    if (!writeQueue_.empty()) {
      result = writeChunk(file, lock);
      continue;
    }
    if (closeRequested_) break;
    if (readingEnabled_ && !endOfFile_ && (readAhead_ < 0 || int64_t(queueLength()) < readAhead_)) {
      result = readBlock(file, lock, position_ + int64_t(queueLength()));
      continue;
    }
    // Idle in a writable mode: a delivery lets the player thread look at the object's hold again.
    if ((flags_ & kStreamWrite) && !readingEnabled_ && markDelivery()) {
      unlockAndPost(lock, true);
      lock.lock();
      continue;
    }
    wake_.wait(lock);
  }
  return result;
}

namespace {

int32_t fileErrorOf(const host::VexilFile& file) {
  return file.getLastError() ? file.getLastError() : host::kFileIOError;
}

}  // namespace

// The front chunk in passes of up to 65,536 bytes, each copied out under the lock (the script may still
// add to the chunk) and written with the free-space rule outside it.
int32_t AsyncFileStream::writeChunk(host::VexilFile& file, Lock& lock) {
  Chunk& chunk = writeQueue_.front();  // a deque keeps references across the script's push_back
  const int64_t offset = chunk.offset;
  lock.unlock();
  int64_t at = 0;
  bool placed = (flags_ & kStreamAppend)
                    ? file.seek(0, kSeekFromEnd, &at)
                    : (file.getPosition(&at), at == offset || file.seek(offset, kSeekFromStart, &at));
  lock.lock();
  if (!placed) return fileErrorOf(file);
  std::vector<uint8_t> pass;
  for (;;) {
    const size_t n = std::min(kWritePass, chunk.left());
    pass.assign(chunk.bytes.begin() + ptrdiff_t(chunk.head), chunk.bytes.begin() + ptrdiff_t(chunk.head + n));
    chunk.head += n;
    lock.unlock();
    const bool written = n == 0 || file.writeWithSpaceCheck(pass.data(), n);
    lock.lock();
    readingEnabled_ = false;
    if (!written) {
      // The stream ends with the file's error; what is still queued is lost.
      bytesPending_ -= int64_t(n + chunk.left());
      writeQueue_.pop_front();
      return fileErrorOf(file);
    }
    bytesPending_ -= int64_t(n);
    if (chunk.left() == 0 && chunk.truncateAfter && !file.truncate()) return fileErrorOf(file);
    if (n > 0 && !cancelled_) notePass(outputProgressPending_, lock);
    if (chunk.left() == 0) {
      writeQueue_.pop_front();
      return 0;
    }
  }
}

// One block of up to 8192 bytes at the target; the part at or after the script's position joins the queue.
int32_t AsyncFileStream::readBlock(host::VexilFile& file, Lock& lock, int64_t target) {
  lock.unlock();
  int64_t at = 0;
  file.getPosition(&at);
  bool placed = at == target || file.seek(target, kSeekFromStart, &at);
  uint8_t block[kReadBlock];
  size_t got = 0;
  const bool read = placed && file.read(block, sizeof block, &got);
  lock.lock();
  if (placed && !read) return fileErrorOf(file);
  if (!placed || got == 0) {
    // The end, or a block that cannot be reached: reading is over, with "complete".
    endOfFile_ = true;
    completePending_ = true;
    if (markDelivery()) {
      unlockAndPost(lock, true);
      lock.lock();
    }
    return 0;
  }
  const int64_t skip = position_ + int64_t(queueLength()) - target;
  if (skip >= 0 && skip < int64_t(got)) readQueue_.insert(readQueue_.end(), block + skip, block + got);
  notePass(progressPending_, lock);
  return 0;
}

void AsyncFileStream::notePass(bool& pending, Lock& lock) {
  if (pending) {
    if (undeliveredPasses_++ >= kUndeliveredLimit) {
      threadWaiting_ = true;
      wake_.wait(lock, [&] { return !threadWaiting_ || abort_ || cancelled_; });
      threadWaiting_ = false;
    }
    return;
  }
  pending = true;
  undeliveredPasses_ = 0;
  if (markDelivery()) {
    unlockAndPost(lock, true);
    lock.lock();
  }
}

bool AsyncFileStream::markDelivery() {
  if (deliveryQueued_) return false;
  deliveryQueued_ = true;
  return true;
}

void AsyncFileStream::postDelivery() {
  postMessage(new StreamDelivery);
}

void AsyncFileStream::unlockAndPost(Lock& lock, bool post) {
  lock.unlock();
  if (post) postDelivery();
}

void AsyncFileStream::dropQueued(size_t count) {
  readHead_ += std::min(count, queueLength());
  if (readHead_ == readQueue_.size()) {
    readQueue_.clear();
    readHead_ = 0;
  } else if (readHead_ >= kWritePass && readHead_ * 2 >= readQueue_.size()) {
    readQueue_.erase(readQueue_.begin(), readQueue_.begin() + ptrdiff_t(readHead_));
    readHead_ = 0;
  }
}

// ---- the script's operations

uint32_t AsyncFileStream::available() const {
  Lock lock(lock_);
  return uint32_t(std::min<size_t>(queueLength(), UINT32_MAX));
}

void AsyncFileStream::read(void* buffer, uint32_t count) {
  Lock lock(lock_);
  const size_t before = queueLength();
  if (before < count) {
    lock.unlock();
    toplevel_->throwStreamError(korvex::StreamErrorClass::kEOFError, korvex::kStreamEndOfFile);
  }
  if (count) std::memcpy(buffer, readQueue_.data() + readHead_, count);
  dropQueued(count);
  position_ += count;
  if (readAhead_ >= 0 && int64_t(before) >= readAhead_ && int64_t(queueLength()) < readAhead_)
    wake_.notify_all();
}

void AsyncFileStream::write(const void* buffer, uint32_t count) {
  if (!count) return;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  Lock lock(lock_);
  const bool wasEmpty = writeQueue_.empty();
  int64_t offset = 0;
  if (!(flags_ & kStreamAppend)) {
    dropQueued(count);
    offset = position_;
    position_ += count;
  }
  Chunk* last = writeQueue_.empty() ? nullptr : &writeQueue_.back();
  const bool continues = last && !last->truncateAfter && last->bytes.size() <= kChunkLimit &&
                         ((flags_ & kStreamAppend) || last->offset + int64_t(last->bytes.size()) == offset);
  if (!continues) {
    writeQueue_.emplace_back();
    last = &writeQueue_.back();
    last->offset = offset;
  }
  last->bytes.insert(last->bytes.end(), bytes, bytes + count);
  bytesQueued_ += count;
  bytesPending_ += count;
  if (wasEmpty) wake_.notify_all();
}

int64_t AsyncFileStream::position() const {
  Lock lock(lock_);
  return position_;
}

void AsyncFileStream::setPosition(int64_t value) {
  if (flags_ & kStreamAppend) toplevel_->scriptToplevel()->throwIllegalOperationError(kCallOutOfSequence);
  bool post = false;
  {
    Lock lock(lock_);
    const int64_t end = position_ + int64_t(queueLength());
    if (value >= position_ && value < end) {
      dropQueued(size_t(value - position_));
      progressPending_ = true;
      post = markDelivery();
    } else {
      dropQueued(queueLength());
    }
    endOfFile_ = false;
    completePending_ = false;
    position_ = value;
    wake_.notify_all();
    if ((flags_ & kStreamRead) && (flags_ & kStreamWrite)) post = markDelivery() || post;
  }
  if (post) postDelivery();
}

void AsyncFileStream::truncate() {
  Lock lock(lock_);
  const bool wasEmpty = writeQueue_.empty();
  Chunk* last = wasEmpty ? nullptr : &writeQueue_.back();
  if (last && !last->truncateAfter && last->offset + int64_t(last->bytes.size()) == position_) {
    last->truncateAfter = true;
  } else {
    writeQueue_.emplace_back();
    writeQueue_.back().offset = position_;
    writeQueue_.back().truncateAfter = true;
  }
  if (wasEmpty) wake_.notify_all();
}

void AsyncFileStream::close() {
  closedForScript_ = true;
  Lock lock(lock_);
  closeRequested_ = true;
  wake_.notify_all();
}

void AsyncFileStream::setReadAhead(int64_t limit) {
  Lock lock(lock_);
  readAhead_ = limit;
  wake_.notify_all();
}

void AsyncFileStream::listenersChanged() {
  updateHold();
}

// The object lets go: no more events; what was written still goes into the file.
void AsyncFileStream::release() {
  owner_ = nullptr;
  cancelAndRelease();
}

// ---- the player's requests

void AsyncFileStream::onCancel() {
  if (FileStreamObject* owner = owner_) {
    owner_ = nullptr;
    if (owner->stream.get() == this) (void)owner->stream.release();
  }
  closedForScript_ = true;
  letGoOfOwner();
  Lock lock(lock_);
  cancelled_ = true;
  closeRequested_ = true;
  wake_.notify_all();
}

void AsyncFileStream::abort() {
  Lock lock(lock_);
  abort_ = true;
  cancelled_ = true;
  wake_.notify_all();
}

void AsyncFileStream::waitForCompletion(int32_t remainingMs, int32_t) {
  Lock lock(lock_);
  ended_.wait_for(lock, std::chrono::milliseconds(std::max(remainingMs, 0)), [&] { return threadEnded_; });
}

// ---- deliveries

void AsyncFileStream::deliver() {
  int32_t error = 0;
  bool progress = false, output = false, complete = false, closed = false, finished = false;
  int64_t loaded = 0, total = 0, pending = 0, queued = 0;
  {
    Lock lock(lock_);
    deliveryQueued_ = false;
    if (!owner_) return;
    if ((flags_ & kStreamRead) && (flags_ & kStreamWrite) && !readingEnabled_ && writeQueue_.empty()) {
      readingEnabled_ = true;
      wake_.notify_all();
    }
    if (error_) {
      error = error_;
      error_ = 0;
      completePending_ = outputProgressPending_ = progressPending_ = false;
      finished = true;
    } else if ((progressPending_ || completePending_) && queueLength() > 0) {
      progress = true;
      loaded = position_ + int64_t(queueLength());
      total = fileSize_;
    }
    progressPending_ = false;
    if (outputProgressPending_) {
      output = true;
      outputProgressPending_ = false;
      pending = bytesPending_;
      queued = bytesQueued_;
    }
    complete = completePending_;
    completePending_ = false;
    if (closePending_) {
      closed = true;
      closePending_ = false;
      finished = true;
    }
  }
  FileStreamObject* owner = owner_;
  if (finished) {
    // The object forgets the stream before its last events.
    owner_ = nullptr;
    if (owner->stream.get() == this) (void)owner->stream.release();
    closedForScript_ = true;
  }
  PlayerAvmCore* core = playerCoreOf(owner);
  // A listener that opens the object again, or lets go of it, ends the events of this stream.
  auto live = [&] { return !cancelled.load(); };
  if (error && live()) {
    korvex::String* path =
        core->newStringUTF8(reinterpret_cast<const uint8_t*>(path_.data()), int32_t(path_.size()));
    owner->dispatchFileIOErrorEvent(core->constantString(kConstIOError), false, false, error, path);
  }
  if (progress && live())
    owner->dispatchProgressEvent(core->constantString(kConstProgress), false, false, uint64_t(loaded),
                                 uint64_t(total));
  if (output && live())
    owner->dispatchProgressEvent(core->constantString(kConstOutputProgress), false, false, uint64_t(pending),
                                 uint64_t(queued));
  if (complete && live()) dispatchSimpleEvent(owner, core->constantString(kConstComplete), false, false);
  if (closed && live()) dispatchSimpleEvent(owner, core->constantString(kConstClose), false, false);
  {
    Lock lock(lock_);
    if (threadWaiting_) {
      threadWaiting_ = false;
      wake_.notify_all();
    }
  }
  if (finished) {
    cancelAndRelease();
  } else {
    updateHold();
  }
}

// ---- the object's hold

bool AsyncFileStream::mustHoldOwner() const {
  if (cancelled_ || !owner_) return false;
  if (deliveryQueued_ || !writeQueue_.empty() || opening_) return true;
  if (owner_->listensClose && (closeRequested_ || closePending_)) return true;
  const bool readingOver =
      !(flags_ & kStreamRead) || endOfFile_ || (readAhead_ >= 0 && int64_t(queueLength()) >= readAhead_);
  return !readingOver && (owner_->listensIOError || owner_->listensComplete || owner_->listensProgress);
}

void AsyncFileStream::updateHold() {
  bool hold;
  {
    Lock lock(lock_);
    hold = mustHoldOwner();
  }
  if (hold && !held_) {
    held_ = std::make_unique<HeldObject>(owner_);
  } else if (!hold) {
    letGoOfOwner();
  }
}

void AsyncFileStream::letGoOfOwner() {
  held_.reset();
}

}  // namespace coreplayer
