// Configuration text: decoding, the line scan and the value parsers. Every scan stops at the first NUL or
// at the text's end, whichever comes first.
#include "platform/host/config/config_reader.h"

#include <atomic>
#include <climits>

#include "platform/host/config/text_encoding.h"

namespace host {
namespace {

std::atomic<VerboseWordsParser> gVerboseParser{nullptr};

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* textEnd(const char* text, int32_t length) {
  return text + (length > 0 ? length : 0);
}

// Skips ' ' and '=' behind a key, staying inside the text.
const char* valueStart(const char* value, const char* text, int32_t length) {
  const char* end = textEnd(text, length);
  while (value < end && (*value == ' ' || *value == '=')) ++value;
  return value;
}

bool startsWith(const char* p, const char* end, const char* word) {
  for (; *word; ++word, ++p) {
    if (p >= end || *p != *word) return false;
  }
  return true;
}

}  // namespace

bool readTextFileAsUtf8(CTFileManager& files, const std::string& path, std::string* text,
                        uint32_t* fileBytes) {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!files.readEntireFile(path, &bytes, &length)) return false;
  const uint8_t* b = bytes.data();
  if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    text->assign(reinterpret_cast<const char*>(b + 3), length - 3);
  } else if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    *text = utf16ToUtf8(b + 2, length - 2, true);
  } else if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    *text = utf16ToUtf8(b + 2, length - 2, false);
  } else {
    *text = macRomanToUtf8(b, length);
  }
  if (fileBytes) *fileBytes = length;
  return true;
}

bool readConfigFile(CTFileManager& files, const std::string& path, ConfigKeyHandler handler, void* context) {
  std::string text;
  if (!readTextFileAsUtf8(files, path, &text, nullptr)) return false;
  int32_t length = 0;
  clampToInt32(static_cast<int64_t>(text.size()), &length);
  return forEachConfigLine(text.c_str(), length, handler, context);
}

bool forEachConfigLine(const char* text, int32_t length, ConfigKeyHandler handler, void* context) {
  const char* end = textEnd(text, length);
  bool lineDone = false;
  for (const char* p = text; p < end && *p; ++p) {
    if (lineDone) {
      if (*p == '\r' || *p == '\n') lineDone = false;
    } else if (*p == '#') {
      lineDone = true;
    } else if (isLetter(*p)) {
      handler(context, p, text, length);
      lineDone = true;
    }
  }
  return true;
}

const char* matchPrefixNoCase(const char* line, const char* key) {
  for (; *key; ++key, ++line) {
    if (!*line || lower(*line) != lower(*key)) return nullptr;
  }
  return line;
}

bool parseConfigBool(const char* value, const char* text, int32_t length) {
  const char* end = textEnd(text, length);
  const char* p = valueStart(value, text, length);
  if (p >= end || !*p) return false;
  return *p == '1' || startsWith(p, end, "true") || startsWith(p, end, "yes");
}

int32_t parseConfigInt(const char* value, const char* text, int32_t length) {
  const char* end = textEnd(text, length);
  const char* p = valueStart(value, text, length);
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t number = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (number <= static_cast<int64_t>(INT32_MAX) + 1) number = number * 10 + (*p - '0');
  }
  if (negative) number = -number;
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

std::string parseConfigString(const char* value, const char* text, int32_t length) {
  const char* end = textEnd(text, length);
  const char* start = valueStart(value, text, length);
  const char* p = start;
  while (p < end && *p && *p != '\r' && *p != '\n') ++p;
  while (p > start && p[-1] == ' ') --p;
  return std::string(start, static_cast<size_t>(p - start));
}

void setVerboseWordsParser(VerboseWordsParser parser) {
  gVerboseParser.store(parser);
}

uint32_t parseVerboseSetting(const char* value, const char* text, int32_t length) {
  if (parseConfigBool(value, text, length)) return 0xFFFFFFFFu;
  const char* end = textEnd(text, length);
  const char* start = valueStart(value, text, length);
  const char* p = start;
  while (p < end && *p) ++p;
  VerboseWordsParser parser = gVerboseParser.load();
  return parser ? parser(start, static_cast<size_t>(p - start)) : 0;
}

}  // namespace host
