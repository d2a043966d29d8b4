// A structural check of binary property lists before the parser sees them: every offset and reference must
// lie inside the file, references must not form cycles, and the tree the parser would build (objects
// referenced twice are copied) must stay within a node count and a nesting depth.
#pragma once

#include <cstddef>

#include "platform/host/plist/property_list.h"

namespace host {

constexpr size_t kMaxBinaryPlistNodes = 200000;

PlistStatus checkBinaryPropertyList(const unsigned char* bytes, size_t size);

}  // namespace host
