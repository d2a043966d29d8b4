// VexilFileString: the player's file path, kept in up to three forms (system code page, UTF-8, UTF-16) of
// which one is primary (here UTF-8 unless a path was given in the code page); the others are caches made on
// first request. A value type: copies duplicate the forms. Plain data, usable on any thread that owns it;
// the forms are fixed-allocator memory, so a page heap must exist.
#pragma once

#include <cstdint>

namespace coreplayer {

class VexilFileString {
 public:
  // constructEmpty: the empty UTF-8 path.
  VexilFileString();
  // constructFromUtf8.
  explicit VexilFileString(const char* utf8) : VexilFileString() { assignUtf8(utf8); }
  // constructCopy.
  VexilFileString(const VexilFileString& other) : VexilFileString() { *this = other; }
  VexilFileString& operator=(const VexilFileString& other);
  ~VexilFileString() { clear(); }

  // Frees every form.
  void clear();
  void resetToEmpty();
  void assignUtf8(const char* text);
  // As assignUtf8 when UTF-8 is primary; otherwise the text becomes the native (primary) form.
  void assignNative(const char* text);
  void assignUtf16(const char16_t* units);

  // The forms, made and cached on first request; never null.
  const char* utf8();
  const char* native();
  const char16_t* utf16();
  bool isEmpty() const;
  // The UTF-8 forms are equal byte for byte.
  bool equals(VexilFileString& other);
  bool utf8Primary() const { return utf8Primary_ != 0; }

  // Joins in this path's primary form.
  void append(VexilFileString& other);
  void prepend(VexilFileString& other);
  // Appends c unless the path already ends in it (c > 0); answers whether it appended.
  bool ensureTrailingChar(char c);
  // A '/' unless there is one already, then the other path.
  void appendComponent(VexilFileString& other);
  void appendComponentCString(const char* text);
  // Splits at the last '/': this path keeps the text before it and lastOut (when given) gets the text after.
  // Without a '/' nothing changes, lastOut gets the whole path and the answer is false.
  bool splitLastComponent(VexilFileString* lastOut);

 private:
  void joinPrimary(const char* first, const char* second);
  char* native_ = nullptr;
  char* utf8_ = nullptr;
  char16_t* utf16_ = nullptr;
  int utf8Primary_ = 1;
};

}  // namespace coreplayer
