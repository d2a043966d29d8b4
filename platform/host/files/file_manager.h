// CTFileManager: the one place where the runtime touches the file system. Results are booleans; the reason of
// a failure is the player error id left in the manager's last error (the file object's own for operations on
// an open file). Paths are UTF-8; names read from directories come back in Unicode form C. The home is the
// sandbox home that holds the documents directory; the temporary directory is its private tmp/. Free space
// is virtual so tests can fake a full disk; the POSIX calls behind file objects can be replaced likewise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/files/file_calls.h"
#include "platform/host/files/file_errors.h"
#include "platform/host/files/vexil_file.h"

namespace host {

enum FileOpenFlags : uint32_t {
  kOpenRead = 0x01,
  kOpenWrite = 0x02,
  kOpenCreate = 0x10,     // create when missing
  kOpenTruncate = 0x20,   // empty an existing file
  kOpenAppend = 0x40,     // the handle starts at the end (the position still starts at 0)
  kOpenTemporary = 0x80,  // ignore the path: a fresh file in the temporary directory
};

// Read or write is asked, the bits 4 to 7 come only with write, and nothing outside 0xF3 is set.
bool isValidOpenFlags(uint32_t flags);
// Store `count` clamped to 0..INT32_MAX (UINT32_MAX); true when it was larger than the maximum.
bool clampToInt32(int64_t count, int32_t* out);
bool clampToUint32(int64_t count, uint32_t* out);

// Writes are refused (nothing written, 3004) unless the volume has more than this many bytes free.
constexpr double kMinimumFreeBytesForWrites = 104857600.0;

// "a:b:c" becomes "/a/b/c"; a path without ':' stays.
std::string colonPathToSlashPath(const std::string& path);
// The text in Unicode normalisation form C (unchanged when it is not valid UTF-8).
std::string normalizeToFormC(const std::string& text);

// One entry of a directory listing. Kind 0 is anything but a directory, 1 a directory, 2 a symbolic link
// (never followed).
struct DirectoryEntry {
  int32_t kind = 0;
  std::string name;
};

// An open listing; destroying it closes the directory.
class DirectoryEnumerator {
 public:
  virtual ~DirectoryEnumerator() = default;
  virtual bool next(DirectoryEntry* out) = 0;
};

// A URL path of a decoded path: every byte a URL path does not keep as it stands becomes %XX (upper case).
std::string escapeUrlPath(const std::string& path);

class CTFileManager {
 public:
  // `documents` is the user's documents directory (the sandbox home's Documents); empty means none.
  explicit CTFileManager(std::string documents = defaultDocumentsDirectory());
  virtual ~CTFileManager();

  // $XDG_DATA_HOME/tarro/Documents, else ~/.local/share/tarro/Documents.
  static std::string defaultDocumentsDirectory();

  int32_t getLastError() const { return lastError_; }
  void setLastError(int32_t id) { lastError_ = id; }
  // Worker threads make their own manager and call this right after.
  CTFileManager* prepareForThread() { return this; }
  // A manager for a worker thread, made on the thread that owns this one: the same documents directory,
  // free-space threshold and file calls, and a last error of its own.
  std::unique_ptr<CTFileManager> makeThreadManager() const;
  // Tests count or fail the calls behind file objects.
  void useFileCalls(std::shared_ptr<FileCalls> calls) { calls_ = std::move(calls); }
  // The free-space rule's threshold; the default is kMinimumFreeBytesForWrites.
  double minimumFreeBytesForWrites() const { return minimumFreeBytes_; }
  void setMinimumFreeBytesForWrites(double bytes) { minimumFreeBytes_ = bytes; }

  // The documents directory's "Logs", created.
  virtual bool logDirectory(std::string* out);
  // A fresh read-write file in the temporary directory, removed when its object goes.
  std::unique_ptr<VexilFile> openTemporaryFile();
  // The guarded writer of a log or download: write, create, append, and truncate when asked.
  std::unique_ptr<IVexilFileAppendOnly> openForWriting(const std::string& path, bool truncate);
  virtual std::unique_ptr<IVexilFileReadOnly> openForReading(const std::string& path);
  // Symbolic links followed.
  bool exists(const std::string& path);
  bool getFileSize(const std::string& path, int64_t* out);
  bool deleteFile(const std::string& path);
  // A new name with '/' is the whole destination; otherwise it replaces the last component of `path`.
  bool rename(const std::string& newName, const std::string& path);
  // Milliseconds since 1970; the creation time is the modification time where the file system keeps none.
  bool getTimes(const std::string& path, double* creation, double* modification);
  // 0 nothing there, 3 readable and writable, 2 readable only, 1 otherwise.
  int32_t getAccess(const std::string& path);
  // The first entry, or none for a missing or empty directory. Only direct children are listed.
  std::unique_ptr<DirectoryEnumerator> openDirectory(const std::string& path, DirectoryEntry* first);
  bool readDirectory(DirectoryEnumerator& enumerator, DirectoryEntry* out);
  virtual bool documentsDirectory(std::string* out);
  // The sandbox home's tmp/, made mode 0700 when missing; refused unless it is a directory of ours that
  // nobody else may enter.
  bool getPlayerTempDirectory(std::string* out);
  // The working directory; "/" stands for the home.
  bool getCurrentDirectory(std::string* out);
  // Creates every missing component; true when a directory stands at the path afterwards.
  bool createDirectory(const std::string& path);
  bool createDirectories(const std::string& path) { return createDirectory(path); }
  // A link is unlinked; a directory is removed only when empty (3010 otherwise).
  bool deleteDirectory(const std::string& path);
  bool getHomeDirectory(std::string* out);
  bool isDirectory(const std::string& path);
  // Removes the item with its contents; links inside are removed, never followed.
  bool deleteRecursively(const std::string& path);
  // Free and total bytes of the volume holding the path (or its nearest existing parent).
  bool getSpace(const std::string& path, double* free, double* total);
  // Free bytes of getSpace; -1 when unknown.
  virtual double freeSpace(const std::string& path);
  // A directory reports 0.
  bool getSizeOrZero(const std::string& path, int64_t* out);
  // Whether the last component begins with '.'; false for a path without '/'.
  bool isHidden(const std::string& path);
  bool isSymbolicLink(const std::string& path);
  bool createSymbolicLink(const std::string& target, const std::string& linkPath);
  // At most the first 1024 bytes of the target.
  bool readSymbolicLink(const std::string& path, std::string* target);
  // The common open; a directory gives 3006.
  std::unique_ptr<VexilFile> openFile(const std::string& path, uint32_t flags);
  bool getApplicationSupportDirectory(std::string* out);
  bool getCachesDirectory(std::string* out);
  // A new empty file (mode 0644) or directory (0755) in the temporary directory or in `directory`.
  bool createTempFile(std::string* out);
  bool createTempDirectory(std::string* out);
  bool createTempFileIn(const std::string& directory, std::string* out);
  bool createTempDirectoryIn(const std::string& directory, std::string* out);
  // Directories are copied with their contents; links are copied as links. The destination's parent is
  // made; an existing destination is replaced only with `overwrite` (3012 otherwise).
  bool copy(const std::string& source, const std::string& destination, bool overwrite);
  bool move(const std::string& source, const std::string& destination, bool overwrite);
  // There is no trash here: the item is removed.
  bool moveToTrash(const std::string& path);
  // One round: a link gives its target; otherwise the standardised path with each missing component
  // replaced by the first entry of its parent that matches it ignoring case (false when none does).
  bool canonicalize(std::string* path);
  // canonicalize until the path stops changing, at most 30 rounds; the path stays on failure.
  bool getCanonicalPath(std::string* path);
  // One round of lexical resolution: "." and empty components are dropped and ".." removes its parent.
  virtual bool resolvePath(const std::string& path, std::string* out);
  // resolvePath until the result stops changing (at most 30 rounds); the path stays on failure.
  bool resolvePathFully(std::string* path);
  // An empty file from "temp.XXXXXX" in the temporary directory.
  bool makeTempFileName(std::string* out);
  bool getTempDirectory(std::string* out) { return getPlayerTempDirectory(out); }
  // The backup-exclusion mark, kept as a user extended attribute.
  bool setExcludedFromBackup(const std::string& path, bool excluded);
  bool isExcludedFromBackup(const std::string& path);
  // The item's four-byte creator code (links followed), kept as a user extended attribute like the
  // backup mark; 0 with last error 3003 when the item or its code is missing.
  uint32_t getCreatorCode(const std::string& path);
  bool setCreatorCode(const std::string& path, uint32_t code);
  // When the directory D holding `path` is missing, and `initialWindowContent` (the application's
  // "CTInitialWindowContent", when the key is present) ends in the same name as D, D becomes a symbolic
  // link to the directory beside it named for the executable plus ".swf", when that exists: content that
  // moved into its executable's folder keeps finding what it stored under its old name.
  void aliasContentDirectory(const std::string& path, const std::optional<std::string>& initialWindowContent,
                             const std::string& executableName);

  // Paths and file URLs. pathToUrl escapes every byte outside the printable ASCII that URLs keep as they are
  // (and the reserved characters); pathToFileUrl is the plain file URL (no final '/' but for the root).
  // urlToPath and urlToPathLenient answer the decoded path of a URL or of a plain path; the lenient form
  // keeps the text's "://" as the query form does and never treats '?' as the start of a query.
  bool pathToUrl(const std::string& path, std::string* url);
  bool pathToFileUrl(const std::string& path, std::string* url);
  bool urlToPath(const std::string& url, std::string* path);
  bool urlToPathLenient(const std::string& url, std::string* path);

  // What this system has nothing to do for: downloads are not marked, there is no alternate download writer,
  // packages, default applications, removable storage or blacklist.
  bool setDownloadedStatus(const std::string&, const std::string&, const std::string&, int32_t) {
    return true;
  }
  int32_t getDownloadedStatus(const std::string&) { return 0; }
  bool hasAlternateDownloadWriter() { return false; }
  std::unique_ptr<IVexilFileAppendOnly> openAlternateDownloadWriter() { return nullptr; }
  bool completeDownload(const std::string&) { return true; }
  bool isPackage(const std::string&) { return false; }
  bool openWithDefaultApplication(const std::string&) { return false; }
  bool isBlackListed(const std::string&) { return false; }
  bool getApplicationResourceDirectory(std::string*) { return false; }
  void getRemovableStoragePath(std::string* out) { out->clear(); }
  bool copyNativePath(const std::string& in, std::string* out) { return *out = in, true; }
  const char* nativePathOf(const char* utf8Path) { return utf8Path; }
  bool getUserDirectory(std::string* out) { return getHomeDirectory(out); }
  bool getDocumentsDirectoryForScripts(std::string* out) { return documentsDirectory(out); }
  bool getDesktopDirectory(std::string* out);
  bool getSpaceAvailable(const std::string& path, double* free) {
    double total = 0;
    return getSpace(path, free, &total);
  }
  // "/" as a directory, with nothing after it.
  std::unique_ptr<DirectoryEnumerator> getRootDirectories(DirectoryEntry* first);
  // Re-opens standard error on the file: emptied with `truncate`, else appended to.
  bool redirectStandardError(const std::string& path, bool truncate);

  // Whole-file helpers over the common open.
  // Mode 1 empties the file first; any other mode appends. False when the file cannot be opened.
  bool writeFileBytes(const std::string& path, const void* data, size_t length, int mode);
  // Exactly `length` bytes, or false.
  bool readFileBytes(const std::string& path, void* buffer, size_t length);
  // The whole file followed by two zero bytes (so text of any encoding ends in a zero unit), with the
  // file's size in *length; false for a missing file, one larger than 4 GiB or a short read.
  bool readEntireFile(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* length);
  // createDirectory of everything before the last '/'.
  bool createParentDirectory(const std::string& path);

  // Three operations of the layer's order that answer true and that nothing of the local storage calls.
  bool reservedAfterDeleteDirectory() const { return true; }
  bool reservedAfterGetLastError() const { return true; }
  bool reservedAfterNativePathOf() const { return true; }

  // Constant hooks: the path conversions are the identity here.
  bool toNativePath(const std::string& in, std::string* out) { return *out = in, true; }
  bool fromNativePath(const std::string& in, std::string* out) { return *out = in, true; }

 private:
  bool failWith(int32_t id) {
    lastError_ = id;
    return false;
  }
  bool failWithErrno();
  bool createTempItem(const std::string& directory, bool isDirectory, std::string* out);
  // Removes whatever stands at the destination when asked; true when nothing stands there afterwards.
  bool clearDestination(const std::string& destination, bool overwrite);

  std::string documents_;
  int32_t lastError_ = 0;
  double minimumFreeBytes_ = kMinimumFreeBytesForWrites;
  std::shared_ptr<FileCalls> calls_ = posixFileCalls();
};

}  // namespace host
