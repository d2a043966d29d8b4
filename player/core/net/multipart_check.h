// The check of posted bodies that content declares as multipart: before such a request is sent, the body
// must be a well-formed multipart body whose parts are plain form fields, so that no file upload or
// malformed part slips past the HTTP stack. Every pattern error refuses (the check fails closed). The
// request queue refuses a flagged request unless it comes from a privileged context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

// True when the request must be refused. A body of length 0 is never refused; a missing or empty content
// type, or a missing body, always is; a content type that does not say "multipart" is not inspected.
bool isRefusedMultipartBody(const char* contentType, const char* body, size_t length);

// 1 with the boundary parameter of the content type (plain, or quoted and not ending in a space), 0 when
// there is none, negative on a pattern error.
int32_t parseMultipartBoundary(const char* contentType, std::string* boundary);
// 1 when every delimiter starts a line and carries nothing but blanks after it (or "--" on the closing one),
// 0 when not, negative on error. quoted is the boundary quoted for patterns.
int32_t checkMultipartDelimiters(const char* body, size_t length, const std::string& quoted,
                                 const std::string& boundary);
// 1 when the part (what lies between two delimiters) is an acceptable form field: CR LF header lines,
// each with a ':', no nested multipart, no file name in its Content-Disposition.
int32_t checkMultipartPart(const char* part, size_t length);
// 1 when every line end of the text is CR LF.
int32_t checkCrlfLineEnds(const char* text, size_t length);

}  // namespace coreplayer
