// What script code and the text of names do with namespaces beyond the record itself: the kinds of the
// bytecode's namespace bytes, the prefix test, for-in over a namespace value, and the text of a namespace
// and of a namespace set.
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/namespace.h"

namespace korvex {

class AvmCore;

// The kind of a bytecode namespace byte (0x08, 0x16..0x1A, 0x05), or -1 for any other byte.
int32_t namespaceKindOfBytecodeKind(uint8_t b);
// The prefix is a non-null interned string that is not empty.
bool namespaceHasPrefix(const Namespace* ns);

// for-in over a namespace: indexes 1 ("uri") and 2 ("prefix"), then 0.
inline int32_t namespaceNextNameIndex(int32_t i) {
  return i < 2 ? i + 1 : 0;
}
Atom namespaceNameAt(AvmCore* core, int32_t index);
Atom namespaceValueAt(const Namespace* ns, int32_t index);

// A namespace alone: its uri ("null" for none). A set: "{" members ("public" or the uri) "," ... "}".
void printNamespace(std::string& out, const Namespace* ns);
void printNamespaceSet(std::string& out, const NamespaceSet* set);

// The script class Namespace called as a constructor with argv[1..argc]: no argument gives the public
// namespace (uri ""), one a namespace made from the value, two a namespace from (prefix, uri) after both
// are converted to strings; a non-empty prefix with an empty uri is TypeError 1098.
Atom constructNamespace(AvmCore* core, int32_t argc, const Atom* argv);
// Called as a function: a single non-null namespace argument comes back unchanged, else as constructed.
Atom callNamespace(AvmCore* core, int32_t argc, const Atom* argv);

}  // namespace korvex
