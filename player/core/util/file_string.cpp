// File paths in three forms. Only the primary form is ever written; the other two are made from it when
// asked for and dropped by every change. An empty UTF-8 path points to one shared static "" that is never
// freed (copies give a real one).
#include "player/core/util/file_string.h"

#include <cstring>

#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

char sharedEmptyPath[1] = {0};

char* fixedCopy(const char* s) {
  return fixedDuplicate(s, std::strlen(s));
}

void freeForm(char* s) {
  if (s && s != sharedEmptyPath) qzFree(s);
}

}  // namespace

VexilFileString::VexilFileString() : utf8_(sharedEmptyPath) {}

VexilFileString& VexilFileString::operator=(const VexilFileString& other) {
  if (&other == this) return *this;
  clear();
  if (other.native_) native_ = fixedCopy(other.native_);
  if (other.utf8_) utf8_ = fixedCopy(other.utf8_);
  if (other.utf16_) utf16_ = copyUtf16(other.utf16_, 1200);
  utf8Primary_ = other.utf8Primary_;
  return *this;
}

void VexilFileString::clear() {
  freeForm(native_);
  freeForm(utf8_);
  qzFree(utf16_);
  native_ = utf8_ = nullptr;
  utf16_ = nullptr;
}

void VexilFileString::resetToEmpty() {
  assignUtf8("");
}

void VexilFileString::assignUtf8(const char* text) {
  // The text may be one of this path's own forms.
  char* copy = text && *text ? fixedCopy(text) : sharedEmptyPath;
  clear();
  utf8_ = copy;
  utf8Primary_ = 1;
}

void VexilFileString::assignNative(const char* text) {
  if (utf8Primary_) {
    assignUtf8(text);
    return;
  }
  char* copy = fixedCopy(text ? text : "");
  clear();
  native_ = copy;
}

void VexilFileString::assignUtf16(const char16_t* units) {
  char* converted = utf16ToUtf8(units, false);
  clear();
  utf8_ = converted;
  utf8Primary_ = 1;
}

const char* VexilFileString::utf8() {
  if (!utf8_ && utf8Primary_) utf8_ = sharedEmptyPath;
  if (!utf8_) utf8_ = convertTextToUtf8(native_ ? native_ : "", kTextSystemCodePage, 0);
  return utf8_;
}

const char* VexilFileString::native() {
  if (!native_) {
    char* converted = utf8ToSystemCodePage(utf8());
    native_ = fixedCopy(converted);
    QZgc::systemFree(converted);
  }
  return native_;
}

const char16_t* VexilFileString::utf16() {
  if (!utf16_) utf16_ = utf8ToUtf16(utf8());
  // Text that decodes to nothing still has a (empty) UTF-16 form.
  if (!utf16_) {
    utf16_ = allocUnitsPlain(1);
    utf16_[0] = 0;
  }
  return utf16_;
}

bool VexilFileString::isEmpty() const {
  const char* primary = utf8Primary_ ? utf8_ : native_;
  return !primary || primary[0] == 0;
}

bool VexilFileString::equals(VexilFileString& other) {
  return std::strcmp(utf8(), other.utf8()) == 0;
}

void VexilFileString::joinPrimary(const char* first, const char* second) {
  size_t a = std::strlen(first), b = std::strlen(second);
  char* joined = static_cast<char*>(qzMalloc(a + b + 1));
  std::memcpy(joined, first, a);
  std::memcpy(joined + a, second, b + 1);
  clear();
  if (utf8Primary_) {
    utf8_ = joined;
  } else {
    native_ = joined;
  }
}

void VexilFileString::append(VexilFileString& other) {
  if (utf8Primary_) {
    joinPrimary(utf8(), other.utf8());
  } else {
    joinPrimary(native(), other.native());
  }
}

void VexilFileString::prepend(VexilFileString& other) {
  if (utf8Primary_) {
    joinPrimary(other.utf8(), utf8());
  } else {
    joinPrimary(other.native(), native());
  }
}

bool VexilFileString::ensureTrailingChar(char c) {
  if (c <= 0) return false;
  const char* text = utf8();
  size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == c) return false;
  char one[2] = {c, 0};
  VexilFileString tail(one);
  append(tail);
  return true;
}

void VexilFileString::appendComponent(VexilFileString& other) {
  ensureTrailingChar('/');
  append(other);
}

void VexilFileString::appendComponentCString(const char* text) {
  VexilFileString other(text);
  appendComponent(other);
}

bool VexilFileString::splitLastComponent(VexilFileString* lastOut) {
  VexilFileString copy(*this);
  const char* primary = copy.utf8Primary_ ? copy.utf8() : copy.native();
  const char* slash = std::strrchr(primary, '/');
  if (!slash) {
    if (lastOut) *lastOut = copy;
    return false;
  }
  if (lastOut) {
    lastOut->utf8Primary_ = copy.utf8Primary_;
    lastOut->assignNative(slash + 1);
  }
  size_t before = static_cast<size_t>(slash - primary);
  char* head = fixedDuplicate(primary, before);
  assignNative(head);
  qzFree(head);
  return true;
}

}  // namespace coreplayer
