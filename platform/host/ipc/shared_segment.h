// SharedSegment: a named shared memory segment with its named semaphore, met by the processes of one user.
// Both are created owner-only (mode 0600) under names that carry the user id, and an existing segment is
// used only when it belongs to this user, has no group or other permissions and has the expected size. The
// semaphore lock waits a bounded time and is re-entrant on the thread that holds it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class SharedSegment {
 public:
  SharedSegment() = default;
  ~SharedSegment() { close(); }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  // Creates or opens "/<baseName>.<uid>" of `size` bytes and the semaphore "/<baseName>.<uid>.lock". False
  // when either cannot be had or the existing segment fails the ownership, mode or size check.
  bool open(const std::string& baseName, size_t size);
  void close();

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // True when this call created the segment: the caller initialises its contents (under the lock).
  bool created() const { return created_; }
  const std::string& name() const { return name_; }

  // Waits at most `timeoutMs` for the semaphore; nested calls on the holding thread only count.
  bool lock(int32_t timeoutMs);
  void unlock();

  // Removes the names (the memory stays while processes have it mapped). For tests and tools.
  static void unlinkNames(const std::string& baseName);

 private:
  static std::string segmentName(const std::string& baseName);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool created_ = false;
  void* semaphore_ = nullptr;
  std::string name_;
  std::atomic<uint64_t> owner_{0};  // the holding thread's token, 0 when free
  int32_t depth_ = 0;               // touched only by the holder
};

// Milliseconds of the system's monotonic clock, the same in every process of the machine (wraps at 2^32).
int32_t systemMonotonicMilliseconds();

}  // namespace host
