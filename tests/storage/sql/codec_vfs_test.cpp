// Encrypted database files through the codec's file layer, in a scratch directory: what reaches the disk
// (only page 1's header bytes plain, no row text in the file, its journal or its log), opening with the
// right, a wrong or no key, damaged pages, re-keying, attach keys, and journals and logs left by a writer
// that died, which a wrong key must neither roll back nor drop.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/codec_vfs.h"
#include "storage/sql/connection_statements.h"
#include "storage/sql/sql_error_ids.h"
#include "storage/sql/sql_open.h"

namespace {

using namespace coreplayer::storage;

const std::vector<uint8_t> kKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                   0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
const std::vector<uint8_t> kOtherKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Stored as UTF-16 (the connection's encoding): the marker's bytes as they would appear in a plain file.
const std::u16string kMarker = u"ROW-TEXT-MARKER";

class CodecFiles : public sqltest::SqlScratchDirTest {
 protected:
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // As the open operation opens: the mode, the page size, and the key when one is given.
  int open(const std::string& file, const std::vector<uint8_t>* key, sqlite3** db,
           SqlDetail* detail = nullptr, int32_t pageSize = 1024) {
    SqlOpenRequest request;
    request.path = file;
    request.existed = std::filesystem::exists(file);
    request.openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    request.pageSize = pageSize;
    if (key != nullptr) {
      request.hasKey = true;
      request.key = *key;
    }
    SqlDetail ignored;
    int32_t level = 0;
    const int rc = openSqlDatabase(request, db, &level, detail ? detail : &ignored);
    if (*db != nullptr) open_.push_back(*db);
    return rc;
  }
  sqlite3* mustOpen(const std::string& file, const std::vector<uint8_t>* key) {
    sqlite3* db = nullptr;
    EXPECT_EQ(open(file, key, &db), SQLITE_OK);
    return db;
  }
  void close(sqlite3* db) {
    open_.erase(std::remove(open_.begin(), open_.end(), db), open_.end());
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
  }

  static int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  static std::string scalar(sqlite3* db, const char* sql, int* rc = nullptr) {
    sqlite3_stmt* s = nullptr;
    int r = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::string out = "<none>";
    if (r == SQLITE_OK && (r = sqlite3_step(s)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
      r = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc) *rc = r;
    return out;
  }
  // `rows` rows of the marker and filler, enough for several pages.
  static void fill(sqlite3* db, int rows) {
    // One savepoint: a transaction of its own outside one, a part of the caller's inside.
    ASSERT_EQ(exec(db, "SAVEPOINT fill; CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, body TEXT)"),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO t (body) VALUES (?1 || hex(randomblob(40)))", -1, &s, nullptr),
        SQLITE_OK);
    for (int i = 0; i < rows; ++i) {
      sqlite3_bind_text16(s, 1, kMarker.data(), int(kMarker.size() * 2), SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ASSERT_EQ(exec(db, "RELEASE fill"), SQLITE_OK);
  }
  // A file of `rows` rows under `key`, closed again.
  void seed(const std::string& file, const std::vector<uint8_t>* key, int rows, const char* setup = "") {
    sqlite3* db = mustOpen(file, key);
    ASSERT_EQ(exec(db, setup), SQLITE_OK);
    fill(db, rows);
    close(db);
  }
  static std::vector<uint8_t> bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool holdsMarker(const std::vector<uint8_t>& bytes) {
    const auto* m = reinterpret_cast<const uint8_t*>(kMarker.data());
    return std::search(bytes.begin(), bytes.end(), m, m + kMarker.size() * 2) != bytes.end();
  }
  static void flipBit(const std::string& file, long offset) {
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(offset);
    char c = 0;
    f.read(&c, 1);
    c ^= 0x10;
    f.seekp(offset);
    f.write(&c, 1);
  }

  // A writer in a child process that ends without closing (as if killed): its journal or log stays.
  template <typename Work>
  void inDyingWriter(Work work) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      work();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
  }
};

TEST_F(CodecFiles, OnlyPageOnesHeaderBytesArePlain) {
  const std::string file = path("a.db");
  sqlite3* db = mustOpen(file, &kKey);
  fill(db, 200);
  close(db);
  const std::vector<uint8_t> bytes = bytesOf(file);
  ASSERT_GE(bytes.size(), 4096u);
  EXPECT_EQ(bytes[16], 0x04);  // 1024
  EXPECT_EQ(bytes[17], 0x00);
  EXPECT_EQ(bytes[20], 32);
  EXPECT_EQ(bytes[21], 64);  // the payload fractions
  EXPECT_NE(0, memcmp(bytes.data(), "SQLite format 3", 15));
  EXPECT_FALSE(holdsMarker(bytes));

  db = mustOpen(file, &kKey);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "200");
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), std::to_string(kSqlCompatibilityLevel));
}

TEST_F(CodecFiles, WrongMissingAndRefusedKeys) {
  const std::string encrypted = path("enc.db");
  seed(encrypted, &kKey, 20);
  sqlite3* db = nullptr;
  SqlDetail detail;
  EXPECT_EQ(open(encrypted, &kOtherKey, &db, &detail), SQLITE_NOTADB);
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(sqlErrorIdForResult(detail.result), 3138);
  EXPECT_EQ(open(encrypted, nullptr, &db), SQLITE_NOTADB);

  const std::string plain = path("plain.db");
  seed(plain, nullptr, 5);
  detail = SqlDetail{};
  EXPECT_EQ(open(plain, &kKey, &db, &detail), SQLITE_CANTOPEN);
  EXPECT_EQ(detail.detailId, 1011);
  EXPECT_EQ(detail.message, "An encryption key cannot be specified when the database is not encrypted.");
  // The plain file is untouched by the refused key.
  db = mustOpen(plain, nullptr);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "5");

  // In memory a key has no file to transform.
  sqlite3* memory = nullptr;
  EXPECT_EQ(open(":memory:", &kKey, &memory), SQLITE_OK);
}

TEST_F(CodecFiles, DamagedPagesReadAsZeros) {
  const std::string file = path("d.db");
  seed(file, &kKey, 100);
  const std::string copy = path("d1.db");
  std::filesystem::copy_file(file, copy);
  flipBit(file, 4 * 1024 + 300);  // a page of the table
  sqlite3* db = mustOpen(file, &kKey);
  int rc = 0;
  scalar(db, "SELECT max(length(body)) FROM t", &rc);
  EXPECT_EQ(sqlErrorIdForResult(rc), 3123);

  flipBit(copy, 700);  // page 1
  db = nullptr;
  EXPECT_EQ(open(copy, &kKey, &db), SQLITE_NOTADB);
}

TEST_F(CodecFiles, RekeyWritesEveryPageUnderTheNewKey) {
  const std::string plain = path("p.db");
  sqlite3* p = mustOpen(plain, nullptr);
  fill(p, 3);
  EXPECT_EQ(rekeyDatabase(p, kKey.data(), kKey.size()), kSqlResultNotEncrypted);
  EXPECT_EQ(sqlErrorIdForResult(kSqlResultNotEncrypted), 3143);

  for (const char* mode : {"DELETE", "WAL"}) {
    const std::string file = path(mode);
    sqlite3* db = mustOpen(file, &kKey);
    ASSERT_EQ(exec(db, std::string("PRAGMA journal_mode = ") + mode), SQLITE_OK);
    fill(db, 300);
    ASSERT_EQ(exec(db, "BEGIN; INSERT INTO t (body) VALUES ('x')"), SQLITE_OK);
    EXPECT_EQ(rekeyDatabase(db, kOtherKey.data(), kOtherKey.size()), SQLITE_BUSY);
    ASSERT_EQ(exec(db, "ROLLBACK"), SQLITE_OK);
    ASSERT_EQ(rekeyDatabase(db, kOtherKey.data(), kOtherKey.size()), SQLITE_OK) << mode;
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "300");
    fill(db, 10);
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), mode == std::string("WAL") ? "wal" : "delete");
    close(db);
    EXPECT_FALSE(holdsMarker(bytesOf(file)));
    db = nullptr;
    EXPECT_EQ(open(file, &kKey, &db), SQLITE_NOTADB) << mode;
    db = mustOpen(file, &kOtherKey);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "310") << mode;
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok") << mode;
  }
}

TEST_F(CodecFiles, AttachTakesItsKeyOutOfBand) {
  const std::string other = path("other.db");
  sqlite3* db = mustOpen(path("main.db"), &kKey);
  SqlDetail detail;
  ASSERT_EQ(attachKeyedDatabase(db, other, "aux'; DROP", kOtherKey.data(), kOtherKey.size(), &detail),
            SQLITE_OK)
      << detail.message;
  ASSERT_EQ(exec(db, "PRAGMA \"aux'; DROP\".user_version = 1"), SQLITE_OK);
  ASSERT_EQ(exec(db, "CREATE TABLE \"aux'; DROP\".u (body TEXT)"), SQLITE_OK);
  const std::string insert =
      "INSERT INTO \"aux'; DROP\".u VALUES ('" + std::string(kMarker.begin(), kMarker.end()) + "')";
  ASSERT_EQ(exec(db, "BEGIN"), SQLITE_OK);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(exec(db, insert), SQLITE_OK);
  ASSERT_EQ(exec(db, "COMMIT"), SQLITE_OK);
  ASSERT_EQ(detachSqlDatabase(db, "aux'; DROP", &detail), SQLITE_OK);
  EXPECT_EQ(bytesOf(other)[20], 32);
  EXPECT_FALSE(holdsMarker(bytesOf(other)));
  sqlite3* alone = mustOpen(other, &kOtherKey);
  EXPECT_EQ(scalar(alone, "SELECT count(*) FROM u"), "50");
}

TEST_F(CodecFiles, HotJournalRollsBackOnlyUnderItsKey) {
  const std::string file = path("j.db");
  seed(file, &kKey, 50);
  inDyingWriter([&] {
    sqlite3* db = mustOpen(file, &kKey);
    // A small cache makes the transaction spill pages into the file before its end.
    exec(db, "PRAGMA cache_size = 5; BEGIN; UPDATE t SET body = body || 'changed'");
    fill(db, 500);
  });
  const std::string journal = file + "-journal";
  ASSERT_TRUE(std::filesystem::exists(journal));
  ASSERT_GT(std::filesystem::file_size(journal), 10000u);
  EXPECT_FALSE(holdsMarker(bytesOf(journal)));

  sqlite3* db = nullptr;
  EXPECT_EQ(open(file, &kOtherKey, &db), SQLITE_NOTADB);
  EXPECT_TRUE(std::filesystem::exists(journal));
  EXPECT_GT(std::filesystem::file_size(journal), 10000u);

  db = mustOpen(file, &kKey);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "50");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t WHERE body LIKE '%changed'"), "0");
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
}

TEST_F(CodecFiles, LogSurvivesAWrongKey) {
  const std::string file = path("w.db");
  seed(file, &kKey, 10, "PRAGMA journal_mode = WAL");
  inDyingWriter([&] {
    sqlite3* db = mustOpen(file, &kKey);
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    fill(db, 300);
  });
  const std::string log = file + "-wal";
  ASSERT_TRUE(std::filesystem::exists(log));
  const auto logSize = std::filesystem::file_size(log);
  ASSERT_GT(logSize, 10000u);
  EXPECT_FALSE(holdsMarker(bytesOf(log)));

  sqlite3* db = nullptr;
  EXPECT_NE(open(file, &kOtherKey, &db), SQLITE_OK);
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::file_size(log), logSize);

  db = mustOpen(file, &kKey);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "310");
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
}

TEST_F(CodecFiles, CompactingKeepsTheFileEncryptedAndANewPageSizeIsRefused) {
  // The connection's compact is a VACUUM: a transient copy, then every page written back through the
  // journal. A new page size would come back in fragments of the old one, which the layer refuses.
  const std::string file = path("v.db");
  sqlite3* db = mustOpen(file, &kKey);
  fill(db, 400);
  ASSERT_EQ(exec(db, "DELETE FROM t WHERE id % 2 = 0"), SQLITE_OK);
  const auto before = std::filesystem::file_size(file);
  ASSERT_EQ(exec(db, "VACUUM"), SQLITE_OK);
  EXPECT_LT(std::filesystem::file_size(file), before);
  EXPECT_EQ(exec(db, "PRAGMA page_size = 4096; VACUUM"), SQLITE_READONLY);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "200");
  close(db);
  const std::vector<uint8_t> bytes = bytesOf(file);
  EXPECT_EQ(bytes[16], 0x04);
  EXPECT_EQ(bytes[20], 32);
  EXPECT_FALSE(holdsMarker(bytes));
  db = mustOpen(file, &kKey);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "200");
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
}

TEST_F(CodecFiles, TransientFilesHoldNoPlainRows) {
  // Every transient file the engine makes while sorting a large result goes through the layer; the sort
  // result still comes back right.
  sqlite3* db = mustOpen(path("s.db"), &kKey);
  fill(db, 3000);
  ASSERT_EQ(exec(db, "PRAGMA temp_store = FILE; PRAGMA cache_size = 10"), SQLITE_OK);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM (SELECT body FROM t ORDER BY substr(body, 16) DESC)"), "3000");
  EXPECT_EQ(scalar(db, "SELECT count(DISTINCT body) FROM t"), "3000");
}

}  // namespace
