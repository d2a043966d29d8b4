// POSIX shared memory and semaphores behind SharedSegment. The segment is untrusted in content (any process
// of the user may write it) but not in ownership: one made by another user, or readable by others, is
// refused rather than joined.
#include "platform/host/ipc/shared_segment.h"

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace host {
namespace {

uint64_t threadToken() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t token = next.fetch_add(1);
  return token;
}

}  // namespace

std::string SharedSegment::segmentName(const std::string& baseName) {
  return "/" + baseName + "." + std::to_string(static_cast<unsigned long>(getuid()));
}

bool SharedSegment::open(const std::string& baseName, size_t size) {
  close();
  name_ = segmentName(baseName);
  sem_t* sem = sem_open((name_ + ".lock").c_str(), O_CREAT, 0600, 1);
  if (sem == SEM_FAILED) return false;
  semaphore_ = sem;
  // Named semaphores live in /dev/shm as "sem.<name>": one left there by another user, or open to others,
  // would let them hold or release our lock.
  struct stat semStat;
  std::string semPath = "/dev/shm/sem." + name_.substr(1) + ".lock";
  if (stat(semPath.c_str(), &semStat) != 0 || semStat.st_uid != getuid() || (semStat.st_mode & 077) != 0) {
    close();
    return false;
  }
  // Creation and the size check happen under the semaphore, so no process sees a segment before its
  // creator has sized it.
  if (!lock(2000)) {
    close();
    return false;
  }
  bool ok = false;
  int fd = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    created_ = true;
    ok = fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
  } else if (errno == EEXIST) {
    fd = shm_open(name_.c_str(), O_RDWR | O_CLOEXEC, 0);
    struct stat st;
    ok = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0 &&
         static_cast<size_t>(st.st_size) == size;
  }
  if (ok) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<uint8_t*>(p);
      size_ = size;
    } else {
      ok = false;
    }
  }
  if (fd >= 0) ::close(fd);
  if (!ok && created_) shm_unlink(name_.c_str());
  unlock();
  if (!ok) close();
  return ok;
}

void SharedSegment::close() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  created_ = false;
  if (semaphore_) sem_close(static_cast<sem_t*>(semaphore_));
  semaphore_ = nullptr;
  owner_.store(0);
  depth_ = 0;
}

bool SharedSegment::lock(int32_t timeoutMs) {
  if (!semaphore_) return false;
  uint64_t me = threadToken();
  if (owner_.load(std::memory_order_acquire) == me) {
    depth_++;
    return true;
  }
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  auto* sem = static_cast<sem_t*>(semaphore_);
  while (sem_timedwait(sem, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  owner_.store(me, std::memory_order_release);
  depth_ = 1;
  return true;
}

void SharedSegment::unlock() {
  if (!semaphore_ || owner_.load(std::memory_order_acquire) != threadToken()) return;
  if (--depth_ > 0) return;
  owner_.store(0, std::memory_order_release);
  sem_post(static_cast<sem_t*>(semaphore_));
}

void SharedSegment::unlinkNames(const std::string& baseName) {
  std::string name = segmentName(baseName);
  shm_unlink(name.c_str());
  sem_unlink((name + ".lock").c_str());
}

int32_t systemMonotonicMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

}  // namespace host
