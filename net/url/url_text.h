// Text operations on URLs that need no parsed UrlResolution, shared by the security checks, policy files,
// URL streams, local connections and shared objects: ".." segments collapsed and detected (in their escaped
// and overlong spellings too), the escapes of '.' and '/' decoded, a default port dropped, non-ASCII bytes
// before the query found, the comparison key of local URLs, and spaces escaped. None keeps state; texts end
// at their first NUL. (The local path of a URL is UrlResolution::toLocalPath.)
#pragma once

#include "player/core/util/vexil_string.h"

namespace coreplayer {

// The URL with its ".." segments (written '.' or %2e) applied to the path before the query; false for a
// text without "://", more than 99 segments, or a ".." that would climb over the authority.
bool collapseDotDotSegments(const char* urlText, VexilString* out);
// %2E becomes '.', %2F becomes '/' (either case); everything else is copied.
void decodeDotAndSlashEscapes(const char* text, VexilString* out);
// Whether the text holds a ".." segment; segments split at '/', '\\', %2F and %5C, a dot may be written
// '.', %2e, %u002e or %c0%ae. strict: the scan stops at the first '?' and any ".." counts. Otherwise a ".."
// counts only when fewer than two real segments precede it (the scheme and the host are two).
bool hasDotDotSegment(const char* text, bool strict);
// An http URL with ":80" or an https URL with ":443" written as its port, without it; else the text.
void stripDefaultPort(const char* urlText, VexilString* out);
// A byte of 0x80 or more before the first '?'.
bool hasNonAsciiBeforeQuery(const char* text);
// The comparison key of a local URL: query and fragment cut, the prefix lower-cased, backslashes made
// '/', %2F and %5C read as separators and each run of separators written once. False only for a null text.
bool toComparisonForm(const char* urlText, VexilString* out);
// Leading and trailing white space removed and each remaining space written %20; unset for a null text.
VexilString escapeSpacesAndTrim(const char* text);

}  // namespace coreplayer
