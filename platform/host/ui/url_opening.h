// The system's opening of a URL outside the application (a web page, the store's page): the platform's
// application opens it in the program that handles its scheme. Here no other program is started: the
// default opener writes one log line with the URL and answers true, as the headless run does; a test
// installs an opener of its own to see what was opened.
#pragma once

#include <functional>
#include <string>

namespace host::ui {

// Opens the URL text: leading tab, line-feed, carriage-return and space characters are dropped and every
// byte a URL fragment may not hold is percent-encoded (UTF-8); false for a text that leaves no URL, else
// the opener's answer.
bool openURL(const std::string& text);
// The opener the URLs go to (any thread); an empty function restores the logging default.
void setURLOpener(std::function<bool(const std::string& url)> opener);

}  // namespace host::ui
