// The page codec's cost: the same SQL work on a database opened through the codec's file layer with a key
// and, in the same run, on Debian's libsqlite3 directly (its default file layer, no key): 100000 inserts in
// one transaction, a scan of 100000 rows and 1000 point reads, at page sizes 1024 and 4096. Scans and point
// reads open their connection afresh each time, so that pages come through the file layer rather than
// from the engine's cache. The bound is AES itself (`openssl speed -evp aes-128-ctr`).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/compare.h"
#include "storage/sql/sql_open.h"

namespace {

using namespace coreplayer::storage;

constexpr int kRows = 100000;
constexpr int kPointReads = 1000;

struct Scratch {
  std::string dir;
  Scratch() {
    char pattern[] = "/tmp/tarro_sql_bench_XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const Scratch& scratch() {
  static Scratch s;
  return s;
}

sqlite3* openCodec(const std::string& path, int pageSize) {
  SqlOpenRequest request;
  request.path = path;
  request.existed = std::filesystem::exists(path);
  request.openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  request.pageSize = pageSize;
  request.hasKey = true;
  request.key.assign(16, 0x42);
  sqlite3* db = nullptr;
  int32_t level = 0;
  SqlDetail detail;
  if (openSqlDatabase(request, &db, &level, &detail) != SQLITE_OK) abort();
  return db;
}

sqlite3* openPlain(const std::string& path, int pageSize) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    abort();
  sqlite3_exec(db, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr);
  sqlite3_exec(db, ("PRAGMA page_size = " + std::to_string(pageSize)).c_str(), nullptr, nullptr, nullptr);
  return db;
}

void insertRows(sqlite3* db) {
  sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, body TEXT)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (n, body) VALUES (?1, ?2)", -1, &s, nullptr);
  char body[64];
  for (int i = 0; i < kRows; ++i) {
    snprintf(body, sizeof body, "row %d of the benchmark table, some text", i);
    sqlite3_bind_int(s, 1, i * 7);
    sqlite3_bind_text(s, 2, body, -1, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) abort();
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) abort();
}

int64_t scanRows(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT n, length(body) FROM t", -1, &s, nullptr);
  int64_t sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int64(s, 0) + sqlite3_column_int(s, 1);
  sqlite3_finalize(s);
  return sum;
}

int64_t pointReads(sqlite3* db) {
  std::mt19937 random(7);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT body FROM t WHERE id = ?1", -1, &s, nullptr);
  int64_t bytes = 0;
  for (int i = 0; i < kPointReads; ++i) {
    sqlite3_bind_int(s, 1, int(random() % kRows) + 1);
    if (sqlite3_step(s) == SQLITE_ROW) bytes += sqlite3_column_bytes(s, 0);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  return bytes;
}

std::string fileFor(const char* side, int pageSize, int serial) {
  return scratch().dir + "/" + side + std::to_string(pageSize) + "_" + std::to_string(serial) + ".db";
}

void BM_SqlInsert100k(benchmark::State& state) {
  const int pageSize = int(state.range(0));
  int serial = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        sqlite3* db = openCodec(fileFor("codec", pageSize, ++serial), pageSize);
        insertRows(db);
        sqlite3_close(db);
      },
      [&] {
        sqlite3* db = openPlain(fileFor("plain", pageSize, serial), pageSize);
        insertRows(db);
        sqlite3_close(db);
      });
}

// The tables that the reads use, made once per page size.
const std::string& readTable(bool codec, int pageSize) {
  static std::string paths[2][2];
  std::string& path = paths[codec][pageSize == 4096];
  if (path.empty()) {
    path = fileFor(codec ? "codec_read" : "plain_read", pageSize, 0);
    sqlite3* db = codec ? openCodec(path, pageSize) : openPlain(path, pageSize);
    insertRows(db);
    sqlite3_close(db);
  }
  return path;
}

template <int64_t (*Work)(sqlite3*)>
void readBenchmark(benchmark::State& state) {
  const int pageSize = int(state.range(0));
  const std::string& codecPath = readTable(true, pageSize);
  const std::string& plainPath = readTable(false, pageSize);
  int64_t sink = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        sqlite3* db = openCodec(codecPath, pageSize);
        sink += Work(db);
        sqlite3_close(db);
      },
      [&] {
        sqlite3* db = openPlain(plainPath, pageSize);
        sink += Work(db);
        sqlite3_close(db);
      });
  benchmark::DoNotOptimize(sink);
}

void BM_SqlScan100k(benchmark::State& state) {
  readBenchmark<scanRows>(state);
}
void BM_SqlPointReads1000(benchmark::State& state) {
  readBenchmark<pointReads>(state);
}

BENCHMARK(BM_SqlInsert100k)
    ->Arg(1024)
    ->Arg(4096)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SqlScan100k)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlPointReads1000)->Arg(1024)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
