// The native path of an application URL ("app:/" or "app-storage:/") as the platform library's File class
// resolves it: a File made with no arguments, its "url" set to the URL and its "nativePath" read, so the
// class's own rules decide (a path never leaves the application's or the storage's root). Platform
// playbacks ask it before they hand a file to the host media player.
#pragma once

#include <string>

namespace coreplayer {

class PlayerToplevel;

// Empty when the File class gives no path: any script exception (a URL it refuses, no file reference) is
// handled here.
std::string applicationFilePath(PlayerToplevel* toplevel, const std::string& url);

}  // namespace coreplayer
