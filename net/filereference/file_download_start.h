// The start of a file reference's download on this platform, which downloads no files: the URL is resolved
// against the root URL of the owner's security context, and one that is not an HTTP or HTTPS URL answers
// -2; any other shows the platform's error alert ("Download Error", "File downloads not supported.") and
// answers 0, nothing started. The core forgets its file first, as every download start does.
#pragma once

#include <cstdint>

namespace coreplayer {

class FileReferenceCore;
class SecurityContext;

// The status of FileReferenceManager's download starts: 1 started, 0 nothing started, -1 busy, -2 not an
// HTTP or HTTPS URL, -3 no default name, -4 an invalid default name.
int32_t startFileDownload(FileReferenceCore* core, const char* url, const SecurityContext* owner);

}  // namespace coreplayer
