// Recording fakes of the natives under the compiled halves of SQLConnection, SQLStatement,
// EncryptedLocalStore and FileReference: every call with its arguments as text, in order, and the state
// the compiled members read (connection and statement flags, a store status, a file name), set by the test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scripts_platform::fakes {

struct DataNatives {
  std::vector<std::string> calls;  // "internalBegin(begin deferred;, null)"
  // The connection's and the statement's state (one of each: the tests use one at a time).
  bool connected = false;
  bool inTransaction = false;
  bool executing = false;
  bool prepared = false;
  bool sqlComplete = true;
  int32_t updateRegistrations = 0;
  // The store's answer to every native, and the bytes getItemNative leaves in its array.
  uint32_t storeStatus = 0;
  std::string storedItem;
  // The file reference's name (none: null) and the bytes _load writes into its array.
  std::optional<std::string> fileName;
  std::string fileContent;
  // The bytes and position of the array _save was given.
  std::string savedBytes;
  uint32_t savedPosition = 0;
};

DataNatives& dataNatives();
// Forgets every call and state. Call inside the player's entry.
void resetDataFakes();

}  // namespace scripts_platform::fakes
