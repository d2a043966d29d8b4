// Upload jobs and the queue a texture's worker takes them from.
#include "render/stage3d/natives/upload_jobs.h"

#include <cstdint>
#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

UploadJob::UploadJob() : bytes(nullptr, QZgc::systemFree) {}

UploadJob::~UploadJob() = default;

std::unique_ptr<UploadJob> UploadJob::ofBytes(const uint8_t* data, size_t length) {
  if (length > size_t(INT32_MAX)) return nullptr;
  auto job = std::make_unique<UploadJob>();
  job->kind = kBytesJob;
  job->bytes.reset(static_cast<uint8_t*>(QZgc::systemAlloc(length ? length : 1, 2)));
  if (!job->bytes) return nullptr;
  if (length) std::memcpy(job->bytes.get(), data, length);
  job->length = int32_t(length);
  return job;
}

std::unique_ptr<UploadJob> UploadJob::ofBitmap(const uint8_t* pixels, int32_t rowBytes, int32_t width,
                                               int32_t height, bool inverted) {
  const bool readable = pixels && rowBytes > 0 && width > 0 && height > 0 && int64_t(width) * 4 <= rowBytes;
  std::unique_ptr<UploadJob> job =
      readable ? ofBytes(pixels, size_t(rowBytes) * size_t(height)) : std::make_unique<UploadJob>();
  if (!job) return nullptr;
  if (!readable) job->bytes.reset();
  job->kind = kBitmapJob;
  job->sourceFormat = 1;
  job->rowBytes = rowBytes;
  job->width = width;
  job->height = height;
  job->inverted = inverted;
  return job;
}

UploadJobQueue::UploadJobQueue() : jobs_(new UploadJob*[kInitialCapacity]) {}

UploadJobQueue::~UploadJobQueue() {
  for (uint32_t i = 0; i < count_; i++) delete jobs_[i];
}

bool UploadJobQueue::push(std::unique_ptr<UploadJob>& job) {
  if (!job) return false;
  host::CriticalSectionLock hold(lock_);
  const uint32_t needed = count_ + 1;
  if (needed > capacity_) {
    // The smallest multiple of twice the old capacity that holds the new count.
    const uint64_t step = uint64_t(capacity_) * 2;
    const uint64_t grown = (needed + step - 1) / step * step;
    if (grown > kCapacityLimit) return false;
    std::unique_ptr<UploadJob*[]> larger(new UploadJob*[size_t(grown)]);
    std::memcpy(larger.get(), jobs_.get(), sizeof(UploadJob*) * count_);
    jobs_ = std::move(larger);
    capacity_ = uint32_t(grown);
  }
  jobs_[count_++] = job.release();
  ready_.signal();
  return true;
}

std::unique_ptr<UploadJob> UploadJobQueue::pop() {
  lock_.section.lock();
  while (count_ == 0) {
    lock_.section.unlock();
    ready_.wait(host::PlatformCondition::kWaitForever);
    lock_.section.lock();
  }
  std::unique_ptr<UploadJob> first(jobs_[0]);
  count_--;
  std::memmove(jobs_.get(), jobs_.get() + 1, sizeof(UploadJob*) * count_);
  lock_.section.unlock();
  return first;
}

bool UploadJobQueue::isEmpty() const {
  host::CriticalSectionLock hold(lock_);
  return count_ == 0;
}

void UploadJobQueue::drain() {
  host::CriticalSectionLock hold(lock_);
  for (uint32_t i = 0; i < count_; i++) delete jobs_[i];
  count_ = 0;
}

uint32_t UploadJobQueue::count() const {
  host::CriticalSectionLock hold(lock_);
  return count_;
}

uint32_t UploadJobQueue::capacity() const {
  host::CriticalSectionLock hold(lock_);
  return capacity_;
}

}  // namespace coreplayer
