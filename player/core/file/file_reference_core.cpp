// The file-reference core: the outcome table towards both owner worlds, the file information a browse
// stores, and the load and save workers with the player thread's pump. Each worker shares a few fields with
// the pump under its own lock; the chunks it hands over are the core's own buffers, so a worker that ends
// (or is stopped) never leaves the pump a pointer into memory that went with it.
#include "player/core/file/file_reference_core.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/host/files/file_manager.h"
#include "platform/host/files/vexil_file.h"
#include "player/core/util/c_string.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr int32_t kIOErrorId = 2038;
constexpr int32_t kDownloadSecurityErrorId = 2048;
constexpr int32_t kUploadSecurityErrorId = 2049;

void pause10ms() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The legacy listener method of an event code (the failures by their detail).
const char* legacyMethod(int32_t code, int32_t detail) {
  switch (code) {
    case FileReferenceCore::kCancelled:
      return "onCancel";
    case FileReferenceCore::kDownloadOpened:
    case FileReferenceCore::kUploadOpened:
      return "onOpen";
    case FileReferenceCore::kDownloadFailed:
    case FileReferenceCore::kUploadFailed:
      return detail == FileReferenceCore::kSecurityRefusal ? "onSecurityError" : "onIOError";
    case FileReferenceCore::kDownloadComplete:
    case FileReferenceCore::kUploadComplete:
      return "onComplete";
    default:
      return "onSelect";
  }
}

// Takes ownership of a system-allocated text.
std::string adopt(char* text) {
  std::string s = text ? text : "";
  QZgc::systemFree(text);
  return s;
}

}  // namespace

FileReferenceCore::FileReferenceCore(CorePlayer* player, std::unique_ptr<FileReferenceOwner> owner,
                                     FileWorkerHost* workers)
    : player_(player), owner_(std::move(owner)), workers_(workers) {}

FileReferenceCore::~FileReferenceCore() {
  transfer.reset();
  stopLoad();
  stopSave();
}

void FileReferenceCore::dispatchEvent(int32_t code, int32_t detail) {
  if (!ownerAlive()) return;
  FileReferenceOwner* o = owner_.get();
  if (o->isLegacy()) {
    const char* method = legacyMethod(code, detail);
    const bool security = (code == kDownloadFailed || code == kUploadFailed) && detail == kSecurityRefusal;
    o->broadcast(method, security ? "securitySandboxError" : nullptr);
    return;
  }
  switch (code) {
    case kSelected:
      busyOperation = kIdle;
      o->dispatchEvent("select");
      break;
    case kCancelled:
      busyOperation = kIdle;
      o->dispatchEvent("cancel");
      break;
    case kTargetChosen:
      o->dispatchEvent("select");
      break;
    case kDownloadOpened:
    case kUploadOpened:
      o->dispatchEvent("open");
      break;
    case kDownloadFailed:
      busyOperation = kIdle;
      if (detail == kSecurityRefusal)
        o->dispatchSecurityError(kDownloadSecurityErrorId, o->ownerUrl(), targetUrl);
      else
        o->dispatchIOError(kIOErrorId, targetUrl);
      break;
    case kDownloadComplete:
      busyOperation = kIdle;
      o->dispatchEvent("complete");
      break;
    case kUploadFailed:
      // An input/output failure of an upload reaches scripts through the platform transfer, not here.
      busyOperation = kIdle;
      if (detail == kSecurityRefusal)
        o->dispatchSecurityError(kUploadSecurityErrorId, o->ownerUrl(), targetUrl);
      break;
    default:
      break;  // codes above 7 dispatch nothing to scripts
  }
}

void FileReferenceCore::dispatchProgress() {
  if (ownerAlive()) owner_->dispatchProgress(bytesTransferred, totalBytes);
}

void FileReferenceCore::requestPermission() {
  // File storage is granted on this platform, and the answer comes during the call.
  if (ownerAlive() && !owner_->isLegacy()) owner_->dispatchPermissionStatus("granted");
}

bool FileReferenceCore::beginOperation(int32_t operation) {
  if (busyOperation != kIdle) return false;
  busyOperation = operation;
  return true;
}

void FileReferenceCore::clearFileInfo() {
  path_.clear();
  name_.clear();
  fileFlags = 0;
  cancelRequested = false;
}

void FileReferenceCore::setPath(char* text) {
  path_ = adopt(text);
}

void FileReferenceCore::setName(char* text) {
  name_ = adopt(text);
}

void FileReferenceCore::releasePending() {
  if (owner_) owner_->releaseTransferRefs();
}

// ---- load

bool FileReferenceCore::startLoad(std::shared_ptr<FileByteTarget> target) {
  if (!target || loadThread_.isRunning()) return false;
  {
    std::lock_guard<std::mutex> lock(chunkLock_);
    loadChunk_ = nullptr;
    loadHandedFirst_ = false;
    loadTotal_ = 0;
    loadDone_ = 0;
    loadState_ = 1;
    loadTarget_ = std::move(target);
  }
  loadFiles_ = workers_ ? workers_->fileManager() : nullptr;
  if (loadThread_.start(&FileReferenceCore::loadEntry, this, 0, "FileReference",
                        workers_ ? workers_->threadList() : nullptr))
    return true;
  std::lock_guard<std::mutex> lock(chunkLock_);
  loadState_ = 3;  // reported by the pump as a failed load
  return true;
}

void FileReferenceCore::loadEntry(void* core) {
  static_cast<FileReferenceCore*>(core)->runLoad();
}

void FileReferenceCore::runLoad() {
  if (workers_) workers_->workerStarted();
  std::unique_ptr<host::CTFileManager> files = std::move(loadFiles_);
  std::unique_ptr<host::IVexilFileReadOnly> file = files ? files->openForReading(path_) : nullptr;
  int64_t size = 0;
  bool failed = !file || !file->getSize(&size) || size < 0 || size > int64_t{UINT32_MAX};
  {
    std::lock_guard<std::mutex> lock(chunkLock_);
    loadTotal_ = failed ? 0 : uint32_t(size);
  }
  // The first hand-over is an empty buffer: the file is open and its size known.
  Chunk* current = &loadBuffers_[0];
  Chunk* other = &loadBuffers_[1];
  current->count = 0;
  uint64_t handed = 0;
  bool handedAll = false;
  while (!loadThread_.isStopRequested()) {
    loadThread_.checkSuspend();
    std::unique_lock<std::mutex> lock(chunkLock_);
    if (loadChunk_) {
      lock.unlock();
      pause10ms();
      continue;
    }
    if (failed) {
      loadState_ = 3;
      break;
    }
    if (handedAll) break;
    loadChunk_ = current;
    const uint32_t total = loadTotal_;
    lock.unlock();
    handed += current->count;
    if (handed == total) {
      file.reset();
      handedAll = true;
      continue;
    }
    const uint32_t n = uint32_t(std::min<uint64_t>(kChunkSize, total - handed));
    other->bytes.resize(kChunkSize);
    size_t got = 0;
    if (!file->read(other->bytes.data(), n, &got) || got != n) {
      failed = true;
      continue;  // reported once the chunk in hand is consumed
    }
    other->count = n;
    std::swap(current, other);
  }
  file.reset();
  if (workers_) workers_->workerEnded();
}

int32_t FileReferenceCore::loadStatus() {
  std::lock_guard<std::mutex> lock(chunkLock_);
  return loadState_;
}

void FileReferenceCore::leaveManager() {
  stopLoad();
  stopSave();
  manager = nullptr;
  workers_ = nullptr;
}

void FileReferenceCore::cancel(bool endsOperation) {
  cancelRequested = true;
  if (transfer) transfer->cancel();
  stopLoad();
  stopSave();
  if (endsOperation) endOperation();
}

FileByteTarget* FileReferenceCore::loadedData() {
  std::lock_guard<std::mutex> lock(chunkLock_);
  return loadState_ == 2 ? loadTarget_.get() : nullptr;
}

void FileReferenceCore::stopLoad() {
  if (loadThread_.isRunning()) loadThread_.stop(kStopWaitMs);
  std::lock_guard<std::mutex> lock(chunkLock_);
  loadChunk_ = nullptr;
  if (loadState_ == 1) loadState_ = 0;
}

void FileReferenceCore::pumpLoad() {
  std::unique_lock<std::mutex> lock(chunkLock_);
  if (loadState_ == 3) {
    loadChunk_ = nullptr;
    loadState_ = 0;
    lock.unlock();
    stopLoad();
    busyOperation = kIdle;
    if (ownerAlive()) owner_->dispatchIOError(kIOErrorId, std::string());
    return;
  }
  if (loadState_ != 1 || !loadChunk_) return;
  const bool first = !loadHandedFirst_;
  if (first) {
    loadHandedFirst_ = true;
    if (!loadTarget_->reserve(loadTotal_)) {
      loadState_ = 3;  // reported on the next idle step
      return;
    }
  }
  if (loadChunk_->count) loadTarget_->write(loadChunk_->bytes.data(), loadChunk_->count);
  loadDone_ += loadChunk_->count;
  loadChunk_ = nullptr;
  const uint32_t done = loadDone_, total = loadTotal_;
  const bool complete = done == total;
  if (complete) loadState_ = 2;
  lock.unlock();
  if (!ownerAlive()) return;
  if (first) owner_->dispatchEvent("open");
  if (total != 0) owner_->dispatchProgress(done, total);
  if (complete) {
    loadTarget_->rewind();
    busyOperation = kIdle;
    owner_->dispatchEvent("complete");
  }
}

// ---- save

void FileReferenceCore::startSaveWorker(std::shared_ptr<FileByteSource> source) {
  stopSave();
  {
    std::lock_guard<std::mutex> lock(saveLock_);
    saveBuffer_ = nullptr;
    saveTotal_ = source ? source->length() : 0;
    saveDone_ = 0;
    saveOpened_ = false;
    saveSource_ = std::move(source);
    decisionMade_ = false;
    saveConfirmed_ = false;
  }
  saveFiles_ = workers_ ? workers_->fileManager() : nullptr;
  saveThread_.start(&FileReferenceCore::saveEntry, this, 0, "FileReference",
                    workers_ ? workers_->threadList() : nullptr);
}

void FileReferenceCore::settleSave(bool confirmed) {
  {
    std::lock_guard<std::mutex> lock(saveLock_);
    saveConfirmed_ = confirmed;
    decisionMade_ = true;
  }
  decided_.notify_all();
}

void FileReferenceCore::saveEntry(void* core) {
  static_cast<FileReferenceCore*>(core)->runSave();
}

void FileReferenceCore::runSave() {
  std::unique_ptr<host::CTFileManager> files = std::move(saveFiles_);
  {
    // Nothing is opened before the user's choice.
    std::unique_lock<std::mutex> lock(saveLock_);
    decided_.wait(lock, [&] { return decisionMade_ || saveThread_.isStopRequested(); });
    if (!saveConfirmed_ || saveThread_.isStopRequested()) return;
    saveState_ = 1;
  }
  if (workers_) workers_->workerStarted();
  std::unique_ptr<host::IVexilFileAppendOnly> writer = files ? files->openForWriting(path_, true) : nullptr;
  bool failed = !writer, written = false;
  Chunk* lastHanded = nullptr;
  while (!failed && !saveThread_.isStopRequested()) {
    saveThread_.checkSuspend();
    Chunk* filled = nullptr;
    bool handedAll = false;
    {
      std::unique_lock<std::mutex> lock(saveLock_);
      if (saveDone_ == saveTotal_) {
        handedAll = true;
        saveBuffer_ = nullptr;
        filled = lastHanded;
      } else if (saveBuffer_) {
        lock.unlock();
        pause10ms();
        continue;
      } else {
        filled = lastHanded;
        Chunk* next = lastHanded == &saveBuffers_[0] ? &saveBuffers_[1] : &saveBuffers_[0];
        next->count = 0;
        saveBuffer_ = next;
        lastHanded = next;
      }
    }
    if (filled && filled->count) {
      failed = !writer->appendWithSpaceCheck(filled->bytes.data(), filled->count);
      filled->count = 0;
    }
    if (handedAll && !failed) written = true;
    if (handedAll) break;
  }
  writer.reset();
  {
    std::lock_guard<std::mutex> lock(saveLock_);
    if (saveThread_.isStopRequested()) {
      saveState_ = 0;
      saveBuffer_ = nullptr;
    } else {
      saveState_ = failed ? 3 : written ? 2 : saveState_;
    }
  }
  if (workers_) workers_->workerEnded();
}

void FileReferenceCore::stopSave() {
  if (saveThread_.isRunning()) {
    // A worker still waiting for the choice is let go without one.
    {
      std::lock_guard<std::mutex> lock(saveLock_);
      decisionMade_ = true;
      saveConfirmed_ = false;
    }
    decided_.notify_all();
    saveThread_.stop(kStopWaitMs);
  }
  std::lock_guard<std::mutex> lock(saveLock_);
  saveBuffer_ = nullptr;
  if (saveState_ == 1) saveState_ = 0;
}

void FileReferenceCore::pumpSave() {
  std::unique_lock<std::mutex> lock(saveLock_);
  if (saveState_ == 2) {
    saveState_ = 0;
    lock.unlock();
    busyOperation = kIdle;
    if (ownerAlive()) owner_->dispatchEvent("complete");
    return;
  }
  if (saveState_ == 3) {
    saveBuffer_ = nullptr;
    saveState_ = 0;
    lock.unlock();
    stopSave();
    busyOperation = kIdle;
    if (ownerAlive()) owner_->dispatchIOError(kIOErrorId, std::string());
    return;
  }
  if (saveState_ != 1 || !saveBuffer_ || !saveSource_) return;
  const uint32_t n = std::min(saveTotal_ - saveDone_, kChunkSize);
  saveBuffer_->bytes.resize(kChunkSize);
  saveSource_->read(saveDone_, saveBuffer_->bytes.data(), n);
  saveBuffer_->count = n;
  saveDone_ += n;
  saveBuffer_ = nullptr;
  const bool first = !saveOpened_ && n > 0;
  if (first) saveOpened_ = true;
  const uint32_t done = saveDone_, total = saveTotal_;
  lock.unlock();
  if (!ownerAlive()) return;
  if (first) owner_->dispatchEvent("open");
  owner_->dispatchProgress(done, total);
}

void FileReferenceCore::pumpLoadAndSave() {
  if (!ownerAlive() || !owner_->ownerIsScriptVm() || owner_->ownerVersion() < 10) return;
  pumpLoad();
  pumpSave();
  // Nothing runs for the owner any more: what kept it alive for the transfer goes.
  if (busyOperation == kIdle && !loadRunning() && !saveRunning() && owner_) owner_->releaseTransferRefs();
}

}  // namespace coreplayer
