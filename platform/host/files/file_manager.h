// CTFileManager: how the player opens, reads, writes and resolves files. The platform half (open, size,
// free space, directories, path resolution) is virtual so tests can fake a full disk; the base operations
// built on it are the same everywhere: whole-file reads and writes, the log directory, full path
// resolution, the validity of open flags and the free-space guard on every write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum FileOpenFlags : uint32_t {
  kOpenRead = 0x01,
  kOpenWrite = 0x02,
  kOpenCreate = 0x10,        // create when missing
  kOpenTruncate = 0x20,      // empty the file
  kOpenAppend = 0x40,        // start writing at the end
  kOpenCreateParent = 0x80,  // create the parent directory
};

// Read or write is asked, the bits 4 to 7 come only with write, and nothing outside 0xF3 is set.
bool isValidOpenFlags(uint32_t flags);
// Store `count` clamped to 0..INT32_MAX (UINT32_MAX); true when it was larger than the maximum.
bool clampToInt32(int64_t count, int32_t* out);
bool clampToUint32(int64_t count, uint32_t* out);

// Writes are refused (nothing written, result 0) unless the volume has more than this many bytes free.
constexpr double kMinimumFreeBytesForWrites = 104857600.0;

class IVexilFileReadOnly {
 public:
  virtual ~IVexilFileReadOnly() = default;
  virtual int64_t size() = 0;
  // Bytes read, or -1 on error.
  virtual int64_t read(void* buffer, size_t length) = 0;
  virtual void close() = 0;
};

class IVexilFileAppendOnly {
 public:
  virtual ~IVexilFileAppendOnly() = default;
  // True when every byte was written.
  virtual bool write(const void* data, size_t length) = 0;
  virtual void close() = 0;
};

class CTFileManager {
 public:
  // `documents` is the user's documents directory (the sandbox home's Documents); empty means none.
  explicit CTFileManager(std::string documents = defaultDocumentsDirectory());
  virtual ~CTFileManager() = default;

  // $XDG_DATA_HOME/tarro/Documents, else ~/.local/share/tarro/Documents.
  static std::string defaultDocumentsDirectory();

  // Platform operations.
  virtual std::unique_ptr<IVexilFileReadOnly> openForReading(const std::string& path);
  // The returned file checks the free space before each write (the guarded write).
  std::unique_ptr<IVexilFileAppendOnly> openForWriting(const std::string& path, uint32_t flags);
  // Free bytes on the volume that holds `path` (or its nearest existing parent); -1 when unknown.
  virtual double freeSpace(const std::string& path);
  virtual bool documentsDirectory(std::string* out);
  virtual bool createDirectories(const std::string& path);
  // One round of resolution: "." and empty components are dropped and ".." removes its parent.
  virtual bool resolvePath(const std::string& path, std::string* out);

  // Base operations.
  // Mode 1 empties the file first; any other mode appends. False when the file cannot be opened.
  bool writeFileBytes(const std::string& path, const void* data, size_t length, int mode);
  // Exactly `length` bytes, or false.
  bool readFileBytes(const std::string& path, void* buffer, size_t length);
  // The whole file followed by two zero bytes (so text of any encoding ends in a zero unit), with the
  // file's size in *length; false for a missing file, one larger than 4 GiB or a short read.
  bool readEntireFile(const std::string& path, std::vector<uint8_t>* bytes, uint32_t* length);
  bool createParentDirectory(const std::string& path);
  // The documents directory's "Logs", created with its parents.
  virtual bool logDirectory(std::string* out);
  // Resolves until the result stops changing (at most 30 rounds); the path is left alone on failure.
  bool resolvePathFully(std::string* path);

  // Constant hooks: the path conversions are the identity here.
  bool toNativePath(const std::string& in, std::string* out) { return *out = in, true; }
  bool fromNativePath(const std::string& in, std::string* out) { return *out = in, true; }

 protected:
  // The unguarded platform open.
  virtual std::unique_ptr<IVexilFileAppendOnly> openRawForWriting(const std::string& path, uint32_t flags);

 private:
  std::string documents_;
};

}  // namespace host
