// The file manager over POSIX files. Every file is opened with O_CLOEXEC and closed by its object.
#include "platform/host/files/file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace host {
namespace {

class ReadFile final : public IVexilFileReadOnly {
 public:
  explicit ReadFile(int fd) : fd_(fd) {}
  ~ReadFile() override { close(); }
  int64_t size() override {
    struct stat st {};
    return fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }
  int64_t read(void* buffer, size_t length) override {
    size_t done = 0;
    while (fd_ >= 0 && done < length) {
      ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return fd_ >= 0 ? static_cast<int64_t>(done) : -1;
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class WriteFile final : public IVexilFileAppendOnly {
 public:
  explicit WriteFile(int fd) : fd_(fd) {}
  ~WriteFile() override { close(); }
  bool write(const void* data, size_t length) override {
    size_t done = 0;
    while (fd_ >= 0 && done < length) {
      ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return fd_ >= 0;
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The free-space guard around a platform file.
class GuardedWriteFile final : public IVexilFileAppendOnly {
 public:
  GuardedWriteFile(CTFileManager& manager, std::string path, std::unique_ptr<IVexilFileAppendOnly> file)
      : manager_(manager), path_(std::move(path)), file_(std::move(file)) {}
  bool write(const void* data, size_t length) override {
    if (!(manager_.freeSpace(path_) > kMinimumFreeBytesForWrites)) return false;
    return file_->write(data, length);
  }
  void close() override { file_->close(); }

 private:
  CTFileManager& manager_;
  std::string path_;
  std::unique_ptr<IVexilFileAppendOnly> file_;
};

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool isValidOpenFlags(uint32_t flags) {
  if ((flags & (kOpenRead | kOpenWrite)) == 0) return false;
  if ((flags & 0xF0) != 0 && (flags & kOpenWrite) == 0) return false;
  return (flags & ~0xF3u) == 0;
}

bool clampToInt32(int64_t count, int32_t* out) {
  *out = count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  return count > INT32_MAX;
}

bool clampToUint32(int64_t count, uint32_t* out) {
  *out = count < 0 ? 0 : count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
  return count > static_cast<int64_t>(UINT32_MAX);
}

CTFileManager::CTFileManager(std::string documents) : documents_(std::move(documents)) {}

std::string CTFileManager::defaultDocumentsDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/tarro/Documents";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/tarro/Documents";
  return {};
}

std::unique_ptr<IVexilFileReadOnly> CTFileManager::openForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<ReadFile>(fd);
}

std::unique_ptr<IVexilFileAppendOnly> CTFileManager::openRawForWriting(const std::string& path,
                                                                       uint32_t flags) {
  if (!isValidOpenFlags(flags) || !(flags & kOpenWrite)) return nullptr;
  if ((flags & kOpenCreateParent) && !createParentDirectory(path)) return nullptr;
  int mode = (flags & kOpenRead) ? O_RDWR : O_WRONLY;
  if (flags & kOpenCreate) mode |= O_CREAT;
  if (flags & kOpenTruncate) mode |= O_TRUNC;
  if (flags & kOpenAppend) mode |= O_APPEND;
  int fd = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<WriteFile>(fd);
}

std::unique_ptr<IVexilFileAppendOnly> CTFileManager::openForWriting(const std::string& path, uint32_t flags) {
  std::unique_ptr<IVexilFileAppendOnly> file = openRawForWriting(path, flags);
  if (!file) return nullptr;
  return std::make_unique<GuardedWriteFile>(*this, path, std::move(file));
}

double CTFileManager::freeSpace(const std::string& path) {
  std::string probe = path;
  for (int i = 0; i < 256 && !probe.empty(); ++i) {
    struct statvfs vfs {};
    if (statvfs(probe.c_str(), &vfs) == 0)
      return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
    std::string parent = parentOf(probe);
    if (parent == probe) break;
    probe = parent.empty() ? "." : parent;
    if (parent.empty()) {
      if (statvfs(".", &vfs) == 0)
        return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
      break;
    }
  }
  return -1;
}

bool CTFileManager::documentsDirectory(std::string* out) {
  if (documents_.empty()) return false;
  *out = documents_;
  return true;
}

bool CTFileManager::createDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    start = slash + 1;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CTFileManager::resolvePath(const std::string& path, std::string* out) {
  if (path.empty()) return false;
  bool absolute = path[0] == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  if (result.empty()) result.push_back('.');
  *out = result;
  return true;
}

bool CTFileManager::writeFileBytes(const std::string& path, const void* data, size_t length, int mode) {
  uint32_t flags = kOpenWrite | kOpenCreate | (mode == 1 ? kOpenTruncate : kOpenAppend);
  std::unique_ptr<IVexilFileAppendOnly> file = openForWriting(path, flags);
  if (!file) return false;
  bool ok = file->write(data, length);
  file->close();
  return ok;
}

bool CTFileManager::readFileBytes(const std::string& path, void* buffer, size_t length) {
  std::unique_ptr<IVexilFileReadOnly> file = openForReading(path);
  if (!file) return false;
  int64_t n = file->read(buffer, length);
  file->close();
  return n >= 0 && static_cast<size_t>(n) == length;
}

bool CTFileManager::readEntireFile(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* length) {
  std::unique_ptr<IVexilFileReadOnly> file = openForReading(path);
  if (!file) return false;
  int64_t size = file->size();
  if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) return false;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(size) + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int64_t n = file->read(data.data(), static_cast<size_t>(size));
  file->close();
  if (n != size) return false;
  data[size] = 0;
  data[size + 1] = 0;
  *bytes = std::move(data);
  *length = static_cast<uint32_t>(size);
  return true;
}

bool CTFileManager::createParentDirectory(const std::string& path) {
  std::string parent = parentOf(path);
  if (parent.empty()) return false;
  return createDirectories(parent);
}

bool CTFileManager::logDirectory(std::string* out) {
  out->clear();
  std::string documents;
  if (!documentsDirectory(&documents)) return false;
  *out = documents + "/Logs";
  return createDirectories(*out);
}

bool CTFileManager::resolvePathFully(std::string* path) {
  std::string current = *path;
  for (int round = 0; round < 30; ++round) {
    std::string next;
    if (!resolvePath(current, &next)) return false;
    if (next == current) {
      *path = next;
      return true;
    }
    current = std::move(next);
  }
  return false;
}

}  // namespace host
