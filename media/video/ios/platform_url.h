// The URL a platform playback opens for the text a stream plays: "app:/" and "app-storage:/" URLs become the
// file URL of the application file that the File class resolves them to (never a path outside its root),
// and only when that file exists; any other text is taken as it stands when it makes a URL at all. The
// stage video view and the video texture both map their URLs here.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace host {
class CTFileManager;
}

namespace VexilVideo {

// The native path the File class gives an application URL; empty when it gives none (an exception, no file
// reference, a URL the class refuses).
using ApplicationPathResolver = std::function<std::string(const std::string& url)>;

// Whether `text` begins with "app:/" or "app-storage:/" (ASCII case ignored, leading blanks skipped).
bool isApplicationUrl(const std::string& text);

// The URL to hand the host media player, or none: an application URL whose path is missing or names no
// existing file, or a text that makes no URL (empty, or holding a control character or a blank).
std::optional<std::string> platformMediaUrl(const std::string& text, host::CTFileManager& files,
                                            const ApplicationPathResolver& resolve);

}  // namespace VexilVideo
