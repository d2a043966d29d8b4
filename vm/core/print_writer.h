// The VM's text output: PrintWriter writes C strings, characters, numbers, atoms and VM records to an
// output stream; StringOutputStream is the growable in-memory stream and StringBuffer the writer over one,
// whose text becomes a VM string. Messages, traces and verbose output are written through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vm/core/atom.h"

namespace korvex {

class AvmCore;
class Multiname;
class Namespace;
class NamespaceSet;
class String;

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  void write(const char* text);
  virtual void write(const char* chars, size_t length) = 0;
};

// Text in memory, always followed by a zero byte.
class StringOutputStream : public OutputStream {
 public:
  using OutputStream::write;
  void write(const char* chars, size_t length) override { text_.append(chars, length); }
  const char* c_str() const { return text_.c_str(); }
  size_t length() const { return text_.size(); }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

class PrintWriter {
 public:
  PrintWriter(AvmCore* core, OutputStream* out) : core_(core), out_(out) {}
  void setStream(OutputStream* out) { out_ = out; }

  PrintWriter& write(const char* text);
  PrintWriter& write(const char* chars, size_t length);
  // A zero character writes nothing.
  PrintWriter& writeChar(char c);
  // Below 128 one character, else its UTF-8 bytes.
  PrintWriter& writeCodePoint(uint32_t cp);
  PrintWriter& writeUTF16(const char16_t* units, size_t count);
  PrintWriter& writeInt(int64_t v);
  PrintWriter& writeUint(uint64_t v);
  // Lower-case hexadecimal without leading zeros.
  PrintWriter& writeHex(uint64_t v);
  // Upper-case digits of a fixed width: 1 (nibble), 2 (byte), 4 (16 bits), 16 (pointer).
  PrintWriter& writeHexDigits(uint64_t v, int digits);
  PrintWriter& writeDouble(double d);
  // null, undefined, booleans, numbers, strings in double quotes, namespaces by their uri.
  PrintWriter& writeAtom(Atom a);
  // Its characters; none writes "(null)".
  PrintWriter& writeString(const String* s);
  PrintWriter& writeNamespace(const Namespace* ns);
  PrintWriter& writeNamespaceSet(const NamespaceSet* set);
  PrintWriter& writeMultiname(const Multiname& m);
  // A template with "%1".."%3" replaced by the strings (a missing one writes nothing).
  PrintWriter& writeFormatted(const char* format, const String* a1 = nullptr, const String* a2 = nullptr,
                              const String* a3 = nullptr);

 protected:
  AvmCore* core_;
  OutputStream* out_;
};

// A print writer over its own in-memory stream.
class StringBuffer : public PrintWriter {
 public:
  explicit StringBuffer(AvmCore* core) : PrintWriter(core, nullptr) { setStream(&stream_); }
  const char* c_str() const { return stream_.c_str(); }
  size_t length() const { return stream_.length(); }
  // The text as a new VM string (UTF-8).
  String* toString() const;

 private:
  StringOutputStream stream_;
};

}  // namespace korvex
