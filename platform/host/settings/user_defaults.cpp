// User defaults as one dictionary under a mutex, persisted through the property-list writer.
#include "platform/host/settings/user_defaults.h"

namespace host {

UserDefaults& UserDefaults::standard() {
  static UserDefaults* defaults = new UserDefaults;  // never destroyed: read until the process ends
  return *defaults;
}

PlistStatus UserDefaults::bindFile(const std::string& path) {
  PlistValue read;
  PlistStatus status = readPropertyListFile(path, &read);
  std::lock_guard<std::mutex> guard(mutex_);
  path_ = path;
  values_ = status == PlistStatus::kOk && read.isDict() ? std::move(read) : PlistValue::dict();
  if (status == PlistStatus::kOk && !values_.isDict()) status = PlistStatus::kMalformed;
  return status;
}

PlistStatus UserDefaults::save() const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (path_.empty()) return PlistStatus::kOk;
  return writePropertyListFile(path_, values_);
}

bool UserDefaults::boolForKey(const std::string& key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const PlistValue* value = values_.find(key);
  return value && value->boolValue().value_or(false);
}

int32_t UserDefaults::intForKey(const std::string& key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const PlistValue* value = values_.find(key);
  return value ? value->intValue().value_or(0) : 0;
}

std::optional<PlistValue> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const PlistValue* value = values_.find(key);
  if (!value) return std::nullopt;
  return *value;
}

void UserDefaults::setBool(const std::string& key, bool value) {
  setObject(key, PlistValue::boolean(value));
}

void UserDefaults::setObject(const std::string& key, PlistValue value) {
  std::lock_guard<std::mutex> guard(mutex_);
  values_.set(key, std::move(value));
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  values_.erase(key);
}

}  // namespace host
