// User defaults: the application's small persistent settings ("KPIsAccelerometerMuted" and the other "KP"
// keys), a dictionary kept in an XML property list in the sandbox (the main program names the file). Without
// a file they live in memory only.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/host/plist/property_list.h"

namespace host {

class UserDefaults {
 public:
  UserDefaults() = default;
  static UserDefaults& standard();

  // Binds the defaults to `path` and reads it; a missing file is an empty start (kNotFound), a malformed one
  // is ignored (its status is returned, the file is replaced at the next save).
  PlistStatus bindFile(const std::string& path);
  // Writes the bound file; kOk when there is none.
  PlistStatus save() const;

  // Absent keys and values that are neither numbers nor strings are false.
  bool boolForKey(const std::string& key) const;
  int32_t intForKey(const std::string& key) const;
  std::optional<PlistValue> objectForKey(const std::string& key) const;
  void setBool(const std::string& key, bool value);
  void setObject(const std::string& key, PlistValue value);
  void remove(const std::string& key);

 private:
  mutable std::mutex mutex_;
  std::string path_;
  PlistValue values_ = PlistValue::dict();
};

}  // namespace host
