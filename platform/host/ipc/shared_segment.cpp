// POSIX shared memory and semaphores behind SharedSegment. The segment is untrusted in content (any process
// of the user may write it) but not in ownership: one made by another user, or readable by others, is
// refused rather than joined. The objects of one process that open one name share its mapping through a
// table of the process.
#include "platform/host/ipc/shared_segment.h"

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace host {

// One process's attachment to a named segment, shared by every SharedSegment of that name. Each process
// holds a shared flock on its descriptor while attached: the last detacher of the machine is the one whose
// exclusive flock succeeds, and only it removes the names.
struct SharedSegment::Mapping {
  std::string name;
  uint8_t* data = nullptr;
  size_t size = 0;
  int fd = -1;
  sem_t* semaphore = nullptr;
  int32_t attachments = 0;         // guarded by the table lock
  std::atomic<uint64_t> owner{0};  // the holding thread's token, 0 when free
  int32_t depth = 0;               // touched only by the holder
};

namespace {

uint64_t threadToken() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t token = next.fetch_add(1);
  return token;
}

std::mutex& tableLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, SharedSegment::Mapping*>& mappings() {
  static std::map<std::string, SharedSegment::Mapping*> table;
  return table;
}

std::string semaphorePath(const std::string& name) {
  return "/dev/shm/sem." + name.substr(1) + ".lock";
}

// The semaphore file, when it is this user's and open to nobody else.
bool ownSemaphoreFile(const std::string& name, struct stat* out) {
  return stat(semaphorePath(name).c_str(), out) == 0 && out->st_uid == getuid() && (out->st_mode & 077) == 0;
}

bool waitFor(sem_t* sem, int32_t timeoutMs) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_timedwait(sem, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

enum class Opened { kFailed, kOpened, kRetry };

// Opens the semaphore and the segment for a first attachment of this process. kRetry: the names were
// removed by another process's last detachment while this one waited; the caller starts over.
Opened openMapping(SharedSegment::Mapping* m, size_t size, bool* created) {
  sem_t* sem = sem_open((m->name + ".lock").c_str(), O_CREAT, 0600, 1);
  if (sem == SEM_FAILED) return Opened::kFailed;
  // Named semaphores live in /dev/shm as "sem.<name>": one left there by another user, or open to others,
  // would let them hold or release our lock.
  struct stat semStat;
  if (!ownSemaphoreFile(m->name, &semStat)) {
    sem_close(sem);
    return Opened::kFailed;
  }
  // Creation and the size check happen under the semaphore, so no process sees a segment before its
  // creator has sized it.
  if (!waitFor(sem, 2000)) {
    sem_close(sem);
    return Opened::kFailed;
  }
  struct stat now;
  if (!ownSemaphoreFile(m->name, &now) || now.st_ino != semStat.st_ino || now.st_dev != semStat.st_dev) {
    sem_post(sem);
    sem_close(sem);
    return Opened::kRetry;
  }
  bool ok = false;
  *created = false;
  int fd = shm_open(m->name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    *created = true;
    ok = fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
  } else if (errno == EEXIST) {
    fd = shm_open(m->name.c_str(), O_RDWR | O_CLOEXEC, 0);
    struct stat st;
    ok = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == getuid() && (st.st_mode & 077) == 0 &&
         static_cast<size_t>(st.st_size) == size;
  }
  if (ok) ok = flock(fd, LOCK_SH) == 0;
  if (ok) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      m->data = static_cast<uint8_t*>(p);
      m->size = size;
    } else {
      ok = false;
    }
  }
  if (!ok && *created) shm_unlink(m->name.c_str());
  if (!ok && fd >= 0) ::close(fd);
  sem_post(sem);
  if (!ok) {
    sem_close(sem);
    return Opened::kFailed;
  }
  m->fd = fd;
  m->semaphore = sem;
  return Opened::kOpened;
}

}  // namespace

std::string SharedSegment::segmentName(const std::string& baseName) {
  return "/" + baseName + "." + std::to_string(static_cast<unsigned long>(getuid()));
}

bool SharedSegment::open(const std::string& baseName, size_t size) {
  close();
  name_ = segmentName(baseName);
  std::lock_guard<std::mutex> hold(tableLock());
  auto found = mappings().find(name_);
  if (found != mappings().end()) {
    if (found->second->size != size) return false;
    mapping_ = found->second;
    mapping_->attachments++;
    return true;
  }
  auto m = std::make_unique<Mapping>();
  m->name = name_;
  Opened result = Opened::kRetry;
  for (int attempt = 0; attempt < 3 && result == Opened::kRetry; attempt++)
    result = openMapping(m.get(), size, &created_);
  if (result != Opened::kOpened) return false;
  m->attachments = 1;
  mapping_ = m.release();
  mappings()[name_] = mapping_;
  return true;
}

void SharedSegment::close() {
  Mapping* m = mapping_;
  mapping_ = nullptr;
  created_ = false;
  if (!m) return;
  std::lock_guard<std::mutex> hold(tableLock());
  if (--m->attachments > 0) return;
  mappings().erase(m->name);
  // Under the semaphore, so that no process joins between the test and the removal.
  const bool held = waitFor(m->semaphore, 2000);
  if (held && flock(m->fd, LOCK_EX | LOCK_NB) == 0) {
    shm_unlink(m->name.c_str());
    sem_unlink((m->name + ".lock").c_str());
  }
  munmap(m->data, m->size);
  ::close(m->fd);
  if (held) sem_post(m->semaphore);
  sem_close(m->semaphore);
  delete m;
}

uint8_t* SharedSegment::data() const {
  return mapping_ ? mapping_->data : nullptr;
}

size_t SharedSegment::size() const {
  return mapping_ ? mapping_->size : 0;
}

int32_t SharedSegment::attachments() const {
  if (!mapping_) return 0;
  std::lock_guard<std::mutex> hold(tableLock());
  return mapping_->attachments;
}

bool SharedSegment::lock(int32_t timeoutMs) {
  Mapping* m = mapping_;
  if (!m) return false;
  uint64_t me = threadToken();
  if (m->owner.load(std::memory_order_acquire) == me) {
    m->depth++;
    return true;
  }
  if (!waitFor(m->semaphore, timeoutMs)) return false;
  m->owner.store(me, std::memory_order_release);
  m->depth = 1;
  return true;
}

void SharedSegment::unlock() {
  Mapping* m = mapping_;
  if (!m || m->owner.load(std::memory_order_acquire) != threadToken()) return;
  if (--m->depth > 0) return;
  m->owner.store(0, std::memory_order_release);
  sem_post(m->semaphore);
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
