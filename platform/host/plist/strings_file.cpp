// The strings-file parser: the bytes become UTF-8 text first (by their byte-order mark), then one pass reads
// the entries. Nothing here recurses and every loop advances, so a hostile file costs time linear in its
// size.
#include "platform/host/plist/strings_file.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/host/config/text_encoding.h"

namespace host {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

std::string decodeText(const uint8_t* bytes, size_t size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16ToUtf8(bytes + 2, size - 2, false);
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16ToUtf8(bytes + 2, size - 2, true);
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  const void* zero = std::memchr(bytes, 0, size);
  if (zero) size = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters of an unquoted word.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_$+/:.-", c) != nullptr;
}

class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  PlistStatus run(PlistValue* out) {
    PlistValue::Dict entries;
    std::unordered_map<std::string, size_t> index;
    for (;;) {
      if (!skipSpace()) return PlistStatus::kMalformed;
      if (at_ == s_.size()) break;
      std::string key, value;
      if (!readString(&key) || !skipSpace() || at_ == s_.size()) return PlistStatus::kMalformed;
      if (s_[at_] == ';') {
        value = key;
      } else {
        if (s_[at_] != '=') return PlistStatus::kMalformed;
        ++at_;
        if (!skipSpace() || !readString(&value) || !skipSpace()) return PlistStatus::kMalformed;
        if (at_ == s_.size() || s_[at_] != ';') return PlistStatus::kMalformed;
      }
      ++at_;
      auto [it, fresh] = index.emplace(key, entries.size());
      if (fresh) {
        entries.emplace_back(std::move(key), PlistValue::string(std::move(value)));
      } else {
        entries[it->second].second = PlistValue::string(std::move(value));
      }
    }
    *out = PlistValue::dict(std::move(entries));
    return PlistStatus::kOk;
  }

 private:
  // White space and comments; false for a comment that is never closed.
  bool skipSpace() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
        const size_t end = s_.find('\n', at_);
        at_ = end == std::string::npos ? s_.size() : end + 1;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
        const size_t end = s_.find("*/", at_ + 2);
        if (end == std::string::npos) return false;
        at_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool readString(std::string* out) {
    if (at_ >= s_.size()) return false;
    if (s_[at_] != '"') {
      const size_t start = at_;
      while (at_ < s_.size() && isWordChar(s_[at_])) ++at_;
      if (at_ == start) return false;
      out->assign(s_, start, at_ - start);
      return true;
    }
    ++at_;
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ == s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case 'n':
          *out += '\n';
          break;
        case 't':
          *out += '\t';
          break;
        case 'r':
          *out += '\r';
          break;
        case 'U':
        case 'u':
          appendUtf8(*out, readUnicodeEscape());
          break;
        default:
          *out += e;
          break;  // \" \\ and any other character stand for themselves
      }
    }
    return false;
  }

  // After "\U": up to four hex digits; a high surrogate joins a following "\Uxxxx" low one. Lone
  // surrogates and U+0000 (which would cut the text short for C-string callers) become U+FFFD.
  uint32_t readUnicodeEscape() {
    const uint32_t unit = readHex4();
    if (unit >= 0xD800 && unit < 0xDC00 && at_ + 1 < s_.size() && s_[at_] == '\\' &&
        (s_[at_ + 1] == 'U' || s_[at_ + 1] == 'u')) {
      const size_t back = at_;
      at_ += 2;
      const uint32_t low = readHex4();
      if (low >= 0xDC00 && low < 0xE000) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      at_ = back;
    }
    if (unit == 0 || (unit >= 0xD800 && unit < 0xE000)) return kReplacement;
    return unit;
  }

  uint32_t readHex4() {
    uint32_t value = 0;
    for (int i = 0; i < 4 && at_ < s_.size(); ++i) {
      const int d = hexDigit(s_[at_]);
      if (d < 0) break;
      value = value * 16 + static_cast<uint32_t>(d);
      ++at_;
    }
    return value;
  }

  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace

PlistStatus propertyListFromStringsFileFormat(const void* bytes, size_t size, PlistValue* out) {
  *out = PlistValue();
  if (size > kMaxStringsFileBytes) return PlistStatus::kTooLarge;
  const std::string text = decodeText(static_cast<const uint8_t*>(bytes), size);
  return Parser(text).run(out);
}

PlistStatus readStringsFile(const std::string& path, PlistValue* out) {
  *out = PlistValue();
  std::vector<char> bytes;
  const PlistStatus status = readBoundedFile(path, kMaxStringsFileBytes, &bytes);
  if (status != PlistStatus::kOk) return status;
  return propertyListFromStringsFileFormat(bytes.data(), bytes.size(), out);
}

}  // namespace host
