// The print writer's formatting of numbers, code points, atoms and names.
#include "vm/core/print_writer.h"

#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace_ops.h"
#include "vm/core/number_conversion.h"
#include "vm/lib/vm_string.h"

namespace korvex {

void OutputStream::write(const char* text) {
  if (text) write(text, std::strlen(text));
}

PrintWriter& PrintWriter::write(const char* text) {
  if (out_ && text) out_->write(text);
  return *this;
}

PrintWriter& PrintWriter::write(const char* chars, size_t length) {
  if (out_ && length) out_->write(chars, length);
  return *this;
}

PrintWriter& PrintWriter::writeChar(char c) {
  return c ? write(&c, 1) : *this;
}

PrintWriter& PrintWriter::writeCodePoint(uint32_t cp) {
  if (cp < 128) return writeChar(static_cast<char>(cp));
  char bytes[4];
  int32_t n = 0;
  if (cp < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  bytes[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  return write(bytes, static_cast<size_t>(n));
}

PrintWriter& PrintWriter::writeUTF16(const char16_t* units, size_t count) {
  for (size_t i = 0; i < count; i++) writeCodePoint(units[i]);
  return *this;
}

PrintWriter& PrintWriter::writeInt(int64_t v) {
  char text[24];
  return write(text, static_cast<size_t>(formatInteger(v, text)));
}

PrintWriter& PrintWriter::writeUint(uint64_t v) {
  std::string s = std::to_string(v);
  return write(s.data(), s.size());
}

PrintWriter& PrintWriter::writeHex(uint64_t v) {
  char text[17];
  int n = 0;
  do {
    text[16 - ++n] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v);
  return write(text + 16 - n, static_cast<size_t>(n));
}

PrintWriter& PrintWriter::writeHexDigits(uint64_t v, int digits) {
  char text[16];
  if (digits > 16) digits = 16;
  for (int i = digits - 1; i >= 0; i--, v >>= 4) text[i] = "0123456789ABCDEF"[v & 15];
  return write(text, static_cast<size_t>(digits));
}

PrintWriter& PrintWriter::writeDouble(double d) {
  char text[32];
  return write(text, static_cast<size_t>(formatDoubleShortest(d, text)));
}

PrintWriter& PrintWriter::writeAtom(Atom a) {
  if (isNull(a)) return write("null");
  if (a == kUndefinedAtom) return write("undefined");
  if (isBoolean(a)) return write(a == kTrueAtom ? "true" : "false");
  if (isInteger(a)) return writeInt(atomInteger(a));
  if (isDouble(a)) return writeDouble(atomDouble(a));
  if (isString(a)) {
    writeChar('"');
    writeString(reinterpret_cast<const String*>(atomPointer(a)));
    return writeChar('"');
  }
  if (isNamespace(a)) return writeNamespace(reinterpret_cast<const Namespace*>(atomPointer(a)));
  // Script objects print their identity: the address until the object model gives them a text.
  write("@");
  return writeHex(atomPointer(a));
}

PrintWriter& PrintWriter::writeString(const String* s) {
  if (!s) return write("(null)");
  if (s->is8Bit()) {
    for (int32_t i = 0; i < s->length(); i++) writeCodePoint(s->chars8()[i]);
    return *this;
  }
  return writeUTF16(s->chars16(), static_cast<size_t>(s->length()));
}

PrintWriter& PrintWriter::writeNamespace(const Namespace* ns) {
  std::string out;
  printNamespace(out, ns);
  return write(out.data(), out.size());
}

PrintWriter& PrintWriter::writeNamespaceSet(const NamespaceSet* set) {
  if (!set) return write("null");
  std::string out;
  printNamespaceSet(out, set);
  return write(out.data(), out.size());
}

PrintWriter& PrintWriter::writeMultiname(const Multiname& m) {
  std::string out;
  m.print(out);
  return write(out.data(), out.size());
}

PrintWriter& PrintWriter::writeFormatted(const char* format, const String* a1, const String* a2,
                                         const String* a3) {
  for (const char* p = format; *p; p++) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
      const String* arg = p[1] == '1' ? a1 : p[1] == '2' ? a2 : a3;
      if (arg) writeString(arg);
      p++;
      continue;
    }
    writeChar(*p);
  }
  return *this;
}

String* StringBuffer::toString() const {
  return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(c_str()), static_cast<int32_t>(length()));
}

}  // namespace korvex
