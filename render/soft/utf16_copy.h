// An owned, zero-terminated UTF-16 copy of a script string, for platform and text routines that want plain
// code units. Filled one code unit at a time, so 8-bit, 16-bit and dependent strings copy alike.
#pragma once

#include <cstdint>

namespace korvex {
class String;
}

namespace coreplayer {

class Utf16Copy {
 public:
  Utf16Copy() = default;
  ~Utf16Copy() { release(); }
  Utf16Copy(const Utf16Copy&) = delete;
  Utf16Copy& operator=(const Utf16Copy&) = delete;

  // Replaces the copy's contents with the string's code units and a final 0; returns copy.
  static Utf16Copy& fromScriptString(Utf16Copy& copy, const korvex::String* string);

  // Frees the buffer; both fields are zero afterwards.
  void release();

  int64_t length() const { return length_; }
  const uint16_t* data() const { return data_; }

 private:
  int64_t length_ = 0;
  uint16_t* data_ = nullptr;
};

}  // namespace coreplayer
