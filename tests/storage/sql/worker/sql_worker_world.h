// What the worker and operation tests share: a test player whose message drain delivers the worker's
// completions, and a scratch directory for database files.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/player/test_player.h"

namespace tarro::testing {

class SqlWorkerWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    player = world.makePlayer();
    char pattern[] = "/tmp/tarro-sqlworker-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    player->closeProtected();
    coreplayer::asyncRegistry().purge(player);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  sqlite3* openFile(const char* name) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path(name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    return db;
  }
  bool drainUntil(const std::function<bool()>& done) { return deliverMessagesUntil(player, done); }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  std::string dir_;
};

}  // namespace tarro::testing
