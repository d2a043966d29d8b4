// Strings files: the key-value tables of localised text ("Localizable.strings" in a language folder),
// lines of `"key" = "value";` in UTF-16 with a byte-order mark of either order, or in UTF-8. The parser is
// our own; it knows both comment forms, the escapes \" \\ \n \t \r and \Uxxxx (surrogate pairs joined), a
// key alone (`"key";`, which maps the key to itself) and unquoted words. Every file comes from outside: its
// size is bounded before it is read and a malformed one is refused as a whole.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host/plist/property_list.h"

namespace host {

constexpr size_t kMaxStringsFileBytes = 4u << 20;

// A dictionary of strings, keys in file order (a repeated key keeps its first place and its last value).
PlistStatus propertyListFromStringsFileFormat(const void* bytes, size_t size, PlistValue* out);
PlistStatus readStringsFile(const std::string& path, PlistValue* out);

}  // namespace host
