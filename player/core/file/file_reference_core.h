// FileReferenceCore: the native side of one file reference (a file the user chose, or that a File names)
// and of the transfers started on it. It reports every outcome to its owner, a legacy FileReference or a
// script one, by one event code and detail (the table of `dispatchEvent`), and carries the load and save
// workers, which move the file in 512 KiB chunks between a worker thread and the player thread's pump.
//
// The owners are reached through FileReferenceOwner, and the ByteArrays of load and save through
// FileByteTarget and FileByteSource, so nothing here depends on the natives. Cores belong to the player's
// FileReferenceManager (file_reference_manager.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/threads/safe_thread.h"
#include "player/core/file/directory_browse_request.h"

namespace host {
class CTFileManager;
}

namespace coreplayer {

class FileReferenceManager;

// The object behind a core: a legacy object (its listeners hear methods) or a script object (it hears
// events). Each call does nothing once the object is gone.
class FileReferenceOwner {
 public:
  virtual ~FileReferenceOwner() = default;
  virtual bool alive() = 0;
  virtual bool isLegacy() const = 0;
  // Legacy: the listener method broadcast with the file reference and, when not null, a second argument.
  virtual void broadcast(const char* method, const char* secondArgument) = 0;
  // Script: a plain event, "ioError" (IOErrorEvent with the error id and text), "securityError"
  // (SecurityErrorEvent with the error id and the two URLs of its text), "permissionStatus".
  virtual void dispatchEvent(const char* type) = 0;
  virtual void dispatchIOError(int32_t errorId, const std::string& text) = 0;
  virtual void dispatchSecurityError(int32_t errorId, const std::string& ownerUrl,
                                     const std::string& targetUrl) = 0;
  virtual void dispatchPermissionStatus(const char* status) = 0;
  // Legacy "onProgress" with the file, or script "progress" (ProgressEvent).
  virtual void dispatchProgress(uint32_t done, uint32_t total) = 0;
  // The URL of the owner's code and its content version and engine (load and save pump only for script-VM
  // content of version 10 and above).
  virtual std::string ownerUrl() = 0;
  virtual int32_t ownerVersion() = 0;
  virtual bool ownerIsScriptVm() = 0;
  // The references that kept the owner alive while a transfer or browse ran are dropped.
  virtual void releaseTransferRefs() {}
  // An upload's end. Legacy: the listener method with the file and a status. Script: an HTTPStatusEvent
  // (the status, the URL, the response's header and location texts), a DataEvent with the reply's body, and
  // whether any listener waits for the type.
  virtual void broadcastStatus(const char* method, int32_t status) {}
  virtual void dispatchHttpStatus(const char* type, int32_t status, const std::string& url,
                                  const std::string& headers, const std::string& location) {}
  virtual void dispatchData(const char* type, const std::string& data) {}
  virtual bool hasListener(const char* type) { return false; }
};

// A platform transfer of the core's file (an upload): pumped at each idle step while the core is active,
// cancelled by a script's cancel, destroyed with the core.
class FileTransfer {
 public:
  virtual ~FileTransfer() = default;
  virtual void pump() = 0;
  virtual void cancel() = 0;
  virtual bool finished() const = 0;
};

// The ByteArray a load fills: room for the whole file first (false: a script error, reported as uncaught
// by the target itself), then each chunk at its position, then its position back to 0.
class FileByteTarget {
 public:
  virtual ~FileByteTarget() = default;
  virtual bool reserve(uint32_t total) = 0;
  virtual void write(const uint8_t* bytes, uint32_t count) = 0;
  virtual void rewind() = 0;
};

// The ByteArray a save writes: its length and its bytes from an offset (its position is left after the
// last byte read).
class FileByteSource {
 public:
  virtual ~FileByteSource() = default;
  virtual uint32_t length() = 0;
  virtual void read(uint32_t offset, uint8_t* out, uint32_t count) = 0;
};

// What the workers ask of the player: its count of running file workers (raised when a worker starts,
// lowered when it ends, both on the worker's thread; a paused player is resumed when one starts), its thread
// list and the file manager the worker opens files with (made on the player's thread, before the worker
// starts, for the worker's own use; null: no files can be opened).
class FileWorkerHost {
 public:
  virtual ~FileWorkerHost() = default;
  virtual void workerStarted() = 0;
  virtual void workerEnded() = 0;
  virtual host::ThreadList* threadList() { return nullptr; }
  virtual std::unique_ptr<host::CTFileManager> fileManager() = 0;
};

class FileReferenceCore : public FileBrowseTarget {
 public:
  // Event codes of dispatchEvent, and the details of the failures.
  enum Event : int32_t {
    kSelected = 0,
    kCancelled = 1,
    kTargetChosen = 2,
    kDownloadOpened = 3,
    kDownloadFailed = 4,
    kDownloadComplete = 5,
    kUploadOpened = 6,
    kUploadFailed = 7,
    kUploadComplete = 8,
  };
  static constexpr int32_t kIOFailure = -7;
  static constexpr int32_t kSecurityRefusal = -6;
  // busyOperation values.
  enum Operation : int32_t { kIdle = 0, kDownload = 1, kBrowseOrUpload = 2, kLoad = 3, kSave = 4 };
  static constexpr uint32_t kChunkSize = 524288;
  // The file flags' origin bit of a file the user chose in a browse.
  static constexpr uint8_t kChosenByUser = 0x01;
  static constexpr uint32_t kStopWaitMs = 5000;

  FileReferenceCore(CorePlayer* player, std::unique_ptr<FileReferenceOwner> owner, FileWorkerHost* workers);
  ~FileReferenceCore() override;

  FileReferenceOwner* owner() const { return owner_.get(); }
  bool ownerAlive() const { return owner_ && owner_->alive(); }

  // Delivers an outcome to the owner: the legacy listener method, or the script event, of the code.
  void dispatchEvent(int32_t code, int32_t detail);
  void dispatchProgress();
  // The permission service's answer (on this platform kind 8 is granted at once, during the call).
  void requestPermission();

  bool beginOperation(int32_t operation);
  void endOperation() { busyOperation = kIdle; }
  // Frees path, name and type text; clears the file flags and the cancel request.
  void clearFileInfo();

  // ---- FileBrowseTarget
  const char* path() const override { return path_.empty() ? nullptr : path_.c_str(); }
  const char* name() const override { return name_.empty() && path_.empty() ? nullptr : name_.c_str(); }
  // The end of the file's name from its last "." on, the dot included; empty when the name has none.
  std::string fileType() const {
    const size_t dot = name_.rfind('.');
    return dot == std::string::npos ? std::string() : name_.substr(dot);
  }
  void clearSelection() override { clearFileInfo(); }
  void setPath(char* text) override;
  void setName(char* text) override;
  void setSelectionKind(uint8_t kind) override { fileFlags = kind; }
  void selectionChanged(CorePlayer*) override {}
  void releasePending() override;
  void dispatchBrowseEvent(int32_t kind, int32_t code) override { dispatchEvent(kind, code); }
  CorePlayer* player() const override { return player_; }

  // ---- load and save (player thread)
  // False when the load worker runs; else the worker starts reading `path` into the target.
  bool startLoad(std::shared_ptr<FileByteTarget> target);
  // The save worker starts and waits for the target choice (`settleSave`) before it opens anything.
  void startSaveWorker(std::shared_ptr<FileByteSource> source);
  // The target choice of a save: confirmed (the worker writes `path`) or not (it ends untouched).
  void settleSave(bool confirmed);
  void stopLoad();
  void stopSave();
  // The manager goes first and leaves the core to its script object: the workers stop, and the core forgets
  // the manager and what its workers saw of the player.
  void leaveManager();
  // A script's cancel: the cancel request is noted, the load and save workers stop, and for content of
  // version 10 and above the operation ends. No event follows.
  void cancel(bool endsOperation);
  int32_t loadStatus();
  // The target of a finished load (loadStatus 2), else null.
  FileByteTarget* loadedData();
  // The per-idle-step part of load and save: the chunks between the workers and the ByteArrays, and the
  // events they give.
  void pumpLoadAndSave();
  bool loadRunning() const { return loadThread_.isRunning(); }
  bool saveRunning() const { return saveThread_.isRunning(); }

  // Progress of a platform transfer, published by the transfer (the manager's poll reports it).
  std::atomic<bool> progressPending{false};
  uint32_t totalBytes = 0;
  uint32_t bytesTransferred = 0;
  std::string targetUrl;
  uint8_t fileFlags = 0;
  int32_t busyOperation = kIdle;
  bool cancelRequested = false;
  FileReferenceManager* manager = nullptr;  // cleared when the manager goes first
  // The access check the core waits for (0 none).
  int64_t requestId = 0;
  // The upload under way, if any (it reports to this core's owner).
  std::unique_ptr<FileTransfer> transfer;

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
  };
  static void loadEntry(void* core);
  static void saveEntry(void* core);
  void runLoad();
  void runSave();
  void pumpLoad();
  void pumpSave();

  CorePlayer* player_;
  std::unique_ptr<FileReferenceOwner> owner_;
  FileWorkerHost* workers_;
  std::string path_;
  std::string name_;

  // The load worker and the player thread share these under the chunk lock.
  host::TSafeThread loadThread_{100};
  std::mutex chunkLock_;
  Chunk loadBuffers_[2];
  int32_t loadState_ = 0;  // 0 idle, 1 running, 2 done, 3 failed
  Chunk* loadChunk_ = nullptr;
  bool loadHandedFirst_ = false;
  uint32_t loadTotal_ = 0;
  uint32_t loadDone_ = 0;
  std::shared_ptr<FileByteTarget> loadTarget_;
  std::unique_ptr<host::CTFileManager> loadFiles_;  // the load worker's own

  // The save worker and the player thread share these under the save lock; the worker waits for the
  // target choice on the decision (a flag with its condition, never a lock held across idle steps).
  host::TSafeThread saveThread_{101};
  std::mutex saveLock_;
  Chunk saveBuffers_[2];
  std::condition_variable decided_;
  bool decisionMade_ = false;
  bool saveConfirmed_ = false;
  int32_t saveState_ = 0;  // 0 idle, 1 running, 2 done, 3 failed
  Chunk* saveBuffer_ = nullptr;
  bool saveOpened_ = false;
  uint32_t saveTotal_ = 0;
  uint32_t saveDone_ = 0;
  std::shared_ptr<FileByteSource> saveSource_;
  std::unique_ptr<host::CTFileManager> saveFiles_;  // the save worker's own
};

}  // namespace coreplayer
