// Whether a name taken from outside (a bundle id, an extension id, a platform name) may stand as one
// component of a path under a folder of ours.
#pragma once

#include <string>

namespace host {

// Not empty, no "/", no "..", no NUL, and not beginning with "." (so neither "." nor a hidden entry).
bool isSafePathComponent(const std::string& text);

}  // namespace host
