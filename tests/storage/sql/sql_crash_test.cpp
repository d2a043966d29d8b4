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

#include <algorithm>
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
    int32_t last = -1, value = 0;
    while (read(report, &value, sizeof value) == sizeof value) last = value;
    return last;
  }

  // Runs `child` (which never returns) in a child process that reports numbers through the pipe end it is
  // given; killed after `killAfterUs` microseconds when that is above 0, else waited for. Answers the last
  // number reported, -1 for none.
  template <typename Child>
  static int32_t runChild(Child child, long killAfterUs, int* status) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(ends[0]);
      child(ends[1]);
      _exit(103);
    }
    close(ends[1]);
    if (killAfterUs > 0) {
      const timespec pause{0, killAfterUs * 1000};
      nanosleep(&pause, nullptr);
      kill(pid, SIGKILL);
    }
    waitpid(pid, status, 0);
    const int32_t last = lastReported(ends[0]);
    close(ends[0]);
    return last;
  }

  static void expectIntact(sqlite3* db, const std::string& label) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") << label;
    sqlite3_finalize(s);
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
    expectIntact(db, std::string(mode.name) + " round " + std::to_string(round));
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

// 50 rounds in each of the four modes, one test per mode.
class SqlWriterKilled : public SqlWriterCrash, public ::testing::WithParamInterface<int> {};

TEST_P(SqlWriterKilled, AtRandomMomentsKeepsEveryReportedCommit) {
  const WriterMode& mode = kModes[GetParam()];
  std::mt19937 random(193 + GetParam());
  const std::string file = create(mode);
  for (int round = 0; round < 50; ++round) {
    int status = 0;
    const int32_t reported =
        std::max<int32_t>(0, runChild([&](int report) { writer(file, mode, round, report); },
                                      std::uniform_int_distribution<int>(1500, 7000)(random), &status));
    expectSound(file, mode, round, reported);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SqlWriterKilled, ::testing::Values(0, 1, 2, 3));

TEST_F(SqlWriterCrash, AFullDiskFailsTheWriteAndKeepsTheFileSound) {
  for (const WriterMode& mode : kModes) {
    const std::string file = create(mode);
    int status = 0;
    auto limitedWriter = [&](int report) {
      // Every file of the child stops growing at 256 KiB: the write past it fails as a full disk would.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{256 * 1024, 256 * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
      writer(file, mode, 0, report);
    };
    const int32_t reported = std::max<int32_t>(0, runChild(limitedWriter, 0, &status));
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
    int status = 0;
    const int32_t reported = runChild(
        [&](int report) {
          sqlite3* db = nullptr;
          if (openWith(inForce, &db) != SQLITE_OK) _exit(100);
          for (int32_t key = inForce;;) {
            key = 1 - key;
            if (rekeyDatabase(db, keys[key].data(), keys[key].size()) != SQLITE_OK) _exit(101);
            if (write(report, &key, sizeof key) != sizeof key) _exit(102);
          }
        },
        std::uniform_int_distribution<int>(1000, 9000)(random), &status);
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
    expectIntact(db, "round " + std::to_string(round));
    open_.pop_back();
    sqlite3_close(db);
  }
}

}  // namespace
