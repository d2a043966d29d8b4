// SharedSegment: a named shared memory segment with its named semaphore, met by the processes of one user.
// Both are created owner-only (mode 0600) under names that carry the user id, and an existing segment is
// used only when it belongs to this user, has no group or other permissions and has the expected size. The
// semaphore lock waits a bounded time and is re-entrant on the thread that holds it.
#pragma once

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
  // when either cannot be had or the existing segment fails the ownership, mode or size check. Objects of
  // one process that open the same name share one mapping, one semaphore and one lock nesting.
  bool open(const std::string& baseName, size_t size);
  // Detaches. The last detachment in this process unmaps the segment, and when no other process has it
  // open either, removes both names, so that the next opener starts a new segment.
  void close();

  uint8_t* data() const;
  size_t size() const;
  // True when this call created the segment: the caller initialises its contents (under the lock). A
  // second attachment in the process, or one to a segment another process made, is not the creator.
  bool created() const { return created_; }
  const std::string& name() const { return name_; }
  // The attachments of this process to the segment (0 when this object has none).
  int32_t attachments() const;

  // Waits at most `timeoutMs` for the semaphore; nested calls on the holding thread only count, also
  // through another object of the same name. Only the outermost lock waits and the outermost unlock posts.
  bool lock(int32_t timeoutMs);
  void unlock();

  // Removes the names (the memory stays while processes have it mapped). For tests and tools.
  static void unlinkNames(const std::string& baseName);

  // The process's attachment to one name, shared by its objects (shared_segment.cpp).
  struct Mapping;

 private:
  static std::string segmentName(const std::string& baseName);

  Mapping* mapping_ = nullptr;
  bool created_ = false;
  std::string name_;
};

// Milliseconds of the system's monotonic clock, the same in every process of the machine (wraps at 2^32).
int32_t systemMonotonicMilliseconds();

}  // namespace host
