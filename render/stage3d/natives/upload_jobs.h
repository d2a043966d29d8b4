// The work of a texture's upload worker: `UploadJob`, one private copy of a bitmap's pixels or of the
// bytes of an array with the form the upload reads them in, and the state the worker leaves in it, and
// `UploadJobQueue`, the texture's queue of such jobs. The queue is guarded by its own lock and wakes a
// waiting worker on every push; its capacity starts at 8, doubles as it fills and never goes beyond 131072
// entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host/threads/condition.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

struct UploadJob {
  enum Kind : int32_t { kBitmapJob = 0, kBytesJob = 1 };
  enum State : int32_t {
    kJobDone = 1,
    kJobFormatMismatch = 3,
    kJobInvalidBitmap = 7,
    kJobUploadFailed = 8,
    kJobPending = 9,
  };

  UploadJob();
  ~UploadJob();
  UploadJob(const UploadJob&) = delete;
  UploadJob& operator=(const UploadJob&) = delete;

  // A byte job holding a copy of `length` bytes; null when the copy cannot be allocated.
  static std::unique_ptr<UploadJob> ofBytes(const uint8_t* data, size_t length);
  // A bitmap job holding a copy of `height` rows of `rowBytes` 32-bit pixels from `pixels` (the rows in
  // memory order; `inverted` when the bottom row comes first). Without pixels (a bitmap that cannot be read)
  // the job holds no copy and the worker finds the bitmap invalid; null when the copy cannot be allocated.
  static std::unique_ptr<UploadJob> ofBitmap(const uint8_t* pixels, int32_t rowBytes, int32_t width,
                                             int32_t height, bool inverted);

  int32_t mipLevel = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> bytes;
  int32_t length = 0;
  int32_t state = kJobPending;
  int32_t kind = kBitmapJob;
  // How the upload reads the copy: rows of `rowBytes` in the source format, width x height pixels.
  uint32_t sourceFormat = 1;
  int32_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool inverted = false;
};

class UploadJobQueue {
 public:
  static constexpr uint32_t kInitialCapacity = 8;
  static constexpr uint32_t kCapacityLimit = 0x20000;

  UploadJobQueue();
  // Destroys the jobs still queued.
  virtual ~UploadJobQueue();
  UploadJobQueue(const UploadJobQueue&) = delete;
  UploadJobQueue& operator=(const UploadJobQueue&) = delete;

  // Appends the job and wakes a waiting `pop`. False, and the job stays with the caller, when holding it
  // would take the capacity beyond kCapacityLimit.
  bool push(std::unique_ptr<UploadJob>& job);
  // The first job, the rest shifted down; waits while the queue is empty.
  std::unique_ptr<UploadJob> pop();
  bool isEmpty() const;
  // Pops and destroys until empty.
  void drain();
  uint32_t count() const;
  uint32_t capacity() const;

 private:
  mutable host::TMutex lock_;
  host::PlatformCondition ready_;
  std::unique_ptr<UploadJob*[]> jobs_;
  uint32_t count_ = 0;
  uint32_t capacity_ = kInitialCapacity;
};

}  // namespace coreplayer
