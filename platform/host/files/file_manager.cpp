// The file manager over POSIX calls and std::filesystem. Every descriptor is opened with O_CLOEXEC and
// belongs to the object that opened it. Tree operations (copy, move, recursive removal) never follow a
// symbolic link: a link inside the tree is copied or removed as a link.
#include "platform/host/files/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace host {

namespace {

class PosixDirectory final : public DirectoryEnumerator {
 public:
  PosixDirectory(std::string path, DIR* dir) : path_(std::move(path)), dir_(dir) {}
  ~PosixDirectory() override {
    if (dir_) closedir(dir_);
  }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  bool next(DirectoryEntry* out) override {
    while (dir_) {
      errno = 0;
      const dirent* entry = readdir(dir_);
      if (!entry) return false;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      out->kind = 0;
      if (fstatat(dirfd(dir_), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        out->kind = S_ISLNK(st.st_mode) ? 2 : S_ISDIR(st.st_mode) ? 1 : 0;
      }
      out->name = normalizeToFormC(name);
      return true;
    }
    return false;
  }

 private:
  std::string path_;
  DIR* dir_;
};

constexpr const char* kBackupExclusionAttribute = "user.tarro.excluded-from-backup";
constexpr const char* kCreatorCodeAttribute = "user.tarro.creator-code";
constexpr size_t kSymbolicLinkBuffer = 1024;

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool lstatOf(const std::string& path, struct stat* st) {
  return ::lstat(path.c_str(), st) == 0;
}
bool statOf(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0;
}

bool somethingAt(const std::string& path) {
  struct stat st {};
  return lstatOf(path, &st);
}

// Moves without ever replacing what stands at the destination (EEXIST then), as a move of the platform does.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace form: the check and the move are then two steps.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(a);
  icu::UnicodeString ub = icu::UnicodeString::fromUTF8(b);
  return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

// Repeats `step` until the path stops changing, at most 30 rounds.
template <typename Step>
bool untilFixed(std::string* path, Step step) {
  std::string current = *path;
  for (int round = 0; round < 30; ++round) {
    std::string next = current;
    if (!step(&next)) return false;
    if (next == current) {
      *path = next;
      return true;
    }
    current = std::move(next);
  }
  return false;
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

std::string colonPathToSlashPath(const std::string& path) {
  if (path.find(':') == std::string::npos) return path;
  std::string out = "/" + path;
  for (char& c : out) {
    if (c == ':') c = '/';
  }
  return out;
}

std::string normalizeToFormC(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString normal = nfc->normalize(unicode, status);
  if (U_FAILURE(status)) return text;
  std::string out;
  normal.toUTF8String(out);
  // Invalid UTF-8 came in as replacement characters; such a name is kept as the bytes it is.
  std::string original;
  unicode.toUTF8String(original);
  return original == text ? out : text;
}

CTFileManager::CTFileManager(std::string documents) : documents_(std::move(documents)) {}
CTFileManager::~CTFileManager() = default;

std::unique_ptr<CTFileManager> CTFileManager::makeThreadManager() const {
  auto files = std::make_unique<CTFileManager>(documents_);
  files->minimumFreeBytes_ = minimumFreeBytes_;
  files->calls_ = calls_;
  return files;
}

std::string CTFileManager::defaultDocumentsDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/tarro/Documents";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/tarro/Documents";
  return {};
}

bool CTFileManager::failWithErrno() {
  return failWith(fileErrorForErrno(errno));
}

bool CTFileManager::logDirectory(std::string* out) {
  out->clear();
  std::string documents;
  if (!documentsDirectory(&documents)) return false;
  *out = documents + "/Logs";
  return createDirectory(*out);
}

std::unique_ptr<VexilFile> CTFileManager::openFile(const std::string& requested, uint32_t flags) {
  // Checked before anything touches the file system.
  if (!isValidOpenFlags(flags)) return nullptr;
  std::string path = requested;
  const bool temporary = (flags & kOpenTemporary) != 0;
  if (temporary && !makeTempFileName(&path)) return nullptr;
  const bool reading = (flags & kOpenRead) != 0;
  const bool writing = (flags & kOpenWrite) != 0;
  struct stat st {};
  bool found = statOf(path, &st);
  if (reading && !writing && !found) {
    std::string converted = colonPathToSlashPath(path);
    if (converted != path && statOf(converted, &st)) {
      path = converted;
      found = true;
    }
  }
  if (found && S_ISDIR(st.st_mode)) {
    failWith(kFileNotAFile);
    return nullptr;
  }
  if ((flags & kOpenCreate) && !found) {
    const int fd = calls_->open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      failWith(kFileIOError);
      return nullptr;
    }
    calls_->close(fd);
    found = true;
  }
  if (!found) {
    failWith(kFileDoesNotExist);
    return nullptr;
  }
  int mode = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
  if (flags & kOpenTruncate) mode |= O_TRUNC;
  const int fd = calls_->open(path.c_str(), mode | O_CLOEXEC, 0644);
  if (fd < 0) {
    failWithErrno();
    return nullptr;
  }
  const off_t end = calls_->seek(fd, 0, SEEK_END);
  if (end < 0) {
    failWithErrno();
    calls_->close(fd);
    return nullptr;
  }
  auto file = std::make_unique<VexilFile>(*this, calls_, fd, path, end);
  if (temporary) file->setDeleteOnClose(true);
  return file;
}

std::unique_ptr<VexilFile> CTFileManager::openTemporaryFile() {
  std::unique_ptr<VexilFile> file = openFile({}, kOpenTemporary | kOpenCreate | kOpenRead | kOpenWrite);
  if (file) file->setDeleteOnClose(true);
  return file;
}

std::unique_ptr<IVexilFileAppendOnly> CTFileManager::openForWriting(const std::string& path, bool truncate) {
  return openFile(path, kOpenWrite | kOpenCreate | kOpenAppend | (truncate ? uint32_t{kOpenTruncate} : 0u));
}

std::unique_ptr<IVexilFileReadOnly> CTFileManager::openForReading(const std::string& path) {
  return openFile(path, kOpenRead);
}

bool CTFileManager::exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && statOf(path, &st);
}

bool CTFileManager::getFileSize(const std::string& path, int64_t* out) {
  struct stat st {};
  if (!statOf(path, &st)) return false;
  *out = st.st_size;
  return true;
}

bool CTFileManager::deleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || failWithErrno();
}

bool CTFileManager::rename(const std::string& newName, const std::string& path) {
  if (newName.empty() || path.empty()) return false;
  std::string destination = newName;
  if (newName.find('/') == std::string::npos && path.find('/') != std::string::npos) {
    destination = path.substr(0, path.find_last_of('/')) + "/" + newName;
  }
  return renameNoReplace(path, destination) || failWithErrno();
}

bool CTFileManager::getTimes(const std::string& path, double* creation, double* modification) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0 ||
      !(sx.stx_mask & STATX_MTIME)) {
    return failWith(kFileDoesNotExist);
  }
  auto millis = [](const statx_timestamp& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  *modification = millis(sx.stx_mtime);
  *creation = (sx.stx_mask & STATX_BTIME) ? millis(sx.stx_btime) : *modification;
  return true;
}

int32_t CTFileManager::getAccess(const std::string& path) {
  if (!exists(path)) return 0;
  const bool readable = ::access(path.c_str(), R_OK) == 0;
  const bool writable = ::access(path.c_str(), W_OK) == 0;
  return readable && writable ? 3 : readable ? 2 : 1;
}

std::unique_ptr<DirectoryEnumerator> CTFileManager::openDirectory(const std::string& path,
                                                                  DirectoryEntry* first) {
  if (!exists(path)) return nullptr;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return nullptr;
  auto enumerator = std::make_unique<PosixDirectory>(path, dir);
  if (!enumerator->next(first)) return nullptr;
  return enumerator;
}

bool CTFileManager::readDirectory(DirectoryEnumerator& enumerator, DirectoryEntry* out) {
  return enumerator.next(out);
}

bool CTFileManager::documentsDirectory(std::string* out) {
  if (documents_.empty()) return false;
  *out = documents_;
  return true;
}

bool CTFileManager::getHomeDirectory(std::string* out) {
  std::string home = parentOf(documents_);
  if (home.empty()) return false;
  *out = normalizeToFormC(home);
  return true;
}

bool CTFileManager::getApplicationSupportDirectory(std::string* out) {
  if (!getHomeDirectory(out)) return false;
  *out += "/Library/Application Support";
  return true;
}

bool CTFileManager::getDesktopDirectory(std::string* out) {
  if (!getHomeDirectory(out)) return false;
  *out += "/Desktop";
  return true;
}

namespace {

// The listing of the roots: "/" alone.
class RootDirectories final : public DirectoryEnumerator {
 public:
  bool next(DirectoryEntry*) override { return false; }
};

}  // namespace

std::unique_ptr<DirectoryEnumerator> CTFileManager::getRootDirectories(DirectoryEntry* first) {
  first->kind = 1;
  first->name = '/';
  return std::make_unique<RootDirectories>();
}

bool CTFileManager::redirectStandardError(const std::string& path, bool truncate) {
  return std::freopen(path.c_str(), truncate ? "w" : "a", stderr) != nullptr || failWithErrno();
}

bool CTFileManager::getCachesDirectory(std::string* out) {
  if (!getHomeDirectory(out)) return false;
  *out += "/Library/Caches";
  return true;
}

bool CTFileManager::getPlayerTempDirectory(std::string* out) {
  std::string home;
  if (!getHomeDirectory(&home)) return false;
  const std::string tmp = home + "/tmp";
  if (::mkdir(tmp.c_str(), 0700) != 0 && errno != EEXIST) return failWithErrno();
  // Temporary names are predictable to anyone who can list the folder: it must be ours alone.
  struct stat st {};
  if (!lstatOf(tmp, &st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return failWith(kFileAccessDenied);
  if ((st.st_mode & 077) != 0 && ::chmod(tmp.c_str(), 0700) != 0) return failWith(kFileAccessDenied);
  *out = tmp;
  return true;
}

bool CTFileManager::getCurrentDirectory(std::string* out) {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return failWithErrno();
  std::string current = buffer;
  if (current == "/") return getHomeDirectory(out);
  *out = normalizeToFormC(current);
  return true;
}

bool CTFileManager::createDirectory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (statOf(path, &st)) return S_ISDIR(st.st_mode);
  std::string prefix;
  std::string previous;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    prefix = path.substr(0, slash);
    start = slash + 1;
    if (prefix.empty() || prefix == previous) continue;
    if (statOf(prefix, &st)) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else {
      if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return failWithErrno();
      // A new folder takes the permissions of the folder it was made in; failing to is no failure.
      struct stat parent {};
      if (!previous.empty() && statOf(previous, &parent))
        (void)::chmod(prefix.c_str(), parent.st_mode & 07777);
    }
    previous = prefix;
  }
  return statOf(path, &st) && S_ISDIR(st.st_mode);
}

bool CTFileManager::deleteDirectory(const std::string& path) {
  struct stat st {};
  if (lstatOf(path, &st) && S_ISLNK(st.st_mode)) return deleteFile(path);
  return ::rmdir(path.c_str()) == 0 || failWithErrno();
}

bool CTFileManager::isDirectory(const std::string& path) {
  struct stat st {};
  return statOf(path, &st) && S_ISDIR(st.st_mode);
}

bool CTFileManager::deleteRecursively(const std::string& path) {
  if (!somethingAt(path)) return failWith(kFileDoesNotExist);
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return failWith(fileErrorForErrno(error.value()));
  return true;
}

bool CTFileManager::getSpace(const std::string& path, double* free, double* total) {
  std::string probe = path.empty() ? "." : path;
  for (int i = 0; i < 256; ++i) {
    struct statvfs vfs {};
    if (::statvfs(probe.c_str(), &vfs) == 0) {
      *free = static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
      *total = static_cast<double>(vfs.f_blocks) * static_cast<double>(vfs.f_frsize);
      return true;
    }
    std::string parent = parentOf(probe);
    if (parent.empty()) parent = '.';
    if (parent == probe) break;
    probe = parent;
  }
  return false;
}

double CTFileManager::freeSpace(const std::string& path) {
  double free = 0;
  double total = 0;
  return getSpace(path, &free, &total) ? free : -1;
}

bool CTFileManager::getSizeOrZero(const std::string& path, int64_t* out) {
  if (isDirectory(path)) {
    *out = 0;
    return true;
  }
  std::unique_ptr<VexilFile> file = openFile(path, kOpenRead);
  return file && file->getSize(out);
}

bool CTFileManager::isHidden(const std::string& path) {
  if (!somethingAt(path)) return failWith(kFileDoesNotExist);
  size_t slash = path.find_last_of('/');
  return slash != std::string::npos && slash + 1 < path.size() && path[slash + 1] == '.';
}

bool CTFileManager::isSymbolicLink(const std::string& path) {
  struct stat st {};
  return !path.empty() && lstatOf(path, &st) && S_ISLNK(st.st_mode);
}

bool CTFileManager::createSymbolicLink(const std::string& target, const std::string& linkPath) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0 || failWithErrno();
}

bool CTFileManager::readSymbolicLink(const std::string& path, std::string* target) {
  char buffer[kSymbolicLinkBuffer];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0) return failWithErrno();
  target->assign(buffer, static_cast<size_t>(n));
  return true;
}

bool CTFileManager::createTempItem(const std::string& directory, bool isDirectory, std::string* out) {
  std::string name = directory + "/VexilTmp.XXXXXX";
  if (isDirectory) {
    if (!::mkdtemp(name.data())) return failWith(kFileIOError);
    ::chmod(name.c_str(), 0755);
  } else {
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return failWith(kFileIOError);
    ::fchmod(fd, 0644);
    ::close(fd);
  }
  *out = name;
  return true;
}

bool CTFileManager::createTempFile(std::string* out) {
  std::string tmp;
  return getPlayerTempDirectory(&tmp) && createTempItem(tmp, false, out);
}

bool CTFileManager::createTempDirectory(std::string* out) {
  std::string tmp;
  return getPlayerTempDirectory(&tmp) && createTempItem(tmp, true, out);
}

bool CTFileManager::createTempFileIn(const std::string& directory, std::string* out) {
  return createDirectory(directory) && createTempItem(directory, false, out);
}

bool CTFileManager::createTempDirectoryIn(const std::string& directory, std::string* out) {
  return createTempItem(directory, true, out);
}

bool CTFileManager::makeTempFileName(std::string* out) {
  std::string tmp;
  if (!getPlayerTempDirectory(&tmp)) return false;
  std::string name = tmp + "/temp.XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  *out = name;
  return true;
}

bool CTFileManager::clearDestination(const std::string& destination, bool overwrite) {
  if (!somethingAt(destination)) return true;
  if (!overwrite) return false;
  struct stat st {};
  if (lstatOf(destination, &st) && S_ISDIR(st.st_mode)) {
    deleteRecursively(destination);
  } else {
    deleteFile(destination);
  }
  return !somethingAt(destination);
}

namespace {

// Whether `path` is `root` or lies below it, both taken through their links (a missing tail as written).
bool isWithin(const std::string& path, const std::string& root) {
  std::error_code error;
  const fs::path p = fs::weakly_canonical(path, error);
  if (error) return false;
  const fs::path r = fs::weakly_canonical(root, error);
  if (error) return false;
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty() && std::next(ri) == r.end()) break;  // a trailing separator
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

}  // namespace

bool CTFileManager::copy(const std::string& source, const std::string& destination, bool overwrite) {
  if (source.empty() || destination.empty()) return false;
  if (!somethingAt(source)) return failWith(kFileDoesNotExist);
  // A directory copied into itself would copy its own output until the path grew too long.
  if (isWithin(destination, source)) return failWith(kFileIOError);
  if (!clearDestination(destination, overwrite)) return failWith(kFileCannotDelete);
  createParentDirectory(destination);
  std::error_code error;
  fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return failWith(fileErrorForErrno(error.value()));
  return true;
}

bool CTFileManager::move(const std::string& source, const std::string& destination, bool overwrite) {
  if (source.empty() || destination.empty()) return false;
  if (!somethingAt(source)) return failWith(kFileDoesNotExist);
  if (!clearDestination(destination, overwrite)) return failWith(kFileCannotDelete);
  createParentDirectory(destination);
  if (renameNoReplace(source, destination)) return true;
  if (errno != EXDEV) return failWithErrno();
  // Another volume: copy, then remove the source.
  return copy(source, destination, false) && deleteRecursively(source);
}

bool CTFileManager::moveToTrash(const std::string& path) {
  if (!somethingAt(path)) return failWith(kFileDoesNotExist);
  return clearDestination(path, true);
}

bool CTFileManager::canonicalize(std::string* path) {
  if (path->empty()) return false;
  if (isSymbolicLink(*path)) {
    std::string target;
    if (!readSymbolicLink(*path, &target)) return false;
    if (!target.empty() && target[0] != '/') {
      std::string directory = parentOf(*path);
      target = directory.empty() ? target : (directory == "/" ? "/" : directory + "/") + target;
    }
    *path = normalizeToFormC(target);
    return true;
  }
  std::string standard;
  if (!resolvePath(*path, &standard)) return false;
  const bool absolute = standard[0] == '/';
  std::string rebuilt = absolute ? "/" : "";
  size_t start = absolute ? 1 : 0;
  while (start < standard.size()) {
    size_t slash = standard.find('/', start);
    if (slash == std::string::npos) slash = standard.size();
    std::string component = standard.substr(start, slash - start);
    start = slash + 1;
    const std::string parent = rebuilt.empty() ? "." : rebuilt;
    std::string candidate =
        rebuilt.empty() || rebuilt.back() == '/' ? rebuilt + component : rebuilt + "/" + component;
    if (component != ".." && !somethingAt(candidate)) {
      DirectoryEntry entry;
      std::unique_ptr<DirectoryEnumerator> children = openDirectory(parent, &entry);
      bool matched = false;
      for (bool more = children != nullptr; more; more = children->next(&entry)) {
        if (equalIgnoringCase(entry.name, component)) {
          component = entry.name;
          matched = true;
          break;
        }
      }
      if (!matched) return false;
      candidate = rebuilt.empty() || rebuilt.back() == '/' ? rebuilt + component : rebuilt + "/" + component;
    }
    rebuilt = candidate;
  }
  *path = normalizeToFormC(rebuilt);
  return true;
}

bool CTFileManager::getCanonicalPath(std::string* path) {
  return untilFixed(path, [this](std::string* p) { return canonicalize(p); });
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

bool CTFileManager::resolvePathFully(std::string* path) {
  return untilFixed(path, [this](std::string* p) { return resolvePath(*p, p); });
}

bool CTFileManager::setExcludedFromBackup(const std::string& path, bool excluded) {
  if (excluded) {
    return ::setxattr(path.c_str(), kBackupExclusionAttribute, "1", 1, 0) == 0 || failWithErrno();
  }
  return ::removexattr(path.c_str(), kBackupExclusionAttribute) == 0 || errno == ENODATA || failWithErrno();
}

bool CTFileManager::isExcludedFromBackup(const std::string& path) {
  char value = 0;
  return ::getxattr(path.c_str(), kBackupExclusionAttribute, &value, 1) == 1 && value == '1';
}

uint32_t CTFileManager::getCreatorCode(const std::string& path) {
  unsigned char code[4] = {};
  if (::getxattr(path.c_str(), kCreatorCodeAttribute, code, sizeof code) != sizeof code) {
    failWith(kFileDoesNotExist);
    return 0;
  }
  return uint32_t{code[0]} << 24 | uint32_t{code[1]} << 16 | uint32_t{code[2]} << 8 | code[3];
}

bool CTFileManager::setCreatorCode(const std::string& path, uint32_t code) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24),
                                  static_cast<unsigned char>(code >> 16),
                                  static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
  return ::setxattr(path.c_str(), kCreatorCodeAttribute, bytes, sizeof bytes, 0) == 0 || failWithErrno();
}

void CTFileManager::aliasContentDirectory(const std::string& path,
                                          const std::optional<std::string>& initialWindowContent,
                                          const std::string& executableName) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string directory = path.substr(0, slash);
  if (exists(directory)) return;
  auto lastComponent = [](const std::string& p) {
    const size_t at = p.rfind('/');
    return at == std::string::npos ? p : p.substr(at + 1);
  };
  if (initialWindowContent && lastComponent(directory) != lastComponent(*initialWindowContent)) return;
  const size_t parentEnd = directory.rfind('/');
  const std::string parent = parentEnd == std::string::npos ? std::string() : directory.substr(0, parentEnd);
  const std::string aliased = (parent.empty() ? std::string() : parent + "/") + executableName + ".swf";
  if (exists(aliased)) createSymbolicLink(aliased, directory);
}

bool CTFileManager::writeFileBytes(const std::string& path, const void* data, size_t length, int mode) {
  std::unique_ptr<IVexilFileAppendOnly> file = openForWriting(path, mode == 1);
  return file && file->appendWithSpaceCheck(data, length);
}

bool CTFileManager::readFileBytes(const std::string& path, void* buffer, size_t length) {
  std::unique_ptr<VexilFile> file = openFile(path, kOpenRead);
  if (!file) return false;
  size_t done = 0;
  while (done < length) {
    size_t n = 0;
    if (!file->read(static_cast<char*>(buffer) + done, length - done, &n) || n == 0) return false;
    done += n;
  }
  return true;
}

bool CTFileManager::readEntireFile(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* length) {
  std::unique_ptr<VexilFile> file = openFile(path, kOpenRead);
  int64_t size = 0;
  if (!file || !file->getSize(&size) || size > static_cast<int64_t>(UINT32_MAX)) return false;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(size) + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t done = 0;
  while (done < static_cast<size_t>(size)) {
    size_t n = 0;
    if (!file->read(data.data() + done, static_cast<size_t>(size) - done, &n) || n == 0) return false;
    done += n;
  }
  data[size] = 0;
  data[size + 1] = 0;
  *bytes = std::move(data);
  *length = static_cast<uint32_t>(size);
  return true;
}

bool CTFileManager::createParentDirectory(const std::string& path) {
  std::string parent = parentOf(path);
  if (parent.empty()) return false;
  return createDirectory(parent);
}

}  // namespace host
