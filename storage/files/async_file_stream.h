// The asynchronous file stream behind vexil.filesystem::FileStream's `openAsync`: the file work runs on a
// thread of its own while the script goes on. The thread fills a read-ahead queue (8192-byte blocks, up to
// the read-ahead limit) and drains a queue of write chunks (passes of up to 65,536 bytes); the script reads
// from the one and writes into the other. What happened reaches the player thread as deliveries, posted
// through the player's message queue and coalesced (one on its way at a time), which become the "ioError",
// "progress", "outputProgress", "complete" and "close" events, in that order. An error ends the stream with
// one "ioError" and no "close"; a requested close ends it with "close" once every queued byte is in the file;
// a cancelled stream (the player closing, or the script object letting go) ends silently, its queued writes
// still written unless the player aborts it. A write the volume refuses is "ioError" 3004: no chunk is
// dropped silently.
//
// Threads: every field under `lock_` is shared; `owner_`, `held_` and `closedForScript_` are the player
// thread's; the file and the thread's file manager are the I/O thread's. The request is deleted by the
// player's registry once it is cancelled and its thread has ended.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/player/async_messages.h"
#include "storage/files/file_stream.h"

namespace coreplayer {

class FileStreamObject;
class HeldObject;

class AsyncFileStream final : public FileStreamBase, public NetworkASync {
 public:
  static constexpr size_t kReadBlock = 8192;
  static constexpr size_t kWritePass = 65536;
  static constexpr size_t kChunkLimit = 8192;
  // Passes with an undelivered event after which the thread waits for a delivery.
  static constexpr int kUndeliveredLimit = 3;

  // `files` is the thread's own manager (CTFileManager::makeThreadManager of the player's).
  AsyncFileStream(CorePlayer* player, FileStreamObject* owner, std::string path, uint32_t flags,
                  std::unique_ptr<host::CTFileManager> files);
  ~AsyncFileStream() override;

  // Starts the thread (a thread that cannot start is "ioError" 3005). Player thread.
  void start(int64_t readAhead);

  // ---- the script's operations (player thread)
  korvex::StreamToplevel* toplevel() const override { return toplevel_; }
  uint32_t available() const override;
  // EOFError 2030 when the queue holds fewer bytes (the file may hold more, not read yet).
  void read(void* buffer, uint32_t count) override;
  void write(const void* buffer, uint32_t count) override;
  uint32_t flags() const override { return flags_; }
  bool closed() const override { return closedForScript_; }
  int64_t position() const override;
  void setPosition(int64_t position) override;
  void truncate() override;
  void close() override;
  void setReadAhead(int64_t limit) override;
  void listenersChanged() override;
  void release() override;

  // ---- the player's requests
  void onCancel() override;
  void abort() override;
  void waitForCompletion(int32_t remainingMs, int32_t timeoutMs) override;

  // A delivery's work on the player thread.
  void deliver();

 private:
  struct Chunk {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
    size_t head = 0;  // bytes already written
    bool truncateAfter = false;
    size_t left() const { return bytes.size() - head; }
  };
  using Lock = std::unique_lock<std::mutex>;

  static void threadEntry(void* self);
  void runThread();
  // The loop's result: 0, or the error id that ends the stream.
  int32_t runLoop(host::VexilFile& file, Lock& lock);
  int32_t writeChunk(host::VexilFile& file, Lock& lock);
  int32_t readBlock(host::VexilFile& file, Lock& lock, int64_t target);
  // After a pass that produced an event: marks it pending (queueing a delivery) or, when one is pending
  // already, paces the thread. Under the lock.
  void notePass(bool& pending, Lock& lock);

  // Marks a delivery as on its way; true when the caller must post one (after unlocking). Under the lock.
  bool markDelivery();
  void postDelivery();
  // Held lock in hand: unlocks, then posts when asked.
  void unlockAndPost(Lock& lock, bool post);
  size_t queueLength() const { return readQueue_.size() - readHead_; }
  void dropQueued(size_t count);
  // Whether the object must be held (State and lifecycle rules). Under the lock.
  bool mustHoldOwner() const;
  // Holds or lets go of the object as the rules say. Player thread.
  void updateHold();
  void letGoOfOwner();

  korvex::StreamToplevel* toplevel_;
  const std::string path_;
  const uint32_t flags_;
  std::unique_ptr<host::CTFileManager> files_;
  int64_t fileSize_ = 0;

  // The player thread's.
  FileStreamObject* owner_;
  std::unique_ptr<HeldObject> held_;
  bool closedForScript_ = false;

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<uint8_t> readQueue_;
  size_t readHead_ = 0;
  int64_t position_ = 0;
  int64_t readAhead_ = -1;
  std::deque<Chunk> writeQueue_;
  int64_t bytesQueued_ = 0;
  int64_t bytesPending_ = 0;
  bool opening_ = true;
  bool readingEnabled_ = false;
  bool endOfFile_ = false;
  bool closeRequested_ = false;
  bool cancelled_ = false;
  bool abort_ = false;
  bool deliveryQueued_ = false;
  bool threadWaiting_ = false;
  bool progressPending_ = false;
  bool completePending_ = false;
  bool closePending_ = false;
  bool outputProgressPending_ = false;
  int32_t error_ = 0;
  int undeliveredPasses_ = 0;
  bool threadEnded_ = false;
  std::condition_variable ended_;

  // Last: destroyed first, so the thread never outlives the fields it reads.
  host::TSafeThread thread_;
};

}  // namespace coreplayer
