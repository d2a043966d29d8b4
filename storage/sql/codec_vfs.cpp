// Which bytes of which file are page images is read from the engine's own layouts, by offset and length:
// a database page is a read or write of one power-of-two page at a multiple of its size (page 1's header
// fragments are served from the whole decrypted page); a journal record's page sits 4 bytes after its page
// number, at an offset of 4 modulo 8, since headers are sector-aligned and records are P + 8 bytes; a log
// frame is 24 header bytes and a page after the 32-byte log header. The page size is the length of the
// engine's own access; the reserved bytes come from the database's page 1 (byte 20, kept plain).
//
// A page whose tag fails reads as zeros in the database and the log (a torn last frame is normal there),
// but fails the read in a rollback journal: its records up to the header's count were synced before the
// database was touched, so a failing one is damage or another key, and playing on would finalise a
// half-rolled-back file.
#include "storage/sql/codec_vfs.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "storage/sql/connection_statements.h"
#include "storage/sql/page_codec.h"
#include "storage/sql/sql_error_ids.h"

namespace coreplayer::storage {
namespace {

constexpr const char* kCodecVfsName = "tarro-page-codec";
// File controls of this layer, far from the engine's own numbers.
constexpr int kCodecSetKeyControl = 0x54410001;
constexpr int kCodecRekeyControl = 0x54410002;

struct CodecKeyArgument {
  const uint8_t* key;
  size_t length;
};

enum class RekeyStep { kBegin, kCommit, kAbort };
struct CodecRekeyArgument {
  RekeyStep step;
  const uint8_t* key;
  size_t length;
};

enum class FileRole { kPlain, kDatabase, kJournal, kLog, kTransient };

struct CodecFileState {
  FileRole role = FileRole::kPlain;
  sqlite3_file* real = nullptr;
  sqlite3_filename name = nullptr;     // the engine keeps it valid until the close
  CodecFileState* database = nullptr;  // a journal's or log's database file (the same connection's)
  PageCodec codec;                     // database files
  int reserved = -1;                   // the database's reserved bytes per page; -1 until read
  bool keyRejected = false;
  std::vector<uint8_t> buffer;
  TransientStreamCipher stream;  // transient files
};

struct CodecFile {
  sqlite3_file base;
  CodecFileState* state;
};

constexpr size_t kRealFileOffset = (sizeof(CodecFile) + 15) & ~size_t(15);

sqlite3_vfs* baseVfs() {
  static sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
  return base;
}

CodecFileState* stateOf(sqlite3_file* file) {
  return reinterpret_cast<CodecFile*>(file)->state;
}

bool isPageLength(int64_t length) {
  return length >= 512 && length <= 65536 && (length & (length - 1)) == 0;
}

int realRead(CodecFileState* s, void* buffer, int amount, sqlite3_int64 offset) {
  return s->real->pMethods->xRead(s->real, buffer, amount, offset);
}

int realWrite(CodecFileState* s, const void* buffer, int amount, sqlite3_int64 offset) {
  return s->real->pMethods->xWrite(s->real, buffer, amount, offset);
}

// The database's reserved bytes from its plain header byte; the page size comes with it for the header
// fragments. False when the file has no header yet.
bool readPlainHeader(CodecFileState* db, int* pageSize) {
  uint8_t header[8];
  if (realRead(db, header, sizeof header, 16) != SQLITE_OK) return false;
  const int size = (header[0] << 8) | header[1];
  *pageSize = size == 1 ? 65536 : size;
  db->reserved = header[4];
  return isPageLength(*pageSize);
}

int reservedOf(CodecFileState* db) {
  if (db->reserved < 0) {
    int ignored = 0;
    readPlainHeader(db, &ignored);
  }
  return db->reserved < 0 ? 0 : db->reserved;
}

// One whole database page read and decrypted in place.
int readDatabasePage(CodecFileState* db, uint8_t* page, int pageSize, sqlite3_int64 offset) {
  const int rc = realRead(db, page, pageSize, offset);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    memset(page, 0, size_t(pageSize));  // a cut-off page is no page
    return rc;
  }
  if (rc != SQLITE_OK) return rc;
  const uint32_t number = uint32_t(offset / pageSize) + 1;
  if (number == 1) db->reserved = page[20];
  return db->codec.decryptPage(page, pageSize, reservedOf(db), number) == -2 ? SQLITE_IOERR_READ : SQLITE_OK;
}

int readDatabase(CodecFileState* db, uint8_t* out, int amount, sqlite3_int64 offset) {
  if (!db->codec.hasKey()) return realRead(db, out, amount, offset);
  if (isPageLength(amount) && offset % amount == 0) return readDatabasePage(db, out, amount, offset);
  // A fragment of a page (the engine's header reads): the whole pages around it, decrypted.
  int pageSize = 0;
  if (!readPlainHeader(db, &pageSize)) return realRead(db, out, amount, offset);
  db->buffer.resize(size_t(pageSize));
  int result = SQLITE_OK;
  for (int64_t done = 0; done < amount;) {
    const int64_t at = offset + done;
    const int64_t pageStart = at - at % pageSize;
    const int rc = readDatabasePage(db, db->buffer.data(), pageSize, pageStart);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    if (rc == SQLITE_IOERR_SHORT_READ) result = rc;
    const int64_t n = std::min<int64_t>(amount - done, pageStart + pageSize - at);
    memcpy(out + done, db->buffer.data() + (at - pageStart), size_t(n));
    done += n;
  }
  return result;
}

int writeDatabase(CodecFileState* db, const uint8_t* data, int amount, sqlite3_int64 offset) {
  if (!db->codec.hasKey()) return realWrite(db, data, amount, offset);
  // The engine writes its database a page at a time; anything else would reach the disk in plain.
  if (!isPageLength(amount) || offset % amount != 0) return SQLITE_IOERR_WRITE;
  const uint32_t number = uint32_t(offset / amount) + 1;
  if (number == 1) {
    // A copy into another page size (a VACUUM that changes it) writes the new pages in fragments of the old
    // size, which the tag and nonce of each fragment would overwrite: refused, as the engine's own codecs
    // refuse it, and the copy rolls back.
    const int headerSize = (data[16] << 8) | data[17];
    if ((headerSize == 1 ? 65536 : headerSize) != amount) return SQLITE_READONLY;
    db->reserved = data[20];
  }
  db->buffer.resize(size_t(amount));
  bool failed = false;
  if (db->codec.encryptPage(PageCodec::kWriteSlot, data, db->buffer.data(), amount, reservedOf(db), number,
                            &failed)) {
    return realWrite(db, db->buffer.data(), amount, offset);
  }
  return failed ? SQLITE_IOERR_WRITE : realWrite(db, data, amount, offset);
}

bool isJournalPage(int amount, sqlite3_int64 offset) {
  return isPageLength(amount) && offset % 8 == 4;
}

int64_t logPageOffset(int amount, sqlite3_int64 offset) {
  // The page of a frame: 32 + k (P + 24) + 24.
  if (isPageLength(amount) && offset >= 56 && (offset - 56) % (amount + 24) == 0) return 0;
  // A whole frame (the log's recovery reads them so).
  if (amount > 24 && isPageLength(amount - 24) && offset >= 32 && (offset - 32) % amount == 0) return 24;
  return -1;
}

// Journal and log records, in place. `zerosOnMismatch` is the log's rule, the journal fails instead.
int decryptRecord(CodecFileState* s, uint8_t* page, int pageSize, bool zerosOnMismatch) {
  const int r = s->database->codec.decryptPage(page, pageSize, reservedOf(s->database), 0);
  if (r == -2) return SQLITE_IOERR_READ;
  if (r == 0 && !zerosOnMismatch) return SQLITE_CORRUPT;
  return SQLITE_OK;
}

int encryptRecord(CodecFileState* s, PageCodec::Slot slot, const uint8_t* page, int pageSize,
                  sqlite3_int64 offset) {
  CodecFileState* db = s->database;
  db->buffer.resize(size_t(pageSize));
  bool failed = false;
  if (db->codec.encryptPage(slot, page, db->buffer.data(), pageSize, reservedOf(db), 0, &failed)) {
    return realWrite(s, db->buffer.data(), pageSize, offset);
  }
  return failed ? SQLITE_IOERR_WRITE : realWrite(s, page, pageSize, offset);
}

int codecRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CodecFileState* s = stateOf(file);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  switch (s->role) {
    case FileRole::kDatabase:
      return readDatabase(s, out, amount, offset);
    case FileRole::kJournal: {
      if (!s->database->codec.hasKey() || !isJournalPage(amount, offset))
        return realRead(s, out, amount, offset);
      if (s->database->keyRejected) return SQLITE_NOTADB;
      const int rc = realRead(s, out, amount, offset);
      return rc == SQLITE_OK ? decryptRecord(s, out, amount, false) : rc;
    }
    case FileRole::kLog: {
      const int64_t page = logPageOffset(amount, offset);
      if (!s->database->codec.hasKey() || page < 0) return realRead(s, out, amount, offset);
      if (s->database->keyRejected) return SQLITE_NOTADB;
      const int rc = realRead(s, out, amount, offset);
      return rc == SQLITE_OK ? decryptRecord(s, out + page, amount - int(page), true) : rc;
    }
    case FileRole::kTransient: {
      const int rc = realRead(s, out, amount, offset);
      int64_t valid = amount;
      if (rc == SQLITE_IOERR_SHORT_READ) {
        sqlite3_int64 size = 0;
        if (s->real->pMethods->xFileSize(s->real, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
        valid = std::max<int64_t>(0, std::min<int64_t>(amount, size - offset));
      } else if (rc != SQLITE_OK) {
        return rc;
      }
      return s->stream.apply(out, size_t(valid), offset) ? rc : SQLITE_IOERR_READ;
    }
    case FileRole::kPlain:
      break;
  }
  return realRead(s, out, amount, offset);
}

int codecWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CodecFileState* s = stateOf(file);
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  switch (s->role) {
    case FileRole::kDatabase:
      return writeDatabase(s, data, amount, offset);
    case FileRole::kJournal:
      // The old images go to the journal under the read key: during a re-key, the key of the file as
      // it stands until the commit.
      if (s->database->codec.hasKey() && isJournalPage(amount, offset)) {
        return encryptRecord(s, PageCodec::kReadSlot, data, amount, offset);
      }
      break;
    case FileRole::kLog:
      if (s->database->codec.hasKey()) {
        if (logPageOffset(amount, offset) == 0)
          return encryptRecord(s, PageCodec::kWriteSlot, data, amount, offset);
        if (amount > 32) return SQLITE_IOERR_WRITE;  // only headers travel plain
      }
      break;
    case FileRole::kTransient: {
      s->buffer.assign(data, data + amount);
      if (!s->stream.apply(s->buffer.data(), s->buffer.size(), offset)) return SQLITE_IOERR_WRITE;
      return realWrite(s, s->buffer.data(), amount, offset);
    }
    case FileRole::kPlain:
      break;
  }
  return realWrite(s, data, amount, offset);
}

// Whether the key opens the first page record of the database's hot journal: a re-key that died after
// writing pages under the new key left the old images under the old key there, and only the old key can
// roll them back. Records up to the header's count were synced before any page was written.
bool keyOpensJournal(CodecFileState* db, int pageSize) {
  if (db->name == nullptr) return false;
  const char* journal = sqlite3_filename_journal(db->name);
  sqlite3_vfs* base = baseVfs();
  std::vector<char> storage(static_cast<size_t>(base->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  int flags = 0;
  if (journal == nullptr || base->xOpen(base, journal, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_JOURNAL,
                                        &flags) != SQLITE_OK) {
    return false;
  }
  static constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  auto be32 = [](const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  uint8_t header[28];
  bool opens = false;
  if (file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
      memcmp(header, kJournalMagic, sizeof kJournalMagic) == 0 && be32(header + 8) != 0 &&
      be32(header + 24) == uint32_t(pageSize)) {
    const uint32_t sector = be32(header + 20);
    std::vector<uint8_t> page(static_cast<size_t>(pageSize));
    if (sector >= 32 && sector <= 65536 &&
        file->pMethods->xRead(file, page.data(), pageSize, sqlite3_int64(sector) + 4) == SQLITE_OK) {
      opens = db->codec.decryptPage(page.data(), pageSize, db->reserved, 0) == 1;
    }
  }
  file->pMethods->xClose(file);
  return opens;
}

// Whether the key opens the file's first page, or else its hot journal. A file without a complete first
// page, or without the codec's layout, has nothing to tell (its pages pass unchanged).
bool keyOpensFile(CodecFileState* db) {
  int pageSize = 0;
  if (!readPlainHeader(db, &pageSize)) return true;
  if (!PageCodec::hasLayout(pageSize, db->reserved)) return true;
  sqlite3_file* real = db->real;
  // Called at open and at attach, before the connection holds any lock of its own on the file.
  const bool locked = real->pMethods->xLock(real, SQLITE_LOCK_SHARED) == SQLITE_OK;
  std::vector<uint8_t> page(static_cast<size_t>(pageSize));
  const int rc = realRead(db, page.data(), pageSize, 0);
  const bool opens = rc != SQLITE_OK || db->codec.decryptPage(page.data(), pageSize, db->reserved, 1) != 0 ||
                     keyOpensJournal(db, pageSize);
  if (locked) real->pMethods->xUnlock(real, SQLITE_LOCK_NONE);
  return opens;
}

int applyKey(CodecFileState* db, const uint8_t* key, size_t length) {
  if (!db->codec.setKey(key, length)) return SQLITE_NOMEM;
  db->keyRejected = db->codec.hasKey() && !keyOpensFile(db);
  return SQLITE_OK;
}

int codecFileControl(sqlite3_file* file, int op, void* argument) {
  CodecFileState* s = stateOf(file);
  if (op == kCodecSetKeyControl) {
    if (s->role != FileRole::kDatabase) return SQLITE_NOTFOUND;
    const auto* key = static_cast<const CodecKeyArgument*>(argument);
    return applyKey(s, key->key, key->length);
  }
  if (op == kCodecRekeyControl) {
    if (s->role != FileRole::kDatabase) return SQLITE_NOTFOUND;
    const auto* rekey = static_cast<const CodecRekeyArgument*>(argument);
    bool ok = true;
    switch (rekey->step) {
      case RekeyStep::kBegin:
        ok = s->codec.setWriteKey(rekey->key, rekey->length);
        break;
      case RekeyStep::kCommit:
        ok = s->codec.adoptWriteKey();
        break;
      case RekeyStep::kAbort:
        ok = s->codec.restoreWriteKey();
        break;
    }
    return ok ? SQLITE_OK : SQLITE_NOMEM;
  }
  return s->real->pMethods->xFileControl(s->real, op, argument);
}

int codecClose(sqlite3_file* file) {
  CodecFile* f = reinterpret_cast<CodecFile*>(file);
  const int rc = f->state->real->pMethods ? f->state->real->pMethods->xClose(f->state->real) : SQLITE_OK;
  delete f->state;
  f->state = nullptr;
  f->base.pMethods = nullptr;
  return rc;
}

int codecTruncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xTruncate(r, size);
}
int codecSync(sqlite3_file* f, int flags) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xSync(r, flags);
}
int codecFileSize(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xFileSize(r, size);
}
int codecLock(sqlite3_file* f, int level) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xLock(r, level);
}
int codecUnlock(sqlite3_file* f, int level) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xUnlock(r, level);
}
int codecCheckReservedLock(sqlite3_file* f, int* out) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xCheckReservedLock(r, out);
}
int codecSectorSize(sqlite3_file* f) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xSectorSize(r);
}
int codecDeviceCharacteristics(sqlite3_file* f) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xDeviceCharacteristics(r);
}
int codecShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xShmMap(r, region, size, extend, out);
}
int codecShmLock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xShmLock(r, offset, n, flags);
}
void codecShmBarrier(sqlite3_file* f) {
  sqlite3_file* r = stateOf(f)->real;
  r->pMethods->xShmBarrier(r);
}
int codecShmUnmap(sqlite3_file* f, int deleteFlag) {
  sqlite3_file* r = stateOf(f)->real;
  return r->pMethods->xShmUnmap(r, deleteFlag);
}
// Memory-mapped reads would bypass the transform: the engine is told to read instead.
int codecFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int codecUnfetch(sqlite3_file*, sqlite3_int64, void*) {
  return SQLITE_OK;
}

const sqlite3_io_methods kCodecIoMethods = {
    3,
    codecClose,
    codecRead,
    codecWrite,
    codecTruncate,
    codecSync,
    codecFileSize,
    codecLock,
    codecUnlock,
    codecCheckReservedLock,
    codecFileControl,
    codecSectorSize,
    codecDeviceCharacteristics,
    codecShmMap,
    codecShmLock,
    codecShmBarrier,
    codecShmUnmap,
    codecFetch,
    codecUnfetch,
};

// The attach key of this thread, for the next open of its path.
struct PendingAttachKey {
  bool active = false;
  std::string path;
  std::vector<uint8_t> key;
};
thread_local PendingAttachKey pendingAttachKey;

FileRole roleFor(int flags) {
  if (flags & SQLITE_OPEN_MAIN_DB) return FileRole::kDatabase;
  if (flags & SQLITE_OPEN_MAIN_JOURNAL) return FileRole::kJournal;
  if (flags & SQLITE_OPEN_WAL) return FileRole::kLog;
  if (flags &
      (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL)) {
    return FileRole::kTransient;
  }
  return FileRole::kPlain;
}

int codecOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  CodecFile* f = reinterpret_cast<CodecFile*>(file);
  f->base.pMethods = nullptr;
  f->state = nullptr;
  sqlite3_file* real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealFileOffset);
  sqlite3_vfs* base = baseVfs();
  int rc = base->xOpen(base, name, real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  auto* s = new (std::nothrow) CodecFileState;
  if (s == nullptr || (roleFor(flags) == FileRole::kTransient && !s->stream.init())) {
    delete s;
    real->pMethods->xClose(real);
    return SQLITE_NOMEM;
  }
  s->real = real;
  s->name = name;
  s->role = roleFor(flags);
  if ((s->role == FileRole::kJournal || s->role == FileRole::kLog) && name != nullptr) {
    sqlite3_file* db = sqlite3_database_file_object(name);
    if (db != nullptr && db->pMethods == &kCodecIoMethods) s->database = stateOf(db);
  }
  if ((s->role == FileRole::kJournal || s->role == FileRole::kLog) && s->database == nullptr) {
    s->role = FileRole::kPlain;
  }
  f->state = s;
  f->base.pMethods = &kCodecIoMethods;
  if (s->role == FileRole::kDatabase && name != nullptr && pendingAttachKey.active &&
      pendingAttachKey.path == name) {
    rc = applyKey(s, pendingAttachKey.key.data(), pendingAttachKey.key.size());
    if (rc != SQLITE_OK) {
      codecClose(file);
      return rc;
    }
  }
  return SQLITE_OK;
}

int codecDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return baseVfs()->xDelete(baseVfs(), name, syncDir);
}
int codecAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return baseVfs()->xAccess(baseVfs(), name, flags, out);
}
int codecFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return baseVfs()->xFullPathname(baseVfs(), name, size, out);
}
void* codecDlOpen(sqlite3_vfs*, const char* name) {
  return baseVfs()->xDlOpen(baseVfs(), name);
}
void codecDlError(sqlite3_vfs*, int size, char* out) {
  baseVfs()->xDlError(baseVfs(), size, out);
}
void (*codecDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return baseVfs()->xDlSym(baseVfs(), handle, symbol);
}
void codecDlClose(sqlite3_vfs*, void* handle) {
  baseVfs()->xDlClose(baseVfs(), handle);
}
int codecRandomness(sqlite3_vfs*, int size, char* out) {
  return baseVfs()->xRandomness(baseVfs(), size, out);
}
int codecSleep(sqlite3_vfs*, int micros) {
  return baseVfs()->xSleep(baseVfs(), micros);
}
int codecCurrentTime(sqlite3_vfs*, double* out) {
  return baseVfs()->xCurrentTime(baseVfs(), out);
}
int codecGetLastError(sqlite3_vfs*, int size, char* out) {
  return baseVfs()->xGetLastError(baseVfs(), size, out);
}
int codecCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return baseVfs()->xCurrentTimeInt64(baseVfs(), out);
}

sqlite3_vfs* registeredVfs() {
  static sqlite3_vfs vfs;
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* base = baseVfs();
    vfs = sqlite3_vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = int(kRealFileOffset) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = kCodecVfsName;
    vfs.xOpen = codecOpen;
    vfs.xDelete = codecDelete;
    vfs.xAccess = codecAccess;
    vfs.xFullPathname = codecFullPathname;
    vfs.xDlOpen = codecDlOpen;
    vfs.xDlError = codecDlError;
    vfs.xDlSym = codecDlSym;
    vfs.xDlClose = codecDlClose;
    vfs.xRandomness = codecRandomness;
    vfs.xSleep = codecSleep;
    vfs.xCurrentTime = codecCurrentTime;
    vfs.xGetLastError = codecGetLastError;
    vfs.xCurrentTimeInt64 = codecCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 0);
  });
  return &vfs;
}

// The main database's file in this layer; null for an in-memory database, `*foreign` for a file of
// another layer.
CodecFileState* mainDatabaseFile(sqlite3* db, bool* foreign) {
  *foreign = false;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return nullptr;
  }
  if (file->pMethods != &kCodecIoMethods) {
    *foreign = true;
    return nullptr;
  }
  return stateOf(file);
}

std::string pragmaText(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(statement, 0))
      out = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(statement);
  return out;
}

int copyDatabase(sqlite3* to, sqlite3* from) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) return sqlite3_errcode(to);
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  return step == SQLITE_DONE ? finish : step;
}

int rekeyLocked(sqlite3* db, const uint8_t* key, size_t length) {
  // A log would keep frames under the old key beside pages under the new one: it is folded in first and
  // the copy runs under a rollback journal, whose old images keep the old key until the commit.
  const bool logged = pragmaText(db, "PRAGMA main.journal_mode") == "wal";
  if (logged && pragmaText(db, "PRAGMA main.journal_mode = DELETE") != "delete") return SQLITE_BUSY;
  // The copy is a private temporary database through this layer: it stays in the engine's cache while it
  // fits and spills into a transient file under a throwaway key, so a large file costs no more memory.
  sqlite3* copy = nullptr;
  int rc = sqlite3_open_v2("", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, codecVfsName());
  if (rc == SQLITE_OK) rc = copyDatabase(copy, db);
  CodecRekeyArgument begin{RekeyStep::kBegin, key, length};
  if (rc == SQLITE_OK) rc = sqlite3_file_control(db, "main", kCodecRekeyControl, &begin);
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", copy, "main");
    const int step = backup != nullptr ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(db);
    // The old key must be back before the finish rolls a failed copy back from the journal.
    CodecRekeyArgument end{step == SQLITE_DONE ? RekeyStep::kCommit : RekeyStep::kAbort, nullptr, 0};
    const int ended = sqlite3_file_control(db, "main", kCodecRekeyControl, &end);
    const int finish = backup != nullptr ? sqlite3_backup_finish(backup) : SQLITE_OK;
    rc = step != SQLITE_DONE ? step : finish != SQLITE_OK ? finish : ended;
  }
  sqlite3_close_v2(copy);
  if (logged) pragmaText(db, "PRAGMA main.journal_mode = WAL");
  return rc;
}

}  // namespace

const char* codecVfsName() {
  return registeredVfs()->zName;
}

int attachKeyedDatabase(sqlite3* db, const std::string& path, const std::string& name, const uint8_t* key,
                        size_t length, SqlDetail* detail) {
  if (key == nullptr || length == 0) return attachSqlDatabase(db, path, name, detail);
  registeredVfs();
  // The attach reads the file's schema at once, so the key waits for the file's open on this thread.
  std::vector<char> full(size_t(baseVfs()->mxPathname) + 1);
  pendingAttachKey.active = true;
  pendingAttachKey.path =
      baseVfs()->xFullPathname(baseVfs(), path.c_str(), int(full.size()), full.data()) == SQLITE_OK
          ? full.data()
          : path;
  pendingAttachKey.key.assign(key, key + length);
  const int rc = attachSqlDatabase(db, path, name, detail);
  OPENSSL_cleanse(pendingAttachKey.key.data(), pendingAttachKey.key.size());
  pendingAttachKey = PendingAttachKey{};
  if (rc != SQLITE_OK) return rc;
  int reserved = kCodecReservedBytes;
  sqlite3_file_control(db, name.c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserved);
  return SQLITE_OK;
}

int setDatabaseKey(sqlite3* db, const uint8_t* key, size_t length) {
  if (sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE) return SQLITE_BUSY;
  bool foreign = false;
  CodecFileState* file = mainDatabaseFile(db, &foreign);
  if (foreign) return SQLITE_MISUSE;      // the key would be ignored: never store pages plain by mistake
  if (file == nullptr) return SQLITE_OK;  // in memory: nothing reaches a disk
  int reserved = kCodecReservedBytes;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved);
  CodecKeyArgument argument{key, length};
  return sqlite3_file_control(db, "main", kCodecSetKeyControl, &argument);
}

bool isDatabaseEncrypted(sqlite3* db) {
  // The page size is a power of two of at least 512, so only the reserved bytes decide.
  int reserved = -1;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) != SQLITE_OK) return false;
  return reserved >= kCodecReservedBytes && reserved % int(kCodecBlockBytes) == 0;
}

int rekeyDatabase(sqlite3* db, const uint8_t* key, size_t length) {
  sqlite3_mutex* mutex = sqlite3_db_mutex(db);
  sqlite3_mutex_enter(mutex);
  int rc = SQLITE_OK;
  bool foreign = false;
  if (sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE) {
    rc = SQLITE_BUSY;
  } else if (!isDatabaseEncrypted(db)) {
    rc = kSqlResultNotEncrypted;
  } else if (sqlite3_db_readonly(db, "main") == 1) {
    rc = SQLITE_READONLY;
  } else if (mainDatabaseFile(db, &foreign) == nullptr) {
    rc = foreign ? SQLITE_MISUSE : SQLITE_OK;  // in memory: no pages to re-encrypt
  } else {
    rc = rekeyLocked(db, key, length);
  }
  sqlite3_mutex_leave(mutex);
  return rc;
}

}  // namespace coreplayer::storage
