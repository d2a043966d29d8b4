// The stage web view's URL rules: the kind of a URL text (its scheme in the web view's table, an absolute
// path counting as a file), which kinds the web view loads itself, and the making of a loadable URL from a
// script's text: taken as it is when it is already a URL, else with its host in the ASCII form of an
// internationalised name and the rest percent-escaped over UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ios {

// The web view's scheme table, in order; 1000 for anything else.
enum WebViewUrlKind : int {
  kUrlHttp = 0,
  kUrlHttps = 1,
  kUrlFile = 2,
  kUrlData = 3,
  kUrlJavaScript = 4,
  kUrlAbout = 5,
  kUrlTel = 6,
  kUrlSms = 7,
  kUrlApp = 8,
  kUrlAppStorage = 9,
  kUrlUnknown = 1000,
};

// The scheme before the first ":", without regard to case; a text without ":", or whose ":" comes after its
// 31st character, is unknown; an absolute path ("/...") is a file.
WebViewUrlKind webViewUrlKind(std::optional<std::string_view> url);
// http, https, file, data, javascript and about: the web view loads these itself.
inline bool webViewLoadsKind(int kind) {
  return kind >= kUrlHttp && kind <= kUrlAbout;
}

// Whether the text is a URL as it stands: printable ASCII of the URL characters, each "%" starting two hex
// digits, at most one "#".
bool isUrlText(std::string_view text);
// Splits off the scheme with "://", the rest from the first "/", "?" or "#", the user information up to its
// "@" and a port from its ":"; the host between them goes to its ASCII form (left as it was when that
// fails) and the rest is percent-escaped, over UTF-8, except for the URL query characters and `extra`.
std::string escapeUrlText(std::string_view text, std::string_view extra);
// The text as a URL, else its escaped form keeping "%" and "#", else the one keeping "#"; none when no form
// is a URL (the answer is always ASCII).
std::optional<std::string> makeWebViewUrl(std::string_view text);
// Percent escapes (over UTF-8) replaced by their bytes; a "%" without two hex digits stays.
std::string replacePercentEscapes(std::string_view text);

}  // namespace ios
