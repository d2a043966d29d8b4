// A writer that dies or runs out of room: a child process commits in a loop and reports each commit through
// a pipe. Killed with SIGKILL at a random moment, or stopped by a file-size limit, it leaves a file that
// holds every commit it reported, none half-done, and passes integrity_check: plain and encrypted, under a
// rollback journal and under a log. A child that re-keys in a loop and dies leaves a file that one of the
// two keys opens whole, the other being refused without harm.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sql_database_fixture.h"
#include "storage/sql/codec_vfs.h"
#include "storage/sql/sql_error_ids.h"
#include "storage/sql/sql_open.h"

namespace {

using namespace coreplayer::storage;

constexpr int kRowsPerCommit = 3;

struct WriterMode {
  const char* name;
  bool encrypted;
  const char* journalMode;
};
constexpr WriterMode kModes[] = {
    {"plain, journal", false, "DELETE"},
    {"plain, log", false, "WAL"},
    {"encrypted, journal", true, "DELETE"},
    {"encrypted, log", true, "WAL"},
};

class SqlWriterCrash : public sqltest::SqlScratchDirTest {
 protected:
  sqlite3* openFile(const std::string& file, const WriterMode& mode, int* rc) {
    SqlOpenRequest request;
    request.path = file;
    request.existed = access(file.c_str(), F_OK) == 0;
    request.openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (mode.encrypted) {
      request.hasKey = true;
      request.key.assign(16, 0xC3);
    }
    sqlite3* db = nullptr;
    int32_t level = 0;
    SqlDetail detail;
    *rc = openSqlDatabase(request, &db, &level, &detail);
    return db;
  }

  // The child: commits of kRowsPerCommit rows of `round` until it is killed or a write fails; each commit's
  // number goes to `report`. Exits with the failing result.
  [[noreturn]] void writer(const std::string& file, const WriterMode& mode, int round, int report) {
    int rc = 0;
    sqlite3* db = openFile(file, mode, &rc);
    if (db == nullptr) _exit(100);
    sqlite3_exec(db, (std::string("PRAGMA journal_mode = ") + mode.journalMode).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (round, commitNo, body) VALUES (?1, ?2, randomblob(700))", -1,
                       &insert, nullptr);
    for (int32_t commit = 1;; ++commit) {
      rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      for (int i = 0; rc == SQLITE_OK && i < kRowsPerCommit; ++i) {
        sqlite3_bind_int(insert, 1, round);
        sqlite3_bind_int(insert, 2, commit);
        rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        sqlite3_reset(insert);
      }
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
        _exit(rc & 0xFF);
      }
      if (write(report, &commit, sizeof commit) != sizeof commit) _exit(101);
    }
  }

  static int32_t lastReported(int report) {
    int32_t last = 0, value = 0;
    while (read(report, &value, sizeof value) == sizeof value) last = value;
    return last;
  }

  // After the writer's end: every reported commit whole, no commit in part, and a sound file.
  void expectSound(const std::string& file, const WriterMode& mode, int round, int32_t reported) {
    int rc = 0;
    sqlite3* db = openFile(file, mode, &rc);
    ASSERT_EQ(rc, SQLITE_OK) << mode.name << " round " << round;
    open_.push_back(db);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), coalesce(max(commitNo), 0) FROM t WHERE round = ?1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(s, 1, round);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int rows = sqlite3_column_int(s, 0);
    const int commits = sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
    EXPECT_GE(commits, reported) << mode.name << " round " << round;
    EXPECT_LE(commits, reported + 1) << mode.name << " round " << round;
    EXPECT_EQ(rows, commits * kRowsPerCommit) << mode.name << " round " << round;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok")
        << mode.name << " round " << round;
    sqlite3_finalize(s);
    open_.pop_back();
    sqlite3_close_v2(db);
  }

  std::string create(const WriterMode& mode) {
    const std::string file = dir_ + "/" + std::to_string(&mode - kModes) + ".db";
    int rc = 0;
    sqlite3* db = openFile(file, mode, &rc);
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t (round INTEGER, commitNo INTEGER, body BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(db);
    return file;
  }
};

TEST_F(SqlWriterCrash, KilledAtRandomMomentsKeepsEveryReportedCommit) {
  std::mt19937 random(193);
  for (const WriterMode& mode : kModes) {
    const std::string file = create(mode);
    for (int round = 0; round < 50; ++round) {
      int pipeEnds[2];
      ASSERT_EQ(pipe(pipeEnds), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(pipeEnds[0]);
        writer(file, mode, round, pipeEnds[1]);
      }
      close(pipeEnds[1]);
      const timespec pause{0, long(std::uniform_int_distribution<int>(1500, 7000)(random)) * 1000};
      nanosleep(&pause, nullptr);
      kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const int32_t reported = lastReported(pipeEnds[0]);
      close(pipeEnds[0]);
      expectSound(file, mode, round, reported);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(SqlWriterCrash, AFullDiskFailsTheWriteAndKeepsTheFileSound) {
  for (const WriterMode& mode : kModes) {
    const std::string file = create(mode);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      // Every file of the child stops growing at 256 KiB: the write past it fails as a full disk would.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{256 * 1024, 256 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      writer(file, mode, 0, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const int32_t reported = lastReported(pipeEnds[0]);
    close(pipeEnds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << mode.name;
    const int result = WEXITSTATUS(status);
    EXPECT_TRUE(result == SQLITE_FULL || result == SQLITE_IOERR) << mode.name << " result " << result;
    const int32_t id = sqlErrorIdForResult(result);
    EXPECT_TRUE(id == 3124 || id == 3128) << mode.name;
    EXPECT_GT(reported, 10) << mode.name;
    expectSound(file, mode, 0, reported);
  }
}

TEST_F(SqlWriterCrash, KilledWhileRekeyingOneOfTheTwoKeysOpensTheWholeFile) {
  const WriterMode& mode = kModes[2];  // encrypted, journal
  const std::string file = create(mode);
  {
    int rc = 0;
    sqlite3* db = openFile(file, mode, &rc);
    ASSERT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                           "INSERT INTO t SELECT 0, i, randomblob(200) FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::vector<uint8_t> keys[2] = {std::vector<uint8_t>(16, 0xC3), std::vector<uint8_t>(16, 0x5E)};
  auto openWith = [&](int key, sqlite3** db) {
    SqlOpenRequest request;
    request.path = file;
    request.existed = true;
    request.openFlags = SQLITE_OPEN_READWRITE;
    request.hasKey = true;
    request.key = keys[key];
    int32_t level = 0;
    SqlDetail detail;
    return openSqlDatabase(request, db, &level, &detail);
  };
  std::mt19937 random(1930);
  int inForce = 0;
  for (int round = 0; round < 30; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      sqlite3* db = nullptr;
      if (openWith(inForce, &db) != SQLITE_OK) _exit(100);
      for (int32_t key = inForce;;) {
        key = 1 - key;
        if (rekeyDatabase(db, keys[key].data(), keys[key].size()) != SQLITE_OK) _exit(101);
        if (write(pipeEnds[1], &key, sizeof key) != sizeof key) _exit(102);
      }
    }
    close(pipeEnds[1]);
    const timespec pause{0, long(std::uniform_int_distribution<int>(1000, 9000)(random)) * 1000};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    int32_t reported = -1, value = 0;
    while (read(pipeEnds[0], &value, sizeof value) == sizeof value) reported = value;
    close(pipeEnds[0]);
    ASSERT_FALSE(WIFEXITED(status)) << "the re-keying child failed with " << WEXITSTATUS(status);
    if (reported >= 0) inForce = reported;
    // The key of the last report or the next one; the other is refused and changes nothing.
    sqlite3* db = nullptr;
    int opened = -1;
    for (const int key : {inForce, 1 - inForce}) {
      if (openWith(key, &db) == SQLITE_OK) {
        opened = key;
        break;
      }
    }
    ASSERT_GE(opened, 0) << "round " << round;
    inForce = opened;
    open_.push_back(db);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 300) << "round " << round;
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") << "round " << round;
    sqlite3_finalize(s);
    open_.pop_back();
    sqlite3_close(db);
  }
}

}  // namespace
