// The core's constant strings, in field order: each entry is (field, text). The core interns every one of
// them at construction ("<anonymous>" alone is made but not interned) and holds a counted reference; code
// that needs one of these names compares it by identity. The NaN atom, the worker-state names and the
// 128 one-character strings follow them in the core (avm_core.h).
#pragma once

#define KORVEX_CONSTANT_STRINGS(X)                           \
  X(constructor, "constructor")                              \
  X(empty, "")                                               \
  X(true_, "true")                                           \
  X(false_, "false")                                         \
  X(undefined, "undefined")                                  \
  X(null, "null")                                            \
  X(toString, "toString")                                    \
  X(toLocaleString, "toLocaleString")                        \
  X(valueOf, "valueOf")                                      \
  X(value, "value")                                          \
  X(length, "length")                                        \
  X(object, "object")                                        \
  X(xml, "xml")                                              \
  X(function, "function")                                    \
  X(boolean, "boolean")                                      \
  X(void_, "void")                                           \
  X(number, "number")                                        \
  X(string, "string")                                        \
  X(uri, "uri")                                              \
  X(prefix, "prefix")                                        \
  X(global, "global")                                        \
  X(callee, "callee")                                        \
  X(NeedsDxns, "NeedsDxns")                                  \
  X(Version, "Version")                                      \
  X(anonymous, "<anonymous>")                                \
  X(littleEndian, "littleEndian")                            \
  X(bigEndian, "bigEndian")                                  \
  X(parent, "parent")                                        \
  X(attribute, "attribute")                                  \
  X(comment, "comment")                                      \
  X(processing_instruction, "processing-instruction")        \
  X(element, "element")                                      \
  X(text, "text")                                            \
  X(attributeAdded, "attributeAdded")                        \
  X(attributeRemoved, "attributeRemoved")                    \
  X(attributeChanged, "attributeChanged")                    \
  X(nodeAdded, "nodeAdded")                                  \
  X(nodeRemoved, "nodeRemoved")                              \
  X(nodeChanged, "nodeChanged")                              \
  X(namespaceAdded, "namespaceAdded")                        \
  X(namespaceRemoved, "namespaceRemoved")                    \
  X(namespaceSet, "namespaceSet")                            \
  X(nameSet, "nameSet")                                      \
  X(textSet, "textSet")                                      \
  X(localName, "localName")                                  \
  X(index, "index")                                          \
  X(input, "input")                                          \
  X(emptyCtor, "emptyCtor")                                  \
  X(Math, "Math")                                            \
  X(Number, "Number")                                        \
  X(asterisk, "*")                                           \
  X(colon, ":")                                              \
  X(underscore, "_")                                         \
  X(xmlNamespaceUri, "http://www.w3.org/XML/1998/namespace") \
  X(zero, "0")                                               \
  X(Class_, "Class$")                                        \
  X(vectorNumber, "Vector.<Number>")                         \
  X(vectorInt, "Vector.<int>")                               \
  X(vectorUint, "Vector.<uint>")                             \
  X(vectorAny, "Vector.<*>")

// The worker-state names, in state order (the core's isolate-state names).
#define KORVEX_WORKER_STATE_STRINGS(X) \
  X(none, "none")                      \
  X(new_, "new")                       \
  X(canstart, "canstart")              \
  X(starting, "starting")              \
  X(running, "running")                \
  X(finishing, "finishing")            \
  X(terminated, "terminated")          \
  X(failed, "failed")                  \
  X(aborted, "aborted")                \
  X(exception, "exception")

namespace korvex {

enum class ConstantString : int {
#define KORVEX_ENUM_ENTRY(field, text) field,
  KORVEX_CONSTANT_STRINGS(KORVEX_ENUM_ENTRY)
#undef KORVEX_ENUM_ENTRY
      count
};
inline constexpr int kConstantStringCount = static_cast<int>(ConstantString::count);

inline constexpr const char* kConstantStringTexts[] = {
#define KORVEX_TEXT_ENTRY(field, text) text,
    KORVEX_CONSTANT_STRINGS(KORVEX_TEXT_ENTRY)
#undef KORVEX_TEXT_ENTRY
};
static_assert(sizeof(kConstantStringTexts) / sizeof(kConstantStringTexts[0]) == kConstantStringCount);

inline constexpr int kWorkerStateCount = 10;
inline constexpr const char* kWorkerStateTexts[] = {
#define KORVEX_TEXT_ENTRY(field, text) text,
    KORVEX_WORKER_STATE_STRINGS(KORVEX_TEXT_ENTRY)
#undef KORVEX_TEXT_ENTRY
};

// The one constant string the core makes without interning.
inline constexpr bool isInternedConstant(ConstantString s) {
  return s != ConstantString::anonymous;
}

}  // namespace korvex
