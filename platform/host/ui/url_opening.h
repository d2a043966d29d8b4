// The system's opening of a URL outside the application (a web page, the store's page): the platform's
// application opens it in the program that handles its scheme. Here no other program is started: the
// default opener writes one log line with the URL and answers true, as the headless run does; a test
// installs an opener of its own to see what was opened.
#pragma once

#include <functional>
#include <string>

namespace host::ui {

// Opens the URL text: leading tab, line-feed, carriage-return and space characters are dropped and every
// byte a URL fragment may not hold is percent-encoded (UTF-8) — unless `keepValidText` is set and the text
// is a URL as it stands (then it is opened unchanged). Only "http", "https" and "mailto" URLs are opened
// (the scheme without regard to case); false for any other and for a text that leaves no URL, else the
// opener's answer.
bool openURL(const std::string& text, bool keepValidText = false);
// The desktop's opener for windowed runs: `xdg-open` with the URL as its one argument, started without a
// shell and not waited for; false when it could not be started.
bool openWithDesktop(const std::string& url);
// The opener the URLs go to (any thread); an empty function restores the logging default.
void setURLOpener(std::function<bool(const std::string& url)> opener);

}  // namespace host::ui
