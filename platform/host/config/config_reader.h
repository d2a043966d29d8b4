// The reader of the player's key = value configuration files (qz.cfg, qzs.cfg, oem.cfg and the telemetry
// files). The whole file is read, converted to UTF-8 and scanned line by line; each line whose first letter
// starts a key (after any run of non-letters; '#' makes the rest of a line a comment) goes to the caller's
// handler, which matches its keys by case-insensitive prefix and parses the value with the parsers below.
// Nothing is cached: every call reads the file anew.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/files/file_manager.h"

namespace host {

// `line` points at the first letter of a key line inside `text`, which holds `length` bytes (a NUL follows).
using ConfigKeyHandler = void (*)(void* context, const char* line, const char* text, int32_t length);

// True when the file was read (whether or not any line matched); false when it is missing, unreadable or
// too large, and then no handler runs.
bool readConfigFile(CTFileManager& files, const std::string& path, ConfigKeyHandler handler, void* context);
// The whole file as UTF-8 (byte-order marks for UTF-8 and UTF-16 honoured, else ASCII or Mac Roman);
// *fileBytes receives the size of the file. False when it cannot be read.
bool readTextFileAsUtf8(CTFileManager& files, const std::string& path, std::string* text,
                        uint32_t* fileBytes);
// The line scan; always true.
bool forEachConfigLine(const char* text, int32_t length, ConfigKeyHandler handler, void* context);

// The position just behind `key` when `line` begins with it (ASCII letters compared without case), else null.
const char* matchPrefixNoCase(const char* line, const char* key);

// Value parsers, called with the position behind the key; each first skips every ' ' and '='.
// True for a value starting with '1', "true" or "yes" (with case: "True" is false, "yesterday" true).
bool parseConfigBool(const char* value, const char* text, int32_t length);
// Base 10, lenient: leading white space, an optional sign, digits up to the first non-digit; 0 without
// digits; clamped to the 32-bit range.
int32_t parseConfigInt(const char* value, const char* text, int32_t length);
// Up to the end of the line, trailing spaces removed.
std::string parseConfigString(const char* value, const char* text, int32_t length);
// A true value gives every bit; anything else goes to the verbose-word parser (set by the VM; without one 0).
using VerboseWordsParser = uint32_t (*)(const char* words, size_t length);
void setVerboseWordsParser(VerboseWordsParser parser);
uint32_t parseVerboseSetting(const char* value, const char* text, int32_t length);

}  // namespace host
