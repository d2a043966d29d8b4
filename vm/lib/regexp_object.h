// RegExpObject and RegExpClass: the native half of the script class RegExp. An expression keeps its source
// text, the flags read from its flag string, and a shared holder of the compiled pattern (the core's
// four-entry pattern cache hands out holders of recently compiled (source, flags) pairs). Every operation
// matches one UTF-8 copy of the subject and converts byte offsets to code unit indexes through the copy's
// indexer. A pattern the library refuses compiles to nothing: every later match fails, no error is raised.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/regexp_pattern.h"

namespace korvex {

class ArrayObject;
class String;
class StringUtf8Indexer;

// RegExp's index in the builtin library's class table.
inline constexpr int32_t kRegExpClassIndex = 34;

class RegExpObject : public ScriptObject {
 public:
  // A new expression of source with the flag string flags (null: none, then flags may follow a second
  // unescaped slash in the source).
  RegExpObject(VTable* ivtable, ScriptObject* delegate, String* source, String* flags);
  // A copy of other: its source, flags and compiled pattern, lastIndex 0.
  RegExpObject(VTable* ivtable, ScriptObject* delegate, RegExpObject* other);
  // The instance a subclass's construction starts from: the empty source without flags, until its
  // constructor gives it the pattern (RegExpClass::initialize).
  RegExpObject(VTable* ivtable, ScriptObject* delegate);
  ~RegExpObject() override;

  // Replaces the expression by one of source and flags, or by a copy of other; lastIndex 0.
  void setPattern(String* source, String* flags);
  void copyPattern(RegExpObject* other);

  String* source() const { return source_; }
  bool global() const { return global_; }
  int32_t options() const { return options_; }
  bool hasNamedGroups() const { return hasNamedGroups_; }
  int32_t lastIndex() const { return lastIndex_; }
  void setLastIndex(int32_t i) { lastIndex_ = i; }

  // The match array (elements, "index", "input", named groups) or null; null is matched as "null".
  Atom exec(String* subject);
  Atom execWithLastIndex(String* subject, StringUtf8Indexer& utf8);
  // One match of the copy from a byte offset: the match array, or null with both outputs 0.
  ArrayObject* execAt(String* subject, StringUtf8Indexer& utf8, int32_t start, int32_t* matchStart,
                      int32_t* matchLength);
  // The code unit index of the first match, -1 for none; lastIndex is not touched.
  int32_t search(String* subject);
  // Not global: the exec result. Global: an Array of every match's text.
  Atom match(String* subject);
  ArrayObject* split(String* subject, uint32_t limit);
  String* replaceWithString(String* subject, String* replacement);
  // function null: TypeError 1006.
  String* replaceWithFunction(String* subject, ScriptObject* function);

  // Calling an expression: exec of the first argument's string ("" without one).
  Atom call(int32_t argc, Atom* argv) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  void readFlags(String* flags);
  void compilePattern(String* flags);
  const CompiledPattern* pattern() const { return holder_ ? &holder_->pattern() : nullptr; }
  int32_t matchOnce(const StringUtf8Indexer& utf8, int32_t start, RegexMatch& m) const;

  QZgc::RCMember<String> source_;
  QZgc::RCMember<CompiledPatternHolder> holder_;
  int32_t lastIndex_ = 0;
  int32_t options_ = kRegexUtf;
  bool global_ = false;
  bool hasNamedGroups_ = false;
};

class RegExpClass : public ClassClosure {
 public:
  // The class object; its prototype is an expression of "(?:)" without flags.
  explicit RegExpClass(VTable* cvtable);
  // The toplevel's RegExp class object (VerifyError 1107 when its class table has none).
  static RegExpClass* of(Toplevel* toplevel);

  // new RegExp(pattern, flags): from another expression (no flags allowed: TypeError 1100) or from the
  // strings of both.
  Atom construct(int32_t argc, Atom* argv) override;
  // RegExp(re) answers re itself; anything else constructs.
  Atom call(int32_t argc, Atom* argv) override;
  // A new expression of source with a flag string (null: none).
  RegExpObject* newRegExp(String* source, String* flags);
  // Gives re the expression new RegExp(pattern, flags) would have (TypeError 1100 as construct).
  static void initialize(RegExpObject* re, Atom pattern, Atom flags);
  // The value when it is an expression, else null.
  static RegExpObject* asRegExp(Atom value);
};

}  // namespace korvex
