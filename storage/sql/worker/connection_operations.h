// The connection-level operations with an execution of their own: open (the engine handle, its key and
// stamp), close (statements let go, an open transaction committed or rolled back by the content's version,
// the handle closed), attach (with its key out of band, and the stamp of a new file) and re-encrypt. Their
// reports are the script side's finish.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/sql/sql_open.h"
#include "storage/sql/worker/sql_operation.h"

namespace coreplayer::storage {

class SqlOpenOperation : public SqlOperation {
 public:
  explicit SqlOpenOperation(SqlOpenRequest request);
  ~SqlOpenOperation() override;

  // Opens; the new handle goes to *handleField (the connection's inline, the operation's own on the
  // worker, which also makes it the worker's current handle). Answers 14 with detail 1001 when the engine
  // cannot open the file, and the open's own failures as they are.
  int execute(sqlite3** handleField) override;
  // An open whose connection went away meanwhile closes the handle it made.
  void abandon() override;

  int32_t compatibilityLevel = 0;

 private:
  SqlOpenRequest request_;
};

class SqlCloseOperation : public SqlOperation {
 public:
  // `resetStatements` lets every statement of the connection go of its engine state (on the thread that
  // executes); `contentVersion` is the calling content's SWF version: below 10 an open transaction is
  // committed, from 10 on rolled back.
  SqlCloseOperation(sqlite3* handle, int32_t contentVersion, std::function<void()> resetStatements);
  int execute(sqlite3** handleField) override;

 private:
  int32_t contentVersion_;
  std::function<void()> resetStatements_;
};

class SqlAttachOperation : public SqlOperation {
 public:
  SqlAttachOperation(sqlite3* handle, std::string path, std::string name, bool existed,
                     std::vector<uint8_t> key);
  ~SqlAttachOperation() override;
  // A failure of the attach itself (result 1) reports as 14, unable to open the file.
  int execute(sqlite3** handleField) override;

 private:
  std::string path_;
  std::string name_;
  bool existed_;
  std::vector<uint8_t> key_;
};

class SqlReencryptOperation : public SqlOperation {
 public:
  SqlReencryptOperation(sqlite3* handle, std::vector<uint8_t> key);
  ~SqlReencryptOperation() override;
  int execute(sqlite3** handleField) override;

 private:
  std::vector<uint8_t> key_;
};

}  // namespace coreplayer::storage
