// One key line of a configuration file as the key handlers see it: test a key, then parse the value
// behind it.
#pragma once

#include <string>

#include "platform/host/config/config_reader.h"

namespace host {

struct ConfigKeyLine {
  const char* line;
  const char* text;
  int32_t length;
  const char* value = nullptr;

  bool is(const char* key) { return (value = matchPrefixNoCase(line, key)) != nullptr; }
  bool boolean() const { return parseConfigBool(value, text, length); }
  int32_t integer() const { return parseConfigInt(value, text, length); }
  std::string string() const { return parseConfigString(value, text, length); }
};

}  // namespace host
